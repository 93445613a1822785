import { withReadableFileObjects } from '../../test/fileObjects';
import { resolveMessages } from '../messages';
import { resolveFileSource } from '../source';
import type { FileSource, PluginInstance, PluginRenderContext, RenderOptions, ToolbarContext } from '../types';
import { createTextPlugin, prefersDarkTheme } from './plugin';
import { prismThemes } from './prism';

withReadableFileObjects();

interface Rendered {
  instance: PluginInstance;
  viewport: HTMLElement;
  container: HTMLElement;
  setZoom: ReturnType<typeof vi.fn>;
}

function themeLinkReady(theme: 'light' | 'dark') {
  const link = document.createElement('link');
  link.id = prismThemes[theme].id;
  document.head.append(link);
}

async function render(
  source: FileSource,
  name?: string,
  options: Partial<RenderOptions> = {},
  mimeType?: string,
): Promise<Rendered> {
  const container = document.createElement('div');
  const host = document.createElement('div');
  const viewport = document.createElement('div');
  host.append(viewport);
  container.append(host);
  document.body.append(container);
  const setZoom = vi.fn();
  const file = await resolveFileSource(source, name, mimeType);
  const context = {
    host,
    viewport,
    file,
    size: { width: 800, height: 600 },
    options: { zoom: 1, fit: 'contain', fallback: 'inline', theme: 'light', ...options },
    toolbar: { setZoom } as unknown as ToolbarContext,
    setLoading: vi.fn(),
    setError: vi.fn(),
  } as unknown as PluginRenderContext;
  const plugin = createTextPlugin();
  expect(plugin.name).toBe('text');
  const instance = await plugin.render(context);
  return { instance, viewport, container, setZoom };
}

const q = (root: ParentNode, selector: string) => root.querySelector<HTMLElement>(selector);
const notices = (root: ParentNode) => [...root.querySelectorAll('.qvw-code-notice')].map((n) => n.textContent);
const facts = (root: ParentNode) => q(root, '.qvw-code-title span')?.textContent;

beforeEach(() => {
  document.head.innerHTML = '';
  document.body.innerHTML = '';
  document.body.className = '';
  themeLinkReady('light');
});

