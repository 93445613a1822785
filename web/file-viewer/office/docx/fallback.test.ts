import {
  FALLBACK_NOTE,
  LARGE_DOCUMENT_PARAGRAPHS,
  LARGE_DOCUMENT_SHOWN,
  RAW_TEXT_EMPTY,
  RAW_TEXT_UNREADABLE,
  countParagraphBytes,
  countParagraphs,
  largeDocumentNote,
  rawParagraphList,
  renderDocxFallback,
  renderDocxRawText,
  renderDocxWithMammoth,
} from './fallback';
import { LARGE_PART_BYTES } from './part';
import { anchorXml, documentXml, hyperlinkDocx, makeDocx, paragraphXml, resumeAnchors, withListedSize } from '../../test/docxPackages';

// Node's build of the converter reads `buffer` where the browser build reads `arrayBuffer`.
vi.mock('mammoth', async (importOriginal) => {
  const mammoth = ((await importOriginal()) as { default: typeof import('mammoth') }).default;
  const convertToHtml: typeof mammoth.convertToHtml = (input, options) =>
    mammoth.convertToHtml({ buffer: (input as { arrayBuffer: ArrayBuffer }).arrayBuffer } as never, options);
  return { default: { ...mammoth, convertToHtml } };
});

const paragraphsOf = (element: Element) => Array.from(element.querySelectorAll('article.qvw-document > p'), (p) => p.textContent);
const junk = () => new TextEncoder().encode('PK\u0003\u0004 this is not really a package').buffer as ArrayBuffer;

describe('rawParagraphList', () => {
  it('is the body paragraphs when there is no text box', () => {
    expect(rawParagraphList(documentXml(paragraphXml('一') + paragraphXml('二')))).toEqual(['一', '二']);
  });

  it('is the text boxes alone when the body adds little to them (a part read by patterns)', () => {
    // Unbound prefixes: the part does not parse, and a paragraph ends at its box's first paragraph.
    const xml = anchorXml({ paragraphs: ['甲甲甲', '乙乙乙'] }) + anchorXml({ paragraphs: ['甲甲甲'] });
    expect(rawParagraphList(xml)).toEqual(['甲甲甲', '乙乙乙']);
  });

  const longBody = '正文第一段，讲的是别的事情，而且相当长，足以超过文本框文字的一倍半。';
  const repeatingBody =
    paragraphXml(longBody) +
    anchorXml({ paragraphs: ['甲甲甲', '乙乙乙'] }) +
    `<w:p><w:r><w:t>乙乙乙</w:t></w:r><w:r><w:t>乙乙乙</w:t></w:r></w:p>` +
    `<w:p><w:r><w:t>甲甲甲乙乙乙甲甲甲乙乙乙</w:t></w:r></w:p>` +
    `<w:p><w:r><w:t>甲甲甲和别的</w:t></w:r></w:p>`;

  it('drops body paragraphs made only of the text boxes\' texts, then adds the boxes', () => {
    // The anchoring paragraph (both texts), a repeat of one text, the joined text twice: dropped.
    // A box's own paragraph is one piece, not two, and stays in its place.
    expect(rawParagraphList(documentXml(repeatingBody))).toEqual([longBody, '甲甲甲', '乙乙乙', '甲甲甲和别的', '甲甲甲', '乙乙乙']);
  });

  it('keeps the body whole when the boxes give fewer than two texts', () => {
    const long = '很长的正文段落，长度远远超过文本框里的那一点点文字。';
    expect(rawParagraphList(documentXml(paragraphXml(long) + anchorXml({ paragraphs: ['框'] })))).toEqual([long, '框', '框', '框']);
  });

  it('shows each text once in the raw text view', async () => {
    const element = document.createElement('div');
    await renderDocxRawText(element, await makeDocx(documentXml(repeatingBody)));
    expect(paragraphsOf(element)).toEqual([longBody, '甲甲甲', '乙乙乙', '甲甲甲和别的']);
  });
});

