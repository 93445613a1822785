// Reads what an image file says about itself from its leading bytes, so that a file the web view
// cannot show still tells the user what it is.

export interface ImageHeaderInfo {
  format: string;
  width?: number;
  height?: number;
  bitDepth?: string;
  color?: string;
  frames?: number;
  count?: number;
  note?: string;
}

export const NOTE_UNREADABLE = '无法读取本地头信息';
export const NOTE_UNRECOGNISED = '暂未识别图片头结构';

const SVG_SCAN_LIMIT = 8192;
const TIFF_ENTRY_LIMIT = 256;
const ISO_BOX_LIMIT = 512;

type Bytes = Uint8Array;

function toBytes(input: ArrayBuffer | ArrayBufferView): Bytes {
  if (input instanceof Uint8Array) return input;
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  return new Uint8Array(input);
}

const u16be = (b: Bytes, o: number) => (b[o] << 8) | b[o + 1];
const u16le = (b: Bytes, o: number) => b[o] | (b[o + 1] << 8);
const u32be = (b: Bytes, o: number) => ((b[o] << 24) | (b[o + 1] << 16) | (b[o + 2] << 8) | b[o + 3]) >>> 0;
const u32le = (b: Bytes, o: number) => ((b[o + 3] << 24) | (b[o + 2] << 16) | (b[o + 1] << 8) | b[o]) >>> 0;
const i32le = (b: Bytes, o: number) => b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24);
const u24le = (b: Bytes, o: number) => b[o] | (b[o + 1] << 8) | (b[o + 2] << 16);
const ascii = (b: Bytes, o: number, n: number) => String.fromCharCode(...b.subarray(o, o + n));
// 64-bit values as numbers: exact below 2^53, which every offset in a readable file is.
const u64be = (b: Bytes, o: number) => u32be(b, o) * 2 ** 32 + u32be(b, o + 4);
const u64le = (b: Bytes, o: number) => u32le(b, o + 4) * 2 ** 32 + u32le(b, o);

function startsWith(b: Bytes, sig: readonly number[], at = 0): boolean {
  if (b.length < at + sig.length) return false;
  return sig.every((v, i) => b[at + i] === v);
}

function defaultFormat(extension: string, mimeType: string, name: string): string {
  const fromName = name ? name.split('.').pop() ?? '' : '';
  return (extension || mimeType || fromName || 'image').toUpperCase();
}

