import { fireEvent } from '@testing-library/dom';
import { parseOdfTables, renderOdfSheets } from './odf';

/** Pixels at 100 % as the sheet writes them: they follow the office zoom. */
const px = (value: number) => `calc(${value}px * var(--qvw-office-zoom, 1))`;

const NS =
  'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" ' +
  'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" ' +
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"';

const content = (tables: string) =>
  `<?xml version="1.0"?><office:document-content ${NS}><office:body><office:spreadsheet>${tables}</office:spreadsheet></office:body></office:document-content>`;

const cell = (text: string, attributes = '') =>
  `<table:table-cell${attributes ? ` ${attributes}` : ''}>${text ? `<text:p>${text}</text:p>` : ''}</table:table-cell>`;

describe('parseOdfTables', () => {
  it('reads names, cell texts and formulas with their addresses', () => {
    const sheets = parseOdfTables(
      content(
        `<table:table table:name="收入">
           <table:table-row>${cell('项目')}${cell('金额')}</table:table-row>
           <table:table-row>${cell('甲')}${cell('3', 'table:formula="of:=[.B3]+1" office:value="3"')}</table:table-row>
         </table:table>
         <table:table><table:table-row>${cell('x')}</table:table-row></table:table>`,
      ),
    );
    expect(sheets).toEqual([
      { name: '收入', rows: [['项目', '金额'], ['甲', '3']], formulas: [{ address: 'B2', formula: 'of:=[.B3]+1' }] },
      { name: '工作表 2', rows: [['x']], formulas: [] },
    ]);
  });

  it.each<[string, string, string[][]]>([
    [
      'trailing empty rows repeated to the end of the sheet are dropped',
      `<table:table-row>${cell('a')}</table:table-row><table:table-row table:number-rows-repeated="1048576">${cell('')}</table:table-row>`,
      [['a']],
    ],
    [
      'a filled row repeated 1000 times yields 200 rows',
      `<table:table-row table:number-rows-repeated="1000">${cell('r')}</table:table-row>`,
      Array.from({ length: 200 }, () => ['r']),
    ],
    [
      'column repeats stop at 256 and trailing empty cells go',
      `<table:table-row>${cell('c', 'table:number-columns-repeated="5000"')}${cell('', 'table:number-columns-repeated="16000"')}</table:table-row>`,
      [Array.from({ length: 256 }, () => 'c')],
    ],
    [
      'bad repeat counts count once',
      `<table:table-row table:number-rows-repeated="x">${cell('a', 'table:number-columns-repeated="0"')}${cell('b', 'table:number-columns-repeated="-3"')}</table:table-row>`,
      [['a', 'b']],
    ],
    [
      'empty rows inside the sheet stay',
      `<table:table-row>${cell('a')}</table:table-row><table:table-row table:number-rows-repeated="2">${cell('')}</table:table-row><table:table-row>${cell('', 'table:number-columns-repeated="2"')}${cell('z')}</table:table-row>`,
      [['a'], [], [], ['', '', 'z']],
    ],
    [
      'covered cells hold their place',
      `<table:table-row>${cell('m', 'table:number-columns-spanned="2"')}<table:covered-table-cell/>${cell('n')}</table:table-row>`,
      [['m', '', 'n']],
    ],
    [
      'values stand in for missing text',
      `<table:table-row>${cell('', 'office:value="42"')}${cell('', 'office:date-value="2024-01-02"')}${cell('', 'office:time-value="PT1H"')}${cell('', 'office:boolean-value="true"')}</table:table-row>`,
      [['42', '2024-01-02', 'PT1H', 'true']],
    ],
  ])('%s', (_name, rows, expected) => {
    const [sheet] = parseOdfTables(content(`<table:table table:name="S">${rows}</table:table>`));
    expect(sheet.rows).toEqual(expected);
  });

  it('builds content text from spaces, tabs, line breaks and paragraphs', () => {
    const rich =
      '<table:table-cell><text:p>a<text:s text:c="3"/>b<text:tab/>c<text:line-break/>d</text:p>' +
      '<text:p><text:span>e</text:span><text:s/>f</text:p><text:p/></table:table-cell>';
    const [sheet] = parseOdfTables(content(`<table:table><table:table-row>${rich}</table:table-row></table:table>`));
    expect(sheet.rows[0][0]).toBe('a   b\tc\nd\ne f');
  });

  it('gives one formula entry per repeated copy, addressed in the first row copy', () => {
    const [sheet] = parseOdfTables(
      content(
        `<table:table><table:table-row>${cell('x')}</table:table-row><table:table-row table:number-rows-repeated="3">${cell('1', 'table:formula="of:=1" table:number-columns-repeated="2"')}</table:table-row></table:table>`,
      ),
    );
    expect(sheet.rows).toHaveLength(4);
    expect(sheet.formulas).toEqual([
      { address: 'A2', formula: 'of:=1' },
      { address: 'B2', formula: 'of:=1' },
    ]);
  });

  it('gives no sheets for broken XML or tables without rows', () => {
    expect(parseOdfTables('<office:document-content')).toEqual([]);
    expect(parseOdfTables(content('<table:table table:name="empty"/>'))).toEqual([]);
  });
});

