// Workbooks read by SheetJS: tabs, windowed tables with styles, merges and pictures, formulas,
// and the chart section.
import type { CellObject, WorkBook, WorkSheet } from '@e965/xlsx';
import { createSection } from '../../utils';
import { checkPackageBeforeLibrary } from '../packageBounds';
import { createChartSection, readWorkbookCharts, type WorkbookChart } from './charts';
import { cellAddress } from './columns';
import { readWorkbookImages, type WorkbookImage } from './images';
import { loadSheetJs, readWorkbook } from './readWorkbook';
import { decodeText, isEncryptionError, isLegacyBinaryOffice, renderLegacyOfficeFragments } from './peers';
import {
  createColumnResizeHandle,
  createFormulaList,
  createSheetSummary,
  createSheetTabs,
  mountWindowedTable,
  SHEET_WINDOW_COLUMNS,
  SHEET_WINDOW_ROWS,
  type ColumnWidthOverrides,
  type FormulaEntry,
  type SheetWindow,
} from './view';

type SheetJs = typeof import('@e965/xlsx');

export interface CellRange {
  s: { r: number; c: number };
  e: { r: number; c: number };
}

export function describeParserError(error: unknown): string {
  const message = error instanceof Error ? error.message : error == null ? '' : String(error);
  return message ? `解析器返回：${message}` : '解析器未返回具体错误信息。';
}

const ADDRESS = /^([A-Z]+)(\d+)$/;

/** 0-based row and column of an A1 address; null for anything else (such as "!ref"). */
export function decodeAddress(address: string): { r: number; c: number } | null {
  const match = ADDRESS.exec(address);
  if (!match) return null;
  let column = 0;
  for (const letter of match[1]) column = column * 26 + (letter.charCodeAt(0) - 64);
  return { r: Number(match[2]) - 1, c: column - 1 };
}

function decodeRange(ref: string): CellRange {
  const [start, end = start] = ref.toUpperCase().replace(/\$/g, '').split(':');
  const s = decodeAddress(start) ?? { r: 0, c: 0 };
  const e = decodeAddress(end) ?? s;
  return { s: { r: Math.min(s.r, e.r), c: Math.min(s.c, e.c) }, e: { r: Math.max(s.r, e.r), c: Math.max(s.c, e.c) } };
}

type DenseRows = Array<Array<CellObject | undefined> | undefined>;

/** Dense sheets keep their cells in rows under "!data"; sparse ones under their addresses. */
function denseRowsOf(sheet: WorkSheet): DenseRows | null {
  const data = (sheet as { '!data'?: DenseRows })['!data'];
  return Array.isArray(data) ? data : null;
}

export function cellAt(sheet: WorkSheet, r: number, c: number): CellObject | undefined {
  const dense = denseRowsOf(sheet);
  return dense ? dense[r]?.[c] : (sheet[cellAddress(r, c)] as CellObject | undefined);
}

/** Calls back for every stored cell with its position. */
function forEachCell(sheet: WorkSheet, visit: (cell: CellObject, r: number, c: number) => void): void {
  const dense = denseRowsOf(sheet);
  if (dense) {
    dense.forEach((row, r) => row?.forEach((cell, c) => cell && visit(cell, r, c)));
    return;
  }
  for (const key of cellKeys(sheet)) {
    const position = decodeAddress(key);
    if (position) visit(sheet[key] as CellObject, position.r, position.c);
  }
}

function hasContent(cell: CellObject | undefined): boolean {
  if (!cell) return false;
  const value = cell.v as unknown;
  return (
    (value !== undefined && value !== null && value !== '') || Boolean(cell.f) || Boolean(cell.w) || Boolean(cell.h)
  );
}

function cellKeys(sheet: WorkSheet): string[] {
  return Object.keys(sheet).filter((key) => key.charCodeAt(0) !== 33 /* "!" */);
}

