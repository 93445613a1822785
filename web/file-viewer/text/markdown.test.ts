import { filterMarkdownLinks, isSafeMarkdownHref, renderMarkdown } from './markdown';

function holder(fragment: DocumentFragment): HTMLDivElement {
  const div = document.createElement('div');
  div.append(fragment);
  return div;
}

describe('isSafeMarkdownHref', () => {
  it.each([
    ['#section', true],
    ['/docs/a', true],
    ['./a.md', true],
    ['../a.md', true],
    ['//cdn.example/x', true],
    ['https://h.example', true],
    ['HTTP://h.example', true],
    ['mailto:a@h.example', true],
    ['tel:+86-10-1234', true],
    ['  https://h.example  ', true],
    ['docs/a.md', false],
    ['javascript:alert(1)', false],
    ['  JavaScript:alert(1)', false],
    ['data:text/html,<script>x</script>', false],
    ['vbscript:x', false],
    ['file:///etc/passwd', false],
    ['ftp://h.example', false],
    ['', false],
  ])('%j is kept: %s', (href, safe) => {
    expect(isSafeMarkdownHref(href)).toBe(safe);
  });
});

describe('filterMarkdownLinks', () => {
  it('strips unsafe targets and opens outside addresses in a new window', () => {
    const root = document.createElement('div');
    root.innerHTML = [
      '<a id="web" href=" https://h.example/a ">web</a>',
      '<a id="proto" href="//h.example/b">proto</a>',
      '<a id="anchor" href="#top">anchor</a>',
      '<a id="rel" href="docs/a.md" target="_top" rel="opener">rel</a>',
      '<a id="mail" href="mailto:a@h.example">mail</a>',
    ].join('');
    filterMarkdownLinks(root);
    const attrs = (id: string) => {
      const a = root.querySelector(`#${id}`)!;
      return [a.getAttribute('href'), a.getAttribute('target'), a.getAttribute('rel')];
    };
    expect(attrs('web')).toEqual([' https://h.example/a ', '_blank', 'noopener noreferrer']);
    expect(attrs('proto')).toEqual(['//h.example/b', '_blank', 'noopener noreferrer']);
    expect(attrs('anchor')).toEqual(['#top', null, null]);
    expect(attrs('rel')).toEqual([null, null, null]);
    expect(attrs('mail')).toEqual(['mailto:a@h.example', null, null]);
  });
});

describe('renderMarkdown', () => {
  it('renders tables, code blocks and headings', async () => {
    const div = holder(
      await renderMarkdown('# 标题\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```js\nconst x = 1;\n```\n\nsee [docs](https://h.example)'),
    );
    expect(div.querySelector('h1')?.textContent).toBe('标题');
    expect([...div.querySelectorAll('td')].map((td) => td.textContent)).toEqual(['1', '2']);
    expect(div.querySelector('pre code.language-js')?.textContent).toBe('const x = 1;\n');
    expect(div.querySelector('a')?.getAttribute('target')).toBe('_blank');
  });

  it.each([
    ['a script element', '<script>window.__pwned = 1</script>hello'],
    ['an image with an error handler', '<img src="x" onerror="window.__pwned = 1">'],
    ['a javascript: link', '[click](javascript:window.__pwned=1)'],
    ['a raw javascript: anchor', '<a href="javascript:window.__pwned=1">x</a>'],
    ['an iframe', '<iframe src="javascript:window.__pwned=1"></iframe>'],
    ['an svg with script', '<svg><script>window.__pwned = 1</script></svg>'],
    ['an event handler on a div', '<div onmouseover="window.__pwned = 1">x</div>'],
    ['a style element', '<style>body { display: none }</style>text'],
  ])('leaves nothing runnable from %s', async (_label, markdown) => {
    const div = holder(await renderMarkdown(markdown));
    expect(div.querySelector('script, iframe, svg, style, object, embed')).toBeNull();
    for (const node of div.querySelectorAll('*')) {
      for (const attribute of node.attributes) {
        expect(attribute.name.startsWith('on'), attribute.name).toBe(false);
        expect(attribute.value.toLowerCase()).not.toContain('javascript:');
      }
    }
  });

  // Each after a paragraph, so that the parser keeps it in the body rather than the head.
  it.each([
    ['a style element', '<style>body { background: red }</style>', 'style'],
    ['a form with a submit button', '<form action="https://elsewhere.example/"><button>提交</button></form>', 'form, button'],
    ['form controls', '<input name="q"><textarea>t</textarea><select><option>o</option></select>', 'input, textarea, select'],
    ['a frame and plug-in objects', '<iframe src="https://h.example/"></iframe><object data="x"></object><embed src="x">', 'iframe, object, embed'],
    ['a style sheet link', '<link rel="stylesheet" href="https://h.example/a.css">', 'link'],
    ['a refresh', '<meta http-equiv="refresh" content="0;url=https://elsewhere.example/">', 'meta'],
    ['a base address', '<base href="https://elsewhere.example/">', 'base'],
  ])('drops %s', async (_label, html, selector) => {
    const div = holder(await renderMarkdown(`段落\n\n${html}\n\n结尾`));
    expect(div.querySelector(selector)).toBeNull();
    expect(div.textContent).toContain('结尾');
  });

  it('drops style and form attributes, keeping the element and its text', async () => {
    const div = holder(
      await renderMarkdown('段落\n\n<p style="position:fixed;inset:0" form="f">遮罩</p><a href="#a" formaction="https://elsewhere.example/" formmethod="post" formtarget="_top" formenctype="text/plain" formnovalidate>链接</a>'),
    );
    const kept = [...div.querySelectorAll('p, a')].map((node) => [node.textContent, node.getAttributeNames()]);
    expect(kept).toEqual([['段落', []], ['遮罩', []], ['链接', ['href']]]);
  });

  it('keeps the target attribute of raw HTML links, and its safe addresses', async () => {
    const div = holder(await renderMarkdown('<a href="#x" target="_self">in page</a>'));
    const link = div.querySelector('a')!;
    expect(link.getAttribute('href')).toBe('#x');
    expect(link.getAttribute('target')).toBe('_self');
  });
});
