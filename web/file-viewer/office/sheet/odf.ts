// OpenDocument tables (flat ODS and the content of probed packages), read without SheetJS.
import { attributeByLocalName, localNameOf, parseXml } from '../parts';
import { cellAddress } from './columns';
import {
  createColumnResizeHandle,
  createFormulaList,
  createSheetSummary,
  createSheetTabs,
  mountWindowedTable,
  zoomedPixels,
  SHEET_WINDOW_COLUMNS,
  SHEET_WINDOW_ROWS,
  type ColumnWidthOverrides,
  type FormulaEntry,
} from './view';

export interface OdfSheet {
  name: string;
  rows: string[][];
  formulas: FormulaEntry[];
}

// Files often repeat an empty row or column to the end of the sheet; these caps keep such
// repeats from inflating what is read.
const ROW_REPEAT_CAP = 200;
const COLUMN_REPEAT_CAP = 256;
const SPACE_REPEAT_CAP = 64;
const ODF_COLUMN_WIDTH = 112;

function repeatCount(value: string | null, cap: number): number {
  const n = value === null ? NaN : Number.parseInt(value, 10);
  if (!Number.isFinite(n) || n < 1) return 1;
  return Math.min(n, cap);
}

function appendContentText(node: Node, out: string[]): void {
  for (const child of Array.from(node.childNodes)) {
    if (child.nodeType === Node.TEXT_NODE || child.nodeType === Node.CDATA_SECTION_NODE) {
      out.push(child.nodeValue ?? '');
      continue;
    }
    if (child.nodeType !== Node.ELEMENT_NODE) continue;
    const element = child as Element;
    const name = localNameOf(element);
    if (name === 's') out.push(' '.repeat(repeatCount(attributeByLocalName(element, 'c'), SPACE_REPEAT_CAP)));
    else if (name === 'tab') out.push('\t');
    else if (name === 'line-break') out.push('\n');
    else {
      appendContentText(element, out);
      if (name === 'p' || name === 'h') out.push('\n');
    }
  }
}

function cellContentText(cell: Element): string {
  const parts: string[] = [];
  appendContentText(cell, parts);
  return parts.join('').replace(/\n+$/, '').trim();
}

function cellText(cell: Element): string {
  const content = cellContentText(cell);
  if (content) return content;
  for (const name of ['value', 'date-value', 'time-value', 'boolean-value']) {
    const value = attributeByLocalName(cell, name);
    if (value !== null && value !== '') return value;
  }
  return '';
}

/** Every table of an OpenDocument content part as a sheet of cell texts and formulas. */
export function parseOdfTables(xml: string): OdfSheet[] {
  const doc = parseXml(xml);
  if (!doc) return [];
  const sheets: OdfSheet[] = [];
  const tables = Array.from(doc.getElementsByTagNameNS('*', 'table'));
  tables.forEach((table, tableIndex) => {
    const name = attributeByLocalName(table, 'name') || `工作表 ${tableIndex + 1}`;
    const rows: string[][] = [];
    const formulas: FormulaEntry[] = [];
    for (const row of Array.from(table.children)) {
      if (localNameOf(row) !== 'table-row') continue;
      const rowRepeat = repeatCount(attributeByLocalName(row, 'number-rows-repeated'), ROW_REPEAT_CAP);
      const rowIndex = rows.length;
      const cells: string[] = [];
      for (const cell of Array.from(row.children)) {
        const cellName = localNameOf(cell);
        if (cellName !== 'table-cell' && cellName !== 'covered-table-cell') continue;
        const repeat = repeatCount(attributeByLocalName(cell, 'number-columns-repeated'), COLUMN_REPEAT_CAP);
        const text = cellText(cell);
        const formula = attributeByLocalName(cell, 'formula');
        for (let copy = 0; copy < repeat; copy += 1) {
          if (formula !== null) formulas.push({ address: cellAddress(rowIndex, cells.length), formula });
          cells.push(text);
        }
      }
      while (cells.length > 0 && cells[cells.length - 1] === '') cells.pop();
      for (let copy = 0; copy < rowRepeat; copy += 1) rows.push(copy === 0 ? cells : cells.slice());
    }
    while (rows.length > 0 && rows[rows.length - 1].every((text) => text === '')) rows.pop();
    if (rows.length > 0) sheets.push({ name, rows, formulas });
  });
  return sheets;
}

function drawOdfTable(
  sheet: OdfSheet,
  index: number,
  columnCount: number,
  formulaByAddress: Map<string, string>,
  overrides: ColumnWidthOverrides,
  rowStart: number,
  columnStart: number,
): HTMLTableElement {
  const table = document.createElement('table');
  table.id = `qvw-sheet-${index + 1}`;
  const rowEnd = Math.min(rowStart + SHEET_WINDOW_ROWS, sheet.rows.length);
  const columnEnd = Math.min(columnStart + SHEET_WINDOW_COLUMNS, columnCount);
  const group = document.createElement('colgroup');
  let total = 0;
  for (let column = columnStart; column < columnEnd; column += 1) {
    const col = document.createElement('col');
    col.dataset.column = String(column);
    const width = overrides.get(column) ?? ODF_COLUMN_WIDTH;
    col.dataset.width = String(width);
    col.style.width = zoomedPixels(width);
    total += width;
    group.append(col);
  }
  table.style.width = zoomedPixels(Math.round(total));
  table.append(group);
  const body = document.createElement('tbody');
  for (let row = rowStart; row < rowEnd; row += 1) {
    const tr = document.createElement('tr');
    const cells = sheet.rows[row];
    for (let column = columnStart; column < columnEnd; column += 1) {
      const cell = document.createElement(row === 0 ? 'th' : 'td');
      const address = cellAddress(row, column);
      cell.dataset.cell = address;
      const text = cells[column] ?? '';
      cell.textContent = text;
      if (text) cell.title = text;
      const formula = formulaByAddress.get(address);
      if (formula !== undefined) {
        cell.classList.add('qvw-cell-formula');
        cell.title = formula;
      }
      if (text.includes('\n')) cell.classList.add('qvw-cell-multiline');
      cell.prepend(createColumnResizeHandle(column));
      tr.append(cell);
    }
    body.append(tr);
  }
  table.append(body);
  return table;
}

/** Tabs and windowed tables for OpenDocument sheets; `emptyText` stands in when there is none. */
export function renderOdfSheets(panel: HTMLElement, sheets: readonly OdfSheet[], emptyText: string): void {
  const { tabList, tabPanel } = createSheetTabs(
    sheets.map((sheet) => sheet.name),
    emptyText,
    (index, target) => {
      const sheet = sheets[index];
      const columnCount = sheet.rows.reduce((max, row) => Math.max(max, row.length), 0);
      target.append(createSheetSummary(sheet.rows.length, columnCount, sheet.formulas.length));
      const formulaByAddress = new Map(sheet.formulas.map((entry) => [entry.address, entry.formula]));
      const overrides: ColumnWidthOverrides = new Map();
      mountWindowedTable(target, sheet.rows.length, columnCount, overrides, (window) =>
        drawOdfTable(sheet, index, columnCount, formulaByAddress, overrides, window.rowStart, window.columnStart),
      );
      if (sheet.formulas.length > 0) target.append(createFormulaList(sheet.formulas));
    },
  );
  panel.append(tabList, tabPanel);
}
