import {
  compactLength,
  decodeXmlEntities,
  dedupeParagraphs,
  extractDocxParagraphs,
  extractDrawingParagraphs,
  extractRunTexts,
  extractTextboxParagraphs,
  isHeadingLike,
  stripMarkup,
  wrapTextboxXml,
} from './text';
import { anchorXml, documentXml, paragraphXml, W_NS } from '../../test/docxPackages';

describe('entities and markup', () => {
  it.each([
    ['&lt;b&gt;', '<b>'],
    ['a &amp;lt; b', 'a &lt; b'],
    ['&quot;x&quot; &apos;y&apos;', `"x" 'y'`],
    ['&#x4E2D;&#20013;', '&#x4E2D;&#20013;'],
  ])('decodes %s once, leaving numeric references', (input, expected) => {
    expect(decodeXmlEntities(input)).toBe(expected);
  });

  it.each([
    ['<b>bold</b> text', 'bold text'],
    ['<w:r w:rsid="1">x</w:r>', 'x'],
    ['a < b and c > d', 'a < b and c > d'],
    ['<img src=x onerror=alert(1)>after', 'after'],
  ])('removes tag-shaped text from %s', (input, expected) => {
    expect(stripMarkup(input)).toBe(expected);
  });
});

describe('extractRunTexts', () => {
  it('reads w:t and a:t in document order, decoded, markup removed, trimmed unless its spaces count, empty dropped', () => {
    const xml =
      '<w:r><w:t xml:space="preserve"> first </w:t></w:r><w:r><w:tab/><w:t/></w:r>' +
      '<a:r><a:t>&lt;script&gt;second&lt;/script&gt;</a:t></a:r><w:r><w:t>   </w:t></w:r>' +
      '<w:tbl><w:tr><w:tc><w:p><w:r><w:t>third &amp; more</w:t></w:r></w:p></w:tc></w:tr></w:tbl>';
    expect(extractRunTexts(xml)).toEqual([' first ', 'second', 'third & more']);
  });

  it('does not take w:tab, w:tbl or w:tc for a text element', () => {
    expect(extractRunTexts('<w:tab></w:tab><w:tc>cell</w:tc><w:tbl>table</w:tbl>')).toEqual([]);
  });
});

describe('spaces a run keeps', () => {
  // Word writes the space between two words into the run before them, marked to be kept.
  const runs =
    '<w:r><w:t xml:space="preserve">Hello </w:t></w:r><w:r><w:t>world</w:t></w:r>' +
    "<w:r><w:t xml:space='preserve'> </w:t></w:r><w:r><w:t>again </w:t></w:r><w:r><w:t>!</w:t></w:r>";
  it.each([
    ['parsed paragraphs', () => extractDocxParagraphs(documentXml(`<w:p>${runs}</w:p>`))],
    ['paragraphs of a part that does not parse', () => extractDocxParagraphs(`<w:p>${runs}</w:p><broken`)],
    ['text-box paragraphs', () => extractTextboxParagraphs(documentXml(anchorXml({ paragraphs: [] }).replace('</w:txbxContent>', `<w:p>${runs}</w:p></w:txbxContent>`)))],
  ])('stay in %s; a run not marked is trimmed', (_name, read) => {
    expect(read()).toContain('Hello world again!');
  });

  it('stay between the runs of a slide paragraph, one text per paragraph', () => {
    const slide = '<a:p><a:r><a:t>Quarterly </a:t></a:r><a:r><a:t>results</a:t></a:r></a:p><a:p><a:r><a:t> 第二段 </a:t></a:r></a:p><a:p/>';
    expect(extractDrawingParagraphs(slide)).toEqual(['Quarterly results', '第二段']);
  });
});

