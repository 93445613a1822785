// Pieces both sheet views share: tabs, the window over a large sheet, column resizing and the
// formula list.
import '../../styles/sheet.css';

export const SHEET_WINDOW_ROWS = 200;
export const SHEET_WINDOW_COLUMNS = 80;
const FORMULA_LIST_LIMIT = 200;

export interface SheetWindow {
  rowStart: number;
  columnStart: number;
  rowCount: number;
  columnCount: number;
}

export interface FormulaEntry {
  address: string;
  formula: string;
}

export type WindowMove = 'up' | 'down' | 'left' | 'right';

/** The window after one button press; the last window always shows the last full page. */
export function moveSheetWindow(window: SheetWindow, move: WindowMove): SheetWindow {
  switch (move) {
    case 'up':
      return { ...window, rowStart: Math.max(0, window.rowStart - SHEET_WINDOW_ROWS) };
    case 'down':
      return {
        ...window,
        rowStart: Math.min(Math.max(0, window.rowCount - SHEET_WINDOW_ROWS), window.rowStart + SHEET_WINDOW_ROWS),
      };
    case 'left':
      return { ...window, columnStart: Math.max(0, window.columnStart - SHEET_WINDOW_COLUMNS) };
    case 'right':
      return {
        ...window,
        columnStart: Math.min(
          Math.max(0, window.columnCount - SHEET_WINDOW_COLUMNS),
          window.columnStart + SHEET_WINDOW_COLUMNS,
        ),
      };
  }
}

export function sheetWindowNote(window: SheetWindow): string {
  const lastRow = Math.min(window.rowStart + SHEET_WINDOW_ROWS, window.rowCount);
  const lastColumn = Math.min(window.columnStart + SHEET_WINDOW_COLUMNS, window.columnCount);
  return `大表格窗口化渲染：当前 ${window.rowStart + 1}-${lastRow} 行，${window.columnStart + 1}-${lastColumn} 列`;
}

export interface SheetWindowControls {
  element: HTMLDivElement;
  refresh(window: SheetWindow): void;
}

const MOVES: ReadonlyArray<{ move: WindowMove; label: string; axis: 'row' | 'column' }> = [
  { move: 'up', label: `上 ${SHEET_WINDOW_ROWS} 行`, axis: 'row' },
  { move: 'down', label: `下 ${SHEET_WINDOW_ROWS} 行`, axis: 'row' },
  { move: 'left', label: `左 ${SHEET_WINDOW_COLUMNS} 列`, axis: 'column' },
  { move: 'right', label: `右 ${SHEET_WINDOW_COLUMNS} 列`, axis: 'column' },
];

function isMoveDisabled(window: SheetWindow, move: WindowMove): boolean {
  switch (move) {
    case 'up':
      return window.rowStart <= 0;
    case 'down':
      return window.rowStart >= Math.max(0, window.rowCount - SHEET_WINDOW_ROWS);
    case 'left':
      return window.columnStart <= 0;
    case 'right':
      return window.columnStart >= Math.max(0, window.columnCount - SHEET_WINDOW_COLUMNS);
  }
}

/** The note and the four buttons; each press hands the moved window to `onMove`. */
export function createSheetWindowControls(
  initial: SheetWindow,
  onMove: (window: SheetWindow) => void,
): SheetWindowControls {
  const element = document.createElement('div');
  element.className = 'qvw-sheet-window';
  const note = document.createElement('span');
  note.className = 'qvw-sheet-window-note';
  element.append(note);
  let current = initial;
  const buttons = MOVES.map(({ move, label, axis }) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.dataset.move = move;
    // The window moves at the press, so quick presses add up while a table is still being drawn.
    button.addEventListener('click', () => {
      current = moveSheetWindow(current, move);
      onMove(current);
    });
    element.append(button);
    return { button, move, axis };
  });
  const refresh = (window: SheetWindow) => {
    current = window;
    note.textContent = sheetWindowNote(window);
    for (const { button, move, axis } of buttons) {
      button.hidden = axis === 'row' ? window.rowCount <= SHEET_WINDOW_ROWS : window.columnCount <= SHEET_WINDOW_COLUMNS;
      button.disabled = isMoveDisabled(window, move);
    }
  };
  refresh(initial);
  return { element, refresh };
}

export function needsWindowControls(window: SheetWindow): boolean {
  return window.rowCount > SHEET_WINDOW_ROWS || window.columnCount > SHEET_WINDOW_COLUMNS;
}

export function sheetSummaryText(rows: number, columns: number, formulaCount: number): string {
  const base = `${rows} 行 x ${columns} 列`;
  return formulaCount > 0 ? `${base}，包含 ${formulaCount} 个公式单元格` : base;
}

