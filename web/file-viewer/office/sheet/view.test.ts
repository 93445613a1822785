import { fireEvent } from '@testing-library/dom';
import {
  createFormulaList,
  createSheetWindowControls,
  moveSheetWindow,
  sheetSummaryText,
  sheetWindowNote,
  type SheetWindow,
  type WindowMove,
} from './view';

const start = (rowCount: number, columnCount: number): SheetWindow => ({ rowStart: 0, columnStart: 0, rowCount, columnCount });

function walk(window: SheetWindow, moves: WindowMove[]): SheetWindow {
  return moves.reduce(moveSheetWindow, window);
}

describe('the sheet window', () => {
  it.each<[string, SheetWindow, WindowMove[], string]>([
    ['first window', start(450, 100), [], '大表格窗口化渲染：当前 1-200 行，1-80 列'],
    ['one page down', start(450, 100), ['down'], '大表格窗口化渲染：当前 201-400 行，1-80 列'],
    ['the last window shows the last 200 rows', start(450, 100), ['down', 'down'], '大表格窗口化渲染：当前 251-450 行，1-80 列'],
    ['down past the end stays on the last window', start(450, 100), ['down', 'down', 'down'], '大表格窗口化渲染：当前 251-450 行，1-80 列'],
    ['back up from the last window', start(450, 100), ['down', 'down', 'up'], '大表格窗口化渲染：当前 51-250 行，1-80 列'],
    ['up at the top stays', start(450, 100), ['up'], '大表格窗口化渲染：当前 1-200 行，1-80 列'],
    ['right to the last 80 columns', start(450, 100), ['right'], '大表格窗口化渲染：当前 1-200 行，21-100 列'],
    ['left after right', start(450, 100), ['right', 'left'], '大表格窗口化渲染：当前 1-200 行，1-80 列'],
    ['a small sheet never moves', start(10, 5), ['down', 'right'], '大表格窗口化渲染：当前 1-10 行，1-5 列'],
  ])('%s', (_name, window, moves, note) => {
    expect(sheetWindowNote(walk(window, moves))).toBe(note);
  });

  function controlsFor(window: SheetWindow) {
    const moves: SheetWindow[] = [];
    const controls = createSheetWindowControls(window, (next) => {
      moves.push(next);
      controls.refresh(next);
    });
    const button = (move: WindowMove) => controls.element.querySelector<HTMLButtonElement>(`button[data-move="${move}"]`)!;
    return { controls, moves, button };
  }

  it('shows all four buttons for 450 x 100 and disables "down" on the last window', () => {
    const { controls, moves, button } = controlsFor(start(450, 100));
    expect(['上 200 行', '下 200 行', '左 80 列', '右 80 列'].map((label) =>
      Array.from(controls.element.querySelectorAll('button')).some((b) => b.textContent === label && !b.hidden),
    )).toEqual([true, true, true, true]);
    expect(button('up').disabled).toBe(true);
    expect(button('left').disabled).toBe(true);
    fireEvent.click(button('down'));
    fireEvent.click(button('down'));
    expect(moves.at(-1)?.rowStart).toBe(250);
    expect(button('down').disabled).toBe(true);
    expect(button('up').disabled).toBe(false);
    expect(controls.element.querySelector('.qvw-sheet-window-note')?.textContent).toBe('大表格窗口化渲染：当前 251-450 行，1-80 列');
  });

  it('shows only the column buttons for 150 x 90', () => {
    const { button } = controlsFor(start(150, 90));
    expect(button('up').hidden).toBe(true);
    expect(button('down').hidden).toBe(true);
    expect(button('left').hidden).toBe(false);
    expect(button('right').hidden).toBe(false);
  });
});

describe('summary and formula list', () => {
  it('mentions formulas only when there are some', () => {
    expect(sheetSummaryText(12, 3, 0)).toBe('12 行 x 3 列');
    expect(sheetSummaryText(12, 3, 4)).toBe('12 行 x 3 列，包含 4 个公式单元格');
  });

  it('lists the first 200 formulas and counts the rest', () => {
    const formulas = Array.from({ length: 250 }, (_, i) => ({ address: `A${i + 1}`, formula: `=B${i + 1}*2` }));
    const items = Array.from(createFormulaList(formulas).querySelectorAll('li')).map((li) => li.textContent);
    expect(items).toHaveLength(201);
    expect(items[0]).toBe('A1: =B1*2');
    expect(items[199]).toBe('A200: =B200*2');
    expect(items[200]).toBe('还有 50 个公式未展示。');
    expect(createFormulaList(formulas.slice(0, 200)).querySelectorAll('li')).toHaveLength(200);
  });
});
