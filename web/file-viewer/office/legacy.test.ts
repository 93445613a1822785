import {
  extractBinaryTextFragments,
  hasOleSignature,
  isNoiseFragment,
  isReadableFragment,
  renderLegacyOfficeFragments,
  type FragmentOrigin,
} from './legacy';

const OLE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
const ascii = (text: string) => Array.from(text, (char) => char.charCodeAt(0));
const utf16le = (text: string) => Array.from(text).flatMap((char) => [char.charCodeAt(0) & 0xff, char.charCodeAt(0) >> 8]);
// Binary filler that ends both kinds of run: control bytes at even and odd offsets.
const junk = [0x00, 0x00, 0x01, 0x00, 0xff, 0xff, 0x02, 0x00];
const file = (...parts: number[][]) => new Uint8Array(parts.flat());

describe('isNoiseFragment', () => {
  it.each([
    ['Root Entry', true],
    ['root entry', true],
    ['WordDocument', true],
    ['PowerPoint Document', true],
    ['Data', true],
    ['Price $12 each item', true],
    ['broken \uFFFD text here', true],
    ['Normal.dotm', true],
    ['see report.PPTX today', true],
    ['see report.docx today', false],
    ['默认段落字体', true],
    ['标题 1', true],
    ['正文2', true],
    ['Times New Roman', true],
    ['uses calibri font', true],
    ['WPS Office', true],
    ['KSOProductBuildVer', true],
    ['1Table', true],
    ['0 Heading', true],
    ['{0E1F2A3B-4C5D-6E7F-8091-A2B3C4D5E6F7}', true],
    ['id (0e1f2a3b-4c5d-6e7f-8091-a2b3c4d5e6f7)', true],
    ['WORD_DOC', true],
    ['_PID_GUID', true],
    ['SummaryInformation', true],
    ['EncryptionStorage', true],
    ['ObjPool', true],
    // Ordinary document text
    ['Quarterly revenue grew', false],
    ['标题是年度总结', false],
    ['Normality is rare', false],
    ['AB', false],
    ['My Data sheet', false],
    ['document.docxtemplate', false],
  ])('%s → %s', (text, noise) => {
    expect(isNoiseFragment(text)).toBe(noise);
  });
});

describe('isReadableFragment', () => {
  const cases: Array<[string, string, FragmentOrigin, boolean]> = [
    ['plain sentence', 'Quarterly revenue grew by 12 percent', 'single-byte', true],
    ['one long word', 'Introduction', 'single-byte', true],
    ['short word without space', 'Intro', 'single-byte', false],
    ['upper-case code', 'ABCDEF', 'two-byte', false],
    ['too short', 'ab1', 'single-byte', false],
    ['no letter or digit', '---- ....', 'single-byte', false],
    ['mostly punctuation', 'a-b-c-d-e-f', 'single-byte', false],
    ['a repeated letter', 'aaaaab test', 'single-byte', false],
    ['four repeats are fine', 'aaaab test', 'single-byte', true],
    ['punctuation without space', 'foo,bar;baz', 'single-byte', false],
    ['stream name', 'Root Entry', 'two-byte', false],
    ['over 600 characters', `${'word '.repeat(121)}`.trim(), 'single-byte', false],
    ['Chinese only', '这是一段没有英文的中文正文内容', 'two-byte', false],
    ['chapter heading', '第一章 Introduction', 'two-byte', true],
    ['short chapter heading', '第1章 Summary', 'two-byte', true],
    ['short text with a Chinese comma and no space', '1、Background', 'two-byte', false],
    ['numbered heading with a full stop', '二．Scope and goals', 'two-byte', true],
    ['short mixed text', 'Q3 报告 v2', 'two-byte', false],
    ['ASCII read as pairs', '\u6548\u6c6c\u206f\u6f57\u6c72\u2064abcdef', 'two-byte', false],
  ];
  it.each(cases)('%s', (_label, text, origin, readable) => {
    expect(isReadableFragment(text, origin)).toBe(readable);
  });
});

describe('extractBinaryTextFragments', () => {
  it('keeps single-byte runs first, then two-byte runs, in file order, normalised', () => {
    const bytes = file(
      OLE,
      junk,
      utf16le('第二章 Introduction'),
      junk,
      ascii('Quarterly   revenue\tgrew by 12 percent'),
      junk,
      utf16le('Root Entry'),
      junk,
      ascii('Sales figures for 2024'),
      junk,
    );
    expect(extractBinaryTextFragments(bytes)).toEqual([
      'Quarterly revenue grew by 12 percent',
      'Sales figures for 2024',
      '第二章 Introduction',
    ]);
  });

  it('ends a two-byte run at a zero byte before an ASCII letter or digit', () => {
    // 一 is U+4E00: the bytes 00 4E read like the start of single-byte "N".
    expect(extractBinaryTextFragments(file(junk, utf16le('第一章 Introduction'), junk))).toEqual(['章 Introduction']);
  });

  it('finds nothing in a file whose text is only Chinese in two-byte runs', () => {
    const bytes = file(OLE, junk, utf16le('第一部分项目背景与目标'), junk, utf16le('市场分析报告正文内容'), junk);
    expect(extractBinaryTextFragments(bytes)).toEqual([]);
  });

  it('shows a text found by both scans, or in two cases of letters, once in its first form', () => {
    const bytes = file(junk, ascii('Project Plan Draft'), junk, utf16le('project plan draft'), junk, ascii('PROJECT PLAN DRAFT'), junk);
    expect(extractBinaryTextFragments(bytes)).toEqual(['Project Plan Draft']);
  });

  it('drops noise and text with a dollar sign in both scans', () => {
    const bytes = file(
      junk,
      ascii('Times New Roman'),
      junk,
      utf16le('SummaryInformation'),
      junk,
      ascii('Total $500 in fees'),
      junk,
      utf16le('Normal.dotm'),
      junk,
      ascii('Meeting notes follow'),
      junk,
    );
    expect(extractBinaryTextFragments(bytes)).toEqual(['Meeting notes follow']);
  });

  it('ignores a last odd byte and keeps at most 160 fragments', () => {
    const parts: number[][] = [];
    for (let index = 0; index < 200; index += 1) parts.push(ascii(`Paragraph number ${index} of the report`), junk);
    const fragments = extractBinaryTextFragments(file(...parts, [0x41]));
    expect(fragments).toHaveLength(160);
    expect(fragments[0]).toBe('Paragraph number 0 of the report');
    expect(fragments[159]).toBe('Paragraph number 159 of the report');
    expect(extractBinaryTextFragments(file(utf16le('Odd tail text'), [0x41]))).toEqual(['Odd tail text']);
  });
});

