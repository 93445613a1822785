import * as XLSX from '@e965/xlsx';
import { buildZip } from '../../../test/zipBuilder';
import { applyCellStyle, columnWidthOf, describeParserError, renderSpreadsheet, rowHeightOf } from './workbook';
import { clipMerges, usedRangeOf } from './sheetData';
import * as peers from './peers';

/** Pixels at 100 % as the sheet writes them: they follow the office zoom. */
const px = (value: number) => `calc(${value}px * var(--qvw-office-zoom, 1))`;

const readOverride = vi.hoisted(() => ({ next: null as null | (() => unknown) }));

// Lets a test stand in one parser answer (an error or an empty workbook) for the next read.
vi.mock('@e965/xlsx', async (importOriginal) => {
  const actual = await importOriginal<typeof import('@e965/xlsx')>();
  return {
    ...actual,
    read: (...args: Parameters<typeof actual.read>) => {
      const next = readOverride.next;
      readOverride.next = null;
      return next ? next() : actual.read(...args);
    },
  };
});

vi.mock('./peers', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./peers')>();
  return { ...actual, renderLegacyOfficeFragments: vi.fn() };
});

function xlsxBytes(sheets: Record<string, XLSX.WorkSheet>): ArrayBuffer {
  const book = XLSX.utils.book_new();
  for (const [name, sheet] of Object.entries(sheets)) XLSX.utils.book_append_sheet(book, sheet, name);
  const out = XLSX.write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer;
  return out;
}

async function render(bytes: ArrayBuffer | Uint8Array, key = 'xlsx') {
  const panel = document.createElement('div');
  await renderSpreadsheet(panel, bytes, key);
  return panel;
}

describe('usedRangeOf', () => {
  it('narrows a declared A1:Z1000 to the filled B2:D5', () => {
    const sheet: XLSX.WorkSheet = { '!ref': 'A1:Z1000' };
    for (const address of ['B2', 'D5', 'C3']) sheet[address] = { t: 's', v: address };
    sheet.A9 = { t: 'z' } as XLSX.CellObject;
    expect(usedRangeOf(sheet)).toEqual({ s: { r: 1, c: 1 }, e: { r: 4, c: 3 } });
  });

  it('widens by formulas, formatted texts and both corners of merges', () => {
    const sheet: XLSX.WorkSheet = { '!ref': 'A1:H20', '!merges': [{ s: { r: 2, c: 5 }, e: { r: 6, c: 6 } }] };
    sheet.B2 = { t: 'n', f: 'A1*2' } as XLSX.CellObject;
    sheet.C10 = { t: 's', w: 'shown' } as XLSX.CellObject;
    expect(usedRangeOf(sheet)).toEqual({ s: { r: 1, c: 1 }, e: { r: 9, c: 6 } });
  });

  it('never reaches past the declared range', () => {
    const sheet: XLSX.WorkSheet = { '!ref': 'A1:C3', B2: { t: 's', v: 'in' }, E9: { t: 's', v: 'out' } };
    expect(usedRangeOf(sheet)).toEqual({ s: { r: 1, c: 1 }, e: { r: 2, c: 2 } });
  });

  it('reads dense sheets, whose cells stand in row arrays', () => {
    const sheet = { '!ref': 'A1:Z1000', '!data': [[], [undefined, { t: 's', v: 'x' }], [], [undefined, undefined, undefined, { t: 'n', v: 1 }]] };
    expect(usedRangeOf(sheet as XLSX.WorkSheet)).toEqual({ s: { r: 1, c: 1 }, e: { r: 3, c: 3 } });
  });

  it('keeps the declared range when nothing is filled, and A1:A1 without one', () => {
    expect(usedRangeOf({ '!ref': 'B2:C3' })).toEqual({ s: { r: 1, c: 1 }, e: { r: 2, c: 2 } });
    expect(usedRangeOf({})).toEqual({ s: { r: 0, c: 0 }, e: { r: 0, c: 0 } });
  });
});

