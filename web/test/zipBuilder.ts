// Writes small ZIP archives for tests, with control over what a real archiver would never write:
// listed sizes that lie, names without the UTF-8 flag, raw deflate streams made by hand.
import { deflateSync } from 'fflate';

export interface ZipFixtureEntry {
  name: string | Uint8Array;
  /** The entry's content; for `raw` entries, the compressed stream as stored. */
  data?: Uint8Array | string;
  /** 0 stores, 8 deflates (default). */
  method?: 0 | 8;
  /** `data` is already a deflate stream; `listedSize` must be given. */
  raw?: boolean;
  /** The uncompressed size written in the headers (default: the true size). */
  listedSize?: number;
  flags?: number;
}

const encoder = new TextEncoder();

const bytesOf = (value: Uint8Array | string | undefined): Uint8Array =>
  typeof value === 'string' ? encoder.encode(value) : (value ?? new Uint8Array());

export function buildZip(entries: ZipFixtureEntry[], options: { comment?: string } = {}): ArrayBuffer {
  const parts: Uint8Array[] = [];
  const central: Uint8Array[] = [];
  let offset = 0;
  for (const entry of entries) {
    const name = bytesOf(entry.name);
    const content = bytesOf(entry.data);
    const method = entry.method ?? 8;
    const stored = entry.raw || method === 0 ? content : deflateSync(content);
    const listed = entry.listedSize ?? content.byteLength;
    const flags = entry.flags ?? (typeof entry.name === 'string' && /[^\x20-\x7e]/.test(entry.name) ? 0x800 : 0);

    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, flags, true);
    local.setUint16(8, method, true);
    local.setUint32(18, stored.byteLength, true);
    local.setUint32(22, listed, true);
    local.setUint16(26, name.byteLength, true);
    parts.push(new Uint8Array(local.buffer), name, stored);

    const record = new DataView(new ArrayBuffer(46));
    record.setUint32(0, 0x02014b50, true);
    record.setUint16(4, 20, true);
    record.setUint16(6, 20, true);
    record.setUint16(8, flags, true);
    record.setUint16(10, method, true);
    record.setUint32(20, stored.byteLength, true);
    record.setUint32(24, listed, true);
    record.setUint16(28, name.byteLength, true);
    record.setUint32(42, offset, true);
    central.push(new Uint8Array(record.buffer), name);
    offset += 30 + name.byteLength + stored.byteLength;
  }
  const directorySize = central.reduce((sum, part) => sum + part.byteLength, 0);
  const comment = bytesOf(options.comment);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, directorySize, true);
  end.setUint32(16, offset, true);
  end.setUint16(20, comment.byteLength, true);
  const all = [...parts, ...central, new Uint8Array(end.buffer), comment];
  const output = new Uint8Array(all.reduce((sum, part) => sum + part.byteLength, 0));
  let at = 0;
  for (const part of all) {
    output.set(part, at);
    at += part.byteLength;
  }
  return output.buffer;
}

/**
 * A raw deflate stream of `zeros` zero bytes made by hand: one literal, then back-references of
 * 258 bytes at distance 1 in fixed Huffman codes, 13 bits each, so a gigabyte costs a few
 * megabytes. With `brokenTail` the last block is of the reserved type, which an inflater that
 * reads to the end reports as an error.
 */
export function zeroBombStream(zeros: number, brokenTail = false): Uint8Array {
  const copies = Math.floor((zeros - 1) / 258);
  const rest = zeros - 1 - copies * 258;
  const output = new Uint8Array(Math.ceil((3 + 8 + (copies + rest + 1) * 13 + 16) / 8) + 8);
  let byte = 0;
  let bit = 0;
  const put = (value: number, count: number) => {
    for (let index = 0; index < count; index += 1) {
      output[byte] |= ((value >> index) & 1) << bit;
      bit += 1;
      if (bit === 8) {
        bit = 0;
        byte += 1;
      }
    }
  };
  // Huffman codes go most significant bit first.
  const putCode = (code: number, length: number) => {
    for (let index = length - 1; index >= 0; index -= 1) put((code >> index) & 1, 1);
  };
  put(brokenTail ? 0 : 1, 1);
  put(1, 2); // fixed Huffman block
  putCode(0x30, 8); // literal 0
  for (let index = 0; index < copies; index += 1) {
    putCode(0xc5, 8); // length 258 (symbol 285)
    putCode(0, 5); // distance 1
  }
  for (let index = 0; index < rest; index += 1) putCode(0x30, 8);
  putCode(0, 7); // end of block
  if (brokenTail) put(7, 3); // final block of the reserved type 3
  return output.subarray(0, byte + 1);
}
