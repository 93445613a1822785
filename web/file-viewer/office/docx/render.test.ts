import { renderAsync } from 'docx-preview';
import { LARGE_DOCUMENT_PARAGRAPHS, RAW_TEXT_UNREADABLE, largeDocumentNote } from './fallback';
import { isDocxLayoutMissingText, isDocxLayoutMissingTextboxes, renderDocx } from './render';
import { anchorXml, documentXml, makeDocx, paragraphXml, resumeAnchors } from '../../test/docxPackages';

// The layout library needs a real browser (the end-to-end tests run it); here it writes what each
// test gives it, the way it does: pages in a wrapper, styles in the style container.
vi.mock('docx-preview', () => ({ renderAsync: vi.fn() }));

// Node's build of the converter reads `buffer` where the browser build reads `arrayBuffer`.
vi.mock('mammoth', async (importOriginal) => {
  const mammoth = ((await importOriginal()) as { default: typeof import('mammoth') }).default;
  const convertToHtml: typeof mammoth.convertToHtml = (input, options) =>
    mammoth.convertToHtml({ buffer: (input as { arrayBuffer: ArrayBuffer }).arrayBuffer } as never, options);
  return { default: { ...mammoth, convertToHtml } };
});

const layout = vi.mocked(renderAsync);

function layOut(pagesHtml: string): void {
  layout.mockImplementation(async (_data, body, style) => {
    const css = document.createElement('style');
    css.textContent = '.qvw-docx p { margin: 0 }';
    (style as HTMLElement).append(css);
    body.innerHTML = `<div class="qvw-docx-wrapper">${pagesHtml}</div>`;
    return {} as never;
  });
}

function panel(): HTMLElement {
  const element = document.createElement('div');
  element.className = 'qvw-panel qvw-office';
  document.body.append(element);
  return element;
}

const styleContainers = () => document.head.querySelectorAll('.qvw-docx-style-container');
const longText = '这是一份普通的信件，正文足够长，页面渲染应当保留它的全部文字。';

beforeEach(() => {
  layout.mockReset();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  document.body.replaceChildren();
  for (const container of Array.from(styleContainers())) container.remove();
});

describe('renderDocx, page rendering kept', () => {
  it('lays out with the fixed options, fits the pages, and removes the styles on clean-up', async () => {
    layOut(`<section class="qvw-docx" style="width: 595.3pt"><article><p><span>${longText}</span></p></article></section>`);
    const target = panel();
    const bytes = await makeDocx(documentXml(paragraphXml(longText)));
    const cleanUp = await renderDocx(target, bytes);
    expect(layout).toHaveBeenCalledWith(
      bytes,
      expect.any(HTMLElement),
      expect.any(HTMLElement),
      expect.objectContaining({
        className: 'qvw-docx',
        inWrapper: true,
        breakPages: true,
        ignoreWidth: false,
        ignoreHeight: false,
        ignoreFonts: false,
        renderHeaders: true,
        renderFooters: true,
        renderFootnotes: true,
        renderEndnotes: true,
        renderComments: true,
        renderAltChunks: true,
        experimental: true,
        useBase64URL: true,
      }),
    );
    const documentElement = target.querySelector(':scope > .qvw-docx-document') as HTMLElement;
    expect(documentElement.classList).not.toContain('qvw-docx-measuring');
    expect(documentElement.querySelector('.qvw-docx-page-frame > section.qvw-docx')).not.toBeNull();
    expect(styleContainers()).toHaveLength(1);
    expect(styleContainers()[0].querySelector('style')).not.toBeNull();
    expect(console.warn).not.toHaveBeenCalled();
    cleanUp();
    expect(styleContainers()).toHaveLength(0);
  });

  it('turns embedded HTML into text and keeps only web and mail links before anything loads', async () => {
    layOut(
      `<section class="qvw-docx"><article><p>${longText}</p>` +
        '<iframe srcdoc="&lt;p&gt;嵌入内容&lt;/p&gt;&lt;script&gt;parent.document.title=&quot;hacked&quot;&lt;/script&gt;"></iframe>' +
        '<p><a href="javascript:alert(1)">坏链接</a><a href="https://example.com/">好链接</a><a href="">空链接</a></p></article></section>',
    );
    const target = panel();
    await renderDocx(target, await makeDocx(documentXml(paragraphXml(longText))));
    expect(target.querySelector('iframe')).toBeNull();
    expect(target.querySelector('.qvw-docx-altchunk')?.textContent).toBe('嵌入内容');
    const links = Array.from(target.querySelectorAll('a'), (a) => [a.textContent, a.getAttribute('href')]);
    expect(links).toEqual([
      ['坏链接', null],
      ['好链接', 'https://example.com/'],
      ['空链接', null],
    ]);
    expect(document.title).not.toBe('hacked');
  });

  it('keeps a page with a picture and little text', async () => {
    layOut('<section class="qvw-docx"><article><p><img src="data:image/png;base64,AA=="></p></article></section>');
    const target = panel();
    await renderDocx(target, await makeDocx(documentXml(paragraphXml(longText.repeat(4)))));
    expect(target.querySelector('.qvw-docx-wrapper')).not.toBeNull();
    expect(target.querySelector('.qvw-docx-fallback-note')).toBeNull();
  });
});