describe('the code view', () => {
  it('cuts a 700,000-character file, skips highlighting and still copies everything', async () => {
    const text = `${'const a = 1;\n'.repeat(53_846)}${'x'.repeat(2)}`; // 700,000 characters
    expect(text).toHaveLength(700_000);
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const { viewport } = await render(new File([text], 'big.js'));
    const container = q(viewport, '.qvw-code-container')!;
    expect(container).toHaveClass('is-truncated');
    expect(q(viewport, 'code')?.textContent).toHaveLength(600_000);
    expect(q(viewport, 'code .token')).toBeNull();
    expect(notices(viewport)).toEqual([
      '文件较大，当前展示前 585.9 KB，复制和下载仍会使用完整内容。',
      '内容较大，已跳过语法高亮以保持滚动流畅。',
    ]);
    expect(facts(viewport)).toBe(`javascript · ${(53_847).toLocaleString()} 行 · 683.6 KB`);
    // The gutter numbers the shown lines only.
    expect(q(viewport, '.qvw-code-gutter')?.textContent?.split('\n')).toHaveLength(46_154);
    q(viewport, 'button:nth-of-type(2)')!.click();
    await vi.waitFor(() => expect(q(viewport, '.qvw-code-status')?.textContent).toBe('已复制'));
    expect(writeText.mock.calls[0][0]).toHaveLength(700_000);
    Reflect.deleteProperty(navigator, 'clipboard');
  });

  it('shows a 200,000-character file whole, unhighlighted, with only the highlighting notice', async () => {
    // Lines of ordinary length: a single line this long is cut (below).
    const { viewport } = await render(new File([`${'a'.repeat(99)}\n`.repeat(2_000)], 'long.py'));
    expect(q(viewport, '.qvw-code-container')).not.toHaveClass('is-truncated');
    expect(q(viewport, 'code')?.textContent).toHaveLength(200_000);
    expect(notices(viewport)).toEqual(['内容较大，已跳过语法高亮以保持滚动流畅。']);
  });

  it.each([
    ['main.c', 'int main(void) { return 0; }\n', 'c'],
    // Scala builds on the Java grammar, which loads first without any Java file shown.
    ['App.scala', 'object App { def main(args: Array[String]) = println("hi") }\n', 'scala'],
    ['page.php', '<?php echo "hi"; ?>\n', 'php'],
    ['conf.json5', '{ a: 1, // note\n}\n', 'json5'],
  ])('highlights %s with its grammar', async (name, text, language) => {
    const { viewport } = await render(new File([text], name));
    const code = q(viewport, `pre.language-${language} > code.language-${language}`);
    expect(code?.querySelector('.token')).not.toBeNull();
    expect(code?.textContent).toBe(text);
  });

  it('leaves a .tsx file unhighlighted: there is no grammar of that name', async () => {
    const { viewport } = await render(new File(['const a = <div />;\n'], 'A.tsx'));
    expect(q(viewport, 'code.language-tsx')).not.toBeNull();
    expect(q(viewport, 'code .token')).toBeNull();
  });

  it.each([
    ['LICENSE', 'MIT License'],
    ['notes.txt', 'some notes'],
    ['data.csv', 'a,b\n1,2'],
  ])('shows %s as wrapped plain text', async (name, text) => {
    const { viewport } = await render(new File([text], name));
    const container = q(viewport, '.qvw-code-container')!;
    expect(container).toHaveClass('is-wrapped');
    expect(q(viewport, 'code.language-none')?.textContent).toBe(text);
    expect(facts(viewport)?.startsWith('纯文本 · ')).toBe(true);
    const wrap = q(viewport, '.qvw-code-action')!;
    expect(wrap.getAttribute('aria-pressed')).toBe('true');
    wrap.click();
    expect(container).not.toHaveClass('is-wrapped');
    expect(wrap.getAttribute('aria-pressed')).toBe('false');
  });

  it.each([
    ['', '纯文本 · 1 行 · 0 B', '1'],
    ['one\ntwo\n', '纯文本 · 3 行 · 8 B', '1\n2\n3'],
    ['one\r\ntwo', '纯文本 · 2 行 · 8 B', '1\n2'],
  ])('numbers every line of %j', async (text, expectedFacts, gutter) => {
    const { viewport } = await render(new File([text], 'a.txt'));
    expect(facts(viewport)).toBe(expectedFacts);
    const gutterElement = q(viewport, '.qvw-code-gutter')!;
    expect(gutterElement.textContent).toBe(gutter);
    // Hidden from assistive technology and from the viewer's text search.
    expect(gutterElement.getAttribute('aria-hidden')).toBe('true');
    expect(gutterElement.hasAttribute('data-qvw-search-skip')).toBe(true);
  });

  it('sizes bytes given without a File by the Blob made of them', async () => {
    const bytes = new TextEncoder().encode('中文');
    const { viewport } = await render(bytes, 'a.txt');
    expect(facts(viewport)).toBe('纯文本 · 1 行 · 6 B');
  });

  it('builds the header, actions and body in order', async () => {
    const { viewport } = await render(new File(['x = 1\n'], 'a.py'));
    const container = q(viewport, '.qvw-code-container')!;
    expect([...container.children].map((c) => c.className)).toEqual(['qvw-code-header', 'qvw-code-body']);
    expect(q(container, '.qvw-code-title strong')?.textContent).toBe('a.py');
    const actions = [...q(container, '.qvw-code-actions')!.children];
    expect(actions.map((a) => a.textContent)).toEqual(['自动换行', '复制', '下载', '']);
    expect(actions[3]).toHaveClass('qvw-code-status');
    expect(actions[3].getAttribute('role')).toBe('status');
    expect(container).not.toHaveClass('is-wrapped');
    expect(q(container, '.qvw-code-action')?.getAttribute('aria-pressed')).toBe('false');
  });

  it('takes the header texts from the viewer table of its locale', async () => {
    const text = '第一行\n第二行\nthird line\nfourth line w/more'; // 49 bytes, 4 lines
    const chinese = await render(new File([text], 'a.txt'), undefined, { messages: resolveMessages('zh-CN') });
    expect(facts(chinese.viewport)).toBe('纯文本 · 4 行 · 49 B');
    const english = await render(new File([text], 'a.txt'), undefined, { messages: resolveMessages('en-US') });
    expect(facts(english.viewport)).toBe('plain text · 4 lines · 49 B');
    expect([...english.viewport.querySelectorAll('.qvw-code-action')].map((a) => a.textContent)).toEqual(['Wrap', 'Copy', 'Download']);
  });

  it('downloads the whole text under the file name', async () => {
    const created = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:dl');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    const { viewport } = await render(new File(['print(1)\n'], 'run.py'));
    q(viewport, 'button:nth-of-type(3)')!.click();
    expect(click).toHaveBeenCalledTimes(1);
    expect(await (created.mock.calls[0][0] as Blob).text()).toBe('print(1)\n');
    expect(q(viewport, '.qvw-code-status')?.textContent).toBe('已开始下载');
  });

  it('shows 复制失败 and enables the button again when copying fails', async () => {
    const writeText = vi.fn().mockRejectedValue(new Error('denied'));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const { viewport } = await render(new File(['x'], 'a.txt'));
    const copy = q(viewport, 'button:nth-of-type(2)') as HTMLButtonElement;
    copy.click();
    expect(copy.disabled).toBe(true);
    await vi.waitFor(() => expect(q(viewport, '.qvw-code-status')?.textContent).toBe('复制失败'));
    expect(copy.disabled).toBe(false);
    Reflect.deleteProperty(navigator, 'clipboard');
  });

  it('keeps a hidden structure summary of a notebook', async () => {
    const notebook = JSON.stringify({
      cells: [{ cell_type: 'code' }, { cell_type: 'code' }, { cell_type: 'markdown' }],
      metadata: {},
    });
    const { viewport } = await render(new File([notebook], 'a.ipynb'));
    const structure = q(viewport, '.qvw-text-structure')!;
    expect(structure.hidden).toBe(true);
    expect(structure.getAttribute('aria-hidden')).toBe('true');
    expect([...structure.children].map((s) => s.textContent)).toEqual(['笔记本', '3 个单元格', '类型', 'code 2, markdown 1']);
  });

  it('summarises no text past the display limit', async () => {
    const { viewport } = await render(new File([`[${'1,'.repeat(300_001)}1]`], 'big.json'));
    expect(q(viewport, '.qvw-text-structure')).toBeNull();
  });

  it('zooms from the viewer zoom clamped to 3 and removes itself on destroy', async () => {
    const { viewport, instance, setZoom } = await render(new File(['x'], 'a.txt'), undefined, { zoom: 5 });
    const container = q(viewport, '.qvw-code-container')!;
    expect(container.style.getPropertyValue('--qvw-text-zoom')).toBe('3');
    expect(instance.canCommand?.('rotate-right')).toBe(false);
    expect(instance.command?.('zoom-out')).toBe(true);
    expect(container.style.getPropertyValue('--qvw-text-zoom')).toBe('2.61');
    expect(setZoom).toHaveBeenLastCalledWith(2.61);
    instance.destroy();
    expect(viewport.children).toHaveLength(0);
  });

  it('shows a huge markdown file as cut source instead of rendering it', async () => {
    const text = '# title\n\n' + `${'word '.repeat(19)}word\n`.repeat(6_500);
    const { viewport } = await render(new File([text], 'huge.md'));
    expect(q(viewport, '.qvw-markdown-body')).toBeNull();
    expect(q(viewport, '.qvw-code-container')).toHaveClass('is-truncated');
    expect(q(viewport, 'code.language-markdown')?.textContent).toHaveLength(600_000);
  });
});

