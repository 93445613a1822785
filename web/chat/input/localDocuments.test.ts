import * as XLSX from '@e965/xlsx';
import { describe, expect, it, vi } from 'vitest';
import type { PdfjsModule } from '../../file-viewer';
import { buildZip } from '../../test/zipBuilder';
import { extractLocalDocumentText, pdfText, sheetText } from './localDocuments';

/** A workbook written by the same parser, as a spreadsheet program would save it. */
function workbook(type: 'xlsx' | 'biff8', sheets: Record<string, unknown[][]>): Uint8Array {
  const book = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets)) XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), name);
  return new Uint8Array(XLSX.write(book, { type: 'array', bookType: type }) as ArrayBuffer);
}

/** pdf.js as far as the text read uses it: pages of text items. */
function pdfjsWith(pages: { str?: string; hasEOL?: boolean }[][]) {
  const destroy = vi.fn();
  const getPage = vi.fn(async (n: number) => ({ getTextContent: async () => ({ items: pages[n - 1]! }) }));
  const module = {
    GlobalWorkerOptions: { workerSrc: '' },
    getDocument: vi.fn(() => ({ promise: Promise.resolve({ numPages: pages.length, getPage, destroy }) })),
  } as unknown as PdfjsModule;
  return { module, getPage, destroy };
}

describe('spreadsheets', () => {
  it.each(['.xlsx', '.xls'] as const)('%s: each sheet by name, rows as CSV, blank rows left out', async (ext) => {
    const bytes = workbook(ext === '.xlsx' ? 'xlsx' : 'biff8', {
      销售: [['地区', '金额'], ['华东', 120], [], ['华南', '85,5']],
      备注: [['说明']],
    });
    expect(await extractLocalDocumentText(bytes, ext)).toBe('## 工作表：销售\n地区,金额\n华东,120\n华南,"85,5"\n\n## 工作表：备注\n说明');
  });

  it('rejects bytes that are no workbook', async () => {
    await expect(sheetText(new Uint8Array([0x50, 0x4b, 3, 4, 0, 0]))).rejects.toThrow();
  });
});

describe('PDF', () => {
  it('each page with text under its heading, items joined with a line break where one ends a line, blank pages left out', async () => {
    const { module, destroy } = pdfjsWith([
      [{ str: '第一页', hasEOL: true }, { str: 'second ' }, { str: 'line' }],
      [{ str: ' ' }, { str: '', hasEOL: true }],
      [{ str: '' }, { str: '第三页' }],
    ]);
    expect(await pdfText(new Uint8Array([1]), async () => module)).toBe('## 第 1 页\n第一页\nsecond line\n\n## 第 3 页\n第三页');
    expect(destroy).toHaveBeenCalled();
    const params = (module.getDocument as ReturnType<typeof vi.fn>).mock.calls[0]![0] as Record<string, unknown>;
    expect(params.isEvalSupported).toBe(false);
    expect(String(params.cMapUrl)).toMatch(/\/pdfjs\/cmaps\/$/);
    expect(module.GlobalWorkerOptions.workerSrc).not.toBe('');
  });

  it('stops reading pages once more text than the engine sends has come', async () => {
    const long = 'x'.repeat(120_000);
    const { module, getPage } = pdfjsWith([[{ str: long }], [{ str: long }], [{ str: long }], [{ str: long }]]);
    const text = await pdfText(new Uint8Array([1]), async () => module);
    expect(getPage).toHaveBeenCalledTimes(2);
    expect(text.length).toBeGreaterThan(204_800);
  });
});

describe('other documents', () => {
  it('stay with the engine: Word text, and null for a format nobody reads', async () => {
    const docx = buildZip([
      { name: '[Content_Types].xml', data: '<Types/>' },
      { name: 'word/document.xml', data: '<w:document><w:body><w:p><w:r><w:t>正文一段</w:t></w:r></w:p></w:body></w:document>' },
    ]);
    expect(await extractLocalDocumentText(new Uint8Array(docx), '.docx')).toBe('正文一段');
    expect(await extractLocalDocumentText(new Uint8Array([1, 2, 3]), '.odt')).toBeNull();
  });
});
