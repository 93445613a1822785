import { zipSync, type Zippable } from 'fflate';
import { withReadableFileObjects } from '../../test/fileObjects';
import { buildZip } from '../../test/zipBuilder';
import type { PluginRenderContext, ToolbarContext, ViewerFile } from '../types';
import { normalizeConversionResult, type OfficePluginOptions } from './conversion';
import { renderOfficePackage } from './package';
import { createOfficePlugin, officeFormatKey } from './plugin';
import * as renderers from './renderers';
import { PackageLimitError } from './zip';

vi.mock('./renderers', async () => {
  const { decodeText } = await import('../source');
  const appendDiv = (panel: HTMLElement, className: string, text: string) => {
    const element = document.createElement('div');
    element.className = className;
    element.textContent = text;
    panel.append(element);
  };
  return {
    decodeText,
    renderDocx: vi.fn(async (panel: HTMLElement) => {
      appendDiv(panel, 'qvw-docx-document', 'docx');
      return vi.fn();
    }),
    isComplexTextboxDocx: vi.fn(async () => false),
    renderSpreadsheet: vi.fn(async (panel: HTMLElement, _bytes: ArrayBuffer, key: string) => appendDiv(panel, 'qvw-sheet', key)),
    parseOdfTables: vi.fn(() => [{ name: 'Sheet1', rows: [['a']] }]),
    renderOdfSheets: vi.fn((panel: HTMLElement, _sheets: unknown, emptyText: string) => appendDiv(panel, 'qvw-sheet', emptyText)),
    renderPptx: vi.fn(async (panel: HTMLElement) => {
      const viewer = document.createElement('div');
      viewer.className = 'qvw-pptx-viewer';
      const slide = document.createElement('div');
      slide.dataset.slideIndex = '0';
      viewer.append(slide);
      panel.append(viewer);
      return vi.fn();
    }),
    renderPresentationSummary: vi.fn((panel: HTMLElement) => appendDiv(panel, 'qvw-presentation-summary', '')),
    renderPdfDocument: vi.fn(async (options: { viewport: HTMLElement }) => {
      appendDiv(options.viewport, 'qvw-pdf-view', 'pdf');
      return { destroy: vi.fn(), canCommand: vi.fn((name: string) => name === 'rotate-right'), command: vi.fn((name: string) => name === 'rotate-right') };
    }),
  };
});

withReadableFileObjects();

const mocked = vi.mocked(renderers);
const encode = (text: string) => new TextEncoder().encode(text);
const bufferOf = (text: string) => {
  const bytes = encode(text);
  const buffer = new ArrayBuffer(bytes.byteLength);
  new Uint8Array(buffer).set(bytes);
  return buffer;
};
const zip = (files: Zippable) => zipSync(files).slice().buffer;
const OLE = new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, ...encode('\0\0Quarterly revenue grew\0\0')]).buffer;

const docxPackage = () => zip({ '[Content_Types].xml': encode('<Types/>'), 'word/document.xml': encode('<w:document/>') });
const xlsxPackage = () => zip({ 'xl/workbook.xml': encode('<workbook/>') });
const pptxPackage = () => zip({ 'ppt/presentation.xml': encode('<p:presentation/>') });
const odfPackage = (content: string, extra: Zippable = {}) =>
  zip({ mimetype: [encode('application/vnd.oasis.opendocument.text'), { level: 0 }], 'content.xml': encode(content), ...extra });

function viewerFile(name: string, bytes: ArrayBuffer, mimeType = ''): ViewerFile {
  const dot = name.lastIndexOf('.');
  return {
    source: bytes,
    name,
    extension: dot > 0 ? name.slice(dot + 1).toLowerCase() : '',
    mimeType,
    size: bytes.byteLength,
    blob: new Blob([bytes]),
  };
}

function makeContext(file: ViewerFile, zoom = 1) {
  const viewport = document.createElement('div');
  document.body.append(viewport);
  const toolbar = { setZoom: vi.fn(), refreshCommandSupport: vi.fn() } as unknown as ToolbarContext;
  const context = {
    host: document.createElement('div'),
    viewport,
    file,
    size: { width: 800, height: 600 },
    options: { fit: 'contain', fallback: 'inline', zoom, messages: {} },
    toolbar,
    setLoading: vi.fn(),
    setError: vi.fn(),
  } as unknown as PluginRenderContext;
  return { context, viewport, toolbar: toolbar as unknown as { setZoom: ReturnType<typeof vi.fn>; refreshCommandSupport: ReturnType<typeof vi.fn> } };
}