describe('renderDocx, falling back', () => {
  it('falls back to the conversion when the pages lost the text', async () => {
    layOut('<section class="qvw-docx"><article><p></p></article></section>');
    const target = panel();
    const cleanUp = await renderDocx(target, await makeDocx(documentXml(paragraphXml(longText))));
    expect(console.warn).toHaveBeenCalledWith('DOCX layout preview missed readable textbox content, fell back to text extraction.');
    expect(styleContainers()).toHaveLength(0);
    const documentElement = target.querySelector('.qvw-docx-document') as HTMLElement;
    expect(documentElement.classList).not.toContain('qvw-docx-measuring');
    expect(documentElement.querySelector('.qvw-docx-wrapper')).toBeNull();
    expect(documentElement.querySelector('.qvw-docx-fallback-note')).not.toBeNull();
    expect(documentElement.querySelector('article.qvw-document')?.textContent).toBe(longText);
    expect(() => cleanUp()).not.toThrow();
  });

  it('falls back to the text-box pages when the pages miss the text boxes of a text-box document', async () => {
    layOut('<section class="qvw-docx"><article><p><img src="data:image/png;base64,AA=="></p><p>张三</p></article></section>');
    const target = panel();
    await renderDocx(target, await makeDocx(documentXml(resumeAnchors())));
    expect(target.querySelector('.qvw-docx-wrapper')).toBeNull();
    expect(target.querySelector('.qvw-docx-document .qvw-docx-textbox-page')).not.toBeNull();
  });

  it('falls back with a warning when the layout fails', async () => {
    layout.mockRejectedValue(new Error('layout broke'));
    const target = panel();
    await renderDocx(target, await makeDocx(documentXml(paragraphXml(longText))));
    expect(console.warn).toHaveBeenCalledWith('DOCX layout preview failed, fell back to Mammoth:', expect.objectContaining({ message: 'layout broke' }));
    expect(styleContainers()).toHaveLength(0);
    expect(target.querySelector('article.qvw-document')?.textContent).toBe(longText);
  });

  it('never rejects for a broken package, and never hands it to the layout library', async () => {
    const target = panel();
    const cleanUp = await renderDocx(target, new TextEncoder().encode('PK\u0003\u0004 broken').buffer as ArrayBuffer);
    expect(layout).not.toHaveBeenCalled();
    expect(target.querySelector('article.qvw-document')?.textContent).toBe(RAW_TEXT_UNREADABLE);
    cleanUp();
  });

  it('shows a bounded text view of a huge document without laying it out', async () => {
    const target = panel();
    const xml = documentXml(paragraphXml('段落').repeat(LARGE_DOCUMENT_PARAGRAPHS + 1));
    await renderDocx(target, await makeDocx(xml));
    expect(layout).not.toHaveBeenCalled();
    expect(styleContainers()).toHaveLength(0);
    expect(target.querySelector('.qvw-docx-size-note')?.textContent).toBe(largeDocumentNote(LARGE_DOCUMENT_PARAGRAPHS + 1));
  });
});

describe('layout checks', () => {
  function rendered(html: string): HTMLElement {
    const element = document.createElement('div');
    element.innerHTML = html;
    return element;
  }

  it.each([
    ['an empty rendering of a long document', '', paragraphXml(longText), true],
    ['a rendering with an image', '<img>', paragraphXml(longText), false],
    ['a rendering with a table', '<table><tr><td></td></tr></table>', paragraphXml(longText), false],
    ['a rendering with an SVG', '<svg></svg>', paragraphXml(longText), false],
    ['a rendering of 24 characters or more', 'x'.repeat(24), paragraphXml(longText.repeat(10)), false],
    ['a short document', '', paragraphXml('短文'), false],
    ['a document at most four times the rendering', 'abcdef', paragraphXml('x'.repeat(24)), false],
    ['a document over four times the rendering', 'abcde', paragraphXml('x'.repeat(24)), true],
  ])('lost the text: %s → %s', async (_, html, body, expected) => {
    await expect(isDocxLayoutMissingText(rendered(html), await makeDocx(documentXml(body)))).resolves.toBe(expected);
  });

  it('answers false when the package cannot be read', async () => {
    await expect(isDocxLayoutMissingText(rendered(''), new ArrayBuffer(4))).resolves.toBe(false);
  });

  const boxes = ['第一个文本框', '第二个文本框', '第三个文本框', '第四个文本框', '第五个文本框', '第六个文本框'];
  const textboxDocument = () => makeDocx(documentXml(boxes.map((text) => anchorXml({ paragraphs: [text] })).join('')));

  it.each([
    ['all boxes shown', boxes, false],
    ['two of the first four and most of the rest', [boxes[0], boxes[1], boxes[4], boxes[5]], false],
    ['one of the first four', [boxes[0], boxes[4], boxes[5]], true],
    ['only the first two', [boxes[0], boxes[1]], true],
    ['none', [], true],
  ])('missed the text boxes with %s → %s', async (_, shown, expected) => {
    await expect(isDocxLayoutMissingTextboxes(rendered(shown.join(' ')), await textboxDocument())).resolves.toBe(expected);
  });

  it('does not judge documents that are not text-box-heavy or keep fewer than four box texts', async () => {
    const light = await makeDocx(documentXml(paragraphXml(longText.repeat(5)) + anchorXml({ paragraphs: boxes.slice(0, 3) })));
    await expect(isDocxLayoutMissingTextboxes(rendered(''), light)).resolves.toBe(false);
    const short = await makeDocx(documentXml(['甲乙丙', '丁戊', '己', '庚辛'].map((t) => anchorXml({ paragraphs: [t.repeat(3)] })).join('')));
    await expect(isDocxLayoutMissingTextboxes(rendered(''), short)).resolves.toBe(true);
    const tiny = await makeDocx(documentXml(['甲乙丙', '丁戊', '己', '庚辛'].map((t) => anchorXml({ paragraphs: [t] })).join('')));
    await expect(isDocxLayoutMissingTextboxes(rendered(''), tiny)).resolves.toBe(false);
  });
});