describe('hasOleSignature', () => {
  it.each([
    ['the compound-file signature', file(OLE, junk), true],
    ['a ZIP header', file([0x50, 0x4b, 0x03, 0x04], junk), false],
    ['seven bytes of the signature', file(OLE.slice(0, 7)), false],
    ['an empty file', file(), false],
  ])('%s → %s', (_label, bytes, expected) => {
    expect(hasOleSignature(bytes)).toBe(expected);
    expect(hasOleSignature(bytes.slice().buffer)).toBe(expected);
  });
});

describe('renderLegacyOfficeFragments', () => {
  const metaOf = (panel: HTMLElement) =>
    Object.fromEntries(
      Array.from(panel.querySelectorAll('.qvw-office-binary-meta dt'), (term) => [term.textContent, term.nextElementSibling?.textContent]),
    );

  it('shows the notice, the fingerprint and the fragments, replacing what the panel held', () => {
    const panel = document.createElement('div');
    panel.append(document.createElement('canvas'));
    renderLegacyOfficeFragments(panel, 'doc', file(OLE, junk, ascii('Quarterly revenue grew'), junk), '表格解析失败：bad');
    expect(panel.querySelector('canvas')).toBeNull();
    const section = panel.querySelector('section.qvw-section.qvw-office-conversion');
    expect(section?.querySelector('h3')?.textContent).toBe('Office 转换提示');
    expect(section?.querySelector('p strong')?.textContent).toBe('.doc');
    expect(section?.querySelector('p')?.textContent).toContain('属于旧版 Microsoft Office 二进制格式');
    expect(metaOf(panel)).toEqual({
      格式类型: 'Word 二进制文件格式',
      文件结构: '检测到 OLE Compound File 签名',
      文本片段: '1 段',
      解析状态: '表格解析失败：bad',
    });
    const article = panel.querySelector('article.qvw-document.qvw-office-binary-fragments');
    expect(article?.querySelector('h4')?.textContent).toBe('可读文本片段');
    expect(Array.from(article?.querySelectorAll('p') ?? [], (p) => p.textContent)).toEqual(['Quarterly revenue grew']);
  });

  it('says so when nothing readable was found, and leaves out a status not given', () => {
    const panel = document.createElement('div');
    renderLegacyOfficeFragments(panel, 'ppt', file(junk, utf16le('市场分析报告正文内容'), junk));
    expect(metaOf(panel)).toEqual({
      格式类型: 'PowerPoint 二进制文件格式',
      文件结构: '未检测到标准 OLE 签名，按原始二进制尝试提取',
      文本片段: '0 段',
    });
    expect(panel.querySelector('.qvw-office-binary-fragments')).toBeNull();
    expect(panel.querySelector('p.qvw-office-binary-empty')?.textContent).toMatch(/^未提取到稳定可读文本。/);
  });

  it('shows at most 80 fragments', () => {
    const parts: number[][] = [];
    for (let index = 0; index < 100; index += 1) parts.push(ascii(`Line item ${index} was approved`), junk);
    const panel = document.createElement('div');
    renderLegacyOfficeFragments(panel, 'xls', file(...parts));
    expect(metaOf(panel)['文本片段']).toBe('100 段');
    expect(panel.querySelectorAll('.qvw-office-binary-fragments p')).toHaveLength(80);
  });

  it.each([
    ['doc', 'Word 二进制文件格式'],
    ['dot', 'Word 二进制文件格式'],
    ['wps', 'Word 二进制文件格式'],
    ['xls', 'Excel 二进制文件格式'],
    ['xlt', 'Excel 二进制文件格式'],
    ['xlsb', 'Excel 二进制文件格式'],
    ['et', 'Excel 二进制文件格式'],
    ['key', 'Keynote 或旧版演示文稿包'],
    ['dps', 'WPS 演示旧版格式'],
    ['ppt', 'PowerPoint 二进制文件格式'],
    ['pps', 'PowerPoint 二进制文件格式'],
  ])('names the format of .%s as %s', (key, formatType) => {
    const panel = document.createElement('div');
    renderLegacyOfficeFragments(panel, key, file(junk));
    expect(metaOf(panel)['格式类型']).toBe(formatType);
  });
});