describe('clipMerges', () => {
  it('cuts a merge over rows 195-205 to an anchor in row 201 spanning 5 rows, sourced at row 195', () => {
    const window = { s: { r: 200, c: 0 }, e: { r: 399, c: 79 } };
    const { anchors, covered } = clipMerges([{ s: { r: 194, c: 1 }, e: { r: 204, c: 2 } }], window);
    expect([...anchors]).toEqual([['200,1', { rowSpan: 5, colSpan: 2, source: { r: 194, c: 1 } }]]);
    expect(covered.size).toBe(9);
    expect(covered.has('200,2')).toBe(true);
    expect(covered.has('204,2')).toBe(true);
    expect(covered.has('205,1')).toBe(false);
  });

  it('ignores merges outside the window', () => {
    const { anchors, covered } = clipMerges([{ s: { r: 0, c: 0 }, e: { r: 1, c: 1 } }], { s: { r: 5, c: 5 }, e: { r: 9, c: 9 } });
    expect(anchors.size + covered.size).toBe(0);
  });
});

describe('column widths and row heights', () => {
  it.each<[string, Parameters<typeof columnWidthOf>[0], number]>([
    ['no information', undefined, 96],
    ['hidden, clamped to the minimum', { hidden: true, wpx: 200 }, 28],
    ['pixel width', { wpx: 150.4 }, 150],
    ['character width', { wch: 10 }, 75],
    ['width', { width: 20 }, 140],
    ['pixel width wins over characters', { wpx: 50, wch: 30 }, 50],
    ['clamped up', { wpx: 3 }, 28],
    ['clamped down', { wch: 200 }, 360],
  ])('column: %s', (_name, info, width) => {
    expect(columnWidthOf(info)).toBe(width);
  });

  it.each<[string, Parameters<typeof rowHeightOf>[0], number | null]>([
    ['no information', undefined, null],
    ['hidden', { hidden: true, hpx: 40 }, null],
    ['pixels', { hpx: 40 }, 40],
    ['points', { hpt: 30 }, 40],
    ['clamped up', { hpx: 4 }, 18],
    ['clamped down', { hpt: 400 }, 260],
    ['neither', {}, null],
  ])('row: %s', (_name, info, height) => {
    expect(rowHeightOf(info)).toBe(height);
  });
});

describe('applyCellStyle', () => {
  it.each<[string, Parameters<typeof applyCellStyle>[1], Partial<CSSStyleDeclaration>, boolean]>([
    ['solid fill from the style', { patternType: 'solid', fgColor: { rgb: 'FFFF00' } }, { backgroundColor: 'rgb(255, 255, 0)' }, false],
    ['8-digit fill from the fill record', { fill: { patternType: 'solid', fgColor: { rgb: 'FF00FF00' } } }, { backgroundColor: 'rgb(0, 255, 0)' }, false],
    ['pattern none draws no fill', { patternType: 'none', fgColor: { rgb: 'FFFF00' } }, { backgroundColor: '' }, false],
    ['a colour that is not hexadecimal is dropped', { fgColor: { rgb: 'red;x' } }, { backgroundColor: '' }, false],
    [
      'font weight, italic, clamped size and colour',
      { font: { bold: true, italic: true, sz: 40, color: { rgb: '00112233' } } },
      { fontWeight: '700', fontStyle: 'italic', fontSize: 'calc(24pt * var(--qvw-office-zoom, 1))', color: 'rgb(17, 34, 51)' },
      false,
    ],
    ['small font clamped up', { font: { sz: 6 } }, { fontSize: 'calc(9pt * var(--qvw-office-zoom, 1))' }, false],
    ['alignment and wrapping', { alignment: { horizontal: 'center', vertical: 'middle', wrapText: true } }, { textAlign: 'center', verticalAlign: 'middle' }, true],
    ['vertical "center" as Office files write it', { alignment: { vertical: 'center' } }, { verticalAlign: 'middle' }, false],
    ['a filled cell without a colour of its own in the spreadsheet\'s black', { patternType: 'solid', fgColor: { rgb: 'f2f2f2' } }, { color: 'rgb(0, 0, 0)' }, false],
    ['a filled cell keeps its own colour', { patternType: 'solid', fgColor: { rgb: '1f497d' }, font: { color: { rgb: 'ffffff' } } }, { color: 'rgb(255, 255, 255)' }, false],
    ['unknown alignment ignored', { alignment: { horizontal: 'fill', vertical: 'distributed' } }, { textAlign: '', verticalAlign: '' }, false],
  ])('%s', (_name, style, expected, multiline) => {
    const cell = document.createElement('td');
    applyCellStyle(cell, style);
    for (const [property, value] of Object.entries(expected)) {
      expect(cell.style[property as keyof CSSStyleDeclaration]).toBe(value);
    }
    expect(cell.classList.contains('qvw-cell-multiline')).toBe(multiline);
  });
});