function inspectPng(b: Bytes): ImageHeaderInfo | null {
  if (b.length < 33 || !startsWith(b, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return null;
  const colorType = b[25];
  const colors: Record<number, string> = {
    0: '灰度',
    2: '真彩色',
    3: '索引色',
    4: '灰度 + 透明通道',
    6: '真彩色 + 透明通道',
  };
  let frames = 0;
  for (let pos = 8; pos + 12 <= b.length; ) {
    const length = u32be(b, pos);
    if (ascii(b, pos + 4, 4) === 'fcTL') frames += 1;
    pos += 12 + length;
  }
  const info: ImageHeaderInfo = {
    format: frames > 0 ? 'APNG' : 'PNG',
    width: u32be(b, 16),
    height: u32be(b, 20),
    bitDepth: `${b[24]} 位`,
    color: colors[colorType] ?? `未知（${colorType}）`,
  };
  if (frames > 0) info.frames = frames;
  return info;
}

const JPEG_FRAME_MARKERS = new Set([0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf]);

function inspectJpeg(b: Bytes): ImageHeaderInfo | null {
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8) return null;
  let pos = 2;
  while (pos + 9 < b.length) {
    if (b[pos] !== 0xff) {
      pos += 1;
      continue;
    }
    // Fill bytes (more FF) may stand before a marker.
    while (b[pos + 1] === 0xff) pos += 1;
    const marker = b[pos + 1];
    pos += 2;
    if (marker === 0xd9 || marker === 0xda || pos + 2 > b.length) break;
    const length = u16be(b, pos);
    if (length < 2 || pos + length > b.length) break;
    if (JPEG_FRAME_MARKERS.has(marker)) {
      return {
        format: 'JPEG',
        bitDepth: `${b[pos + 2]} 位`,
        height: u16be(b, pos + 3),
        width: u16be(b, pos + 5),
        color: `${b[pos + 7]} 个颜色分量`,
      };
    }
    pos += length;
  }
  return { format: 'JPEG', note: '未在头部扫描到 SOF 尺寸段' };
}

/** Counts the image descriptors by walking the GIF's blocks, so that a 2C byte inside pixel data
 *  or an extension is never taken for a frame. A walk cut short by the file's end counts what it saw. */
function countGifFrames(b: Bytes): number {
  let pos = 13;
  const flags = b[10];
  if (flags & 0x80) pos += 3 * 2 ** ((flags & 7) + 1);
  const skipSubBlocks = (at: number): number => {
    let p = at;
    while (p < b.length) {
      const size = b[p];
      p += 1;
      if (size === 0) return p;
      p += size;
    }
    return -1;
  };
  let frames = 0;
  while (pos < b.length) {
    const block = b[pos];
    if (block === 0x2c) {
      if (pos + 10 > b.length) break;
      frames += 1;
      const local = b[pos + 9];
      pos += 10;
      if (local & 0x80) pos += 3 * 2 ** ((local & 7) + 1);
      // The LZW minimum code size precedes the data sub-blocks.
      pos = skipSubBlocks(pos + 1);
    } else if (block === 0x21) {
      pos = skipSubBlocks(pos + 2);
    } else {
      break; // the trailer (3B) or bytes that are no block
    }
    if (pos < 0) break;
  }
  return frames;
}

function inspectGif(b: Bytes): ImageHeaderInfo | null {
  if (b.length < 13) return null;
  const signature = ascii(b, 0, 6);
  if (signature !== 'GIF87a' && signature !== 'GIF89a') return null;
  const flags = b[10];
  return {
    format: signature,
    width: u16le(b, 6),
    height: u16le(b, 8),
    bitDepth: `${(flags & 7) + 1} 位`,
    color: flags & 0x80 ? '全局调色板' : '无全局调色板',
    frames: Math.max(1, countGifFrames(b)),
  };
}

function inspectWebp(b: Bytes): ImageHeaderInfo | null {
  if (b.length < 16 || ascii(b, 0, 4) !== 'RIFF' || ascii(b, 8, 4) !== 'WEBP') return null;
  const chunk = ascii(b, 12, 4);
  if (chunk === 'VP8X' && b.length >= 30) {
    const flags = b[20];
    const info: ImageHeaderInfo = { format: 'WebP', width: 1 + u24le(b, 24), height: 1 + u24le(b, 27) };
    if (flags & 0x02) {
      let frames = 0;
      for (let pos = 12; pos + 8 <= b.length; ) {
        if (ascii(b, pos, 4) === 'ANMF') frames += 1;
        const size = u32le(b, pos + 4);
        pos += 8 + size + (size % 2);
      }
      info.frames = Math.max(1, frames);
    }
    if (flags & 0x10) info.color = '含透明通道';
    return info;
  }
  if (chunk === 'VP8 ' && b.length >= 30 && startsWith(b, [0x9d, 0x01, 0x2a], 23)) {
    return { format: 'WebP', width: u16le(b, 26) & 0x3fff, height: u16le(b, 28) & 0x3fff };
  }
  if (chunk === 'VP8L' && b.length >= 25) {
    const [b21, b22, b23, b24] = [b[21], b[22], b[23], b[24]];
    return {
      format: 'WebP',
      width: 1 + ((b22 & 0x3f) * 256 + b21),
      height: 1 + ((b24 & 0x0f) * 1024 + b23 * 4 + Math.floor((b22 & 0xc0) / 64)),
      color: '无损',
    };
  }
  return { format: 'WebP', note: `未知 ${chunk} 头` };
}

export interface IsoBox {
  type: string;
  start: number;
  payload: number;
  end: number;
}

const ISO_TYPE = /^[A-Za-z0-9 _-]{4}$/;

/** Top-level boxes of an ISO base media range, at most 512. */
export function readIsoBoxes(bytes: ArrayBuffer | ArrayBufferView, start = 0, end?: number): IsoBox[] {
  const b = toBytes(bytes);
  const limit = Math.min(end ?? b.length, b.length);
  const boxes: IsoBox[] = [];
  let pos = start;
  while (boxes.length < ISO_BOX_LIMIT && pos + 8 <= limit) {
    const size = u32be(b, pos);
    const type = ascii(b, pos + 4, 4);
    if (!ISO_TYPE.test(type)) break;
    let header = 8;
    let boxEnd: number;
    if (size === 1) {
      if (pos + 16 > limit) break;
      header = 16;
      boxEnd = u32be(b, pos + 8) !== 0 ? limit : pos + u32be(b, pos + 12);
    } else if (size === 0) {
      boxEnd = limit;
    } else {
      boxEnd = pos + size;
    }
    if (boxEnd - pos < header || boxEnd > limit) break;
    boxes.push({ type, start: pos, payload: pos + header, end: boxEnd });
    pos = boxEnd;
  }
  return boxes;
}

const ISO_CONTAINERS = new Set(['meta', 'iprp', 'ipco', 'moov', 'trak', 'mdia', 'minf', 'stbl']);
const HEIF_BRANDS = ['avif', 'avis', 'mif1', 'msf1', 'heic', 'heix', 'hevc', 'hevx'];

function findIspe(b: Bytes, boxes: IsoBox[], depth = 0): IsoBox | null {
  if (depth > 16) return null;
  for (const box of boxes) {
    if (box.type === 'ispe') return box;
    if (ISO_CONTAINERS.has(box.type)) {
      const childStart = box.type === 'meta' ? box.payload + 4 : box.payload;
      const found = findIspe(b, readIsoBoxes(b, childStart, box.end), depth + 1);
      if (found) return found;
    }
  }
  return null;
}

function hasBrandWord(text: string, brand: string): boolean {
  return new RegExp(`(?<![A-Za-z0-9_])${brand}(?![A-Za-z0-9_])`).test(text);
}

function inspectHeif(b: Bytes): ImageHeaderInfo | null {
  const top = readIsoBoxes(b);
  const ftyp = top.find((box) => box.type === 'ftyp');
  if (!ftyp || ftyp.payload + 4 > ftyp.end) return null;
  const major = ascii(b, ftyp.payload, 4);
  const compatible = ftyp.payload + 8 < ftyp.end ? ascii(b, ftyp.payload + 8, ftyp.end - ftyp.payload - 8) : '';
  const recognised = HEIF_BRANDS.some((brand) => major === brand || hasBrandWord(compatible, brand));
  if (!recognised) return null;
  const format =
    major === 'avis' || compatible.includes('avis') ? 'AVIF Sequence' : major.startsWith('hei') ? 'HEIF' : 'AVIF';
  let note = `brand ${major}`;
  if (compatible.trim()) {
    const brands: string[] = [];
    for (let i = 0; i < compatible.length && brands.length < 6; i += 4) brands.push(compatible.slice(i, i + 4));
    note += ` · ${brands.map((brand) => brand.trim()).filter(Boolean).join(', ')}`;
  }
  const info: ImageHeaderInfo = { format, note };
  const ispe = findIspe(b, top);
  if (ispe && ispe.end - ispe.payload >= 12) {
    info.width = u32be(b, ispe.payload + 4);
    info.height = u32be(b, ispe.payload + 8);
  }
  return info;
}

function inspectBmp(b: Bytes): ImageHeaderInfo | null {
  if (b.length < 30 || b[0] !== 0x42 || b[1] !== 0x4d) return null;
  const dibSize = u32le(b, 14);
  if (dibSize < 12) return { format: 'BMP', note: 'DIB header 太短' };
  if (dibSize === 12) {
    return { format: 'BMP', width: u16le(b, 18), height: u16le(b, 20), bitDepth: `${u16le(b, 24)} 位` };
  }
  return { format: 'BMP', width: i32le(b, 18), height: Math.abs(i32le(b, 22)), bitDepth: `${u16le(b, 28)} 位` };
}

function inspectIco(b: Bytes): ImageHeaderInfo | null {
  if (b.length < 6 || u16le(b, 0) !== 0) return null;
  const type = u16le(b, 2);
  if (type !== 1 && type !== 2) return null;
  const count = u16le(b, 4);
  if (count < 1 || 6 + count * 16 > b.length) return { format: 'ICO/CUR', count };
  return {
    format: type === 1 ? 'ICO' : 'CUR',
    width: b[6] || 256,
    height: b[7] || 256,
    bitDepth: `${u16le(b, 12)} 位`,
    count,
  };
}

const TIFF_COMPRESSION: Record<number, string> = {
  1: '无压缩',
  3: 'CCITT Group 3',
  4: 'CCITT Group 4',
  5: 'LZW',
  6: '旧式 JPEG',
  7: 'JPEG',
  8: 'Deflate',
  32773: 'PackBits',
};

function inspectTiff(b: Bytes): ImageHeaderInfo | null {
  if (b.length < 8) return null;
  const order = ascii(b, 0, 2);
  if (order !== 'II' && order !== 'MM') return null;
  const le = order === 'II';
  const r16 = le ? u16le : u16be;
  const r32 = le ? u32le : u32be;
  const r64 = le ? u64le : u64be;
  const version = r16(b, 2);
  if (version !== 42 && version !== 43) return null;
  const big = version === 43;
  const format = big ? 'BigTIFF' : 'TIFF';
  if (big && b.length < 16) return { format, note: 'IFD 偏移超出文件范围' };
  const ifd = big ? r64(b, 8) : r32(b, 4);
  if (ifd + 2 > b.length) return { format, note: 'IFD 偏移超出文件范围' };
  const entryCount = big ? (ifd + 8 <= b.length ? r64(b, ifd) : 0) : r16(b, ifd);
  const entrySize = big ? 20 : 12;
  const valueAt = big ? 12 : 8;
  const first = ifd + (big ? 8 : 2);
  const info: ImageHeaderInfo = { format, count: entryCount };
  for (let i = 0; i < Math.min(entryCount, TIFF_ENTRY_LIMIT); i += 1) {
    const at = first + i * entrySize;
    if (at + entrySize > b.length) break;
    const tag = r16(b, at);
    const type = r16(b, at + 2);
    const wide = type === 4 || type === 13;
    let v = at + valueAt;
    // Values that do not fit the entry (an RGB file's three bit depths) stand at the offset it holds.
    const count = big ? r64(b, at + 4) : r32(b, at + 4);
    if (count * (wide ? 4 : 2) > (big ? 8 : 4)) v = big ? r64(b, v) : r32(b, v);
    if (v + 4 > b.length) continue;
    const value = wide ? r32(b, v) : r16(b, v);
    if (tag === 256) info.width = value;
    else if (tag === 257) info.height = value;
    else if (tag === 258) info.bitDepth = `${value} 位`;
    else if (tag === 259) info.color = TIFF_COMPRESSION[value] ?? `压缩方式 ${value}`;
  }
  return info;
}

function inspectSvg(b: Bytes): ImageHeaderInfo | null {
  const text = new TextDecoder('utf-8').decode(b.subarray(0, SVG_SCAN_LIMIT));
  const start = text.search(/<svg[\s>]/i);
  if (start < 0) return null;
  const close = text.indexOf('>', start);
  const tag = text.slice(start, close < 0 ? text.length : close + 1);
  const numberAttr = (name: string): number | undefined => {
    const match = new RegExp(`\\s${name}\\s*=\\s*["']([\\d.]+)`, 'i').exec(tag);
    if (!match) return undefined;
    const value = Number.parseFloat(match[1]);
    return Number.isFinite(value) ? value : undefined;
  };
  const viewBoxMatch = /\sviewBox\s*=\s*(["'])(.*?)\1/i.exec(tag);
  const viewBox = viewBoxMatch?.[2].trim();
  const parts = viewBox ? viewBox.split(/[\s,]+/).filter(Boolean).map(Number) : [];
  const info: ImageHeaderInfo = { format: 'SVG' };
  const width = numberAttr('width') ?? (parts.length === 4 ? parts[2] : undefined);
  const height = numberAttr('height') ?? (parts.length === 4 ? parts[3] : undefined);
  if (width !== undefined && Number.isFinite(width)) info.width = width;
  if (height !== undefined && Number.isFinite(height)) info.height = height;
  if (viewBox) info.note = `viewBox ${viewBox}`;
  return info;
}

const RECOGNISERS = [
  inspectPng,
  inspectJpeg,
  inspectGif,
  inspectWebp,
  inspectHeif,
  inspectBmp,
  inspectIco,
  inspectTiff,
  inspectSvg,
];

export function inspectImageHeader(
  bytes: ArrayBuffer | ArrayBufferView,
  extension: string,
  mimeType: string,
  name: string,
): ImageHeaderInfo {
  const b = toBytes(bytes);
  const fallback = defaultFormat(extension, mimeType, name);
  if (b.length === 0) return { format: fallback, note: NOTE_UNREADABLE };
  for (const recognise of RECOGNISERS) {
    const info = recognise(b);
    if (info) return info;
  }
  return { format: fallback, note: NOTE_UNRECOGNISED };
}

// What may stand before an SVG's root element: white space, the XML declaration, processing
// instructions, comments and a document type (its internal subset in brackets).
const SVG_PROLOGUE = /^(?:\s+|<\?[\s\S]*?\?>|<!--[\s\S]*?-->|<!DOCTYPE(?:[^>[]|\[[\s\S]*?\])*>)*/i;
const SVG_ROOT = /^<(?:[\w.-]+:)?svg[\s/>]/i;

/** Whether the bytes are an SVG document: its root element is `svg`, after the prologue only. */
export function isSvgContent(bytes: ArrayBuffer | ArrayBufferView): boolean {
  const text = new TextDecoder('utf-8').decode(toBytes(bytes).subarray(0, SVG_SCAN_LIMIT));
  const rest = text.replace(SVG_PROLOGUE, '');
  return SVG_ROOT.test(rest);
}

/** A JPEG whose scan data never reaches the end-of-image marker was cut short. The web view draws
 *  such a file half grey without reporting an error, so the plug-in asks this itself. */
export function isTruncatedJpeg(bytes: ArrayBuffer | ArrayBufferView): boolean {
  const b = toBytes(bytes);
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8) return false;
  let pos = 2;
  let scan = -1;
  while (pos + 4 <= b.length) {
    if (b[pos] !== 0xff) return false; // not a segment where one must stand: leave it to the decoder
    const marker = b[pos + 1];
    if (marker === 0xff) {
      pos += 1;
      continue;
    }
    if (marker === 0xd9) return false;
    const length = u16be(b, pos + 2);
    if (marker === 0xda) {
      scan = pos + 2 + length;
      break;
    }
    if (length < 2) return false;
    pos += 2 + length;
  }
  if (scan < 0) return true;
  // Inside entropy-coded data an FF byte is always followed by 00 or a restart marker, so the first
  // FF D9 after the scan header is the image's end.
  for (let i = scan; i + 1 < b.length; i += 1) {
    if (b[i] === 0xff && b[i + 1] === 0xd9) return false;
  }
  return true;
}