async function render(name: string, bytes: ArrayBuffer, options: { mimeType?: string; plugin?: OfficePluginOptions; zoom?: number } = {}) {
  const file = viewerFile(name, bytes, options.mimeType);
  const { context, viewport, toolbar } = makeContext(file, options.zoom);
  const instance = await createOfficePlugin(options.plugin).render(context);
  const panel = viewport.querySelector<HTMLElement>('.qvw-panel.qvw-office');
  return { instance, panel: panel as HTMLElement, viewport, toolbar, file };
}

const texts = (root: ParentNode, selector: string) => Array.from(root.querySelectorAll(selector), (element) => element.textContent);

beforeEach(() => {
  vi.clearAllMocks();
});

afterEach(() => {
  document.body.replaceChildren();
});

describe('createOfficePlugin matching and format keys', () => {
  const plugin = createOfficePlugin();
  it.each([
    ['report.docx', '', true],
    ['sheet.numbers', '', true],
    ['deck.dps', '', true],
    ['notes.rtf', '', true],
    ['data.bin', 'application/msword', true],
    ['noext', 'application/vnd.oasis.opendocument.presentation', true],
    ['noext', 'application/VND.MS-EXCEL', false],
    ['photo.png', 'image/png', false],
    ['archive.zip', 'application/zip', false],
  ])('%s (%s) → %s', async (name, mimeType, expected) => {
    expect(await plugin.match(viewerFile(name, new ArrayBuffer(0), mimeType))).toBe(expected);
  });

  it.each([
    ['report.DOCX', '', 'docx'],
    ['noext', 'application/vnd.ms-excel', 'xls'],
    ['data.bin', 'application/msword', 'bin'],
    ['noext', 'text/plain', ''],
  ])('%s (%s) has the key "%s"', (name, mimeType, key) => {
    expect(officeFormatKey(viewerFile(name, new ArrayBuffer(0), mimeType))).toBe(key);
  });
});

