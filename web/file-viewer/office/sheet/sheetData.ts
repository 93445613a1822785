// Reading a parsed sheet without the page: the used range, formulas, and the cells of one window.
// The sheet worker runs this beside SheetJS so that only a window's worth of cells ever crosses
// to the page; without a worker the page runs the same code.
import type { CellObject, ParsingOptions, WorkBook, WorkSheet } from '@e965/xlsx';
import type { CellFont, FontLookup, WorkbookFonts } from './cellFonts';
import { cellAddress } from './columns';
import type { FormulaEntry } from './view';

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

export interface ColumnInfo {
  hidden?: boolean;
  wpx?: number;
  wch?: number;
  width?: number;
}

export interface RowInfo {
  hidden?: boolean;
  hpx?: number;
  hpt?: number;
}

export interface CellStyle {
  patternType?: string;
  fgColor?: { rgb?: string };
  fill?: { patternType?: string; fgColor?: { rgb?: string } };
  font?: CellFont | { bold?: boolean; italic?: boolean; sz?: number | string; color?: { rgb?: string } };
  alignment?: { horizontal?: string; vertical?: string; wrapText?: boolean };
}

export interface MergeCut {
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


/** What the page needs to show one sheet, apart from its cells. */
export interface SheetInfo {
  used: CellRange;
  rowCount: number;
  columnCount: number;
  /** The first formulas, row by row (the list shows no more). */
  formulas: FormulaEntry[];
  formulaCount: number;
  merges: CellRange[];
  columns: Array<ColumnInfo | null>;
  /** The workbook's default font size in points, where the package gives it. */
  defaultFontSize?: number;
}

export interface WindowCell {
  text: string;
  formula?: string;
  style?: CellStyle;
}

/** The cells of one window (and the sources of merges cut by it), keyed "r,c", and its rows' info. */
export interface WindowData {
  cells: Record<string, WindowCell>;
  rows: Record<number, RowInfo>;
}

export const FORMULA_LIST_LIMIT = 200;

export function sheetInfoOf(sheet: WorkSheet): SheetInfo {
  const used = usedRangeOf(sheet);
  const formulas = formulasOf(sheet, used);
  const columns = ((sheet['!cols'] ?? []) as Array<ColumnInfo | undefined>).map((info) => info ?? null);
  return {
    used,
    rowCount: Math.max(0, used.e.r - used.s.r + 1),
    columnCount: Math.max(0, used.e.c - used.s.c + 1),
    formulas: formulas.slice(0, FORMULA_LIST_LIMIT),
    formulaCount: formulas.length,
    merges: (sheet['!merges'] ?? []).map((merge) => ({ s: { ...merge.s }, e: { ...merge.e } })),
    columns,
  };
}

const noFonts: FontLookup = () => undefined;

/** `fontAt` gives the cells' fonts, which the sheet reader leaves out of their styles. */
export function windowDataOf(xlsx: SheetJs, sheet: WorkSheet, range: CellRange, fontAt: FontLookup = noFonts): WindowData {
  const cells: Record<string, WindowCell> = {};
  const take = (r: number, c: number) => {
    const cell = cellAt(sheet, r, c);
    if (!cell) return;
    const entry: WindowCell = { text: xlsx.utils.format_cell(cell) };
    if (cell.f) entry.formula = cell.f;
    const style = cell.s && typeof cell.s === 'object' ? (cell.s as CellStyle) : undefined;
    // The reader's style holds the fill only, with theme and palette colours unresolved; the
    // format read from the package says more and wins where it speaks.
    const format = fontAt(r, c);
    if (format) {
      const merged: CellStyle = { ...style };
      if (format.font) merged.font = format.font;
      if (format.fill) {
        merged.fgColor = format.fill;
        merged.patternType = 'solid';
        delete merged.fill;
      }
      if (format.alignment) merged.alignment = format.alignment;
      entry.style = merged;
    } else if (style) entry.style = style;
    cells[`${r},${c}`] = entry;
  };
  for (let r = range.s.r; r <= range.e.r; r += 1) for (let c = range.s.c; c <= range.e.c; c += 1) take(r, c);
  const { anchors } = clipMerges(sheet['!merges'] ?? [], range);
  for (const anchor of anchors.values()) take(anchor.source.r, anchor.source.c);
  const rows: Record<number, RowInfo> = {};
  const rowInfo = (sheet['!rows'] ?? []) as Array<RowInfo | undefined>;
  for (let r = range.s.r; r <= range.e.r; r += 1) if (rowInfo[r]) rows[r] = rowInfo[r] as RowInfo;
  return { cells, rows };
}

/** A parsed workbook, wherever it lives. */
export interface WorkbookSource {
  sheetNames: string[];
  sheetInfo(index: number): Promise<SheetInfo>;
  window(index: number, range: CellRange): Promise<WindowData>;
  close(): void;
}

/** Answers for a workbook parsed here; the worker keeps one of these for its workbook. */
export function createLocalSource(xlsx: SheetJs, workbook: WorkBook, fonts: WorkbookFonts | null = null): WorkbookSource {
  const sheetAt = (index: number) => workbook.Sheets[workbook.SheetNames[index]] ?? ({} as WorkSheet);
  const infos = new Map<number, SheetInfo>();
  return {
    sheetNames: workbook.SheetNames,
    async sheetInfo(index) {
      let info = infos.get(index);
      if (!info) {
        info = sheetInfoOf(sheetAt(index));
        if (fonts?.defaultSize) info.defaultFontSize = fonts.defaultSize;
        infos.set(index, info);
      }
      return info;
    },
    async window(index, range) {
      return windowDataOf(xlsx, sheetAt(index), range, fonts ? await fonts.sheet(index) : noFonts);
    },
    close() {},
  };
}

export type SourceRequest =
  | { id: number; kind: 'read'; input: string | Uint8Array; options: ParsingOptions }
  | { id: number; kind: 'sheet'; index: number }
  | { id: number; kind: 'window'; index: number; range: CellRange };

export type SourceReply =
  | { id: number; ok: true; value: unknown }
  | { id: number; ok: false; message: string };
