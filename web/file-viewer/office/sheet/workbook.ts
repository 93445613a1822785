// Workbooks read by SheetJS: tabs, windowed tables with styles, merges and pictures, formulas,
// and the chart section.
import type { ParsingOptions } from '@e965/xlsx';
import { createSection } from '../../utils';
import { checkPackageBeforeLibrary } from '../packageBounds';
import { createChartSection, readWorkbookCharts, type WorkbookChart } from './charts';
import { cellAddress } from './columns';
import { readWorkbookImages, type WorkbookImage } from './images';
import { readWorkbook } from './readWorkbook';
import { decodeText, isEncryptionError, isLegacyBinaryOffice, renderLegacyOfficeFragments } from './peers';
import {
  clipMerges,
  describeParserError,
  type CellRange,
  type CellStyle,
  type ColumnInfo,
  type RowInfo,
  type SheetInfo,
  type WindowData,
  type WorkbookSource,
} from './sheetData';
import {
  createColumnResizeHandle,
  createFormulaList,
  createSheetSummary,
  createSheetTabs,
  mountWindowedTable,
  SHEET_WINDOW_COLUMNS,
  SHEET_WINDOW_ROWS,
  zoomedPixels,
  type ColumnWidthOverrides,
  type SheetWindow,
} from './view';

export { describeParserError };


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

/** A font size in points, clamped into 9 to 24, at the office zoom. */
export function cellFontSize(points: number): string {
  return `calc(${Number(clamp(points, 9, 24).toFixed(2))}pt * var(--qvw-office-zoom, 1))`;
}

// What a filled cell's text is drawn in when its font names no colour: the spreadsheet's own
// default, not the viewer's text colour (light in the dark theme, and unreadable on a light fill).
const FILLED_CELL_TEXT = '#000000';

// Vertical alignment as Office files write it ("center") and as the table names it ("middle").
const VERTICAL_ALIGN: Record<string, string> = { top: 'top', center: 'middle', middle: 'middle', bottom: 'bottom' };

export function applyCellStyle(element: HTMLElement, style: CellStyle | undefined): void {
  if (!style || typeof style !== 'object') return;
  const background = rgbOf(style.fgColor ?? style.fill?.fgColor);
  const pattern = style.patternType ?? style.fill?.patternType;
  const filled = Boolean(background && pattern !== 'none');
  if (filled) element.style.backgroundColor = background as string;
  const font = style.font;
  if (font) {
    if (font.bold) element.style.fontWeight = '700';
    if (font.italic) element.style.fontStyle = 'italic';
    const size = Number(font.sz);
    if (font.sz !== undefined && Number.isFinite(size)) element.style.fontSize = cellFontSize(size);
  }
  const colour = rgbOf(font?.color);
  if (colour) element.style.color = colour;
  else if (filled) element.style.color = FILLED_CELL_TEXT;
  const alignment = style.alignment;
  if (alignment) {
    if (['center', 'right', 'left', 'justify'].includes(alignment.horizontal ?? '')) {
      element.style.textAlign = alignment.horizontal as string;
    }
    const vertical = VERTICAL_ALIGN[alignment.vertical ?? ''];
    if (vertical) element.style.verticalAlign = vertical;
    if (alignment.wrapText) element.classList.add('qvw-cell-multiline');
  }
}

const ERROR_VALUE = /^#(VALUE|NAME|REF|N\/A|NULL|NUM|DIV\/0)!?$/i;

interface TableContext {
  info: SheetInfo;
  index: number;
  overrides: ColumnWidthOverrides;
  images: Map<string, WorkbookImage[]>;
}

/** The window's cells of the used range, over the used range's own offsets. */
export function windowRange(used: CellRange, window: SheetWindow): CellRange {
  const firstRow = used.s.r + window.rowStart;
  const firstColumn = used.s.c + window.columnStart;
  return {
    s: { r: firstRow, c: firstColumn },
    e: { r: Math.min(firstRow + SHEET_WINDOW_ROWS - 1, used.e.r), c: Math.min(firstColumn + SHEET_WINDOW_COLUMNS - 1, used.e.c) },
  };
}

export function renderWorkbookTable(context: TableContext, range: CellRange, data: WindowData): HTMLTableElement {
  const { info, index, overrides, images } = context;
  const { used } = info;
  const table = document.createElement('table');
  table.className = 'qvw-workbook-table';
  table.id = `qvw-sheet-${index + 1}`;
  const { anchors, covered } = clipMerges(info.merges, range);
  const group = document.createElement('colgroup');
  let total = 0;
  for (let c = range.s.c; c <= range.e.c; c += 1) {
    const col = document.createElement('col');
    col.dataset.column = String(c);
    const width = overrides.get(c) ?? columnWidthOf(info.columns[c] ?? undefined);
    // Widths and heights are the sheet's at 100 % and follow the office zoom.
    col.dataset.width = String(width);
    col.style.width = zoomedPixels(width);
    total += width;
    group.append(col);
  }
  table.style.width = zoomedPixels(Math.round(total));
  // Cells without a size of their own are drawn at the workbook's default size.
  if (info.defaultFontSize) table.style.fontSize = cellFontSize(info.defaultFontSize);
  table.append(group);
  const body = document.createElement('tbody');
  for (let r = range.s.r; r <= range.e.r; r += 1) {
    const tr = document.createElement('tr');
    const height = rowHeightOf(data.rows[r]);
    if (height !== null) tr.style.height = zoomedPixels(height);
    for (let c = range.s.c; c <= range.e.c; c += 1) {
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
      const cell = data.cells[`${source.r},${source.c}`];
      let text = cell?.text ?? '';
      let title = text;
      applyCellStyle(element, cell?.style);
      if (cell?.formula) {
        element.classList.add('qvw-cell-formula');
        title = `=${cell.formula}`;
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
        img.alt = picture.title || picture.fileName || '表格中的图片';
        img.loading = 'lazy';
        figure.append(img);
        element.append(figure);
      }
      element.prepend(createColumnResizeHandle(c));
      tr.append(element);
    }
    body.append(tr);
  }
  table.append(body);
  return table;
}

