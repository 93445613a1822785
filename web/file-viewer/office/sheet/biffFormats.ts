// Cell fonts and alignment of a legacy binary workbook (BIFF8, the Workbook stream of an xls
// file): the sheet reader keeps a cell's fill but drops its format record, so the stream's font,
// format and palette records are read here, and each sheet's cell records for their format index.
import type { CellAlignment, CellFont, CellFormat, FontLookup } from './cellFonts';

const BOF = 0x0809;
const EOF = 0x000a;
const FILEPASS = 0x002f;
const FONT = 0x0031;
const XF = 0x00e0;
const PALETTE = 0x0092;
const BOUNDSHEET = 0x0085;
// Cell records that begin with row, column and format index.
const SINGLE_CELLS = new Set([0x00fd, 0x0203, 0x027e, 0x0201, 0x0205, 0x0204, 0x0006]);
const MULRK = 0x00bd;
const MULBLANK = 0x00be;

// Colour indexes 0-7 are fixed; 8-63 are the palette (the file's own PALETTE record, else this
// default); 64 and above are the system's colours, shown as the viewer's own.
const DEFAULT_PALETTE = (
  '000000 ffffff ff0000 00ff00 0000ff ffff00 ff00ff 00ffff ' +
  '000000 ffffff ff0000 00ff00 0000ff ffff00 ff00ff 00ffff 800000 008000 000080 808000 800080 008080 c0c0c0 808080 ' +
  '9999ff 993366 ffffcc ccffff 660066 ff8080 0066cc ccccff 000080 ff00ff ffff00 00ffff 800080 800000 008080 0000ff ' +
  '00ccff ccffff ccffcc ffff99 99ccff ff99cc cc99ff ffcc99 3366ff 33cccc 99cc00 ffcc00 ff9900 ff6600 666699 969696 ' +
  '003366 339966 003300 333300 993300 993366 333399 333333'
).split(' ');

const HORIZONTAL: Array<CellAlignment['horizontal']> = [undefined, 'left', 'center', 'right', undefined, 'justify', 'center', 'justify'];
const VERTICAL: Array<CellAlignment['vertical']> = ['top', 'middle', 'bottom'];

interface BiffFont {
  bold: boolean;
  italic: boolean;
  sz: number;
  colour: number;
}

interface Record {
  type: number;
  at: number;
  length: number;
}

function* recordsFrom(stream: Uint8Array, start: number): Generator<Record> {
  const view = new DataView(stream.buffer, stream.byteOffset, stream.byteLength);
  for (let at = start; at + 4 <= stream.length; ) {
    const type = view.getUint16(at, true);
    const length = view.getUint16(at + 2, true);
    if (at + 4 + length > stream.length) return;
    yield { type, at: at + 4, length };
    at += 4 + length;
  }
}

/**
 * The formats of the cells of every sheet of a BIFF8 Workbook stream, in the order of its sheets,
 * and the default font's size; null for a stream that is encrypted or not BIFF8.
 */