/** The declared range narrowed to the cells and merges that carry content. */
export function usedRangeOf(sheet: WorkSheet): CellRange {
  const declared = decodeRange(typeof sheet['!ref'] === 'string' ? sheet['!ref'] : 'A1:A1');
  let found: CellRange | null = null;
  const widen = (r: number, c: number) => {
    if (!found) found = { s: { r, c }, e: { r, c } };
    else {
      found.s.r = Math.min(found.s.r, r);
      found.s.c = Math.min(found.s.c, c);
      found.e.r = Math.max(found.e.r, r);
      found.e.c = Math.max(found.e.c, c);
    }
  };
  forEachCell(sheet, (cell, r, c) => {
    if (hasContent(cell)) widen(r, c);
  });
  for (const merge of sheet['!merges'] ?? []) {
    widen(merge.s.r, merge.s.c);
    widen(merge.e.r, merge.e.c);
  }
  const box = found as CellRange | null;
  if (!box) return declared;
  return {
    s: { r: Math.max(declared.s.r, box.s.r), c: Math.max(declared.s.c, box.s.c) },
    e: { r: Math.min(declared.e.r, box.e.r), c: Math.min(declared.e.c, box.e.c) },
  };
}

/** Formula cells of the range, row by row. */
export function formulasOf(sheet: WorkSheet, range: CellRange): FormulaEntry[] {
  const found: Array<{ r: number; c: number; formula: string }> = [];
  forEachCell(sheet, (cell, r, c) => {
    if (!cell.f || r < range.s.r || r > range.e.r || c < range.s.c || c > range.e.c) return;
    found.push({ r, c, formula: cell.f });
  });
  found.sort((a, b) => a.r - b.r || a.c - b.c);
  return found.map(({ r, c, formula }) => ({ address: cellAddress(r, c), formula: `=${formula}` }));
}

interface ColumnInfo {
  hidden?: boolean;
  wpx?: number;
  wch?: number;
  width?: number;
}

