import { describe, expect, it } from 'vitest';
import { parseOdsFonts, parseThemeColours, parseXlsxFormats, scanXlsxSheetFonts, tintColour, type CellFont, type CellFormat } from './cellFonts';

const DEFAULT_FONT = '<font><sz val="11"/><color theme="1"/><name val="Calibri"/></font>';

function styles(fonts: string[], extra = ''): string {
  const xfs = fonts.map((_, i) => `<xf numFmtId="0" fontId="${i}" fillId="0"/>`).join('');
  return (
    `<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">${extra}` +
    `<fonts count="${fonts.length}">${fonts.join('')}</fonts>` +
    '<cellStyleXfs count="1"><xf numFmtId="0" fontId="1"/></cellStyleXfs>' +
    `<cellXfs count="${fonts.length}">${xfs}</cellXfs></styleSheet>`
  );
}

const THEME =
  '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements><a:clrScheme name="Office">' +
  '<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>' +
  '<a:dk2><a:srgbClr val="1F497D"/></a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2>' +
  '<a:accent1><a:srgbClr val="4F81BD"/></a:accent1><a:accent2><a:srgbClr val="C0504D"/></a:accent2>' +
  '</a:clrScheme></a:themeElements></a:theme>';

describe('fonts of an Office Open XML workbook', () => {
  it('reads the theme colours in the order cells name them: light 1, dark 1, light 2, dark 2, accents', () => {
    expect(parseThemeColours(THEME).slice(0, 6)).toEqual(['ffffff', '000000', 'eeece1', '1f497d', '4f81bd', 'c0504d']);
  });

  it.each([
    ['no tint', '4f81bd', 0, '4f81bd'],
    ['darker 25 %', '4f81bd', -0.25, '376092'],
    ['lighter 40 %', '4f81bd', 0.4, '95b3d7'],
    ['lighter 80 %', 'c0504d', 0.8, 'f2dcdb'],
    ['black lightened', '000000', 0.5, '808080'],
  ])('tints a colour: %s', (_, colour, tint, expected) => {
    expect(tintColour(colour, tint)).toBe(expected);
  });

  const cases: Array<[string, string, string, CellFont | undefined]> = [
    ['bold', '<font><b/><sz val="11"/></font>', '', { bold: true }],
    ['bold turned off', '<font><b val="0"/><sz val="11"/></font>', '', undefined],
    ['italic', '<font><i val="1"/></font>', '', { italic: true }],
    ['a size of its own', '<font><sz val="40"/></font>', '', { sz: 40 }],
    ['the default size again', '<font><sz val="11"/><i/></font>', '', { italic: true }],
    ['a colour by value', '<font><color rgb="FFC00000"/></font>', '', { color: { rgb: 'c00000' } }],
    ['a colour from the default palette', '<font><color indexed="12"/></font>', '', { color: { rgb: '0000ff' } }],
    [
      'a colour from the file\'s own palette',
      '<font><color indexed="1"/></font>',
      '<colors><indexedColors><rgbColor rgb="FF000000"/><rgbColor rgb="FF336699"/></indexedColors></colors>',
      { color: { rgb: '336699' } },
    ],
    ['the system text colour', '<font><color indexed="64"/></font>', '', undefined],
    ['a theme colour', '<font><color theme="5"/></font>', '', { color: { rgb: 'c0504d' } }],
    ['a tinted theme colour', '<font><color theme="4" tint="-0.249977111117893"/></font>', '', { color: { rgb: '376092' } }],
    ['the default colour by theme', '<font><color theme="1"/><b/></font>', '', { bold: true }],
    ['an automatic colour', '<font><color auto="1"/></font>', '', undefined],
    ['everything at once', '<font><b/><i/><sz val="14"/><color rgb="FF00B050"/></font>', '', { bold: true, italic: true, sz: 14, color: { rgb: '00b050' } }],
  ];
  it.each(cases)('a cell format with %s changes only what differs from the default font', (_, font, extra, expected) => {
    const { formats } = parseXlsxFormats(styles([DEFAULT_FONT, font], extra), parseThemeColours(THEME));
    expect(formats[0]).toBeUndefined();
    expect(formats[1]?.font).toEqual(expected);
  });

  it('reads each format\'s fill, theme and palette colours resolved as fonts\' are, and its alignment', () => {
    const xml =
      '<styleSheet><fonts><font><sz val="11"/></font></fonts><fills>' +
      '<fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>' +
      '<fill><patternFill patternType="solid"><fgColor theme="0" tint="-4.9989318521683403E-2"/><bgColor indexed="64"/></patternFill></fill>' +
      '<fill><patternFill patternType="solid"><fgColor indexed="13"/></patternFill></fill>' +
      '<fill><patternFill patternType="solid"><fgColor rgb="FF92D050"/></patternFill></fill>' +
      '<fill><patternFill patternType="solid"><fgColor theme="4"/></patternFill></fill>' +
      '<fill><patternFill patternType="none"><fgColor rgb="FFFF0000"/></patternFill></fill>' +
      '</fills><cellXfs>' +
      '<xf fontId="0" fillId="0"/>' +
      '<xf fontId="0" fillId="2"/><xf fontId="0" fillId="3"/><xf fontId="0" fillId="4"/><xf fontId="0" fillId="5"/><xf fontId="0" fillId="6"/>' +
      '<xf fontId="0" fillId="0" applyAlignment="1"><alignment horizontal="center" vertical="center" wrapText="1"/></xf>' +
      '<xf fontId="0" fillId="0"><alignment horizontal="right" vertical="top"/></xf>' +
      '<xf fontId="0" fillId="0"><alignment horizontal="general" vertical="justify"/></xf>' +
      '</cellXfs></styleSheet>';
    const { formats, defaultSize } = parseXlsxFormats(xml, parseThemeColours(THEME));
    expect(defaultSize).toBe(11);
    expect(formats).toEqual([
      undefined,
      { fill: { rgb: 'f2f2f2' } },
      { fill: { rgb: 'ffff00' } },
      { fill: { rgb: '92d050' } },
      { fill: { rgb: '4f81bd' } },
      undefined,
      { alignment: { horizontal: 'center', vertical: 'middle', wrapText: true } },
      { alignment: { horizontal: 'right', vertical: 'top' } },
      undefined,
    ]);
  });

  it('takes the default font from the first cell format, not the first font', () => {
    const xml =
      '<styleSheet><fonts><font><b/></font><font><sz val="10"/></font></fonts>' +
      '<cellXfs><xf fontId="1"/><xf fontId="0"/></cellXfs></styleSheet>';
    expect(parseXlsxFormats(xml)).toEqual({ formats: [undefined, { font: { bold: true } }], defaultSize: 10 });
  });

  it('finds each cell by its reference or, without one, by its place, and stops at the row limit', () => {
    const fonts: Array<CellFormat | undefined> = [undefined, { font: { bold: true } }, { font: { italic: true } }];
    const sheet =
      '<worksheet><cols><col min="1" max="3" width="9" style="1"/></cols><sheetData>' +
      '<row r="1"><c r="A1" s="1" t="s"><v>0</v></c><c r="C1" s="2"/></row>' +
      '<row><c s="2"><v>1</v></c><c s="1"><v>2</v></c><c><v>3</v></c></row>' +
      '<x:row r="5"><x:c r="AB5" s="1"><x:v>4</x:v></x:c></x:row>' +
      '<row r="9"><c r="A9" s="0"/><c r="B9" s="1"/></row>' +
      '</sheetData></worksheet>';
    const all = scanXlsxSheetFonts(sheet, fonts);
    const found = (lookup: typeof all) =>
      ['A1', 'B1', 'C1', 'A2', 'B2', 'C2', 'AB5', 'A9', 'B9'].map((address, i) => {
        const [r, c] = [[0, 0], [0, 1], [0, 2], [1, 0], [1, 1], [1, 2], [4, 27], [8, 0], [8, 1]][i];
        return [address, lookup(r, c)?.font];
      });
    expect(found(all)).toEqual([
      ['A1', { bold: true }],
      ['B1', undefined],
      ['C1', { italic: true }],
      ['A2', { italic: true }],
      ['B2', { bold: true }],
      ['C2', undefined],
      ['AB5', { bold: true }],
      ['A9', undefined],
      ['B9', { bold: true }],
    ]);
    const firstRows = scanXlsxSheetFonts(sheet, fonts, 2);
    expect(firstRows(1, 0)?.font).toEqual({ italic: true });
    expect(firstRows(4, 27)).toBeUndefined();
  });
});

