import { describe, expect, it } from 'vitest';
import { parseBiffFormats } from './biffFormats';

// A BIFF8 Workbook stream written record by record: what the binary writers put down, small.
const u16 = (value: number) => [value & 0xff, (value >> 8) & 0xff];
const u32 = (value: number) => [...u16(value & 0xffff), ...u16(value >>> 16)];
const record = (type: number, data: number[]) => [...u16(type), ...u16(data.length), ...data];
const bof = (kind: number, version = 0x0600) => record(0x0809, [...u16(version), ...u16(kind), ...new Array(12).fill(0)]);
const eof = () => record(0x000a, []);
const font = ({ pt = 10, italic = false, bold = false, colour = 0x7fff }) =>
  record(0x0031, [...u16(pt * 20), ...u16(italic ? 0x02 : 0), ...u16(colour), ...u16(bold ? 700 : 400), 0, 0, 0, 0, 0, 0, 1, 0, 0x41]);
// Horizontal 0 general, 1 left, 2 centre, 3 right, 5 justify; vertical 0 top, 1 centre, 2 bottom.
const xf = ({ font: index = 0, horizontal = 0, vertical = 2, wrap = false }) =>
  record(0x00e0, [...u16(index), 0, 0, 0, 0, ...u32(horizontal | (wrap ? 0x08 : 0) | (vertical << 4)), ...new Array(10).fill(0)]);
const palette = (colours: Array<[number, number, number]>) => record(0x0092, [...u16(colours.length), ...colours.flatMap(([r, g, b]) => [r, g, b, 0])]);
const cell = (type: number, row: number, column: number, format: number, rest: number[] = []) => record(type, [...u16(row), ...u16(column), ...u16(format), ...rest]);
const mulBlank = (row: number, first: number, formats: number[]) =>
  record(0x00be, [...u16(row), ...u16(first), ...formats.flatMap(u16), ...u16(first + formats.length - 1)]);

function workbook(globals: number[][], sheets: number[][][]): Uint8Array {
  const boundSheetLength = (index: number) => 4 + 6 + 2 + `S${index}`.length;
  const head = [...bof(0x0005), ...globals.flat()];
  let offset = head.length + sheets.reduce((sum, _, i) => sum + boundSheetLength(i), 0) + 4;
  const boundSheets: number[] = [];
  const bodies: number[] = [];
  sheets.forEach((records, i) => {
    const body = [...bof(0x0010), ...records.flat(), ...eof()];
    boundSheets.push(...record(0x0085, [...u32(offset), 0, 0, `S${i}`.length, 0, ...Array.from(`S${i}`, (c) => c.charCodeAt(0))]));
    bodies.push(...body);
    offset += body.length;
  });
  return Uint8Array.from([...head, ...boundSheets, ...eof(), ...bodies]);
}

const FONTS = [font({ pt: 11 }), font({ pt: 11 }), font({ pt: 11 }), font({ pt: 11 }), font({ pt: 14, bold: true, colour: 10 }), font({ pt: 9, italic: true, colour: 8 })];

describe('cell formats of a binary workbook', () => {
  const stream = workbook(
    [
      ...FONTS,
      palette([[0x33, 0x66, 0x99]]),
      xf({}),
      xf({ horizontal: 2, vertical: 1, wrap: true }),
      // Font 5 is the fifth record: index 4 is never written.
      xf({ font: 5, horizontal: 3, vertical: 0 }),
      xf({ font: 6 }),
      xf({ vertical: 2 }),
    ],
    [
      [
        cell(0x00fd, 0, 0, 1, u32(0)),
        cell(0x0203, 0, 1, 2, new Array(8).fill(0)),
        cell(0x027e, 1, 0, 3, u32(0)),
        mulBlank(2, 1, [1, 4, 3]),
        // A chart's substream inside the sheet: its records are not the sheet's cells.
        bof(0x0020),
        cell(0x0201, 5, 5, 2),
        eof(),
        cell(0x0201, 250, 0, 2),
      ],
      [cell(0x0201, 0, 0, 3)],
    ],
  );
  const parsed = parseBiffFormats(stream)!;
  const [first, second] = parsed.sheets;

  it.each<[string, number, number, unknown]>([
    ['centred both ways and wrapped', 0, 0, { alignment: { horizontal: 'center', vertical: 'middle', wrapText: true } }],
    ['font 5 (the fifth record), palette colour 10, right and top', 0, 1, { font: { bold: true, sz: 14, color: { rgb: 'ff0000' } }, alignment: { horizontal: 'right', vertical: 'top' } }],
    ['font 6, colour 8 from the file\'s own palette', 1, 0, { font: { italic: true, sz: 9, color: { rgb: '336699' } } }],
    ['a run of blank cells, each its own format', 2, 1, { alignment: { horizontal: 'center', vertical: 'middle', wrapText: true } }],
    ['a blank cell at the default bottom, nothing to show', 2, 2, undefined],
    ['the run\'s last cell', 2, 3, { font: { italic: true, sz: 9, color: { rgb: '336699' } } }],
    ['a cell of a chart inside the sheet, left out', 5, 5, undefined],
    ['a far row', 250, 0, { font: { bold: true, sz: 14, color: { rgb: 'ff0000' } }, alignment: { horizontal: 'right', vertical: 'top' } }],
  ])('a cell %s', (_name, r, c, expected) => {
    expect(first(r, c)).toEqual(expected);
  });

  it('gives each sheet its own cells, the default size, and reads no row from the limit on', () => {
    expect(parsed.defaultSize).toBe(11);
    expect(second(0, 0)?.font).toEqual({ italic: true, sz: 9, color: { rgb: '336699' } });
    expect(second(0, 1)).toBeUndefined();
    const limited = parseBiffFormats(stream, 2)!.sheets[0];
    expect(limited(1, 0)).toBeDefined();
    expect(limited(2, 1)).toBeUndefined();
    expect(limited(250, 0)).toBeUndefined();
  });

  it.each([
    ['an encrypted stream', workbook([record(0x002f, [0, 0]), ...FONTS, xf({})], [[]])],
    ['a BIFF5 stream', Uint8Array.from([...bof(0x0005, 0x0500), ...FONTS.flat(), ...eof()])],
    ['bytes that are no stream', Uint8Array.from([1, 2, 3])],
  ])('reads nothing of %s', (_name, bytes) => {
    expect(parseBiffFormats(bytes)).toBeNull();
  });
});
