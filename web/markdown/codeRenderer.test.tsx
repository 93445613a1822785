// The block renderer against the highlighter's own one: the same markup for every kind of token,
// and, for a block that grows, at every step.
import { render } from '@testing-library/react';
import Prism from 'react-syntax-highlighter/dist/esm/prism';
import oneDark from 'react-syntax-highlighter/dist/esm/styles/prism/one-dark';
import prismLight from 'react-syntax-highlighter/dist/esm/styles/prism/prism';
import { createCodeRenderer } from './codeRenderer';

type Renderer = ReturnType<typeof createCodeRenderer>;

function html(language: string, code: string, style: Record<string, React.CSSProperties>, renderer?: Renderer): string {
  const { container, unmount } = render(
    renderer ? (
      <Prism language={language} style={style} renderer={renderer} wrapLines={false}>
        {code}
      </Prism>
    ) : (
      <Prism language={language} style={style}>
        {code}
      </Prism>
    ),
  );
  const out = container.innerHTML;
  unmount();
  return out;
}

// Code whose tokens nest, span lines, or carry class names the style sheets single out.
const CODE: [string, string][] = [
  ['javascript', 'const a = `x ${b + 1} y`; // note\n/* one\n   two */\nfunction f(n) { return n * 2; }\n'],
  ['typescript', 'export function handle(event: { id: number }): string {\n  return `item-${event.id}`.toUpperCase();\n}'],
  ['css', '.a > b:hover { color: red !important; background: url("x.png"); }\n@media (min-width: 1px) { p { margin: 0 } }'],
  ['json', '{"a": null, "b": [1, 2.5, true], "c": "text"}'],
  ['markdown', '# Title\n\n> quote\n\n- item **bold** _it_ ~~gone~~ `code`\n\n[link](https://example.com "t")\n\n---'],
  ['markup', '<div class="a" data-x=\'1\'><!-- c --><b>bold</b></div>'],
  ['python', 'def step(items):\n    """Doc."""\n    return [i * 2 for i in items if i]  # comment'],
  ['jsx', 'const el = <App prop={value} other="x">{items.map((i) => <li key={i}>{i}</li>)}</App>;'],
  ['bash', 'for f in *.txt; do echo "$f" | wc -l; done # count'],
  ['text', 'plain text\nwith lines'],
];

describe('the block renderer', () => {
  describe.each([
    ['One Dark', oneDark],
    ['the default sheet', prismLight],
  ])('with %s', (_name, style) => {
    test.each(CODE)('%s renders as the highlighter does', (language, code) => {
      expect(html(language, code, style, createCodeRenderer())).toBe(html(language, code, style));
    });
  });

  // Both drawn one step after the other: React leaves an emptied style attribute in place, so
  // the markup is compared with the highlighter's own after the same steps.
  test.each(CODE)('%s growing a character at a time renders as the highlighter does at each step', (language, code) => {
    const renderer = createCodeRenderer();
    const ours = (text: string) => (
      <Prism language={language} style={oneDark} renderer={renderer} wrapLines={false}>
        {text}
      </Prism>
    );
    const theirs = (text: string) => (
      <Prism language={language} style={oneDark}>
        {text}
      </Prism>
    );
    const a = render(ours(''));
    const b = render(theirs(''));
    for (let end = 1; end <= code.length; end += 1) {
      const prefix = code.slice(0, end);
      a.rerender(ours(prefix));
      b.rerender(theirs(prefix));
      expect(a.container.innerHTML, JSON.stringify(prefix)).toBe(b.container.innerHTML);
    }
    a.unmount();
    b.unmount();
  });

  test('a block drawn again with another style sheet takes that sheet', () => {
    const renderer = createCodeRenderer();
    const [language, code] = CODE[0];
    expect(html(language, code, oneDark, renderer)).toBe(html(language, code, oneDark));
    expect(html(language, code, prismLight, renderer)).toBe(html(language, code, prismLight));
  });
});
