// Reads what a video file or a stream manifest says about itself, so that one the web view cannot
// play still tells the user what it is.

export interface MediaHeaderInfo {
  format: string;
  codec?: string;
  width?: number;
  height?: number;
  duration?: string;
  bitrate?: string;
  tracks?: number;
  variants?: number;
  segments?: number;
  note?: string;
}

export const NOTE_UNREADABLE = '无法读取本地头信息';
export const NOTE_UNRECOGNISED = '暂未识别视频头结构';

const TEXT_SCAN_LIMIT = 65_536;
const EBML_ELEMENT_LIMIT = 256;

type Bytes = Uint8Array;

const u32be = (b: Bytes, o: number) => ((b[o] << 24) | (b[o + 1] << 16) | (b[o + 2] << 8) | b[o + 3]) >>> 0;
const u32le = (b: Bytes, o: number) => ((b[o + 3] << 24) | (b[o + 2] << 16) | (b[o + 1] << 8) | b[o]) >>> 0;
const u64be = (b: Bytes, o: number) => u32be(b, o) * 2 ** 32 + u32be(b, o + 4);
const ascii = (b: Bytes, o: number, n: number) => String.fromCharCode(...b.subarray(o, o + n));

export function formatDuration(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return '';
  const total = Math.round(seconds);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const two = (n: number) => String(n).padStart(2, '0');
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

const kbps = (bitsPerSecond: number) => `${Math.round(bitsPerSecond / 1000)} kbps`;

function headText(b: Bytes): string {
  return new TextDecoder('utf-8').decode(b.subarray(0, TEXT_SCAN_LIMIT)).trim();
}

function inspectHls(text: string): MediaHeaderInfo | null {
  if (!text.startsWith('#EXTM3U')) return null;
  const lines = text.split(/\r?\n/).map((line) => line.trim());
  const extinf = lines.filter((line) => line.startsWith('#EXTINF:'));
  const info: MediaHeaderInfo = {
    format: 'HLS',
    segments: extinf.length,
    variants: lines.filter((line) => line.startsWith('#EXT-X-STREAM-INF:')).length,
  };
  if (extinf.length > 0) {
    const total = extinf.reduce((sum, line) => {
      const value = Number.parseFloat(/^#EXTINF:([\d.]*)/.exec(line)?.[1] ?? '');
      return Number.isFinite(value) ? sum + value : sum;
    }, 0);
    const duration = formatDuration(total);
    if (duration) info.duration = duration;
  }
  const bandwidth = /BANDWIDTH=(\d+)/i.exec(text);
  if (bandwidth) info.bitrate = kbps(Number(bandwidth[1]));
  return info;
}

function inspectDash(text: string): MediaHeaderInfo | null {
  if (!/<MPD[\s>]/i.test(text)) return null;
  const info: MediaHeaderInfo = {
    format: 'DASH',
    variants: (text.match(/<Representation[\s>/]/g) ?? []).length,
    segments: (text.match(/<(?:SegmentURL|S)[\s>/]/g) ?? []).length,
  };
  const value = /mediaPresentationDuration\s*=\s*["']([^"']*)["']/.exec(text)?.[1];
  if (value !== undefined) {
    const parts = /^PT(?:(\d+(?:\.\d+)?)H)?(?:(\d+(?:\.\d+)?)M)?(?:(\d+(?:\.\d+)?)S)?$/i.exec(value.trim());
    if (parts) {
      const [h, m, s] = parts.slice(1).map((part) => (part ? Number.parseFloat(part) : 0));
      const duration = formatDuration(h * 3600 + m * 60 + s);
      if (duration) info.duration = duration;
    } else if (value) {
      info.duration = value;
    }
  }
  return info;
}

interface Box {
  type: string;
  start: number;
  end: number;
  header: number;
}

const BOX_TYPE = /^[A-Za-z0-9_ ]{4}$/;

function readBoxes(b: Bytes, start: number, end: number): Box[] {
  const boxes: Box[] = [];
  let pos = start;
  while (pos + 8 <= end) {
    const type = ascii(b, pos + 4, 4);
    if (!BOX_TYPE.test(type)) break;
    let size = u32be(b, pos);
    let header = 8;
    if (size === 1) {
      if (pos + 16 > end) break;
      size = u64be(b, pos + 8);
      header = 16;
    }
    if (size < header || pos + size > end) break;
    boxes.push({ type, start: pos, end: pos + size, header });
    pos += size;
  }
  return boxes;
}

function mvhdSeconds(b: Bytes, box: Box): number | undefined {
  const p = box.start + box.header;
  const available = box.end - p;
  let timescale: number;
  let duration: number;
  if (b[p] === 1 && available >= 32) {
    timescale = u32be(b, p + 20);
    duration = u64be(b, p + 24);
  } else if (available >= 20) {
    timescale = u32be(b, p + 12);
    duration = u32be(b, p + 16);
  } else {
    return undefined;
  }
  return timescale === 0 ? undefined : duration / timescale;
}

function tkhdSize(b: Bytes, box: Box): { width: number; height: number } | undefined {
  const p = box.start + box.header;
  const at = b[p] === 1 ? p + 88 : p + 76;
  if (at + 8 > b.length) return undefined;
  return { width: u32be(b, at) / 65536, height: u32be(b, at + 4) / 65536 };
}

function inspectIso(b: Bytes): MediaHeaderInfo | null {
  if (b.length < 12 || ascii(b, 4, 4) !== 'ftyp') return null;
  const brand = ascii(b, 8, 4);
  const info: MediaHeaderInfo = { format: brand === 'qt  ' ? 'MOV' : 'MP4', codec: brand };
  const moov = readBoxes(b, 0, b.length).find((box) => box.type === 'moov');
  if (!moov) return info;
  const children = readBoxes(b, moov.start + moov.header, moov.end);
  const mvhd = children.find((box) => box.type === 'mvhd');
  if (mvhd) {
    const duration = formatDuration(mvhdSeconds(b, mvhd) ?? 0);
    if (duration) info.duration = duration;
  }
  const traks = children.filter((box) => box.type === 'trak');
  info.tracks = traks.length;
  for (const trak of traks) {
    const tkhd = readBoxes(b, trak.start + trak.header, trak.end).find((box) => box.type === 'tkhd');
    const size = tkhd && tkhdSize(b, tkhd);
    if (size && size.width > 0 && size.height > 0) {
      info.width = size.width;
      info.height = size.height;
      break;
    }
  }
  return info;
}

function inspectAvi(b: Bytes): MediaHeaderInfo | null {
  if (b.length < 64 || ascii(b, 0, 4) !== 'RIFF' || ascii(b, 8, 4) !== 'AVI ') return null;
  let at = -1;
  for (let i = 12; i + 4 <= b.length; i += 1) {
    if (b[i] === 0x61 && b[i + 1] === 0x76 && b[i + 2] === 0x69 && b[i + 3] === 0x68) {
      at = i;
      break;
    }
  }
  if (at < 0 || b.length - at < 56) return { format: 'AVI', note: '未找到 avih header' };
  const microsPerFrame = u32le(b, at + 8);
  const bytesPerSecond = u32le(b, at + 12);
  const frames = u32le(b, at + 24);
  const info: MediaHeaderInfo = {
    format: 'AVI',
    width: u32le(b, at + 40),
    height: u32le(b, at + 44),
    tracks: u32le(b, at + 32),
  };
  if (bytesPerSecond > 0) info.bitrate = kbps(bytesPerSecond * 8);
  if (microsPerFrame > 0 && frames > 0) {
    const duration = formatDuration((microsPerFrame * frames) / 1_000_000);
    if (duration) info.duration = duration;
  }
  return info;
}

export interface EbmlElement {
  id: number;
  /** Where the element's data begins and ends. */
  start: number;
  end: number;
}

/** The elements of one EBML level, at most 256. With `clipLast`, an element running past the range
 *  is cut at its end instead of ending the walk (the bytes are only the head of a larger file). */
export function readEbmlElements(b: Bytes, start: number, end: number, clipLast = false): EbmlElement[] {
  const elements: EbmlElement[] = [];
  let pos = start;
  while (elements.length < EBML_ELEMENT_LIMIT && pos < end) {
    const first = b[pos];
    const idLength = first >= 0x80 ? 1 : first >= 0x40 ? 2 : first >= 0x20 ? 3 : first >= 0x10 ? 4 : 0;
    if (idLength === 0 || pos + idLength > end) break;
    let id = 0;
    for (let i = 0; i < idLength; i += 1) id = id * 256 + b[pos + i];
    pos += idLength;
    if (pos >= end) break;
    const lead = b[pos];
    let sizeLength = 0;
    for (let bit = 0; bit < 8; bit += 1) {
      if (lead & (0x80 >> bit)) {
        sizeLength = bit + 1;
        break;
      }
    }
    if (sizeLength === 0 || pos + sizeLength > end) break;
    let size = lead & (0xff >> sizeLength);
    let allOnes = size === 0xff >> sizeLength;
    for (let i = 1; i < sizeLength; i += 1) {
      size = size * 256 + b[pos + i];
      if (b[pos + i] !== 0xff) allOnes = false;
    }
    pos += sizeLength;
    let elementEnd = allOnes ? end : pos + size;
    if (elementEnd > end) {
      if (!clipLast) break;
      elementEnd = end;
    }
    elements.push({ id, start: pos, end: elementEnd });
    pos = elementEnd;
  }
  return elements;
}

function readUnsigned(b: Bytes, element: EbmlElement): number | undefined {
  const length = element.end - element.start;
  if (length < 1 || length > 6) return undefined;
  let value = 0;
  for (let i = element.start; i < element.end; i += 1) value = value * 256 + b[i];
  return value;
}

function readText(b: Bytes, element: EbmlElement): string | undefined {
  const length = element.end - element.start;
  if (length < 1 || length > 4096) return undefined;
  return new TextDecoder('utf-8').decode(b.subarray(element.start, element.end)).replace(/\0+$/, '').trim();
}

function readFloat(b: Bytes, element: EbmlElement): number | undefined {
  const view = new DataView(b.buffer, b.byteOffset + element.start, element.end - element.start);
  if (view.byteLength === 4) return view.getFloat32(0);
  if (view.byteLength === 8) return view.getFloat64(0);
  return undefined;
}

const EBML_HEADER = 0x1a45dfa3;
const DOC_TYPE = 0x4282;
const SEGMENT = 0x18538067;
const INFO = 0x1549a966;
const TIMECODE_SCALE = 0x2ad7b1;
const DURATION = 0x4489;
const TRACKS = 0x1654ae6b;
const TRACK_ENTRY = 0xae;
const CODEC_ID = 0x86;
const TRACK_TYPE = 0x83;
const VIDEO = 0xe0;
const PIXEL_WIDTH = 0xb0;
const PIXEL_HEIGHT = 0xba;

function inspectEbml(b: Bytes, partial: boolean): MediaHeaderInfo | null {
  if (b.length < 8 || u32be(b, 0) !== EBML_HEADER) return null;
  const children = (element: EbmlElement) => readEbmlElements(b, element.start, element.end, partial);
  const top = readEbmlElements(b, 0, b.length, partial);
  let docType: string | undefined;
  const header = top.find((element) => element.id === EBML_HEADER);
  const docTypeElement = header && children(header).find((element) => element.id === DOC_TYPE);
  if (docTypeElement) docType = readText(b, docTypeElement);

  let seconds: number | undefined;
  let width = 0;
  let height = 0;
  let trackCount = 0;
  const codecs: string[] = [];
  const segment = top.find((element) => element.id === SEGMENT);
  if (segment) {
    const level = children(segment);
    const info = level.find((element) => element.id === INFO);
    if (info) {
      const fields = children(info);
      const scaleElement = fields.find((element) => element.id === TIMECODE_SCALE);
      const scale = (scaleElement && readUnsigned(b, scaleElement)) || 1_000_000;
      const durationElement = fields.find((element) => element.id === DURATION);
      const duration = durationElement && readFloat(b, durationElement);
      if (duration !== undefined) seconds = (duration * scale) / 1_000_000_000;
    }
    const tracks = level.find((element) => element.id === TRACKS);
    const entries = tracks ? children(tracks).filter((element) => element.id === TRACK_ENTRY) : [];
    trackCount = entries.length;
    for (const entry of entries) {
      const fields = children(entry);
      const codecElement = fields.find((element) => element.id === CODEC_ID);
      const codec = codecElement && readText(b, codecElement);
      if (codec && !codecs.includes(codec)) codecs.push(codec);
      const typeElement = fields.find((element) => element.id === TRACK_TYPE);
      const video = fields.find((element) => element.id === VIDEO);
      if (typeElement && readUnsigned(b, typeElement) === 1 && video) {
        const picture = children(video);
        const w = picture.find((element) => element.id === PIXEL_WIDTH);
        const h = picture.find((element) => element.id === PIXEL_HEIGHT);
        width = (w && readUnsigned(b, w)) || width;
        height = (h && readUnsigned(b, h)) || height;
      }
    }
  }
  const lower = docType?.toLowerCase() ?? '';
  const result: MediaHeaderInfo = {
    format: lower.includes('webm') ? 'WebM' : lower.includes('matroska') ? 'Matroska' : 'EBML',
    note: docType ? `EBML DocType ${docType}` : '已识别 EBML 容器',
  };
  if (codecs.length > 0) result.codec = codecs.slice(0, 4).join(', ');
  if (width) result.width = width;
  if (height) result.height = height;
  const duration = formatDuration(seconds ?? 0);
  if (duration) result.duration = duration;
  if (trackCount > 0) result.tracks = trackCount;
  return result;
}

function defaultFormat(extension: string, mimeType: string, name: string): string {
  const fromName = name ? name.split('.').pop() ?? '' : '';
  return (extension || mimeType || fromName || 'video').toUpperCase();
}

export interface VideoHeaderOptions {
  /** The bytes are only the head of a larger file: the last element of an EBML level may be cut. */
  partial?: boolean;
}

export function inspectVideoHeader(
  bytes: ArrayBuffer | ArrayBufferView,
  extension: string,
  mimeType: string,
  name: string,
  options: VideoHeaderOptions = {},
): MediaHeaderInfo {
  const b =
    bytes instanceof Uint8Array
      ? bytes
      : ArrayBuffer.isView(bytes)
        ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)
        : new Uint8Array(bytes);
  const fallback = defaultFormat(extension, mimeType, name);
  if (b.length === 0) return { format: fallback, note: NOTE_UNREADABLE };
  const text = headText(b);
  return (
    inspectHls(text) ??
    inspectDash(text) ??
    inspectIso(b) ??
    inspectAvi(b) ??
    inspectEbml(b, options.partial ?? false) ?? { format: fallback, note: NOTE_UNRECOGNISED }
  );
}