describe('routing', () => {
  it.each([
    ['report.doc that is a DOCX package', 'report.doc', docxPackage, 'renderDocx', undefined],
    ['report.wps that is a DOCX package', 'report.wps', docxPackage, 'renderDocx', undefined],
    ['report.docx', 'report.docx', docxPackage, 'renderDocx', undefined],
    ['template.dotm', 'template.dotm', docxPackage, 'renderDocx', undefined],
    ['report.xls that is an XLSX package keeps its key', 'report.xls', xlsxPackage, 'renderSpreadsheet', 'xls'],
    ['book.wps that is an XLSX package gets the key xlsx', 'book.wps', xlsxPackage, 'renderSpreadsheet', 'xlsx'],
    ['book.et that is an XLSX package keeps its key', 'book.et', xlsxPackage, 'renderSpreadsheet', 'et'],
    ['a name without extension that is an XLSX package', 'book', xlsxPackage, 'renderSpreadsheet', 'xlsx'],
    ['book.xlsx', 'book.xlsx', xlsxPackage, 'renderSpreadsheet', 'xlsx'],
    ['a CSV file', 'table.csv', () => bufferOf('a,b\n1,2'), 'renderSpreadsheet', 'csv'],
    ['a legacy XLS file', 'old.xls', () => OLE, 'renderSpreadsheet', 'xls'],
    ['a Numbers file that is not a ZIP archive', 'plan.numbers', () => OLE, 'renderSpreadsheet', 'numbers'],
    ['deck.dps that is a PPTX package', 'deck.dps', pptxPackage, 'renderPptx', undefined],
    ['deck.ppt that is a PPTX package', 'deck.ppt', pptxPackage, 'renderPptx', undefined],
    ['deck.pptx', 'deck.pptx', pptxPackage, 'renderPptx', undefined],
    ['show.ppsx', 'show.ppsx', pptxPackage, 'renderPptx', undefined],
  ] as const)('%s', async (_label, name, bytes, renderer, key) => {
    const buffer = bytes();
    const { panel } = await render(name, buffer);
    const calls = ['renderDocx', 'renderSpreadsheet', 'renderPptx'] as const;
    for (const other of calls) expect(mocked[other]).toHaveBeenCalledTimes(other === renderer ? 1 : 0);
    const call = mocked[renderer].mock.calls[0] as unknown[];
    expect(call[0]).toBe(panel);
    expect(call[1]).toBe(buffer);
    if (key) expect(call[2]).toBe(key);
  });

  it('shows a legacy Word file and a WPS word file that is no ZIP archive as legacy binaries', async () => {
    for (const name of ['memo.doc', 'memo.wps']) {
      const { panel } = await render(name, OLE);
      expect(panel.querySelector('.qvw-office-conversion strong')?.textContent).toBe(`.${name.split('.')[1]}`);
      expect(panel.querySelector('.qvw-office-binary-meta dd')?.textContent).toBe('Word 二进制文件格式');
      expect(texts(panel, '.qvw-office-binary-fragments p')).toEqual(['Quarterly revenue grew']);
    }
    expect(mocked.renderDocx).not.toHaveBeenCalled();
  });

  it.each([
    ['data.bin', 'application/msword', '.bin'],
    ['noext', 'application/x-unknown', '.office'],
  ])('ends %s (%s) in the basic notice for %s', async (name, mimeType, shown) => {
    const { panel, instance } = await render(name, bufferOf('plain bytes'), { mimeType });
    expect(panel.querySelector('h3')?.textContent).toBe('Office 基础预览');
    expect(panel.querySelector('p strong')?.textContent).toBe(shown);
    expect(panel.querySelector('p')?.textContent).toBe(`${shown} 已进入 Office 插件。该格式通常需要服务端转换或专用解析器才能高保真预览。`);
    expect(instance.canCommand?.('zoom-in')).toBe(false);
  });

  it('shows an RTF body as text with its paragraph breaks', async () => {
    const { panel } = await render('note.rtf', bufferOf('{\\rtf1\\ansi Hello\\par World}'));
    expect(panel.querySelector('pre.qvw-text-block')?.textContent).toBe('Hello\n World');
  });

  it('shows a Chinese RTF through its code page', async () => {
    const source = "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0 \\'d6\\'d0\\'ce\\'c4\\u25991?}";
    const { panel } = await render('note.rtf', bufferOf(source));
    expect(panel.querySelector('pre.qvw-text-block')?.textContent).toBe('中文文');
  });

  it('shows an ODT package, and says so when it has no content.xml', async () => {
    const { panel } = await render('a.odt', odfPackage('<office:text><text:p>你好 ODT</text:p></office:text>'));
    expect(texts(panel, 'article.qvw-document p')).toEqual(['你好 ODT']);
    const missing = await render('b.odt', zip({ 'Content.XML': encode('<text:p>x</text:p>') }));
    expect(missing.panel.querySelector('pre.qvw-text-block')?.textContent).toBe('未找到 content.xml。');
  });

  it('rejects an ODT or ODP file that is no ZIP archive, and leaves no panel', async () => {
    for (const name of ['a.odt', 'a.odp']) {
      const file = viewerFile(name, bufferOf('not a zip at all'));
      const { context, viewport } = makeContext(file);
      await expect(createOfficePlugin().render(context)).rejects.toThrow(/ZIP archive/);
      expect(viewport.querySelector('.qvw-office')).toBeNull();
    }
  });

  it('shows flat ODF text, sheets and presentations from the decoded file text', async () => {
    const fodt = await render('a.fodt', bufferOf('<office:text><text:p>平面文档</text:p></office:text>'));
    expect(fodt.panel.querySelector('h3')?.textContent).toBe('FODT 文档');
    expect(texts(fodt.panel, 'article p')).toEqual(['平面文档']);

    const sheetXml = '<office:spreadsheet><table:table table:name="表"/></office:spreadsheet>';
    const fods = await render('a.fods', bufferOf(sheetXml));
    expect(mocked.parseOdfTables).toHaveBeenCalledWith(sheetXml);
    expect(mocked.renderOdfSheets).toHaveBeenCalledWith(fods.panel, mocked.parseOdfTables.mock.results[0].value, 'FODS 文件未解析到表格。');

    const fodp = await render('a.fodp', bufferOf('<draw:page><text:p>首页</text:p></draw:page><draw:page/>'));
    expect(mocked.renderPresentationSummary).toHaveBeenCalledWith(fodp.panel, expect.objectContaining({ title: 'FODP 演示文稿', slideCount: 2, imageCount: 0 }));
    expect(texts(fodp.panel, 'section h3')).toEqual(['FODP 演示文稿 1', 'FODP 演示文稿 2']);
  });

  it('shows every picture of an ODP package under page 1, titled by the document title', async () => {
    const content =
      '<office:document-content><office:meta><dc:title>季度 &amp; 年度</dc:title></office:meta>' +
      '<draw:page><text:p>封面</text:p></draw:page><draw:page><text:p>第二页</text:p></draw:page></office:document-content>';
    const png = new Uint8Array([137, 80, 78, 71]);
    const bytes = odfPackage(content, {
      'Pictures/one.png': png,
      'Pictures/two.JPG': png,
      'Pictures/notes.txt': png,
      'Thumbnails/thumbnail.png': png,
    });
    const { panel } = await render('deck.odp', bytes);
    expect(mocked.renderPresentationSummary).toHaveBeenCalledWith(panel, expect.objectContaining({ title: '季度 & 年度', slideCount: 2, imageCount: 2 }));
    const [first, second] = panel.querySelectorAll('section.qvw-section');
    expect(texts(first, 'figure.qvw-slide-image figcaption')).toEqual(['one.png', 'two.JPG']);
    expect(first.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,iVBORw==');
    expect(first.querySelectorAll('img')[1].getAttribute('src')).toMatch(/^data:image\/jpeg;base64,/);
    expect(second.querySelector('figure')).toBeNull();
  });

  it('says so when an ODP package has no content.xml', async () => {
    const { panel } = await render('deck.odp', zip({ 'meta.xml': encode('<x/>') }));
    expect(panel.textContent).toBe('未解析到 ODP 内容。');
  });
});

describe('package probes', () => {
  it.each([
    ['an ODF spreadsheet behind .et', 'book.et', '<office:spreadsheet><table:table/></office:spreadsheet>', 'sheet', 'ET 文件未解析到表格。'],
    ['an ODF presentation behind .dps', 'deck.dps', '<office:presentation><draw:page><text:p>页</text:p></draw:page></office:presentation>', 'slides', 'DPS 演示文稿 1'],
    ['an ODF text behind .wps', 'memo.wps', '<office:text><text:p>文字处理</text:p></office:text>', 'text', 'WPS 文档'],
    ['a content.xml in a folder', 'memo.wps', '<office:body><text:p>深处</text:p></office:body>', 'text', 'WPS 文档'],
  ])('shows %s', async (_label, name, content, view, title) => {
    const files: Zippable = name === 'memo.wps' && content.includes('深处') ? { 'Doc/CONTENT.xml': encode(content) } : { 'content.xml': encode(content) };
    const { panel } = await render(name, zip(files));
    if (view === 'sheet') expect(mocked.renderOdfSheets).toHaveBeenCalledWith(panel, expect.anything(), title);
    else expect(panel.querySelector('h3')?.textContent).toBe(title);
    expect(mocked.renderSpreadsheet).not.toHaveBeenCalled();
  });

  it('shows an iWork package with its structure and metadata from XML property lists', async () => {
    const plist = (body: string) => encode(`<?xml version="1.0"?><plist version="1.0"><dict>${body}</dict></plist>`);
    const bytes = zip({
      'Index/Document.iwa': new Uint8Array([1, 2, 3]),
      'Metadata/DocumentIdentifier': encode('id'),
      'Metadata/Properties.plist': plist(
        '<key>Title</key><string>  </string><key>title</key><string>预算表</string>' +
        '<key>Authors</key><array><string>张三</string><string> </string><string>李四</string></array>' +
        '<key>Keywords</key><string>财务; 预算,, 2024</string>' +
        '<key>CreationDate</key><date>2024-01-02T03:04:05Z</date><key>Revision</key><integer>3</integer>',
      ),
      'Metadata/BuildVersionHistory.plist': plist('<key>Company</key><string>示例公司</string><key>title</key><string>later</string>'),
      'Data/broken.plist': encode('<plist><dict><key>Subject</key></dict>'),
      'preview.jpg': new Uint8Array([255, 216]),
    });
    const { panel, instance } = await render('budget.numbers', bytes);
    expect(panel.querySelector('h3')?.textContent).toBe('Office 包结构预览');
    expect(panel.querySelector('.qvw-iwork-meta > strong')?.textContent).toBe('iWork 元数据');
    const rows = Array.from(panel.querySelectorAll('.qvw-iwork-meta-grid .qvw-meta-row'), (row) => [
      row.querySelector('span')?.textContent,
      row.querySelector('strong')?.textContent,
    ]);
    expect(rows).toEqual([
      ['标题', '预算表'],
      ['作者', '张三, 李四'],
      ['公司', '示例公司'],
      ['关键词', '财务, 预算, 2024'],
      ['创建时间', '2024-01-02T03:04:05Z'],
    ]);
    expect(panel.querySelector('.qvw-office-package-note')?.textContent).toMatch(/^\.numbers 检测到 Apple iWork 包结构。/);
    expect(texts(panel, '.qvw-office-package-list li')).toContain('Index/Document.iwa');
    expect(mocked.renderSpreadsheet).not.toHaveBeenCalled();
    // A package structure offers no zoom.
    expect(instance.canCommand?.('zoom-in')).toBe(false);
    expect(instance.command?.('zoom-in')).toBe(false);
  });

  it.each([
    ['word/document.xml', 'renderDocx'],
    ['XL/Workbook.xml', 'renderSpreadsheet'],
    ['ppt/presentation.xml', 'renderPptx'],
  ] as const)('hands a package with %s to %s', async (entry, renderer) => {
    const panel = document.createElement('div');
    const bytes = zip({ [entry]: encode('<x/>'), 'content.xml': encode('<office:text><text:p>x</text:p></office:text>') });
    expect(await renderOfficePackage(panel, bytes, 'et')).toBe(true);
    expect(mocked[renderer]).toHaveBeenCalledTimes(1);
    expect(mocked[renderer].mock.calls[0].slice(0, 2)).toEqual([panel, bytes]);
    if (renderer === 'renderSpreadsheet') expect(mocked.renderSpreadsheet.mock.calls[0][2]).toBe('et');
    expect(panel.querySelector('article')).toBeNull();
  });

  it('shows nothing for bytes that are no ZIP archive', async () => {
    const panel = document.createElement('div');
    expect(await renderOfficePackage(panel, OLE, 'wps')).toBe(false);
    expect(panel.childElementCount).toBe(0);
  });

  it('reads at most six property lists', async () => {
    const files: Zippable = { 'Index/Document.iwa': new Uint8Array([1]) };
    for (let index = 0; index < 6; index += 1) files[`Metadata/p${index}.plist`] = encode('<plist><dict></dict></plist>');
    files['Metadata/p6.plist'] = encode('<plist><dict><key>Title</key><string>seventh</string></dict></plist>');
    const { panel } = await render('deck.key', zip(files));
    expect(panel.querySelector('.qvw-iwork-meta')).toBeNull();
    expect(panel.querySelector('.qvw-office-package-note')?.textContent).toMatch(/^\.key 检测到 Apple iWork/);
  });

  it('lists at most 120 entries of an unknown package and counts the rest', async () => {
    const files: Zippable = {};
    for (let index = 0; index < 125; index += 1) files[`parts/${index}.bin`] = new Uint8Array([index]);
    const { panel } = await render('odd.dps', zip(files));
    const items = texts(panel, '.qvw-office-package-list li');
    expect(items).toHaveLength(121);
    expect(items[0]).toBe('parts/0.bin');
    expect(items[119]).toBe('parts/119.bin');
    expect(items[120]).toBe('还有 5 个文件未展示。');
    expect(panel.querySelector('.qvw-office-package-note')?.textContent).toBe(
      '.dps 检测到 ZIP 包结构，但未发现标准 OOXML/ODF 入口。可后续接入对应厂商格式解析器或服务端转换。',
    );
  });

  it('goes on with the later steps for an empty archive', async () => {
    const empty = zip({});
    const sheet = await render('empty.et', empty);
    expect(mocked.renderSpreadsheet).toHaveBeenCalledWith(sheet.panel, empty, 'et');
    const deck = await render('empty.key', zip({ 'folder/': new Uint8Array() }));
    expect(deck.panel.querySelector('.qvw-office-binary-meta dd')?.textContent).toBe('Keynote 或旧版演示文稿包');
  });
});

describe('ZIP bombs', () => {
  it.each(['bomb.doc', 'bomb.wps', 'bomb', 'bomb.odt', 'bomb.odp'])('rejects %s over the package bounds and leaves no panel', async (name) => {
    const bytes = buildZip([{ name: 'word/document.xml', data: '<w/>', listedSize: 0xfffffff0 }, { name: 'content.xml', data: '<x/>', listedSize: 0xfffffff0 }]);
    const { context, viewport } = makeContext(viewerFile(name, bytes));
    await expect(createOfficePlugin().render(context)).rejects.toBeInstanceOf(PackageLimitError);
    expect(viewport.querySelector('.qvw-office')).toBeNull();
    expect(mocked.renderDocx).not.toHaveBeenCalled();
  });
});

describe('reading once', () => {
  it('reads the bytes once for sniffing, the request and the view', async () => {
    const bytes = odfPackage('<office:presentation><draw:page><text:p>x</text:p></draw:page></office:presentation>');
    const file = viewerFile('deck.dps', bytes);
    const blob = new Blob([bytes]);
    const read = vi.spyOn(blob, 'arrayBuffer');
    const { context } = makeContext({ ...file, source: blob, blob });
    await createOfficePlugin().render(context);
    expect(read).toHaveBeenCalledTimes(1);
  });
});

describe('conversion', () => {
  const convertible = { convert: vi.fn(async () => new Uint8Array([37, 80, 68, 70]).buffer) };

  it('converts a legacy Word file by default when a handler is given', async () => {
    const convert = vi.fn(async () => new Uint8Array([37, 80, 68, 70]).buffer);
    const { panel, instance, file } = await render('memo.doc', OLE, { plugin: { convert, pdf: { workerSrc: '/w.js' } } });
    expect(convert).toHaveBeenCalledWith({ file, arrayBuffer: OLE, extension: 'doc', reason: 'legacy-office' });
    expect(mocked.renderPdfDocument).toHaveBeenCalledWith(
      expect.objectContaining({
        workerSrc: '/w.js',
        fileName: 'memo.pdf',
        fileSize: 4,
        isExternal: false,
        viewport: panel,
        size: { width: 800, height: 600 },
        fit: 'contain',
        zoom: 1,
        title: 'Office 高保真转换预览',
        fallbackTitle: 'Office 转换后的 PDF 无法预览',
        revokeUrlOnDestroy: true,
      }),
    );
    expect(String(mocked.renderPdfDocument.mock.calls[0][0].fileUrl)).toMatch(/^blob:/);
    // Commands go to the PDF view first.
    const pdfView = await mocked.renderPdfDocument.mock.results[0].value;
    expect(instance.canCommand?.('rotate-right')).toBe(true);
    expect(instance.canCommand?.('zoom-in')).toBe(false);
    expect(instance.command?.('rotate-right')).toBe(true);
    expect(pdfView.command).toHaveBeenCalledWith('rotate-right');
    instance.destroy();
    expect(pdfView.destroy).toHaveBeenCalled();
    expect(panel.isConnected).toBe(false);
  });

  it.each([
    ['preferConversion false', { ...convertible, preferConversion: false }, false],
    ['preferConversion true', { ...convertible, preferConversion: true }, true],
    ['a preferConversion function saying no', { ...convertible, preferConversion: async () => false }, false],
    ['a preferConversion function saying yes', { ...convertible, preferConversion: () => true }, true],
    ['preferConversion without a handler', { preferConversion: true }, false],
  ])('with %s', async (_label, plugin, converted) => {
    const { panel } = await render('deck.ppt', OLE, { plugin: plugin as OfficePluginOptions });
    expect(mocked.renderPdfDocument).toHaveBeenCalledTimes(converted ? 1 : 0);
    expect(panel.querySelector('.qvw-office-conversion') !== null).toBe(!converted);
  });

  it('asks for a complex DOCX with what sniffing found, and converts nothing else', async () => {
    mocked.isComplexTextboxDocx.mockResolvedValue(true);
    const convert = vi.fn(async () => 'https://example.invalid/out.pdf');
    const bytes = docxPackage();
    await render('layout.wps', bytes, { plugin: { convert } });
    expect(convert).toHaveBeenCalledWith(expect.objectContaining({ extension: 'wps', detectedFormat: 'docx', reason: 'complex-docx' }));
    expect(mocked.renderPdfDocument).toHaveBeenCalledWith(expect.objectContaining({ fileUrl: 'https://example.invalid/out.pdf', isExternal: true, revokeUrlOnDestroy: false }));

    mocked.isComplexTextboxDocx.mockResolvedValue(false);
    await render('plain.docx', docxPackage(), { plugin: { convert } });
    await render('book.xlsx', xlsxPackage(), { plugin: { convert } });
    expect(convert).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a URL of a text file without a type', { url: 'https://example.invalid/out.txt', fileName: 'out.txt' }, 'Office conversion handler must return a PDF Blob, ArrayBuffer or URL.'],
    ['a named Blob of another type', { blob: new Blob(['x'], { type: 'text/html' }), fileName: 'out.html' }, 'Office conversion handler must return a PDF Blob, ArrayBuffer or URL.'],
    ['named bytes of another type', { data: new Uint8Array([1]), fileName: 'out.bin', mimeType: 'application/octet-stream' }, 'Office conversion handler must return a PDF Blob, ArrayBuffer or URL.'],
    ['nothing', undefined, 'Office conversion handler did not return a previewable file.'],
    ['a number', 42, 'Office conversion handler did not return a previewable file.'],
    ['an object without url, blob or data', { fileName: 'a.pdf' }, 'Office conversion handler did not return a previewable file.'],
  ])('fails for %s', async (_label, result, message) => {
    const file = viewerFile('memo.doc', OLE);
    const { context, viewport } = makeContext(file);
    await expect(createOfficePlugin({ convert: async () => result as never }).render(context)).rejects.toThrow(message);
    expect(viewport.querySelector('.qvw-office')).toBeNull();
  });

  it.each([
    ['a URL of a text file name when the type says PDF', { url: 'https://example.invalid/out.txt', fileName: 'out.txt', mimeType: 'application/pdf' }, 'out.txt'],
    ['a URL without a name, under the default name', { url: 'https://example.invalid/out.txt' }, 'memo.pdf'],
    ['a Blob of another type, under the default name', new Blob(['x'], { type: 'text/html' }), 'memo.pdf'],
  ])('shows %s', async (_label, result, fileName) => {
    await render('memo.doc', OLE, { plugin: { convert: () => result } });
    expect(mocked.renderPdfDocument).toHaveBeenCalledWith(expect.objectContaining({ fileName }));
  });

  it('normalises every accepted result form', () => {
    const file = viewerFile('年度报告.final.doc', OLE);
    const pdfBlob = new Blob(['%PDF'], { type: 'application/pdf' });
    const untyped = new Blob(['%PDF-1']);
    const cases: Array<[unknown, object]> = [
      ['https://x.invalid/a', { fileName: '年度报告.final.pdf', url: 'https://x.invalid/a', mimeType: 'application/pdf', revoke: false }],
      [new Uint8Array([1, 2, 3]), { fileName: '年度报告.final.pdf', mimeType: 'application/pdf', size: 3, revoke: true }],
      [new ArrayBuffer(5), { mimeType: 'application/pdf', size: 5, revoke: true }],
      [untyped, { mimeType: 'application/pdf', size: 6, revoke: true }],
      [pdfBlob, { mimeType: 'application/pdf', size: 4, revoke: true }],
      [{ url: 'u', fileName: 'x.pdf' }, { fileName: 'x.pdf', url: 'u', mimeType: 'application/pdf', revoke: false }],
      [{ url: 'u', mimeType: 'application/octet-stream' }, { fileName: '年度报告.final.pdf', mimeType: 'application/octet-stream', revoke: false }],
      [{ data: new Uint8Array([1]), mimeType: 'application/x-pdf', fileName: 'c.pdf' }, { fileName: 'c.pdf', mimeType: 'application/x-pdf', size: 1, revoke: true }],
      [{ blob: untyped, mimeType: 'text/plain' }, { mimeType: 'application/pdf', size: 6, revoke: true }],
      [{ blob: new Blob(['x'], { type: 'image/png' }) }, { mimeType: 'image/png', revoke: true }],
    ];
    for (const [result, expected] of cases) {
      const normalized = normalizeConversionResult(result, file);
      expect(normalized).toMatchObject(expected);
      expect(normalized?.url.startsWith('blob:')).toBe(normalized?.revoke);
    }
    expect(normalizeConversionResult('u', viewerFile('.doc', OLE))?.fileName).toBe('office-preview.pdf');
    expect(normalizeConversionResult('u', viewerFile('noext', OLE))?.fileName).toBe('noext.pdf');
  });

  it('fails without a handler when asked to convert', async () => {
    const { renderConvertedPdf } = await import('./conversion');
    const { context } = makeContext(viewerFile('a.doc', OLE));
    await expect(renderConvertedPdf(context, document.createElement('div'), {} as never, {})).rejects.toThrow('Office conversion handler is not configured.');
  });
});

describe('office zoom', () => {
  it('steps by 0.12 between 0.5 and 3 and tells the toolbar', async () => {
    const { instance, panel, toolbar } = await render('a.fodt', bufferOf('<text:p>x</text:p>'));
    const zoomOf = () => panel.style.getPropertyValue('--qvw-office-zoom');
    const events: number[] = [];
    panel.addEventListener('qvw-office-zoom', (event) => events.push((event as CustomEvent<{ zoom: number }>).detail.zoom));
    expect(zoomOf()).toBe('1');
    expect(toolbar.refreshCommandSupport).toHaveBeenCalled();
    expect(['zoom-in', 'zoom-out', 'zoom-reset', 'rotate-right'].map((name) => instance.canCommand?.(name))).toEqual([true, true, true, false]);
    expect(instance.command?.('zoom-in')).toBe(true);
    expect(zoomOf()).toBe('1.12');
    instance.command?.('zoom-in');
    expect(zoomOf()).toBe('1.24');
    for (let index = 0; index < 30; index += 1) instance.command?.('zoom-in');
    expect(zoomOf()).toBe('3');
    for (let index = 0; index < 30; index += 1) instance.command?.('zoom-out');
    expect(zoomOf()).toBe('0.5');
    instance.command?.('zoom-reset');
    expect(zoomOf()).toBe('1');
    expect(instance.command?.('rotate-right')).toBe(false);
    expect(events.slice(0, 2)).toEqual([1.12, 1.24]);
    expect(toolbar.setZoom).toHaveBeenLastCalledWith(1);
    instance.destroy();
    expect(toolbar.setZoom).toHaveBeenLastCalledWith(null);
  });

  it('starts at the viewer zoom clamped into its range and tells the slides of every change', async () => {
    const { panel, instance } = await render('deck.pptx', pptxPackage(), { zoom: 5 });
    expect(panel.style.getPropertyValue('--qvw-office-zoom')).toBe('3');
    const heard: number[] = [];
    panel.addEventListener('qvw-office-zoom', (event) => heard.push((event as CustomEvent<{ zoom: number }>).detail.zoom));
    instance.command?.('zoom-reset');
    expect(heard).toEqual([1]);
    // The slides' fitting ends with the view.
    const cleanup = await mocked.renderPptx.mock.results[0].value;
    instance.destroy();
    expect(cleanup).toHaveBeenCalledTimes(1);
  });

  it('runs the DOCX clean-up and removes the panel on destroy', async () => {
    const { instance, panel } = await render('a.docx', docxPackage());
    const cleanup = await mocked.renderDocx.mock.results[0].value;
    expect(cleanup).not.toHaveBeenCalled();
    instance.destroy();
    expect(cleanup).toHaveBeenCalledTimes(1);
    expect(panel.isConnected).toBe(false);
  });
});