describe('long lines', () => {
  it.each([
    ['a text file', 'data.txt', 'code.language-none'],
    ['a markdown file', 'data.md', 'code.language-markdown'],
  ])('%s with a line of half a megabyte draws that line cut, with its notice', async (_name, file, selector) => {
    const line = 'QUJD'.repeat(125_000);
    const { viewport } = await render(new File([`开头\n${line}\n结尾\n`], file));
    expect(q(viewport, '.qvw-markdown-body')).toBeNull();
    expect(q(viewport, selector)?.textContent).toBe(`开头\n${line.slice(0, 10_000)}\n结尾\n`);
    expect(q(viewport, '.qvw-code-gutter')?.textContent).toBe('1\n2\n3\n4');
    expect(notices(viewport)).toContain('有 1 行过长，每行只展示前 10000 个字符，复制和下载仍会使用完整内容。');
  });
  it('a text with CR-only line ends is drawn line by line, none of them called too long', async () => {
    const row = (n: number) => `${n},${'值'.repeat(40)}`;
    const rows = Array.from({ length: 400 }, (_, i) => row(i));
    const { viewport } = await render(new File([rows.join('\r')], 'old-mac.csv'));
    expect(q(viewport, 'code')?.textContent).toBe(rows.join('\n'));
    expect(q(viewport, '.qvw-code-gutter')?.textContent?.split('\n')).toHaveLength(400);
    expect(notices(viewport).join('')).not.toContain('过长');
  });

  it('a markdown file with CR-only line ends is rendered', async () => {
    const text = ['# 标题', '', ...Array.from({ length: 300 }, (_, i) => `- 第 ${i} 项 ${'说明'.repeat(20)}`)].join('\r');
    const { viewport } = await render(new File([text], 'notes.md'));
    expect(q(viewport, '.qvw-markdown-body h1')?.textContent).toBe('标题');
    expect(viewport.querySelectorAll('.qvw-markdown-body li')).toHaveLength(300);
  });
});

