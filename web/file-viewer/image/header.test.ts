import { inspectImageHeader, isSvgContent, isTruncatedJpeg, readIsoBoxes, type ImageHeaderInfo } from './header';

// Byte builders: each fixture is the few bytes that carry what the recogniser reads.
const bytes = (...parts: Array<number[] | Uint8Array | string>): Uint8Array => {
  const arrays = parts.map((part) =>
    typeof part === 'string' ? Uint8Array.from(part, (c) => c.charCodeAt(0)) : Uint8Array.from(part),
  );
  const out = new Uint8Array(arrays.reduce((sum, a) => sum + a.length, 0));
  let at = 0;
  for (const a of arrays) {
    out.set(a, at);
    at += a.length;
  }
  return out;
};
const be16 = (v: number) => [(v >> 8) & 0xff, v & 0xff];
const le16 = (v: number) => [v & 0xff, (v >> 8) & 0xff];
const be32 = (v: number) => [(v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff];
const le32 = (v: number) => [v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, (v >>> 24) & 0xff];
const le24 = (v: number) => [v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff];
const zeros = (n: number) => new Uint8Array(n);

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const pngChunk = (type: string, data: number[] | Uint8Array = []) =>
  bytes(be32(data.length), type, data, [0, 0, 0, 0]);
function png(width: number, height: number, depth: number, colorType: number, ...chunks: Uint8Array[]) {
  const ihdr = pngChunk('IHDR', [...be32(width), ...be32(height), depth, colorType, 0, 0, 0]);
  return bytes(PNG_SIGNATURE, ihdr, ...chunks, pngChunk('IEND'));
}

const jpegSegment = (marker: number, payload: number[] | Uint8Array) =>
  bytes([0xff, marker], be16(payload.length + 2), payload);
const sof = (marker: number, width: number, height: number, components = 3) =>
  jpegSegment(marker, [8, ...be16(height), ...be16(width), components, ...zeros(components * 3)]);
const SOS = jpegSegment(0xda, [1, 1, 0, 0, 0x3f, 0]);
const EOI = [0xff, 0xd9];

function gif(options: { version?: string; width: number; height: number; flags: number; body: number[] }) {
  const table = options.flags & 0x80 ? zeros(3 * 2 ** ((options.flags & 7) + 1)) : [];
  return bytes(options.version ?? 'GIF89a', le16(options.width), le16(options.height), [options.flags, 0, 0], table, options.body);
}
// One frame: descriptor, LZW code size, data sub-blocks, terminator.
const gifFrame = (data: number[], localFlags = 0) => [
  0x2c, 0, 0, 0, 0, 2, 0, 2, 0, localFlags,
  ...(localFlags & 0x80 ? Array.from(zeros(3 * 2 ** ((localFlags & 7) + 1))) : []),
  2, data.length, ...data, 0,
];
const gifExtension = (label: number, data: number[]) => [0x21, label, data.length, ...data, 0];

const riffChunk = (id: string, data: number[] | Uint8Array) =>
  bytes(id, le32(data.length), data, data.length % 2 ? [0] : []);
const webp = (...chunks: Uint8Array[]) => {
  const body = bytes('WEBP', ...chunks);
  return bytes('RIFF', le32(body.length), body);
};
const vp8x = (flags: number, width: number, height: number) =>
  riffChunk('VP8X', [flags, 0, 0, 0, ...le24(width - 1), ...le24(height - 1)]);

const box = (type: string, ...payload: Array<number[] | Uint8Array | string>) => {
  const body = bytes(...payload);
  return bytes(be32(body.length + 8), type, body);
};
const ftyp = (major: string, ...compatible: string[]) => box('ftyp', major, [0, 0, 0, 0], compatible.join(''));
const ispe = (width: number, height: number) => box('ispe', [0, 0, 0, 0], be32(width), be32(height));
const heifMeta = (width: number, height: number) =>
  box('meta', [0, 0, 0, 0], box('hdlr', zeros(24)), box('iprp', box('ipco', box('colr', 'nclx', zeros(7)), ispe(width, height))));

function tiff(order: 'II' | 'MM', entries: Array<[tag: number, type: number, value: number]>) {
  const w16 = order === 'II' ? le16 : be16;
  const w32 = order === 'II' ? le32 : be32;
  const list = entries.flatMap(([tag, type, value]) => [
    ...w16(tag), ...w16(type), ...w32(1), ...(type === 3 ? [...w16(value), 0, 0] : w32(value)),
  ]);
  return bytes(order, w16(42), w32(8), w16(entries.length), list, w32(0));
}

const ico = (type: number, entries: Array<[width: number, height: number, bits: number]>) =>
  bytes(le16(0), le16(type), le16(entries.length), ...entries.map(([w, h, bits]) => bytes([w, h, 0, 0], le16(1), le16(bits), le32(40), le32(22))));

const text = (value: string) => new TextEncoder().encode(value);

describe('inspectImageHeader', () => {
  const cases: Array<[string, Uint8Array, ImageHeaderInfo]> = [
    ['a PNG with alpha', png(640, 480, 8, 6), { format: 'PNG', width: 640, height: 480, bitDepth: '8 位', color: '真彩色 + 透明通道' }],
    ['a 16-bit grey PNG', png(3, 2, 16, 0), { format: 'PNG', width: 3, height: 2, bitDepth: '16 位', color: '灰度' }],
    ['an indexed PNG', png(1, 1, 4, 3, pngChunk('PLTE', [0, 0, 0])), { format: 'PNG', width: 1, height: 1, bitDepth: '4 位', color: '索引色' }],
    ['a PNG of an unknown colour type', png(9, 9, 8, 5), { format: 'PNG', width: 9, height: 9, bitDepth: '8 位', color: '未知（5）' }],
    [
      'an APNG with three frame controls',
      png(100, 50, 8, 2, pngChunk('acTL', zeros(8)), pngChunk('fcTL', zeros(26)), pngChunk('IDAT', zeros(5)), pngChunk('fcTL', zeros(26)), pngChunk('fdAT', zeros(9)), pngChunk('fcTL', zeros(26))),
      { format: 'APNG', width: 100, height: 50, bitDepth: '8 位', color: '真彩色', frames: 3 },
    ],
    ['a JPEG', bytes([0xff, 0xd8], sof(0xc0, 320, 240), SOS, EOI), { format: 'JPEG', width: 320, height: 240, bitDepth: '8 位', color: '3 个颜色分量' }],
    [
      'a JPEG whose frame header follows a 40 KB EXIF segment',
      bytes([0xff, 0xd8], jpegSegment(0xe1, bytes('Exif', [0, 0], zeros(40_000))), sof(0xc2, 4000, 3000, 1), SOS, EOI),
      { format: 'JPEG', width: 4000, height: 3000, bitDepth: '8 位', color: '1 个颜色分量' },
    ],
    [
      'a JPEG with fill bytes before its frame marker',
      bytes([0xff, 0xd8], jpegSegment(0xe0, zeros(14)), [0xff, 0xff], sof(0xc1, 17, 19), SOS, EOI),
      { format: 'JPEG', width: 17, height: 19, bitDepth: '8 位', color: '3 个颜色分量' },
    ],
    [
      'a JPEG cut before its frame header',
      bytes([0xff, 0xd8], jpegSegment(0xe1, zeros(200))).subarray(0, 120),
      { format: 'JPEG', note: '未在头部扫描到 SOF 尺寸段' },
    ],
    [
      'a JPEG whose scan starts before any frame header',
      bytes([0xff, 0xd8], SOS, zeros(20), EOI),
      { format: 'JPEG', note: '未在头部扫描到 SOF 尺寸段' },
    ],
    [
      'a still GIF87a without a colour table',
      gif({ version: 'GIF87a', width: 10, height: 7, flags: 0x01, body: [...gifFrame([1, 2]), 0x3b] }),
      { format: 'GIF87a', width: 10, height: 7, bitDepth: '2 位', color: '无全局调色板', frames: 1 },
    ],
    [
      'an animated GIF whose pixel data and extensions hold 2C bytes',
      gif({
        width: 300, height: 200, flags: 0xf7,
        body: [
          ...gifExtension(0xff, [0x2c, 0x2c, 0x2c]),
          ...gifExtension(0xf9, [0, 0x2c, 0, 0]),
          ...gifFrame([0x2c, 0x2c, 0x2c, 0x2c]),
          ...gifExtension(0xf9, [0, 0x2c, 0, 0]),
          ...gifFrame([0x2c, 0x44], 0x81),
          ...gifExtension(0xfe, Array.from(text('a,b,c,,,'))),
          ...gifFrame([0x2c]),
          0x3b,
          0x2c, 0x2c, // bytes after the trailer are no frames
        ],
      }),
      { format: 'GIF89a', width: 300, height: 200, bitDepth: '8 位', color: '全局调色板', frames: 3 },
    ],
    [
      'a GIF cut inside its second frame',
      gif({ width: 2, height: 2, flags: 0, body: [...gifFrame([9, 9]), 0x2c, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 200, 0x2c] }),
      { format: 'GIF89a', width: 2, height: 2, bitDepth: '1 位', color: '无全局调色板', frames: 2 },
    ],
    [
      'a GIF with no frame at all',
      gif({ width: 5, height: 5, flags: 0, body: [0x3b] }),
      { format: 'GIF89a', width: 5, height: 5, bitDepth: '1 位', color: '无全局调色板', frames: 1 },
    ],
    [
      'an animated WebP with three frames and alpha',
      webp(vp8x(0x12, 400, 300), riffChunk('ANIM', zeros(6)), riffChunk('ANMF', zeros(17)), riffChunk('ANMF', zeros(20)), riffChunk('ANMF', zeros(3))),
      { format: 'WebP', width: 400, height: 300, frames: 3, color: '含透明通道' },
    ],
    ['a VP8X with the animation flag and no frames', webp(vp8x(0x02, 16, 16), riffChunk('ANIM', zeros(6))), { format: 'WebP', width: 16, height: 16, frames: 1 }],
    ['a still VP8X', webp(vp8x(0x00, 1, 70000)), { format: 'WebP', width: 1, height: 70000 }],
    [
      'a lossy WebP',
      webp(riffChunk('VP8 ', [0, 0, 0, 0x9d, 0x01, 0x2a, ...le16(0xc000 | 1024), ...le16(768)])),
      { format: 'WebP', width: 1024, height: 768 },
    ],
    // width 1 + 0x1FF = 512, height 1 + (0x3 * 1024 + 0x12 * 4 + 2) = 3147
    ['a lossless WebP', webp(riffChunk('VP8L', [0x2f, 0xff, 0x81, 0x12, 0x03])), { format: 'WebP', width: 512, height: 3147, color: '无损' }],
    ['a WebP of an unknown chunk', webp(riffChunk('ALPH', zeros(8))), { format: 'WebP', note: '未知 ALPH 头' }],
    [
      'an AVIF with its size in meta/iprp/ipco',
      bytes(ftyp('avif', 'mif1', 'miaf'), heifMeta(1920, 1080), box('mdat', zeros(10))),
      { format: 'AVIF', width: 1920, height: 1080, note: 'brand avif · mif1, miaf' },
    ],
    ['a HEIC', bytes(ftyp('heic', 'mif1', 'heic'), heifMeta(4032, 3024)), { format: 'HEIF', width: 4032, height: 3024, note: 'brand heic · mif1, heic' }],
    ['an AVIF sequence', bytes(ftyp('avis', 'avif'), box('moov', box('trak', box('tkhd', zeros(20))))), { format: 'AVIF Sequence', note: 'brand avis · avif' }],
    ['an ISO file whose one compatible brand is avif', bytes(ftyp('isom', 'avif')), { format: 'AVIF', note: 'brand isom · avif' }],
    ['a BMP with the OS/2 core header', bytes('BM', zeros(12), le32(12), le16(120), le16(90), le16(1), le16(24), zeros(6)), { format: 'BMP', width: 120, height: 90, bitDepth: '24 位' }],
    ['a top-down BMP', bytes('BM', zeros(12), le32(40), le32(64), le32(-48 >>> 0), le16(1), le16(32), zeros(8)), { format: 'BMP', width: 64, height: 48, bitDepth: '32 位' }],
    ['a BMP with a short DIB header', bytes('BM', zeros(12), le32(8), zeros(12)), { format: 'BMP', note: 'DIB header 太短' }],
    ['an icon whose first entry is 256 wide', ico(1, [[0, 0, 32], [16, 16, 8]]), { format: 'ICO', width: 256, height: 256, bitDepth: '32 位', count: 2 }],
    ['a cursor', ico(2, [[32, 48, 4]]), { format: 'CUR', width: 32, height: 48, bitDepth: '4 位', count: 1 }],
    ['an icon directory longer than the file', bytes(le16(0), le16(1), le16(3), zeros(20)), { format: 'ICO/CUR', count: 3 }],
    [
      'a little-endian TIFF',
      tiff('II', [[256, 3, 800], [257, 4, 600], [258, 3, 8], [259, 3, 5]]),
      { format: 'TIFF', width: 800, height: 600, bitDepth: '8 位', color: 'LZW', count: 4 },
    ],
    [
      'a big-endian TIFF of an unnamed compression',
      tiff('MM', [[256, 4, 70000], [257, 3, 2], [259, 3, 99]]),
      { format: 'TIFF', width: 70000, height: 2, color: '压缩方式 99', count: 3 },
    ],
    [
      'an RGB TIFF whose three bit depths stand outside the directory',
      // header 8 + count 2 + three entries of 12 + next-directory offset 4 = the values at 50
      bytes('II', le16(42), le32(8), le16(3),
        le16(256), le16(3), le32(1), le16(64), le16(0),
        le16(257), le16(3), le32(1), le16(32), le16(0),
        le16(258), le16(3), le32(3), le32(50),
        le32(0), le16(16), le16(16), le16(16)),
      { format: 'TIFF', width: 64, height: 32, bitDepth: '16 位', count: 3 },
    ],
    ['a TIFF whose directory lies past its end', bytes('II', le16(42), le32(4000), zeros(4)), { format: 'TIFF', note: 'IFD 偏移超出文件范围' }],
    ['a big-endian BigTIFF whose directory lies past its end', bytes('MM', be16(43), be16(8), be16(0), be32(0), be32(900), zeros(8)), { format: 'BigTIFF', note: 'IFD 偏移超出文件范围' }],
    [
      'a little-endian BigTIFF',
      bytes('II', le16(43), le16(8), le16(0), le32(16), le32(0), le32(1), le32(0), le16(256), le16(4), le32(1), le32(0), le32(5000), le32(0)),
      { format: 'BigTIFF', width: 5000, count: 1 },
    ],
    ['an SVG with width and height', text('<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" stroke-width="3" width="120.5" height=\'80px\'>'), { format: 'SVG', width: 120.5, height: 80 }],
    ['an SVG with only a viewBox', text('<SVG\nviewBox=" 0 0 24 24 "><path/></SVG>'), { format: 'SVG', width: 24, height: 24, note: 'viewBox 0 0 24 24' }],
    ['an SVG whose viewBox has three numbers', text('<svg viewBox="0,0,24"></svg>'), { format: 'SVG', note: 'viewBox 0,0,24' }],
  ];

  it.each(cases)('reads %s', (_name, input, expected) => {
    expect(inspectImageHeader(input, 'bin', '', 'x.bin')).toEqual(expected);
  });

  it('reads the first frame header of a JPEG handed over as an ArrayBuffer or a view into a larger buffer', () => {
    const file = bytes([0xff, 0xd8], sof(0xc0, 21, 34), SOS, EOI);
    const padded = bytes(zeros(7), file, zeros(3));
    const expected = { format: 'JPEG', width: 21, height: 34, bitDepth: '8 位', color: '3 个颜色分量' };
    expect(inspectImageHeader(file.slice().buffer, '', '', '')).toEqual(expected);
    expect(inspectImageHeader(new DataView(padded.buffer, 7, file.length), '', '', '')).toEqual(expected);
  });

  const unrecognised: Array<[string, Uint8Array, [ext: string, mime: string, name: string], string]> = [
    ['a 20-byte PNG', bytes(PNG_SIGNATURE, zeros(12)), ['png', 'image/png', 'a.png'], 'PNG'],
    ['a GIF signature alone', text('GIF89a'), ['gif', '', 'a.gif'], 'GIF'],
    ['an SVG whose tag lies past 8 KB', bytes(text(' '.repeat(8200)), text('<svg width="1" height="1">')), ['', 'image/svg+xml', 'icon.svg'], 'IMAGE/SVG+XML'],
    ['an ISO file of other brands', bytes(ftyp('mp42', 'isomavif')), ['', '', 'clip.mp4'], 'MP4'],
    ['a text that only mentions svg', text('<svgfoo>'), ['', '', 'noext'], 'NOEXT'],
    ['random bytes', bytes([1, 2, 3, 4, 5]), ['', '', ''], 'IMAGE'],
  ];

  it.each(unrecognised)('names %s by the file and says it is not recognised', (_name, input, [ext, mime, name], format) => {
    expect(inspectImageHeader(input, ext, mime, name)).toEqual({ format, note: '暂未识别图片头结构' });
  });

  it('gives only the default format and the unreadable note for empty bytes', () => {
    expect(inspectImageHeader(new Uint8Array(0), 'webp', 'image/webp', 'a.webp')).toEqual({ format: 'WEBP', note: '无法读取本地头信息' });
    expect(inspectImageHeader(new ArrayBuffer(0), '', '', 'archive.tar.gz')).toEqual({ format: 'GZ', note: '无法读取本地头信息' });
  });
});

describe('readIsoBoxes', () => {
  it('walks sized, 64-bit sized and to-the-end boxes and stops at a bad type', () => {
    const large = bytes(be32(1), 'mdat', be32(0), be32(24), zeros(8));
    const input = bytes(ftyp('avif'), large, box('free', zeros(4)), be32(0), 'rest', zeros(6));
    expect(readIsoBoxes(input).map(({ type, start, payload, end }) => [type, start, payload, end])).toEqual([
      ['ftyp', 0, 8, 16],
      ['mdat', 16, 32, 40],
      ['free', 40, 48, 52],
      ['rest', 52, 60, 66],
    ]);
    expect(readIsoBoxes(bytes(box('ab$d', zeros(2)))).length).toBe(0);
    // A box smaller than its header, or running past the range, ends the walk.
    expect(readIsoBoxes(bytes(box('free'), be32(4), 'free')).map((b) => b.type)).toEqual(['free']);
    expect(readIsoBoxes(bytes(box('free'), be32(99), 'free', zeros(4))).map((b) => b.type)).toEqual(['free']);
  });

  it('reads at most 512 boxes of one level', () => {
    const many = bytes(...Array.from({ length: 600 }, () => box('free')));
    expect(readIsoBoxes(many)).toHaveLength(512);
  });
});

describe('isTruncatedJpeg', () => {
  const exifWithThumbnail = jpegSegment(0xe1, bytes('Exif', [0, 0], [0xff, 0xd8], zeros(10), EOI));
  const scan = [0x12, 0xff, 0x00, 0x34, 0xff, 0xd0, 0x56];
  const cases: Array<[string, Uint8Array, boolean]> = [
    ['a whole JPEG', bytes([0xff, 0xd8], sof(0xc0, 8, 8), SOS, scan, EOI), false],
    ['a whole JPEG with bytes after its end', bytes([0xff, 0xd8], sof(0xc0, 8, 8), SOS, scan, EOI, zeros(30)), false],
    ['a JPEG cut inside its scan', bytes([0xff, 0xd8], sof(0xc0, 8, 8), SOS, scan), true],
    ['a JPEG cut inside its scan whose thumbnail ends with FF D9', bytes([0xff, 0xd8], exifWithThumbnail, sof(0xc0, 8, 8), SOS, scan), true],
    ['a JPEG cut inside a header segment', bytes([0xff, 0xd8], jpegSegment(0xe1, zeros(100))).subarray(0, 50), true],
    ['a PNG', png(1, 1, 8, 2), false],
  ];
  it.each(cases)('%s → %s', (_name, input, expected) => {
    expect(isTruncatedJpeg(input)).toBe(expected);
  });
});

describe('isSvgContent', () => {
  const utf8 = (text: string) => new TextEncoder().encode(text);
  it.each([
    ['a bare root', '<svg xmlns="http://www.w3.org/2000/svg"/>', true],
    ['after a byte-order mark, a declaration and a comment', '\ufeff<?xml version="1.0"?>\n<!-- tool -->\n<svg width="1">', true],
    ['after a document type with an internal subset', '<!DOCTYPE svg [ <!ENTITY a "<b>"> ]>\n<svg>', true],
    ['with a namespace prefix', '<svg:svg xmlns:svg="http://www.w3.org/2000/svg">', true],
    ['an HTML page holding an inline SVG', '<!DOCTYPE html><html><body><svg></svg></body></html>', false],
    ['XML of another root', '<?xml version="1.0"?><svgx/>', false],
    ['text mentioning the tag', 'draw it with <svg> later', false],
    ['nothing', '', false],
  ])('%s', (_case, text, expected) => {
    expect(isSvgContent(utf8(text))).toBe(expected);
  });
});