export function parseBiffFormats(stream: Uint8Array, rowLimit = Infinity): { sheets: FontLookup[]; defaultSize?: number } | null {
  const view = new DataView(stream.buffer, stream.byteOffset, stream.byteLength);
  const u16 = (at: number) => view.getUint16(at, true);
  const fonts: BiffFont[] = [];
  const formats: Array<{ font: number; alignment?: CellAlignment }> = [];
  const palette = DEFAULT_PALETTE.slice();
  const sheetOffsets: number[] = [];
  let first = true;
  for (const record of recordsFrom(stream, 0)) {
    if (first) {
      // A BIFF8 globals substream opens with BOF of version 0x0600.
      if (record.type !== BOF || record.length < 4 || u16(record.at) !== 0x0600) return null;
      first = false;
      continue;
    }
    const at = record.at;
    if (record.type === EOF) break;
    if (record.type === FILEPASS) return null;
    if (record.type === FONT && record.length >= 8) {
      fonts.push({ sz: u16(at) / 20, italic: (u16(at + 2) & 0x02) !== 0, colour: u16(at + 4), bold: u16(at + 6) >= 700 });
    } else if (record.type === XF && record.length >= 10) {
      const a = view.getUint32(at + 6, true);
      const horizontal = HORIZONTAL[a & 0x07];
      const vertical = VERTICAL[(a >> 4) & 0x07];
      const alignment: CellAlignment = {};
      if (horizontal) alignment.horizontal = horizontal;
      // Bottom is every format's default here (as in Office Open XML, where it goes unwritten), so
      // only the others are kept and a plain cell sits as the table sets it.
      if (vertical && vertical !== 'bottom') alignment.vertical = vertical;
      if (a & 0x08) alignment.wrapText = true;
      formats.push({ font: u16(at), alignment: Object.keys(alignment).length > 0 ? alignment : undefined });
    } else if (record.type === PALETTE && record.length >= 2) {
      const count = Math.min(u16(at), (record.length - 2) >> 2, 56);
      for (let i = 0; i < count; i += 1) {
        const c = at + 2 + i * 4;
        palette[8 + i] = [stream[c], stream[c + 1], stream[c + 2]].map((v) => v.toString(16).padStart(2, '0')).join('');
      }
    } else if (record.type === BOUNDSHEET && record.length >= 6) {
      sheetOffsets.push(view.getUint32(at, true));
    }
  }
  if (fonts.length === 0) return null;
  // Font index 4 is never written: the fifth record is font 5.
  const fontAt = (index: number) => fonts[index < 4 ? index : index - 1];
  const base = fonts[0];
  const colourOf = (index: number) => (index < 64 ? palette[index] : undefined);
  const byFormat = formats.map(({ font: index, alignment }): CellFormat | undefined => {
    const font = fontAt(index);
    const changed: CellFont = {};
    if (font) {
      if (font.bold && !base.bold) changed.bold = true;
      if (font.italic && !base.italic) changed.italic = true;
      if (font.sz !== base.sz) changed.sz = font.sz;
      const colour = colourOf(font.colour);
      if (colour && font.colour !== base.colour) changed.color = { rgb: colour };
    }
    const format: CellFormat = {};
    if (Object.keys(changed).length > 0) format.font = changed;
    if (alignment) format.alignment = alignment;
    return Object.keys(format).length > 0 ? format : undefined;
  });
  const anyFormat = byFormat.some(Boolean);
  const sheets = sheetOffsets.map((offset): FontLookup => {
    if (!anyFormat || offset >= stream.length) return () => undefined;
    const rows: Array<Array<CellFormat | undefined> | undefined> = [];
    const put = (row: number, column: number, index: number) => {
      const format = byFormat[index];
      if (format && row < rowLimit) (rows[row] ??= [])[column] = format;
    };
    let depth = 0;
    for (const record of recordsFrom(stream, offset)) {
      const at = record.at;
      // Embedded substreams (charts) have BOF and EOF of their own.
      if (record.type === BOF) depth += 1;
      else if (record.type === EOF) {
        depth -= 1;
        if (depth <= 0) break;
      } else if (depth !== 1) continue;
      else if (SINGLE_CELLS.has(record.type) && record.length >= 6) put(u16(at), u16(at + 2), u16(at + 4));
      else if (record.type === MULRK && record.length >= 6) {
        const row = u16(at);
        const firstColumn = u16(at + 2);
        for (let i = 0; 4 + i * 6 + 6 <= record.length - 2; i += 1) put(row, firstColumn + i, u16(at + 4 + i * 6));
      } else if (record.type === MULBLANK && record.length >= 6) {
        const row = u16(at);
        const firstColumn = u16(at + 2);
        for (let i = 0; 4 + i * 2 + 2 <= record.length - 2; i += 1) put(row, firstColumn + i, u16(at + 4 + i * 2));
      }
    }
    return (r, c) => rows[r]?.[c];
  });
  return { sheets, defaultSize: base.sz };
}
