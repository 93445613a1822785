import * as XLSX from '@e965/xlsx';
import { sheetInfoOf, windowDataOf } from './sheetData';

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