describe('extractDocxParagraphs', () => {
  it('joins the runs of each paragraph of a well-formed part', () => {
    const xml = documentXml(
      '<w:p><w:r><w:t>Hello</w:t></w:r><w:r><w:t xml:space="preserve"> world</w:t></w:r></w:p>' +
        '<w:p></w:p>' +
        paragraphXml('第二段'),
    );
    expect(extractDocxParagraphs(xml)).toEqual(['Hello world', '第二段']);
  });

  it('includes the text of a text box in the paragraph that anchors it, and lists the box paragraph too', () => {
    const xml = documentXml(anchorXml({ paragraphs: ['盒子里的字'] }));
    expect(extractDocxParagraphs(xml)).toEqual(['盒子里的字', '盒子里的字']);
  });

  it('falls back to text patterns when the part does not parse', () => {
    const broken = `<w:document xmlns:w="${W_NS}"><w:body>${paragraphXml('one')}<w:p><w:r><w:t>two</w:t></w:r></w:p><unclosed>`;
    expect(extractDocxParagraphs(broken)).toEqual(['one', 'two']);
  });

  it('reads paragraphs under an undeclared prefix by pattern', () => {
    expect(extractDocxParagraphs('<w:p><w:r><w:t>no namespace</w:t></w:r></w:p>')).toEqual(['no namespace']);
  });
});

describe('extractTextboxParagraphs', () => {
  it('reads each text box fragment with its prefixes bound by the wrapper', () => {
    const xml = documentXml(paragraphXml('body') + anchorXml({ paragraphs: ['甲', '乙'] }) + anchorXml({ paragraphs: ['丙'] }));
    expect(extractTextboxParagraphs(xml)).toEqual(['甲', '乙', '丙']);
  });

  it('falls back to patterns for a fragment that does not parse even when wrapped', () => {
    const xml = '<w:txbxContent><w:p><w:r><w15:x/><w:t>inside</w:t></w:r></w:p></w:txbxContent>';
    expect(extractTextboxParagraphs(xml)).toEqual(['inside']);
  });

  it('parses the whole part for text boxes under another prefix', () => {
    const xml =
      `<x:document xmlns:x="${W_NS}"><x:body><x:p><x:r><x:t>outside</x:t></x:r></x:p>` +
      '<x:txbxContent><x:p><x:r><x:t>boxed</x:t></x:r></x:p></x:txbxContent></x:body></x:document>';
    expect(extractTextboxParagraphs(xml)).toEqual(['boxed']);
  });

  it('gives nothing for a part without text boxes', () => {
    expect(extractTextboxParagraphs(documentXml(paragraphXml('plain')))).toEqual([]);
  });

  it('keeps both copies of a box written as a drawing and as VML; de-duplication leaves one', () => {
    const xml = documentXml(anchorXml({ paragraphs: ['联系方式', '邮箱 a@b.c'], vmlCopy: true }));
    const paragraphs = extractTextboxParagraphs(xml);
    expect(paragraphs).toEqual(['联系方式', '邮箱 a@b.c', '联系方式', '邮箱 a@b.c']);
    expect(dedupeParagraphs(paragraphs)).toEqual(['联系方式', '邮箱 a@b.c']);
  });
});

describe('wrapTextboxXml', () => {
  it('binds the prefixes a cut-out fragment uses', () => {
    const fragment = '<w:txbxContent><w:p w14:paraId="1"><w:r><w:t>x</w:t></w:r></w:p></w:txbxContent>';
    const doc = new DOMParser().parseFromString(wrapTextboxXml(fragment), 'application/xml');
    expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
    expect(doc.documentElement.namespaceURI).toBe('urn:quillview');
    expect(doc.getElementsByTagNameNS(W_NS, 't')[0].textContent).toBe('x');
  });
});

describe('dedupeParagraphs', () => {
  it('keeps the first of each compact text and drops empty ones', () => {
    expect(dedupeParagraphs(['a b', 'ab', '', '  ', 'c', 'a  b', 'd', 'c'])).toEqual(['a b', 'c', 'd']);
  });
});

describe('heading-like texts', () => {
  it.each([
    ['工作经历', true],
    [' 教 育 背 景 ', true],
    ['Skills', true],
    ['一二三四五六七八九十一二', true],
    ['一二三四五六七八九十一二三', false],
    ['', false],
    ['2019 年', false],
    ['a@b', false],
    ['Mr. Li', false],
    ['电话:', false],
    ['电话：', false],
  ])('%j → %s', (text, expected) => {
    expect(isHeadingLike(text)).toBe(expected);
  });

  it('measures compact length without any white space', () => {
    expect(compactLength(' a \n b\t c ')).toBe(3);
  });
});
