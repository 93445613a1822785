import * as XLSX from '@e965/xlsx';
import { strToU8, zipSync } from 'fflate';
import { readWorkbookFonts, takePackageFiles } from './cellFonts';
import { createLocalSource, sheetInfoOf, windowDataOf } from './sheetData';

describe('sheetInfoOf', () => {
  it('keeps the first 200 formulas and counts them all', () => {
    const sheet: XLSX.WorkSheet = { '!ref': 'A1:B300' };
    for (let r = 300; r >= 1; r -= 1) sheet[`B${r}`] = { t: 'n', v: r, f: `A${r}+1` };
    sheet.A1 = { t: 's', v: 'head' };
    const info = sheetInfoOf(sheet);
    expect(info).toMatchObject({ rowCount: 300, columnCount: 2, formulaCount: 300 });
    expect(info.formulas).toHaveLength(200);
    expect(info.formulas[0]).toEqual({ address: 'B1', formula: '=A1+1' });
    expect(info.formulas[199]).toEqual({ address: 'B200', formula: '=A200+1' });
  });
});

describe('windowDataOf', () => {
  it('hands over the window cells, the sources of merges cut by it and its rows', () => {
    const rows = Array.from({ length: 400 }, (_, r) => [`a${r + 1}`, r + 1]);
    const sheet = XLSX.utils.aoa_to_sheet(rows, { dense: true });
    sheet['!merges'] = [{ s: { r: 194, c: 0 }, e: { r: 204, c: 0 } }];
    sheet['!rows'] = [];
    sheet['!rows'][200] = { hpx: 30 };
    sheet['!rows'][10] = { hpx: 50 };
    const data = windowDataOf(XLSX, sheet, { s: { r: 200, c: 0 }, e: { r: 399, c: 1 } });
    expect(data.cells['194,0']).toEqual({ text: 'a195' });
    expect(data.cells['200,1']).toEqual({ text: '201' });
    expect(data.cells['199,1']).toBeUndefined();
    expect(Object.keys(data.cells)).toHaveLength(401);
    expect(data.rows).toEqual({ 200: { hpx: 30 } });
  });

  it('keeps formulas and styles of the cells', () => {
    const sheet: XLSX.WorkSheet = { '!ref': 'A1:A1', A1: { t: 'n', v: 2, w: '2.00', f: '1+1', s: { patternType: 'solid' } } };
    expect(windowDataOf(XLSX, sheet, { s: { r: 0, c: 0 }, e: { r: 0, c: 0 } }).cells['0,0']).toEqual({
      text: '2.00',
      formula: '1+1',
      style: { patternType: 'solid' },
    });
  });
});

describe('a workbook read with its cell fonts', () => {
  const MAIN = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"';
  const RELS = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"';
  const TYPE = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
  const workbook = zipSync({
    '[Content_Types].xml': strToU8(
      '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
        '<Default Extension="xml" ContentType="application/xml"/>' +
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
        '<Override PartName="/xl/worksheets/data.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' +
        '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>',
    ),
    '_rels/.rels': strToU8(`<Relationships ${RELS}><Relationship Id="rId1" Type="${TYPE}/officeDocument" Target="xl/workbook.xml"/></Relationships>`),
    'xl/workbook.xml': strToU8(
      `<workbook ${MAIN} xmlns:r="${TYPE}"><sheets><sheet name="表" sheetId="1" r:id="rId7"/></sheets></workbook>`,
    ),
    'xl/_rels/workbook.xml.rels': strToU8(
      `<Relationships ${RELS}><Relationship Id="rId7" Type="${TYPE}/worksheet" Target="worksheets/data.xml"/>` +
        `<Relationship Id="rId8" Type="${TYPE}/styles" Target="styles.xml"/></Relationships>`,
    ),
    'xl/styles.xml': strToU8(
      `<styleSheet ${MAIN}><fonts count="2"><font><sz val="11"/></font><font><b/><sz val="11"/><color rgb="FFC00000"/></font></fonts>` +
        '<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>' +
        '<fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/></patternFill></fill></fills>' +
        '<cellXfs count="3"><xf fontId="0" fillId="0"/><xf fontId="1" fillId="2"/><xf fontId="0" fillId="2"/></cellXfs></styleSheet>',
    ),
    'xl/worksheets/data.xml': strToU8(
      `<worksheet ${MAIN}><sheetData><row r="1"><c r="A1" s="1" t="inlineStr"><is><t>粗红</t></is></c>` +
        '<c r="B1" s="2" t="inlineStr"><is><t>填充</t></is></c><c r="C1" t="inlineStr"><is><t>无</t></is></c></row></sheetData></worksheet>',
    ),
  });

  it.each([
    ['the package opened again', false],
    ['the parts the reader inflated', true],
  ])('gives each cell of a window its fill and its font, as the sheet part names them, from %s', async (_, bookFiles) => {
    const options = { type: 'array', cellDates: true, cellNF: true, cellStyles: true, dense: true, bookFiles } as const;
    const read = XLSX.read(workbook, options);
    const files = takePackageFiles(read);
    expect(files !== null).toBe(bookFiles);
    expect(read).not.toHaveProperty('files');
    const source = createLocalSource(XLSX, read, await readWorkbookFonts(workbook, Infinity, files));
    const { cells } = await source.window(0, { s: { r: 0, c: 0 }, e: { r: 0, c: 2 } });
    expect(cells['0,0'].style).toMatchObject({ patternType: 'solid', fgColor: { rgb: 'ffff00' }, font: { bold: true, color: { rgb: 'c00000' } } });
    expect(cells['0,1'].style).toMatchObject({ patternType: 'solid', fgColor: { rgb: 'ffff00' } });
    expect(cells['0,1'].style).not.toHaveProperty('font');
    expect(cells['0,2'].text).toBe('无');
    expect(cells['0,2'].style ?? {}).not.toHaveProperty('font');
    // Cells without a size of their own are drawn at the default size, 11 pt here.
    expect((await source.sheetInfo(0)).defaultFontSize).toBe(11);
  });
});