describe('the markdown view', () => {
  it.each(['README', 'CHANGELOG.txt', 'guide.md'])('renders %s', async (name) => {
    const { viewport, instance } = await render(new File(['# 标题\n\n```c\nint x;\n```\n\n```\nplain\n```\n'], name));
    const body = q(viewport, '.qvw-markdown-body')!;
    expect(q(body, 'h1')?.textContent).toBe('标题');
    // Only grammars already loaded: no code block pulls one in, and unnamed blocks stay plain.
    const pres = [...body.querySelectorAll('pre')];
    expect(pres[1]).toHaveClass('language-none');
    expect(body.style.getPropertyValue('--qvw-markdown-zoom')).toBe('1');
    instance.destroy();
    expect(viewport.children).toHaveLength(0);
  });

  it('highlights code blocks with the grammars already on the page', async () => {
    const { viewport } = await render(new File(['```js\nconst a = 1;\n```\n'], 'a.md'));
    expect(q(viewport, 'pre code.language-js .token')).not.toBeNull();
  });

  it('strips unsafe links, opens outside links in a new window and runs no script', async () => {
    const markdown = [
      '[rel](docs/a.md) [web](https://h.example) [bad](javascript:window.__pwned=1)',
      '<img src="x" onerror="window.__pwned=1"><script>window.__pwned=1</script>',
    ].join('\n\n');
    const { viewport } = await render(new File([markdown], 'a.md'));
    const links = [...viewport.querySelectorAll('a')];
    expect(links.map((a) => [a.textContent, a.getAttribute('href'), a.getAttribute('target')])).toEqual([
      ['rel', null, null],
      ['web', 'https://h.example', '_blank'],
      ['bad', null, null],
    ]);
    expect(q(viewport, 'script')).toBeNull();
    expect(q(viewport, 'img')?.getAttribute('onerror')).toBeNull();
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
  });
});

