// The copy button's report and the language names the highlighter knows.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { refractor } from 'refractor/all';
import { CODE_LANGUAGE_ALIASES } from './codeLanguageAliases';
import { CodeBlock, codeLanguageKey, COPY_FEEDBACK_MS } from './CodeBlock';

function mockClipboard(writeText: (text: string) => Promise<void>) {
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
}

afterEach(() => {
  vi.useRealTimers();
  Reflect.deleteProperty(navigator, 'clipboard');
});

describe('copy', () => {
  test.each([
    ['the clipboard takes the text', () => Promise.resolve(), '已复制', 'copied'],
    ['the clipboard refuses', () => Promise.reject(new Error('denied')), '复制失败', 'failed'],
  ])('when %s', async (_name, write, label, state) => {
    vi.useFakeTimers();
    const writeText = vi.fn(write);
    mockClipboard(writeText);
    render(<CodeBlock language="python" code={'print(1)\n'} />);
    const button = screen.getByRole('button', { name: '复制' });
    await act(async () => fireEvent.click(button));
    expect(writeText).toHaveBeenCalledWith('print(1)\n');
    expect(button).toHaveTextContent(label);
    expect(button).toHaveAttribute('data-state', state);
    // A second click restarts the 2 seconds.
    await act(async () => vi.advanceTimersByTime(COPY_FEEDBACK_MS - 500));
    await act(async () => fireEvent.click(button));
    await act(async () => vi.advanceTimersByTime(COPY_FEEDBACK_MS - 1));
    expect(button).toHaveTextContent(label);
    await act(async () => vi.advanceTimersByTime(1));
    expect(button).toHaveTextContent('复制');
  });

  test('without a clipboard the copy fails visibly', async () => {
    Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
    render(<CodeBlock language="js" code="x" />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '复制' })));
    expect(screen.getByRole('button', { name: '复制失败' })).toBeInTheDocument();
  });
});

describe('language names', () => {
  // The plain-text names give unhighlighted code either way.
  const PLAIN = new Set(['plain', 'plaintext', 'text', 'txt']);

  test('every name of the full build leads to a loader that registers it', async () => {
    const names = refractor.listLanguages().filter((name) => !PLAIN.has(name));
    for (const name of names) expect(codeLanguageKey(name), name).toBeDefined();
    // Each alias's loader key names a grammar file that registers the alias.
    const { default: loaders } = await import('react-syntax-highlighter/dist/esm/async-languages/prism');
    for (const [alias, key] of Object.entries(CODE_LANGUAGE_ALIASES)) {
      expect(names, alias).toContain(alias);
      expect(typeof loaders[key], alias).toBe('function');
    }
  });

  test.each([
    ['bash', 'bash'],
    ['js', 'javascript'],
    ['ts', 'typescript'],
    ['sh', 'bash'],
    ['avro-idl', 'avroIdl'],
    ['html', 'markup'],
    ['Bash', undefined],
    ['JS', undefined],
    ['avroIdl', undefined],
    ['cssExtras', undefined],
    ['nosuchlanguage', undefined],
  ])('%s → %s', (name, key) => {
    expect(codeLanguageKey(name)).toBe(key);
  });
});