describe('renderDocxRawText', () => {
  it.each([
    ['a package that is not one', async () => junk(), [RAW_TEXT_UNREADABLE]],
    ['a package without the document part', () => makeDocx(null), [RAW_TEXT_EMPTY]],
    ['a document without text', () => makeDocx(documentXml('<w:p/>')), [RAW_TEXT_EMPTY]],
    [
      'a document whose text looks like markup',
      () => makeDocx(documentXml(paragraphXml('<img src=x onerror=alert(1)>说明') + paragraphXml('a &amp; b'))),
      ['说明', 'a &amp; b'],
    ],
    [
      'a bomb: an entry that inflates past its listed size',
      async () => withListedSize(await makeDocx(documentXml(paragraphXml('x'.repeat(4000)))), 'word/document.xml', 10),
      [RAW_TEXT_UNREADABLE],
    ],
  ])('%s', async (_, make, expected) => {
    const element = document.createElement('div');
    await renderDocxRawText(element, await make());
    expect(paragraphsOf(element)).toEqual(expected);
    expect(element.querySelector('img')).toBeNull();
  });

  it('shows only the first paragraphs of a huge document, with a note', async () => {
    const total = LARGE_DOCUMENT_PARAGRAPHS + 1;
    const xml = documentXml(Array.from({ length: total }, (_, i) => paragraphXml(`第${i}段`)).join(''));
    expect(countParagraphs(xml)).toBe(total);
    const element = document.createElement('div');
    await renderDocxRawText(element, await makeDocx(xml));
    const shown = paragraphsOf(element);
    expect(shown[0]).toBe(largeDocumentNote(total));
    expect(shown).toHaveLength(LARGE_DOCUMENT_SHOWN + 1);
    expect(shown[LARGE_DOCUMENT_SHOWN]).toBe(`第${LARGE_DOCUMENT_SHOWN - 1}段`);
  });
});

describe('paragraph counts', () => {
  it.each([
    ['<w:p>a</w:p><w:p w:rsidR="1">b</w:p><w:p\n>c</w:p><w:p\t/>', 4],
    ['<w:pPr/><w:pStyle/><w:proofErr/><w:p/>', 0],
    ['<a:p>drawing</a:p><w:p>', 1],
    ['<w:p', 0],
    ['', 0],
  ])('%j has %i paragraphs, as text and as bytes', (xml, count) => {
    expect(countParagraphs(xml)).toBe(count);
    expect(countParagraphBytes(new TextEncoder().encode(xml))).toBe(count);
  });

  it('counts and shows a part listed over the decoding bound from its bytes', async () => {
    const paragraph = paragraphXml('很长的文档里的一段文字，重复很多次。');
    const count = Math.ceil(LARGE_PART_BYTES / new TextEncoder().encode(paragraph).length) + 1;
    const element = document.createElement('div');
    await renderDocxRawText(element, await makeDocx(documentXml(paragraph.repeat(count))));
    const shown = paragraphsOf(element);
    expect(shown[0]).toBe(largeDocumentNote(count));
    expect(shown.slice(1, 3)).toEqual(['很长的文档里的一段文字，重复很多次。', '很长的文档里的一段文字，重复很多次。']);
    expect(shown).toHaveLength(1 + Math.min(count, LARGE_DOCUMENT_SHOWN));
  });
});