const ODS_STYLES =
  '<office:document-styles><office:styles>' +
  '<style:default-style style:family="table-cell"><style:text-properties fo:font-size="10pt"/></style:default-style>' +
  '<style:style style:name="Default" style:family="table-cell"><style:text-properties fo:color="#000000" fo:font-size="11pt"/></style:style>' +
  '<style:style style:name="Accent" style:family="table-cell" style:parent-style-name="Default"><style:text-properties fo:font-weight="bold"/></style:style>' +
  '</office:styles></office:document-styles>';

const cellStyle = (name: string, properties: string, parent = 'Default') =>
  `<style:style style:name="${name}" style:family="table-cell" style:parent-style-name="${parent}"><style:table-cell-properties/><style:text-properties ${properties}/></style:style>`;

function content(styles: string, tables: string[]): string {
  return (
    `<office:document-content><office:automatic-styles>${styles}</office:automatic-styles>` +
    `<office:body><office:spreadsheet>${tables.join('')}</office:spreadsheet></office:body></office:document-content>`
  );
}

describe('fonts of an OpenDocument spreadsheet', () => {
  const automatic = [
    cellStyle('bold', 'fo:font-weight="bold" fo:font-size="11pt" style:use-window-font-color="true"'),
    cellStyle('italic', 'fo:font-style="italic"'),
    cellStyle('big', 'fo:font-size="0.5in"'),
    cellStyle('red', 'fo:color="#C00000"'),
    cellStyle('window', 'style:use-window-font-color="true" fo:font-weight="600"'),
    cellStyle('accented', 'fo:font-style="oblique"', 'Accent'),
    cellStyle('plain', 'fo:font-weight="normal" fo:font-size="11pt"'),
  ].join('');
  const table =
    '<table:table table:name="一">' +
    '<table:table-column table:number-columns-repeated="2" table:default-cell-style-name="Default"/>' +
    '<table:table-column table:default-cell-style-name="red"/>' +
    '<table:table-column table:number-columns-repeated="16381"/>' +
    '<table:table-row><table:table-cell table:style-name="bold"><text:p>a</text:p></table:table-cell>' +
    '<table:table-cell table:style-name="italic" table:number-columns-repeated="2"><text:p>b</text:p></table:table-cell>' +
    '<table:table-cell table:style-name="plain"/></table:table-row>' +
    '<table:table-row table:number-rows-repeated="3"><table:table-cell table:style-name="big"><text:p>c</text:p></table:table-cell>' +
    '<table:covered-table-cell/><table:table-cell><text:p>d</text:p><table:table table:name="inner"><table:table-row>' +
    '<table:table-cell table:style-name="italic"/></table:table-row></table:table></table:table-cell></table:table-row>' +
    '<table:table-row table:default-cell-style-name="window"><table:table-cell/><table:table-cell table:style-name="accented"/></table:table-row>' +
    '<table:table-row table:number-rows-repeated="1048570"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>' +
    '</table:table>';
  const second = '<table:table table:name="二"><table:table-row><table:table-cell table:style-name="red"/></table:table-row></table:table>';
  const { sheets: [first, other], defaultSize } = parseOdsFonts(content(automatic, [table, second]), ODS_STYLES);

  it.each<[string, number, number, CellFont | undefined]>([
    ['its own style, less what the Default style has', 0, 0, { bold: true }],
    ['a style repeated over columns', 0, 1, { italic: true }],
    ['the same run, its second column', 0, 2, { italic: true }],
    ['a style that changes nothing', 0, 3, undefined],
    ['a size in inches, in points', 1, 0, { sz: 36 }],
    ['a repeated row', 3, 0, { sz: 36 }],
    ['a covered cell without a style', 1, 1, undefined],
    ['its column\'s default style', 1, 2, { color: { rgb: 'c00000' } }],
    ['a table inside a cell, left out', 1, 3, undefined],
    ['its row\'s default style, a numeric weight', 4, 0, { bold: true }],
    ['a parent\'s properties under its own', 4, 1, { bold: true, italic: true }],
    ['past the last styled row', 5, 2, { color: { rgb: 'c00000' } }],
    ['a far repeated row in the column without a style', 900_000, 0, undefined],
  ])('a cell with %s', (_, r, c, expected) => {
    expect(first(r, c)?.font).toEqual(expected);
  });

  it('takes the default size from the Default style', () => {
    expect(defaultSize).toBe(11);
  });

  it('reads alignment and background from automatic styles, "middle" and "center" alike', () => {
    const styles =
      '<style:style style:name="ce1" style:family="table-cell" style:parent-style-name="Default">' +
      '<style:table-cell-properties style:vertical-align="middle" fo:wrap-option="wrap" fo:background-color="#ffff00"/>' +
      '<style:paragraph-properties fo:text-align="center"/></style:style>' +
      '<style:style style:name="ce2" style:family="table-cell" style:parent-style-name="Default">' +
      '<style:table-cell-properties style:vertical-align="top" fo:background-color="transparent"/>' +
      '<style:paragraph-properties fo:text-align="end"/></style:style>';
    const rows = '<table:table table:name="t"><table:table-row><table:table-cell table:style-name="ce1"/><table:table-cell table:style-name="ce2"/></table:table-row></table:table>';
    const {
      sheets: [sheet],
    } = parseOdsFonts(content(styles, [rows]), ODS_STYLES);
    expect(sheet(0, 0)).toEqual({ fill: { rgb: 'ffff00' }, alignment: { horizontal: 'center', vertical: 'middle', wrapText: true } });
    expect(sheet(0, 1)).toEqual({ alignment: { horizontal: 'right', vertical: 'top' } });
  });

  it('gives each table its own fonts, and reads no row from the limit on', () => {
    expect(other(0, 0)?.font).toEqual({ color: { rgb: 'c00000' } });
    const {
      sheets: [limited],
    } = parseOdsFonts(content(automatic, [table]), ODS_STYLES, 2);
    expect(limited(1, 0)?.font).toEqual({ sz: 36 });
    expect(limited(2, 0)).toBeUndefined();
    expect(limited(4, 0)).toBeUndefined();
  });
});