describe('renderOdfSheets', () => {
  it('shows the empty text without sheets', () => {
    const panel = document.createElement('div');
    renderOdfSheets(panel, [], '未解析到 ODS 表格。');
    expect(panel.querySelector('.qvw-sheet')?.textContent).toBe('未解析到 ODS 表格。');
    expect(panel.querySelectorAll('.qvw-tabs button')).toHaveLength(0);
  });

  it('draws windows of long and wide sheets, with th in the first row and 112-pixel columns', () => {
    const long = Array.from({ length: 250 }, (_, r) => [`${r}:0`, `${r}:1`]);
    const wide = Array.from({ length: 3 }, (_, r) => Array.from({ length: 100 }, (_, c) => `${r}:${c}`));
    const panel = document.createElement('div');
    renderOdfSheets(
      panel,
      [
        { name: '长表', rows: long, formulas: [{ address: 'B3', formula: 'of:=1' }] },
        { name: '宽表', rows: wide, formulas: [] },
        { name: '小表', rows: [['x']], formulas: [] },
      ],
      '',
    );
    const table = panel.querySelector('table')!;
    expect(table.id).toBe('qvw-sheet-1');
    expect(table.className).toBe('');
    expect(table.querySelectorAll('tr')).toHaveLength(200);
    expect(table.querySelectorAll('tr:first-child th')).toHaveLength(2);
    expect(table.querySelectorAll('col')).toHaveLength(2);
    expect(table.style.width).toBe(px(2 * 112));
    expect(panel.querySelector('.qvw-sheet-summary')?.textContent).toBe('250 行 x 2 列，包含 1 个公式单元格');
    const formulaCell = table.querySelector<HTMLElement>('[data-cell="B3"]')!;
    expect(formulaCell.classList.contains('qvw-cell-formula')).toBe(true);
    expect(formulaCell.title).toBe('of:=1');
    expect(formulaCell.querySelector('.qvw-column-resize-handle')).not.toBeNull();
    fireEvent.click(panel.querySelector<HTMLButtonElement>('button[data-move="down"]')!);
    const moved = panel.querySelector('table')!;
    expect(moved.querySelectorAll('th')).toHaveLength(0);
    expect(moved.querySelector('tr')?.firstElementChild?.getAttribute('data-cell')).toBe('A51');
    expect(moved.querySelector('tr:last-child')?.firstElementChild?.textContent).toBe('249:0');

    const tabs = panel.querySelectorAll<HTMLButtonElement>('.qvw-tabs button');
    fireEvent.click(tabs[1]);
    expect(tabs[1].getAttribute('aria-selected')).toBe('true');
    expect(tabs[0].classList.contains('is-active')).toBe(false);
    expect(panel.querySelector('.qvw-sheet')?.getAttribute('aria-label')).toBe('宽表');
    expect(panel.querySelector('table')?.id).toBe('qvw-sheet-2');
    expect(panel.querySelectorAll('table tr:first-child th')).toHaveLength(80);
    fireEvent.click(panel.querySelector<HTMLButtonElement>('button[data-move="right"]')!);
    expect(panel.querySelector('table tr')?.firstElementChild?.getAttribute('data-cell')).toBe('U1');
    expect(panel.querySelector('.qvw-sheet-window-note')?.textContent).toBe('大表格窗口化渲染：当前 1-3 行，21-100 列');

    fireEvent.click(tabs[2]);
    expect(panel.querySelector('.qvw-sheet-window')).toBeNull();
  });
});