describe('failures', () => {
  it('shows the notice with a link for a URL that cannot be read', async () => {
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('', { status: 500 }));
    const { viewport, instance } = await render('https://h.example/files/a.txt');
    expect(viewport).toHaveClass('qvw-center');
    const card = q(viewport, '.qvw-fallback')!;
    expect(q(card, 'strong')?.textContent).toBe('文本预览失败');
    expect(q(card, 'span')?.textContent).toBe('无法读取该文本内容，可能是远程文件不可访问或响应状态异常。');
    const link = card.querySelector('a')!;
    expect([link.textContent, link.getAttribute('href'), link.download]).toEqual([
      '打开原文件',
      'https://h.example/files/a.txt',
      'a.txt',
    ]);
    expect(instance.command).toBeUndefined();
    instance.destroy();
    expect(viewport).not.toHaveClass('qvw-center');
    expect(viewport.children).toHaveLength(0);
  });

  it('shows the notice without a link for a local file that cannot be read', async () => {
    const file = new File(['x'], 'a.txt');
    vi.spyOn(file, 'arrayBuffer').mockRejectedValue(new Error('gone'));
    const { viewport } = await render(file);
    expect(q(viewport, '.qvw-fallback a')).toBeNull();
    expect(q(viewport, '.qvw-fallback strong')?.textContent).toBe('文本预览失败');
  });

  it('shows code and markdown without highlighting when the theme stylesheet fails', async () => {
    document.head.innerHTML = '';
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failLinks = new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) if (node instanceof HTMLLinkElement) node.dispatchEvent(new Event('error'));
      }
    });
    failLinks.observe(document.head, { childList: true });
    try {
      const code = await render(new File(['int x;\n'], 'a.c'));
      expect(q(code.viewport, 'code')?.textContent).toBe('int x;\n');
      expect(warn).toHaveBeenCalledWith(
        'Prism CSS failed to load; rendering code without external theme:',
        expect.objectContaining({ message: expect.stringContaining('Failed to load Prism CSS: ') }),
      );
      document.getElementById(prismThemes.light.id)?.remove();
      const markdown = await render(new File(['```js\nconst a = 1;\n```\n'], 'a.md'));
      expect(q(markdown.viewport, 'pre code')?.textContent).toBe('const a = 1;\n');
      expect(q(markdown.viewport, 'pre code .token')).toBeNull();
      expect(warn).toHaveBeenCalledWith('Prism highlight for markdown failed:', expect.any(Error));
    } finally {
      failLinks.disconnect();
    }
  });
});

describe('prefersDarkTheme', () => {
  function context(theme: string, containerDark = false): PluginRenderContext {
    const container = document.createElement('div');
    if (containerDark) container.classList.add('qvw-theme-dark');
    const host = document.createElement('div');
    container.append(host);
    return { host, options: { theme } } as unknown as PluginRenderContext;
  }

  it.each([
    ['light', false, false, false, false],
    ['dark', false, false, false, true],
    ['light', true, false, false, true],
    ['light', false, true, false, true],
    ['auto', false, false, true, true],
    ['auto', false, false, false, false],
    ['light', false, false, true, false],
  ])('theme %s, dark container %s, dark body %s, system dark %s → %s', (theme, containerDark, bodyDark, systemDark, dark) => {
    document.body.classList.toggle('qvw-theme-dark', bodyDark);
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: systemDark && query === '(prefers-color-scheme: dark)' }));
    expect(prefersDarkTheme(context(theme, containerDark))).toBe(dark);
    vi.unstubAllGlobals();
  });
});
