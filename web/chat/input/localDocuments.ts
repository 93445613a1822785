// Text of local PDF files and spreadsheets for the agent's reads of local paths, through the
// preview engine's PDF library and the spreadsheet parser it ships; Word and PowerPoint stay with
// the conversation engine's own conversion.
import { extractDocumentText, type DocumentExtractor } from '../../conversation';
import type { PdfjsModule } from '../../file-viewer';

const SHEET_EXTENSIONS: ReadonlySet<string> = new Set(['.xlsx', '.xls', '.xlsm']);
/** The engine sends at most this many characters of a document; pages past it are not read. */
const TEXT_BOUND = 204_800;

interface TextItem {
  str?: string;
  hasEOL?: boolean;
}

// The preview engine is a chunk of its own, fetched when the agent first reads a PDF.
const loadEnginePdfjs = async (): Promise<PdfjsModule> => (await import('../../file-viewer')).loadPdfjs();

/** Each page that holds text under its heading "## 第 <n> 页", a blank line between pages. */
export async function pdfText(bytes: Uint8Array, load: () => Promise<PdfjsModule> = loadEnginePdfjs): Promise<string> {
  const pdfjs = await load();
  const assets = (await import('../../file-viewer')).defaultPdfAssetUrls();
  if (!pdfjs.GlobalWorkerOptions.workerSrc) pdfjs.GlobalWorkerOptions.workerSrc = assets.workerSrc;
  const task = pdfjs.getDocument({
    data: bytes,
    cMapUrl: assets.cMapUrl,
    cMapPacked: true,
    standardFontDataUrl: assets.standardFontDataUrl,
    wasmUrl: assets.wasmUrl,
    isEvalSupported: false,
  });
  const doc = await task.promise;
  try {
    const pages: string[] = [];
    let length = 0;
    for (let n = 1; n <= doc.numPages && length <= TEXT_BOUND; n += 1) {
      const page = await doc.getPage(n);
      const { items } = await page.getTextContent();
      const text = (items as TextItem[]).map((item) => (item.str ?? '') + (item.hasEOL ? '\n' : '')).join('');
      if (text.trim()) pages.push(`## 第 ${n} 页\n${text.trim()}`);
      length += text.length;
    }
    return pages.join('\n\n');
  } finally {
    await doc.destroy?.();
  }
}

/** Each sheet under its heading "## 工作表：<name>", its rows in CSV, blank rows left out. */
export async function sheetText(bytes: Uint8Array): Promise<string> {
  const XLSX = await import('@e965/xlsx');
  const book = XLSX.read(bytes, { type: 'array', dense: true, cellFormula: false, cellHTML: false });
  return book.SheetNames.map((name) => `## 工作表：${name}\n${XLSX.utils.sheet_to_csv(book.Sheets[name]!, { blankrows: false })}`.trim()).join('\n\n');
}

export const extractLocalDocumentText: DocumentExtractor = async (bytes, extension) => {
  if (extension === '.pdf') return pdfText(bytes);
  if (SHEET_EXTENSIONS.has(extension)) return sheetText(bytes);
  return extractDocumentText(bytes, extension);
};