async function showWorkbookSheet(
  source: WorkbookSource,
  index: number,
  panel: HTMLElement,
  sheetImages: readonly WorkbookImage[],
  isCurrent: () => boolean,
): Promise<void> {
  const info = await source.sheetInfo(index);
  // Another tab may have been chosen meanwhile.
  if (!isCurrent()) return;
  panel.append(createSheetSummary(info.rowCount, info.columnCount, info.formulaCount));
  const images = new Map<string, WorkbookImage[]>();
  for (const image of sheetImages) {
    const key = `${image.row},${image.column}`;
    images.set(key, [...(images.get(key) ?? []), image]);
  }
  const context: TableContext = { info, index, overrides: new Map(), images };
  await mountWindowedTable(panel, info.rowCount, info.columnCount, context.overrides, async (window) => {
    const range = windowRange(info.used, window);
    return renderWorkbookTable(context, range, await source.window(index, range));
  });
  if (info.formulaCount > 0) panel.append(createFormulaList(info.formulas, info.formulaCount));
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

// Above this size the window's first rows are read and shown first, while the whole workbook is
// read on; the full view then replaces the early one.
export const EARLY_VIEW_BYTES = 1024 * 1024;

// The renderer is not told when its panel is dropped; its worker is ended once the panel is collected.
const closeWithPanel = new FinalizationRegistry<WorkbookSource>((source) => source.close());

interface ShownWorkbook {
  nodes: HTMLElement[];
  selected(): number;
  ready: Promise<void>;
}

function showWorkbook(
  panel: HTMLElement,
  source: WorkbookSource,
  key: string,
  charts: readonly WorkbookChart[],
  images: Map<string, WorkbookImage[]>,
  initialIndex: number,
): ShownWorkbook {
  const emptyText = key === 'numbers' ? 'Numbers 文件需要服务端转换后高保真预览。' : '未解析到表格。';
  let ready: Promise<void> = Promise.resolve();
  const tabs = createSheetTabs(
    source.sheetNames,
    emptyText,
    (index, target, isCurrent) => {
      ready = showWorkbookSheet(source, index, target, images.get(source.sheetNames[index]) ?? [], isCurrent).catch((error: unknown) => {
        console.warn('Sheet could not be shown:', error);
      });
    },
    initialIndex,
  );
  const nodes: HTMLElement[] = [tabs.tabList, tabs.tabPanel];
  if (charts.length > 0) nodes.push(createChartSection(charts));
  panel.append(...nodes);
  return { nodes, selected: tabs.selected, ready };
}

/** Shows a workbook in the panel; an unreadable one ends in a notice, never a rejection. */
export async function renderSpreadsheet(panel: HTMLElement, bytes: ArrayBuffer | Uint8Array, key: string): Promise<void> {
  const buffer = toArrayBuffer(bytes);
  const fail = (error: unknown) => {
    const description = describeParserError(error);
    if (isLegacyBinaryOffice(key)) renderLegacyOfficeFragments(panel, key, buffer, `表格解析失败：${description}`);
    else renderFailure(panel, key, description);
  };
  let input: string | Uint8Array;
  // Dense sheets keep cells in row arrays: cheaper to build and to walk for the used range.
  let options: ParsingOptions = { cellDates: true, cellNF: true, cellStyles: true, dense: true };
  try {
    if (key === 'csv' || key === 'tsv') {
      input = decodeText(buffer);
      options = { ...options, type: 'string', FS: key === 'csv' ? ',' : '\t' };
    } else {
      await checkPackageBeforeLibrary(buffer);
      input = new Uint8Array(buffer);
      options = { ...options, type: 'array' };
    }
  } catch (error) {
    fail(error);
    return;
  }
  const large = buffer.byteLength > EARLY_VIEW_BYTES;
  const full = readWorkbook(input, options, !large);
  let early: ShownWorkbook | null = null;
  let earlySource: WorkbookSource | null = null;
  if (large) {
    const firstRows = readWorkbook(input, { ...options, sheetRows: SHEET_WINDOW_ROWS }, false).catch(() => null);
    earlySource = await Promise.race([
      full.then(
        () => null,
        () => null,
      ),
      firstRows,
    ]);
    if (earlySource) {
      early = showWorkbook(panel, earlySource, key, [], new Map(), 0);
      await early.ready;
    } else {
      void firstRows.then((late) => late?.close());
    }
  }
  let source: WorkbookSource;
  try {
    source = await full;
  } catch (error) {
    earlySource?.close();
    for (const node of early?.nodes ?? []) node.remove();
    fail(error);
    return;
  }
  const [charts, images] = await Promise.all([
    readWorkbookCharts(buffer).catch((): WorkbookChart[] => []),
    readWorkbookImages(buffer).catch(() => new Map<string, WorkbookImage[]>()),
  ]);
  const selected = early?.selected() ?? 0;
  const shown = showWorkbook(panel, source, key, charts, images, selected);
  // The worker keeps the workbook for window moves until the panel is gone for good.
  closeWithPanel.register(panel, source);
  await shown.ready;
  earlySource?.close();
  for (const node of early?.nodes ?? []) node.remove();
}