interface RowInfo {
  hidden?: boolean;
  hpx?: number;
  hpt?: number;
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

export function columnWidthOf(info: ColumnInfo | undefined): number {
  let width = 96;
  if (info?.hidden) width = 0;
  else if (info?.wpx) width = info.wpx;
  else if (info?.wch) width = info.wch * 7 + 5;
  else if (info?.width) width = info.width * 7;
  return Math.round(clamp(width, 28, 360));
}

export function rowHeightOf(info: RowInfo | undefined): number | null {
  if (!info || info.hidden) return null;
  const height = info.hpx ? info.hpx : info.hpt ? info.hpt * 1.333 : null;
  return height === null ? null : Math.round(clamp(height, 18, 260));
}

function rgbOf(color: { rgb?: string } | undefined): string | null {
  let rgb = color?.rgb;
  if (typeof rgb !== 'string') return null;
  if (rgb.length === 8) rgb = rgb.slice(2);
  return /^[0-9a-f]{6}$/i.test(rgb) ? `#${rgb}` : null;
}

interface CellStyle {
  patternType?: string;
  fgColor?: { rgb?: string };
  fill?: { patternType?: string; fgColor?: { rgb?: string } };
  font?: { bold?: boolean; italic?: boolean; sz?: number | string; color?: { rgb?: string } };
  alignment?: { horizontal?: string; vertical?: string; wrapText?: boolean };
}

export function applyCellStyle(element: HTMLElement, style: CellStyle | undefined): void {
  if (!style || typeof style !== 'object') return;
  const background = rgbOf(style.fgColor ?? style.fill?.fgColor);
  const pattern = style.patternType ?? style.fill?.patternType;
  if (background && pattern !== 'none') element.style.backgroundColor = background;
  const font = style.font;
  if (font) {
    if (font.bold) element.style.fontWeight = '700';
    if (font.italic) element.style.fontStyle = 'italic';
    const size = Number(font.sz);
    if (font.sz !== undefined && Number.isFinite(size)) element.style.fontSize = `${clamp(size, 9, 24)}pt`;
    const colour = rgbOf(font.color);
    if (colour) element.style.color = colour;
  }
  const alignment = style.alignment;
  if (alignment) {
    if (['center', 'right', 'left', 'justify'].includes(alignment.horizontal ?? '')) {
      element.style.textAlign = alignment.horizontal as string;
    }
    if (['top', 'middle', 'bottom'].includes(alignment.vertical ?? '')) {
      element.style.verticalAlign = alignment.vertical as string;
    }
    if (alignment.wrapText) element.classList.add('qvw-cell-multiline');
  }
}

const ERROR_VALUE = /^#(VALUE|NAME|REF|N\/A|NULL|NUM|DIV\/0)!?$/i;

interface MergeCut {
  rowSpan: number;
  colSpan: number;
  source: { r: number; c: number };
}

/** Merges cut to the window: anchors by "r,c" and the covered cells. */
export function clipMerges(
  merges: readonly CellRange[],
  window: CellRange,
): { anchors: Map<string, MergeCut>; covered: Set<string> } {
  const anchors = new Map<string, MergeCut>();
  const covered = new Set<string>();
  for (const merge of merges) {
    const top = Math.max(merge.s.r, window.s.r);
    const left = Math.max(merge.s.c, window.s.c);
    const bottom = Math.min(merge.e.r, window.e.r);
    const right = Math.min(merge.e.c, window.e.c);
    if (top > bottom || left > right) continue;
    anchors.set(`${top},${left}`, {
      rowSpan: bottom - top + 1,
      colSpan: right - left + 1,
      source: { r: merge.s.r, c: merge.s.c },
    });
    for (let r = top; r <= bottom; r += 1) {
      for (let c = left; c <= right; c += 1) if (r !== top || c !== left) covered.add(`${r},${c}`);
    }
  }
  return { anchors, covered };
}

interface TableContext {
  xlsx: SheetJs;
  sheet: WorkSheet;
  index: number;
  used: CellRange;
  overrides: ColumnWidthOverrides;
  images: Map<string, WorkbookImage[]>;
}

export function renderWorkbookTable(context: TableContext, window: SheetWindow): HTMLTableElement {
  const { xlsx, sheet, index, used, overrides, images } = context;
  const table = document.createElement('table');
  table.className = 'qvw-workbook-table';
  table.id = `qvw-sheet-${index + 1}`;
  const firstRow = used.s.r + window.rowStart;
  const lastRow = Math.min(firstRow + SHEET_WINDOW_ROWS - 1, used.e.r);
  const firstColumn = used.s.c + window.columnStart;
  const lastColumn = Math.min(firstColumn + SHEET_WINDOW_COLUMNS - 1, used.e.c);
  const { anchors, covered } = clipMerges(sheet['!merges'] ?? [], {
    s: { r: firstRow, c: firstColumn },
    e: { r: lastRow, c: lastColumn },
  });
  const columns = (sheet['!cols'] ?? []) as ColumnInfo[];
  const rows = (sheet['!rows'] ?? []) as RowInfo[];
  const group = document.createElement('colgroup');
  let total = 0;
  for (let c = firstColumn; c <= lastColumn; c += 1) {
    const col = document.createElement('col');
    col.dataset.column = String(c);
    const width = overrides.get(c) ?? columnWidthOf(columns[c]);
    col.style.width = `${width}px`;
    total += width;
    group.append(col);
  }
  table.style.width = `${Math.round(total)}px`;
  table.append(group);
  const body = document.createElement('tbody');
  for (let r = firstRow; r <= lastRow; r += 1) {
    const tr = document.createElement('tr');
    const height = rowHeightOf(rows[r]);
    if (height !== null) tr.style.height = `${height}px`;
    for (let c = firstColumn; c <= lastColumn; c += 1) {
      const key = `${r},${c}`;
      if (covered.has(key)) continue;
      const anchor = anchors.get(key);
      const source = anchor ? anchor.source : { r, c };
      const address = cellAddress(r, c);
      const sourceAddress = cellAddress(source.r, source.c);
      const element = document.createElement(r === used.s.r ? 'th' : 'td');
      element.dataset.cell = address;
      if (sourceAddress !== address) element.dataset.sourceCell = sourceAddress;
      if (anchor) {
        element.classList.add('qvw-cell-merged');
        if (anchor.rowSpan > 1) element.rowSpan = anchor.rowSpan;
        if (anchor.colSpan > 1) element.colSpan = anchor.colSpan;
      }
      const cell = cellAt(sheet, source.r, source.c);
      let text = cell ? xlsx.utils.format_cell(cell) : '';
      let title = text;
      applyCellStyle(element, cell?.s as CellStyle | undefined);
      if (cell?.f) {
        element.classList.add('qvw-cell-formula');
        title = `=${cell.f}`;
      }
      if (text.includes('\n')) element.classList.add('qvw-cell-multiline');
      const pictures = images.get(key);
      if (pictures && pictures.length > 0) {
        if (ERROR_VALUE.test(text.trim())) {
          text = '';
          title = '';
        }
        element.classList.add('qvw-cell-image');
      }
      element.textContent = text;
      if (title) element.title = title;
      for (const picture of pictures ?? []) {
        const figure = document.createElement('figure');
        figure.className = 'qvw-workbook-image';
        const img = document.createElement('img');
        img.src = picture.dataUrl;
        img.alt = picture.title || picture.fileName || 'Excel embedded image';
        img.loading = 'lazy';
        figure.append(img);
        element.append(figure);
      }
      element.append(createColumnResizeHandle(element, c, overrides));
      tr.append(element);
    }
    body.append(tr);
  }
  table.append(body);
  return table;
}

function showWorkbookSheet(
  xlsx: SheetJs,
  workbook: WorkBook,
  index: number,
  panel: HTMLElement,
  sheetImages: readonly WorkbookImage[],
): void {
  const sheet = workbook.Sheets[workbook.SheetNames[index]] ?? ({} as WorkSheet);
  const used = usedRangeOf(sheet);
  const rowCount = Math.max(0, used.e.r - used.s.r + 1);
  const columnCount = Math.max(0, used.e.c - used.s.c + 1);
  const formulas = formulasOf(sheet, used);
  panel.append(createSheetSummary(rowCount, columnCount, formulas.length));
  const images = new Map<string, WorkbookImage[]>();
  for (const image of sheetImages) {
    const key = `${image.row},${image.column}`;
    images.set(key, [...(images.get(key) ?? []), image]);
  }
  const context: TableContext = { xlsx, sheet, index, used, overrides: new Map(), images };
  mountWindowedTable(panel, rowCount, columnCount, (window) => renderWorkbookTable(context, window));
  if (formulas.length > 0) panel.append(createFormulaList(formulas));
}

function renderFailure(panel: HTMLElement, key: string, description: string): void {
  const name = key || 'sheet';
  if (isEncryptionError(description)) {
    const section = createSection('Office 文件已加密，无法在线预览');
    section.classList.add('qvw-encrypted');
    const message = document.createElement('p');
    message.textContent = `.${name} 可能已加密或受保护。请下载后使用 Office/WPS 输入密码打开，或上传解密后的文件。`;
    section.append(message);
    panel.append(section);
    return;
  }
  const section = createSection('表格解析失败');
  for (const text of [
    `.${name} 文件无法解析为可预览表格。`,
    description,
    '请确认文件未加密、未损坏，或先转换为 XLSX/CSV/ODS 后再预览。',
  ]) {
    const paragraph = document.createElement('p');
    paragraph.textContent = text;
    section.append(paragraph);
  }
  panel.append(section);
}

function toArrayBuffer(bytes: ArrayBuffer | Uint8Array): ArrayBuffer {
  if (bytes instanceof ArrayBuffer) return bytes;
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
}

/** Shows a workbook in the panel; an unreadable one ends in a notice, never a rejection. */
export async function renderSpreadsheet(panel: HTMLElement, bytes: ArrayBuffer | Uint8Array, key: string): Promise<void> {
  const buffer = toArrayBuffer(bytes);
  let xlsx: SheetJs;
  let workbook: WorkBook;
  try {
    xlsx = await loadSheetJs();
    // Dense sheets keep cells in row arrays: cheaper to build, to hand over from the worker and to
    // walk for the used range of a large sheet.
    const options = { cellDates: true, cellNF: true, cellStyles: true, dense: true } as const;
    if (key === 'csv' || key === 'tsv') {
      workbook = await readWorkbook(decodeText(buffer), { ...options, type: 'string', FS: key === 'csv' ? ',' : '\t' });
    } else {
      await checkPackageBeforeLibrary(buffer);
      workbook = await readWorkbook(new Uint8Array(buffer), { ...options, type: 'array' });
    }
  } catch (error) {
    const description = describeParserError(error);
    if (isLegacyBinaryOffice(key)) renderLegacyOfficeFragments(panel, key, buffer, `表格解析失败：${description}`);
    else renderFailure(panel, key, description);
    return;
  }
  const [charts, images] = await Promise.all([
    readWorkbookCharts(buffer).catch((): WorkbookChart[] => []),
    readWorkbookImages(buffer).catch(() => new Map<string, WorkbookImage[]>()),
  ]);
  const emptyText = key === 'numbers' ? 'Numbers 文件需要服务端转换后高保真预览。' : '未解析到表格。';
  const { tabList, tabPanel } = createSheetTabs(workbook.SheetNames, emptyText, (index, target) =>
    showWorkbookSheet(xlsx, workbook, index, target, images.get(workbook.SheetNames[index]) ?? []),
  );
  panel.append(tabList, tabPanel);
  if (charts.length > 0) panel.append(createChartSection(charts));
}