describe('column resizing in a sheet window', () => {
  // jsdom has no PointerEvent: a mouse event carrying a pointer id stands in.
  function pointer(target: Element, type: string, clientX: number, pointerId = 1) {
    const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX });
    Object.defineProperty(event, 'pointerId', { value: pointerId });
    target.dispatchEvent(event);
    return event;
  }

  function showLongSheet() {
    const rows = Array.from({ length: 450 }, (_, r) => [`${r}:0`, `${r}:1`, `${r}:2`]);
    const panel = document.createElement('div');
    document.body.append(panel);
    renderOdfSheets(panel, [{ name: '长表', rows, formulas: [] }], '');
    return panel;
  }

  it('adds no listener per cell: one set on the table box drives every handle of the window', () => {
    const added = vi.spyOn(EventTarget.prototype, 'addEventListener');
    try {
      const panel = showLongSheet();
      expect(panel.querySelectorAll('td .qvw-column-resize-handle')).toHaveLength(597);
      fireEvent.click(panel.querySelector<HTMLButtonElement>('button[data-move="down"]')!);
      expect(panel.querySelector('[data-cell="A201"]')).not.toBeNull();
      const inTable = added.mock.contexts.filter((target) => target instanceof Element && target.closest('table'));
      expect(inTable).toEqual([]);
      panel.remove();
    } finally {
      added.mockRestore();
    }
  });

  it('drags a column from a cell of a later window, and its width holds as the window moves', () => {
    const panel = showLongSheet();
    fireEvent.click(panel.querySelector<HTMLButtonElement>('button[data-move="down"]')!);
    const target = panel.querySelector<HTMLElement>('[data-cell="B300"]')!;
    const handle = target.querySelector('.qvw-column-resize-handle')!;
    const table = panel.querySelector('table')!;
    const width = () => table.querySelector<HTMLElement>('col[data-column="1"]')!.style.width;
    // jsdom lays nothing out: the drag starts from a rendered width of 0.
    expect(pointer(handle, 'pointerdown', 500).defaultPrevented).toBe(true);
    pointer(handle, 'pointermove', 900, 2);
    expect(width()).toBe(px(112));
    pointer(handle, 'pointermove', 530);
    expect(width()).toBe(px(48));
    pointer(handle, 'pointermove', 1500);
    expect(width()).toBe(px(720));
    pointer(handle, 'pointermove', 660);
    expect(width()).toBe(px(160));
    expect(table.style.width).toBe(px(112 + 160 + 112));
    pointer(handle, 'pointerup', 660);
    pointer(handle, 'pointermove', 800);
    expect(width()).toBe(px(160));
    // The next window is drawn with the dragged width, and a drag from there starts at it.
    fireEvent.click(panel.querySelector<HTMLButtonElement>('button[data-move="down"]')!);
    const later = panel.querySelector<HTMLElement>('[data-cell="B400"] .qvw-column-resize-handle')!;
    expect(panel.querySelector<HTMLElement>('col[data-column="1"]')!.style.width).toBe(px(160));
    pointer(later, 'pointerdown', 0, 3);
    pointer(later, 'pointermove', 20, 3);
    pointer(later, 'pointercancel', 20, 3);
    expect(panel.querySelector<HTMLElement>('col[data-column="1"]')!.style.width).toBe(px(180));
    panel.remove();
  });
});