export function createSheetSummary(rows: number, columns: number, formulaCount: number): HTMLDivElement {
  const summary = document.createElement('div');
  summary.className = 'qvw-sheet-summary';
  summary.setAttribute('aria-hidden', 'true');
  summary.textContent = sheetSummaryText(rows, columns, formulaCount);
  return summary;
}

/** `total` counts formulas beyond those given, when the caller holds only the first ones. */
export function createFormulaList(formulas: readonly FormulaEntry[], total = formulas.length): HTMLDetailsElement {
  const details = document.createElement('details');
  details.className = 'qvw-details qvw-formula-list';
  details.setAttribute('aria-hidden', 'true');
  const summary = document.createElement('summary');
  summary.textContent = '公式明细';
  const list = document.createElement('ul');
  for (const entry of formulas.slice(0, FORMULA_LIST_LIMIT)) {
    const item = document.createElement('li');
    item.textContent = `${entry.address}: ${entry.formula}`;
    list.append(item);
  }
  if (total > FORMULA_LIST_LIMIT) {
    const more = document.createElement('li');
    more.textContent = `还有 ${total - FORMULA_LIST_LIMIT} 个公式未展示。`;
    list.append(more);
  }
  details.append(summary, list);
  return details;
}

export interface SheetTabs {
  tabList: HTMLDivElement;
  tabPanel: HTMLDivElement;
  /** The index of the sheet shown now. */
  selected(): number;
}

/**
 * The tab list with one button per sheet and the tab panel; the first sheet is shown at once.
 * `show` fills the (already emptied) panel for the chosen sheet.
 */
export function createSheetTabs(
  names: readonly string[],
  emptyText: string,
  show: (index: number, panel: HTMLDivElement, isCurrent: () => boolean) => void,
  initialIndex = 0,
): SheetTabs {
  const tabList = document.createElement('div');
  tabList.className = 'qvw-tabs';
  tabList.setAttribute('role', 'tablist');
  const tabPanel = document.createElement('div');
  tabPanel.className = 'qvw-sheet';
  tabPanel.setAttribute('role', 'tabpanel');
  let current = 0;
  let generation = 0;
  if (names.length === 0) {
    tabPanel.textContent = emptyText;
    return { tabList, tabPanel, selected: () => current };
  }
  const buttons = names.map((name, index) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.setAttribute('role', 'tab');
    button.textContent = name;
    button.title = name;
    button.addEventListener('click', () => select(index));
    tabList.append(button);
    return button;
  });
  const select = (index: number) => {
    current = index;
    generation += 1;
    const mine = generation;
    tabPanel.replaceChildren();
    buttons.forEach((button, i) => {
      button.classList.toggle('is-active', i === index);
      button.setAttribute('aria-selected', i === index ? 'true' : 'false');
    });
    tabPanel.setAttribute('aria-label', names[index]);
    const heading = document.createElement('h3');
    heading.textContent = names[index];
    tabPanel.append(heading);
    show(index, tabPanel, () => mine === generation);
  };
  select(Math.min(Math.max(0, initialIndex), names.length - 1));
  return { tabList, tabPanel, selected: () => current };
}

/** Pixels at 100 % that follow the office zoom. */
export function zoomedPixels(value: number): string {
  return `calc(${Number(value.toFixed(2))}px * var(--qvw-office-zoom, 1))`;
}

/** Per-showing column widths set by dragging, keyed by absolute column index. */
export type ColumnWidthOverrides = Map<number, number>;

const RESIZE_MIN = 48;
const RESIZE_MAX = 720;

/**
 * The drag handle of a cell's column, to be the cell's first child (it floats to the cell's right
 * edge from there); `enableColumnResizing` on the table's box makes it drag.
 */
export function createColumnResizeHandle(column: number): HTMLSpanElement {
  const handle = document.createElement('span');
  handle.className = 'qvw-column-resize-handle';
  handle.setAttribute('aria-hidden', 'true');
  handle.dataset.column = String(column);
  return handle;
}

/**
 * Drags of the handles inside `box`, with one set of listeners for all of them: a window of 16,000
 * cells adds no listener per cell. Widths apply to the col and the table's total.
 */