describe('describeParserError', () => {
  it.each([
    [new Error('Unsupported file'), '解析器返回：Unsupported file'],
    [new Error(''), '解析器未返回具体错误信息。'],
    ['plain text', '解析器返回：plain text'],
    [undefined, '解析器未返回具体错误信息。'],
  ])('%s', (error, text) => {
    expect(describeParserError(error)).toBe(text);
  });
});

describe('renderSpreadsheet', () => {
  it('shows the used range with th in its first row, styles, merges and formulas', async () => {
    const sheet = XLSX.utils.aoa_to_sheet([
      [null, null, null, null],
      [null, '名称', '数量', '合计'],
      [null, '苹果', 3, null],
      [null, '梨', 4, null],
      [null, 'a\nb', 5, null],
    ]);
    sheet.D3 = { t: 'n', v: 6, f: 'C3*2' };
    sheet['!ref'] = 'A1:Z1000';
    sheet['!merges'] = [{ s: { r: 3, c: 1 }, e: { r: 4, c: 1 } }];
    sheet['!cols'] = [undefined as never, { wch: 10 }];
    const panel = await render(xlsxBytes({ 数据: sheet, 空: XLSX.utils.aoa_to_sheet([]) }));
    const tabs = panel.querySelectorAll<HTMLButtonElement>('.qvw-tabs button');
    expect(Array.from(tabs).map((tab) => [tab.textContent, tab.getAttribute('aria-selected')])).toEqual([
      ['数据', 'true'],
      ['空', 'false'],
    ]);
    const table = panel.querySelector<HTMLTableElement>('table.qvw-workbook-table')!;
    expect(table.id).toBe('qvw-sheet-1');
    const rows = Array.from(table.querySelectorAll('tr'));
    expect(rows.map((row) => Array.from(row.children).map((cell) => cell.getAttribute('data-cell')))).toEqual([
      ['B2', 'C2', 'D2'],
      ['B3', 'C3', 'D3'],
      ['B4', 'C4', 'D4'],
      ['C5', 'D5'],
    ]);
    expect(rows[0].querySelectorAll('th')).toHaveLength(3);
    expect(rows[1].querySelectorAll('th')).toHaveLength(0);
    const merged = table.querySelector<HTMLTableCellElement>('[data-cell="B4"]')!;
    expect(merged.classList.contains('qvw-cell-merged')).toBe(true);
    expect(merged.rowSpan).toBe(2);
    const formula = table.querySelector<HTMLElement>('[data-cell="D3"]')!;
    expect(formula.classList.contains('qvw-cell-formula')).toBe(true);
    expect(formula.title).toBe('=C3*2');
    expect(formula.textContent).toBe('6');
    expect(table.querySelector('[data-cell="B5"]')).toBeNull();
    const colWidths = Array.from(table.querySelectorAll('col')).map((col) => Number(col.dataset.width));
    expect(colWidths.every((width) => width >= 28 && width <= 360)).toBe(true);
    expect(table.style.width).toBe(px(colWidths.reduce((a, b) => a + b, 0)));
    // Widths, and the default size the cells are drawn at, follow the office zoom.
    expect(Array.from(table.querySelectorAll('col')).map((col) => col.style.width)).toEqual(colWidths.map(px));
    expect(table.style.fontSize).toBe('calc(12pt * var(--qvw-office-zoom, 1))'); // the writer's default font
    expect(panel.querySelector('.qvw-sheet-summary')?.textContent).toBe('4 行 x 3 列，包含 1 个公式单元格');
    expect(Array.from(panel.querySelectorAll('.qvw-formula-list li')).map((li) => li.textContent)).toEqual(['D3: =C3*2']);
    expect(panel.querySelector('.qvw-sheet-window')).toBeNull();
  });

  it('keeps markup in cells as text', async () => {
    const panel = await render(xlsxBytes({ S: XLSX.utils.aoa_to_sheet([['<img src=x onerror="alert(1)">']]) }));
    expect(panel.querySelector('img')).toBeNull();
    expect(panel.querySelector('[data-cell="A1"]')?.textContent).toBe('<img src=x onerror="alert(1)">');
  });

  it('windows 450 rows and lists 200 of 250 formulas', async () => {
    const rows = Array.from({ length: 450 }, (_, r) => Array.from({ length: 3 }, (_, c) => r * 1000 + c));
    const sheet = XLSX.utils.aoa_to_sheet(rows);
    for (let r = 0; r < 250; r += 1) sheet[`A${r + 1}`] = { t: 'n', v: r * 1000, f: `B${r + 1}-1` };
    const panel = await render(xlsxBytes({ 大: sheet }));
    const table = panel.querySelector('table')!;
    expect(table.querySelectorAll('tr')).toHaveLength(200);
    expect(table.querySelector('tr')?.children).toHaveLength(3);
    expect(panel.querySelector('.qvw-sheet-window-note')?.textContent).toBe('大表格窗口化渲染：当前 1-200 行，1-3 列');
    expect(panel.querySelector<HTMLButtonElement>('button[data-move="right"]')!.hidden).toBe(true);
    const items = panel.querySelectorAll('.qvw-formula-list li');
    expect(items).toHaveLength(201);
    expect(items[200].textContent).toBe('还有 50 个公式未展示。');
    panel.querySelector<HTMLButtonElement>('button[data-move="down"]')!.click();
    panel.querySelector<HTMLButtonElement>('button[data-move="down"]')!.click();
    await vi.waitFor(() => {
      expect(panel.querySelector('table tr')?.firstElementChild?.getAttribute('data-cell')).toBe('A251');
    });
    const last = panel.querySelector('table')!;
    expect(last.querySelector('tr:last-child')?.firstElementChild?.textContent).toBe('449000');
    expect(panel.querySelector<HTMLButtonElement>('button[data-move="down"]')!.disabled).toBe(true);
  });

  it('moves the window by changing only the rows that change', async () => {
    const rows = Array.from({ length: 250 }, (_, r) => Array.from({ length: 3 }, (_, c) => r * 1000 + c));
    const panel = await render(xlsxBytes({ 表: XLSX.utils.aoa_to_sheet(rows) }));
    const table = panel.querySelector('table')!;
    const before = new Map(Array.from(table.querySelectorAll('tr'), (tr) => [tr.firstElementChild!.getAttribute('data-cell'), tr]));
    // The last window is rows 51-250: rows 51-200 stay in it.
    panel.querySelector<HTMLButtonElement>('button[data-move="down"]')!.click();
    await vi.waitFor(() => expect(panel.querySelector('table tr')?.firstElementChild?.getAttribute('data-cell')).toBe('A51'));
    expect(panel.querySelector('table')).toBe(table);
    const after = Array.from(table.querySelectorAll('tr'));
    expect(after.map((tr) => tr.firstElementChild!.textContent)).toEqual(rows.slice(50).map((row) => String(row[0])));
    expect(after.slice(0, 150).every((tr) => before.get(tr.firstElementChild!.getAttribute('data-cell')) === tr)).toBe(true);
    expect(after.slice(150).some((tr) => [...before.values()].includes(tr))).toBe(false);
    // And back: rows 51-200 stay again, rows 1-50 come back as new elements.
    panel.querySelector<HTMLButtonElement>('button[data-move="up"]')!.click();
    await vi.waitFor(() => expect(panel.querySelector('table tr')?.firstElementChild?.getAttribute('data-cell')).toBe('A1'));
    expect(Array.from(table.querySelectorAll('tr'), (tr) => tr.firstElementChild!.textContent)).toEqual(rows.slice(0, 200).map((row) => String(row[0])));
    expect(table.querySelectorAll('tr')[50]).toBe(after[0]);
  });

  it.each([
    ['csv', '名称,数量\n甲,1\n乙,2\n', ['名称', '数量']],
    ['tsv', '名称\t数量\n甲\t1\n', ['名称', '数量']],
  ])('reads %s as text with its separator', async (key, text, header) => {
    const panel = await render(new TextEncoder().encode(text), key);
    expect(Array.from(panel.querySelectorAll('tr:first-child th')).map((th) => th.textContent)).toEqual(header);
  });

  it('shows the failure section for an unreadable workbook', async () => {
    const panel = await render(buildZip([{ name: 'xl/workbook.xml', data: '<broken' }]), 'xlsx');
    const section = panel.querySelector('section.qvw-section')!;
    expect(section.querySelector('h3')?.textContent).toBe('表格解析失败');
    const paragraphs = Array.from(section.querySelectorAll('p')).map((p) => p.textContent);
    expect(paragraphs[0]).toBe('.xlsx 文件无法解析为可预览表格。');
    expect(paragraphs[1]).toMatch(/^解析器(返回：.+|未返回具体错误信息。)$/);
    expect(paragraphs[2]).toBe('请确认文件未加密、未损坏，或先转换为 XLSX/CSV/ODS 后再预览。');
    expect(panel.querySelector('.qvw-tabs')).toBeNull();
  });

  it('shows the encrypted section when the parser speaks of a password', async () => {
    readOverride.next = () => {
      throw new Error('File is password-protected');
    };
    const panel = await render(xlsxBytes({ S: XLSX.utils.aoa_to_sheet([[1]]) }), '');
    const section = panel.querySelector('section.qvw-encrypted')!;
    expect(section.querySelector('h3')?.textContent).toBe('Office 文件已加密，无法在线预览');
    expect(section.querySelector('p')?.textContent).toBe(
      '.sheet 可能已加密或受保护。请下载后使用 Office/WPS 输入密码打开，或上传解密后的文件。',
    );
  });

  it('hands an unreadable legacy workbook to the legacy binary view with the parse status', async () => {
    // A compound-file signature with a broken header: the parser gives up on it.
    const bytes = new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, ...new Array(600).fill(7)]).buffer;
    const panel = await render(bytes, 'xls');
    expect(peers.renderLegacyOfficeFragments).toHaveBeenCalledWith(panel, 'xls', bytes, expect.stringMatching(/^表格解析失败：解析器返回：\S/));
    expect(panel.querySelector('section')).toBeNull();
  });

  it.each([
    ['numbers', 'Numbers 文件需要服务端转换后高保真预览。'],
    ['xlsx', '未解析到表格。'],
  ])('shows the no-sheet text for %s', async (key, text) => {
    readOverride.next = () => ({ SheetNames: [], Sheets: {} });
    const panel = await render(new Uint8Array([1, 2, 3]), key);
    expect(panel.querySelector('.qvw-sheet')?.textContent).toBe(text);
  });
});