describe('renderDocxWithMammoth', () => {
  it('converts to sanitised HTML whose links keep only web and mail targets', async () => {
    const bytes = await hyperlinkDocx(
      [
        ['web', 'https://example.com/a'],
        ['mail', 'mailto:a@example.com'],
        ['script', 'javascript:alert(1)'],
        ['file', 'file:///etc/passwd'],
      ],
      paragraphXml('<script>alert(1)</script>正文'),
    );
    const element = document.createElement('div');
    const article = await renderDocxWithMammoth(element, bytes);
    expect(article.parentElement).toBe(element);
    expect(article.className).toBe('qvw-document');
    const links = Array.from(article.querySelectorAll('a'), (a) => [a.textContent, a.getAttribute('href')]);
    expect(links).toEqual([
      ['web', 'https://example.com/a'],
      ['mail', 'mailto:a@example.com'],
      ['script', null],
      ['file', null],
    ]);
    expect(article.querySelector('script')).toBeNull();
    expect(article.textContent).toContain('<script>alert(1)</script>正文');
  });

  it('says so when the conversion gives nothing, and lists its messages in a hidden block', async () => {
    const element = document.createElement('div');
    const bytes = await makeDocx(documentXml('<w:p><w:pPr><w:pStyle w:val="NoSuchStyle"/></w:pPr><w:r><w:t></w:t></w:r></w:p>'));
    const article = await renderDocxWithMammoth(element, bytes);
    expect(article.innerHTML).toBe('<p>未解析到可展示内容。</p>');
    const details = element.querySelector('details.qvw-details') as HTMLElement;
    expect(details.hidden).toBe(true);
    expect(details.getAttribute('aria-hidden')).toBe('true');
    const items = details.querySelectorAll('li');
    expect(details.querySelector('summary')?.textContent).toBe(`解析提示 ${items.length}`);
    expect(items[0].textContent).toContain('NoSuchStyle');
  });

  it.each([
    ['is not a package', async () => junk()],
    ['holds a bomb', async () => withListedSize(await makeDocx(documentXml(paragraphXml('y'.repeat(4000)))), 'word/document.xml', 10)],
    ['is too large to convert', () => makeDocx(documentXml(paragraphXml('段').repeat(LARGE_DOCUMENT_PARAGRAPHS + 1)))],
  ])('rejects a package that %s', async (_, make) => {
    const element = document.createElement('div');
    await expect(renderDocxWithMammoth(element, await make())).rejects.toThrow();
    expect(element.childElementCount).toBe(0);
  });
});

describe('renderDocxFallback', () => {
  it('adds the hidden note unless asked not to', async () => {
    const bytes = await makeDocx(documentXml(paragraphXml('这是一段足够长的正文，超过二十四个字符，用于检查说明文字。')));
    const withNote = document.createElement('div');
    await renderDocxFallback(withNote, bytes);
    const note = withNote.querySelector('.qvw-docx-fallback-note') as HTMLElement;
    expect(note.textContent).toBe(FALLBACK_NOTE);
    expect(note.hidden).toBe(true);
    expect(withNote.querySelectorAll('article.qvw-document')).toHaveLength(1);
    const withoutNote = document.createElement('div');
    await renderDocxFallback(withoutNote, bytes, { showNote: false });
    expect(withoutNote.querySelector('.qvw-docx-fallback-note')).toBeNull();
  });

  it('replaces a conversion shorter than 24 characters by the raw text', async () => {
    const element = document.createElement('div');
    await renderDocxFallback(element, await makeDocx(documentXml(paragraphXml('短短的一句'))), { showNote: false });
    const articles = element.querySelectorAll('article');
    expect(articles).toHaveLength(1);
    expect(paragraphsOf(element)).toEqual(['短短的一句']);
  });

  it('prefers the text-box pages when asked, else the raw text', async () => {
    const resume = document.createElement('div');
    await renderDocxFallback(resume, await makeDocx(documentXml(resumeAnchors())), { preferOpenXml: true });
    expect(resume.querySelector('.qvw-docx-textbox-page')).not.toBeNull();
    const plain = document.createElement('div');
    await renderDocxFallback(plain, await makeDocx(documentXml(paragraphXml('普通正文'))), { preferOpenXml: true });
    expect(plain.querySelector('.qvw-docx-textbox-page, .qvw-docx-textbox-layout')).toBeNull();
    expect(paragraphsOf(plain)).toEqual(['普通正文']);
  });

  it('warns and shows the raw text notice when the conversion fails on a broken package', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const element = document.createElement('div');
    await renderDocxFallback(element, junk());
    expect(warn).toHaveBeenCalledWith('DOCX content fallback failed, used raw OpenXML text extraction:', expect.any(Error));
    expect(paragraphsOf(element)).toEqual([RAW_TEXT_UNREADABLE]);
  });
});