export function enableColumnResizing(box: HTMLElement, overrides: ColumnWidthOverrides): void {
  let drag: { pointerId: number; startX: number; startWidth: number; column: number; handle: HTMLElement; cell: HTMLElement } | null =
    null;
  // Widths are kept at 100 % and drawn at the office zoom: the pointer moves in zoomed pixels.
  let zoom = 1;
  box.addEventListener('pointerdown', (event) => {
    const handle = event.target instanceof Element ? event.target.closest<HTMLElement>('.qvw-column-resize-handle') : null;
    const cell = handle?.parentElement;
    if (!handle || !cell || !box.contains(handle)) return;
    event.preventDefault();
    event.stopPropagation();
    handle.setPointerCapture?.(event.pointerId);
    const column = Number(handle.dataset.column);
    zoom = Number.parseFloat(getComputedStyle(box).getPropertyValue('--qvw-office-zoom')) || 1;
    drag = {
      pointerId: event.pointerId,
      startX: event.clientX,
      startWidth: overrides.get(column) ?? cell.getBoundingClientRect().width / zoom,
      column,
      handle,
      cell,
    };
  });
  box.addEventListener('pointermove', (event) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const { column, cell } = drag;
    const width = Math.min(RESIZE_MAX, Math.max(RESIZE_MIN, Math.round(drag.startWidth + (event.clientX - drag.startX) / zoom)));
    overrides.set(column, width);
    const table = cell.closest('table');
    const col = table?.querySelector<HTMLTableColElement>(`col[data-column="${column}"]`);
    if (col) {
      col.dataset.width = String(width);
      col.style.width = zoomedPixels(width);
    }
    if (table) {
      let total = 0;
      table.querySelectorAll<HTMLTableColElement>('col').forEach((each) => {
        total += Number(each.dataset.width) || 0;
      });
      table.style.width = zoomedPixels(Math.round(total));
    }
  });
  const end = (event: PointerEvent) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    const { handle } = drag;
    drag = null;
    if (handle.hasPointerCapture?.(event.pointerId)) handle.releasePointerCapture(event.pointerId);
  };
  box.addEventListener('pointerup', end);
  box.addEventListener('pointercancel', end);
}

/** A row's place in the sheet: the address of its first cell. */
const rowKey = (row: HTMLTableRowElement) => row.cells[0]?.dataset.cell ?? '';

/**
 * Moves the shown table to the rows of `next`, a table of the same columns, changing only the rows
 * that differ: a row that stays in the window keeps its element, rows that left are removed and
 * the new ones put in. False, and nothing changed, when the columns differ.
 */
export function moveRows(shown: HTMLTableElement, next: HTMLTableElement): boolean {
  const columns = shown.querySelector(':scope > colgroup');
  const nextColumns = next.querySelector(':scope > colgroup');
  const body = shown.tBodies[0];
  const nextBody = next.tBodies[0];
  if (
    shown.id !== next.id ||
    shown.className !== next.className ||
    shown.style.cssText !== next.style.cssText ||
    !columns ||
    !nextColumns ||
    !columns.isEqualNode(nextColumns) ||
    !body ||
    !nextBody ||
    shown.tBodies.length !== 1 ||
    next.tBodies.length !== 1
  ) {
    return false;
  }
  const old = new Map<string, HTMLTableRowElement>();
  for (const row of Array.from(body.rows)) old.set(rowKey(row), row);
  const wanted = Array.from(nextBody.rows, (row) => {
    const same = old.get(rowKey(row));
    return same?.isEqualNode(row) ? same : row;
  });
  const kept = new Set(wanted);
  for (const row of Array.from(body.rows)) if (!kept.has(row)) row.remove();
  wanted.forEach((row, index) => {
    if (body.rows[index] !== row) body.insertBefore(row, body.rows[index] ?? null);
  });
  return true;
}

/**
 * Draws a sheet's table into its scroll box through the window, with controls for large sheets;
 * the handles in it resize the columns through `overrides`.
 * A draw may wait for its cells; only the latest move's table is shown.
 */
export async function mountWindowedTable(
  panel: HTMLElement,
  rowCount: number,
  columnCount: number,
  overrides: ColumnWidthOverrides,
  draw: (window: SheetWindow) => HTMLTableElement | Promise<HTMLTableElement>,
): Promise<void> {
  const scroll = document.createElement('div');
  scroll.className = 'qvw-table-scroll';
  enableColumnResizing(scroll, overrides);
  let controls: SheetWindowControls | null = null;
  let latest = 0;
  let shown: HTMLTableElement | null = null;
  const show = (next: SheetWindow, table: HTMLTableElement) => {
    if (!shown || !moveRows(shown, table)) {
      scroll.replaceChildren(table);
      shown = table;
    }
    controls?.refresh(next);
  };
  // Tables drawn at once go in at once; waited-for ones only while no later move has come.
  const redraw = async (next: SheetWindow) => {
    latest += 1;
    const mine = latest;
    const drawn = draw(next);
    if (!(drawn instanceof Promise)) {
      show(next, drawn);
      return;
    }
    const table = await drawn;
    if (mine === latest) show(next, table);
  };
  const first: SheetWindow = { rowStart: 0, columnStart: 0, rowCount, columnCount };
  if (needsWindowControls(first)) {
    controls = createSheetWindowControls(first, (next) => {
      void redraw(next);
    });
    panel.append(controls.element);
  }
  panel.append(scroll);
  await redraw(first);
}
