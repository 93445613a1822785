import { formatDuration, inspectVideoHeader, readEbmlElements, type MediaHeaderInfo } from './header';

const bytes = (...parts: Array<number[] | Uint8Array | string>): Uint8Array => {
  const arrays = parts.map((part) =>
    typeof part === 'string' ? new TextEncoder().encode(part) : Uint8Array.from(part),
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
const be32 = (v: number) => [(v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff];
const be64 = (v: number) => [...be32(Math.floor(v / 2 ** 32)), ...be32(v % 2 ** 32)];
const le32 = (v: number) => [v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, (v >>> 24) & 0xff];
const zeros = (n: number) => new Uint8Array(n);

// ISO boxes
const box = (type: string, ...payload: Array<number[] | Uint8Array | string>) => {
  const body = bytes(...payload);
  return bytes(be32(body.length + 8), type, body);
};
const ftyp = (brand: string) => box('ftyp', brand, [0, 0, 2, 0], 'isomiso2');
const mvhd0 = (timescale: number, duration: number) => box('mvhd', [0, 0, 0, 0], zeros(8), be32(timescale), be32(duration), zeros(80));
const mvhd1 = (timescale: number, duration: number) => box('mvhd', [1, 0, 0, 0], zeros(16), be32(timescale), be64(duration), zeros(80));
const tkhd0 = (width: number, height: number) => box('tkhd', [0, 0, 0, 3], zeros(72), be32(width * 65536), be32(height * 65536));
const tkhd1 = (width: number, height: number) => box('tkhd', [1, 0, 0, 3], zeros(84), be32(width * 65536), be32(height * 65536));
const trak = (tkhd: Uint8Array) => box('trak', tkhd, box('mdia', box('mdhd', zeros(24))));

// EBML elements: the ID as written, a size of one byte (or eight bytes when `wide`) with its marker.
const ebml = (id: number[], ...payload: Array<number[] | Uint8Array | string>) => {
  const body = bytes(...payload);
  if (body.length < 127) return bytes(id, [0x80 | body.length], body);
  return bytes(id, [0x01], be64(body.length).slice(1), body);
};
const ebmlSized8 = (id: number[], payload: Uint8Array) => bytes(id, [0x01, 0, 0, 0, ...be32(payload.length)], payload);
const f32 = (v: number) => {
  const view = new DataView(new ArrayBuffer(4));
  view.setFloat32(0, v);
  return Array.from(new Uint8Array(view.buffer));
};
const f64 = (v: number) => {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, v);
  return Array.from(new Uint8Array(view.buffer));
};
const EBML_ID = [0x1a, 0x45, 0xdf, 0xa3];
const SEGMENT_ID = [0x18, 0x53, 0x80, 0x67];
const header = (docType: string) => ebml(EBML_ID, ebml([0x42, 0x86], [1]), ebml([0x42, 0x82], docType));
const info = (...fields: Uint8Array[]) => ebml([0x15, 0x49, 0xa9, 0x66], ...fields);
const timecodeScale = (v: number) => ebml([0x2a, 0xd7, 0xb1], be32(v));
const duration = (raw: number[]) => ebml([0x44, 0x89], raw);
const tracks = (...entries: Uint8Array[]) => ebml([0x16, 0x54, 0xae, 0x6b], ...entries);
const trackEntry = (type: number, codec: string, size?: [number, number]) =>
  ebml([0xae], ebml([0xd7], [1]), ebml([0x83], [type]), ebml([0x86], codec),
    ...(size ? [ebml([0xe0], ebml([0xb0], be16(size[0])), ebml([0xba], be16(size[1])))] : []));
const segment = (...children: Uint8Array[]) => ebmlSized8(SEGMENT_ID, bytes(...children));
const unknownSizeSegment = (...children: Uint8Array[]) => bytes(SEGMENT_ID, [0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff], ...children);

// AVI main header
function avi(options: { microsPerFrame: number; bytesPerSecond: number; frames: number; streams: number; width: number; height: number }) {
  const avih = bytes(
    'avih', le32(56), le32(options.microsPerFrame), le32(options.bytesPerSecond), le32(0), le32(0x10),
    le32(options.frames), le32(0), le32(options.streams), le32(0), le32(options.width), le32(options.height), zeros(16),
  );
  return bytes('RIFF', le32(4000), 'AVI ', 'LIST', le32(avih.length + 4), 'hdrl', avih, zeros(8));
}

describe('formatDuration', () => {
  it.each([
    [0, ''],
    [-3, ''],
    [Number.NaN, ''],
    [Number.POSITIVE_INFINITY, ''],
    [0.4, '0:00'],
    [9.5, '0:10'],
    [61.5, '1:02'],
    [599.4, '9:59'],
    [3599.5, '1:00:00'],
    [3723, '1:02:03'],
    [36_000 * 3 + 5, '30:00:05'],
  ])('%s seconds → "%s"', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe('inspectVideoHeader', () => {
  const moov = box('moov', mvhd0(1000, 90_500), trak(tkhd0(0, 0)), trak(tkhd0(1920, 1080)), trak(tkhd0(640, 360)));
  const cases: Array<[string, Uint8Array, MediaHeaderInfo]> = [
    ['an MP4 with moov first', bytes(ftyp('isom'), moov, box('mdat', zeros(64))), { format: 'MP4', codec: 'isom', duration: '1:31', tracks: 3, width: 1920, height: 1080 }],
    ['an MP4 whose moov follows the media data', bytes(ftyp('mp42'), box('free'), box('mdat', zeros(5000)), moov), { format: 'MP4', codec: 'mp42', duration: '1:31', tracks: 3, width: 1920, height: 1080 }],
    [
      'an MP4 whose media data has a 64-bit size',
      bytes(ftyp('mp42'), be32(1), 'mdat', be64(16 + 40), zeros(40), moov),
      { format: 'MP4', codec: 'mp42', duration: '1:31', tracks: 3, width: 1920, height: 1080 },
    ],
    ['a QuickTime movie with version-1 headers', bytes(ftyp('qt  '), box('moov', mvhd1(600, 600 * 3723), trak(tkhd1(1280, 720)))), { format: 'MOV', codec: 'qt  ', duration: '1:02:03', tracks: 1, width: 1280, height: 720 }],
    ['an MP4 with a fractional track size', bytes(ftyp('isom'), box('moov', trak(box('tkhd', [0, 0, 0, 3], zeros(72), be32(0x02d08000), be32(0x01e00000))))), { format: 'MP4', codec: 'isom', tracks: 1, width: 720.5, height: 480 }],
    ['an MP4 with a zero timescale', bytes(ftyp('isom'), box('moov', mvhd0(0, 500))), { format: 'MP4', codec: 'isom', tracks: 0 }],
    ['an MP4 without moov', bytes(ftyp('isom'), box('mdat', zeros(10))), { format: 'MP4', codec: 'isom' }],
    [
      'an MP4 whose moov is cut off',
      bytes(ftyp('isom'), moov).subarray(0, 200),
      { format: 'MP4', codec: 'isom' },
    ],
    ['an AVI', avi({ microsPerFrame: 40_000, bytesPerSecond: 500_000, frames: 250, streams: 2, width: 720, height: 576 }), { format: 'AVI', width: 720, height: 576, tracks: 2, bitrate: '4000 kbps', duration: '0:10' }],
    ['an AVI with zero rates', avi({ microsPerFrame: 0, bytesPerSecond: 0, frames: 250, streams: 1, width: 320, height: 240 }), { format: 'AVI', width: 320, height: 240, tracks: 1 }],
    ['an AVI without a main header', bytes('RIFF', le32(100), 'AVI ', 'LIST', zeros(60)), { format: 'AVI', note: '未找到 avih header' }],
    ['an AVI whose main header is cut', avi({ microsPerFrame: 1, bytesPerSecond: 1, frames: 1, streams: 1, width: 1, height: 1 }).subarray(0, 70), { format: 'AVI', note: '未找到 avih header' }],
    [
      'a WebM with a float32 duration',
      bytes(header('webm'), segment(info(timecodeScale(1_000_000), duration(f32(61_500))), tracks(trackEntry(1, 'V_VP9', [640, 360]), trackEntry(2, 'A_OPUS')))),
      { format: 'WebM', codec: 'V_VP9, A_OPUS', width: 640, height: 360, duration: '1:02', tracks: 2, note: 'EBML DocType webm' },
    ],
    [
      'a WebM without a timecode scale',
      bytes(header('webm'), segment(info(duration(f64(61_500))))),
      { format: 'WebM', duration: '1:02', note: 'EBML DocType webm' },
    ],
    [
      'a Matroska file of another timecode scale, repeated codecs and an audio entry with picture fields',
      bytes(
        header('matroska\0\0'),
        unknownSizeSegment(
          ebml([0xec], zeros(3)),
          info(timecodeScale(1_000), duration(f64(5_000_000))),
          tracks(
            trackEntry(2, 'A_AAC', [99, 99]),
            trackEntry(1, 'V_MPEG4/ISO/AVC', [1920, 1080]),
            trackEntry(1, 'V_MPEG4/ISO/AVC', [0, 800]),
            trackEntry(17, 'S_TEXT/UTF8'),
            trackEntry(2, 'A_AC3'),
            trackEntry(2, 'A_DTS'),
          ),
        ),
      ),
      { format: 'Matroska', codec: 'A_AAC, V_MPEG4/ISO/AVC, S_TEXT/UTF8, A_AC3', width: 1920, height: 800, duration: '0:05', tracks: 6, note: 'EBML DocType matroska' },
    ],
    ['an EBML file without a DocType', bytes(ebml(EBML_ID, ebml([0x42, 0x86], [1])), [0, 0, 0]), { format: 'EBML', note: '已识别 EBML 容器' }],
    [
      'a WebM cut inside its segment',
      bytes(header('webm'), segment(info(duration(f32(61_500))), tracks(trackEntry(1, 'V_VP8', [320, 240])), ebml([0x1f, 0x43, 0xb6, 0x75], zeros(100)))).subarray(0, 90),
      { format: 'WebM', note: 'EBML DocType webm' },
    ],
    [
      'an HLS master playlist with three variants',
      bytes('\uFEFF  #EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-STREAM-INF:BANDWIDTH=1280000,RESOLUTION=640x360\nlow.m3u8\n#EXT-X-STREAM-INF:bandwidth=2560000\nmid.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=7680000\nhigh.m3u8\n'),
      { format: 'HLS', segments: 0, variants: 3, bitrate: '1280 kbps' },
    ],
    [
      'an HLS media playlist of six 10 s segments',
      bytes('#EXTM3U\r\n#EXT-X-TARGETDURATION:10\r\n', '#EXTINF:10.000,\r\nseg.ts\r\n'.repeat(6), '#EXT-X-ENDLIST\r\n'),
      { format: 'HLS', segments: 6, variants: 0, duration: '1:00' },
    ],
    [
      'a DASH manifest',
      bytes('<?xml version="1.0"?>\n<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" mediaPresentationDuration="PT1H2M3S">\n<Period><AdaptationSet><Representation id="1"/><Representation id="2">\n<SegmentList><SegmentURL media="a"/><SegmentURL media="b"/></SegmentList></Representation>\n<SegmentTemplate><SegmentTimeline><S t="0" d="10"/><S d="10"/></SegmentTimeline></SegmentTemplate></AdaptationSet></Period></MPD>'),
      { format: 'DASH', duration: '1:02:03', variants: 2, segments: 4 },
    ],
    ['a DASH manifest with a decimal duration', bytes('<mpd mediaPresentationDuration="pt1.5m"></mpd>'), { format: 'DASH', duration: '1:30', variants: 0, segments: 0 }],
    ['a DASH manifest with a duration in days', bytes('<MPD\nmediaPresentationDuration="P1DT2H">'), { format: 'DASH', duration: 'P1DT2H', variants: 0, segments: 0 }],
  ];

  it.each(cases)('reads %s', (_name, input, expected) => {
    expect(inspectVideoHeader(input, 'bin', '', 'x.bin')).toEqual(expected);
  });

  it('takes the file for unrecognised or unreadable bytes', () => {
    const table: Array<[Uint8Array, [string, string, string], MediaHeaderInfo]> = [
      [bytes('FLV', [1, 5, 0, 0, 0, 9]), ['flv', 'video/x-flv', 'a.flv'], { format: 'FLV', note: '暂未识别视频头结构' }],
      [bytes([0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11]), ['wmv', '', 'a.wmv'], { format: 'WMV', note: '暂未识别视频头结构' }],
      [bytes('RIFF', le32(4), 'AVI ', zeros(20)), ['', 'video/x-msvideo', 'clip'], { format: 'VIDEO/X-MSVIDEO', note: '暂未识别视频头结构' }],
      [bytes('<MPDx>'), ['', '', 'stream.manifest.mpd'], { format: 'MPD', note: '暂未识别视频头结构' }],
      [bytes([0x1a, 0x45, 0xdf, 0xa3, 0x80]), ['', '', ''], { format: 'VIDEO', note: '暂未识别视频头结构' }],
      [new Uint8Array(0), ['mp4', 'video/mp4', 'a.mp4'], { format: 'MP4', note: '无法读取本地头信息' }],
    ];
    for (const [input, [ext, mime, name], expected] of table) {
      expect(inspectVideoHeader(input, ext, mime, name)).toEqual(expected);
    }
  });

  it('reads the segment of a partial head up to its end instead of dropping it', () => {
    const file = bytes(header('webm'), segment(info(duration(f32(61_500))), tracks(trackEntry(1, 'V_VP9', [854, 480])), ebml([0x1f, 0x43, 0xb6, 0x75], zeros(1000))));
    const head = file.subarray(0, file.length - 500);
    expect(inspectVideoHeader(head, 'webm', '', 'a.webm').duration).toBeUndefined();
    expect(inspectVideoHeader(head, 'webm', '', 'a.webm', { partial: true })).toEqual({
      format: 'WebM', codec: 'V_VP9', width: 854, height: 480, duration: '1:02', tracks: 1, note: 'EBML DocType webm',
    });
  });

  it('looks at only the first 64 KB for a playlist', () => {
    const late = bytes(' '.repeat(70_000), '#EXTM3U\n');
    expect(inspectVideoHeader(late, 'm3u8', '', 'a.m3u8')).toEqual({ format: 'M3U8', note: '暂未识别视频头结构' });
  });
});

describe('readEbmlElements', () => {
  it('keeps ID marker bits, strips size markers and stops at a broken element', () => {
    const input = bytes([0x1a, 0x45, 0xdf, 0xa3, 0x82, 1, 2], [0xec, 0x40, 0x02, 9, 9], [0x86, 0x85, 1]);
    expect(readEbmlElements(input, 0, input.length)).toEqual([
      { id: 0x1a45dfa3, start: 5, end: 7 },
      { id: 0xec, start: 10, end: 12 },
    ]);
    // An ID of five or more bytes ends the walk.
    expect(readEbmlElements(bytes([0x08, 1, 2, 3, 4, 0x80]), 0, 6)).toEqual([]);
  });

  it('reads an unknown size to the end of the range and at most 256 elements', () => {
    expect(readEbmlElements(bytes([0xa3, 0xff, 1, 2, 3]), 0, 5)).toEqual([{ id: 0xa3, start: 2, end: 5 }]);
    const many = bytes(...Array.from({ length: 300 }, () => [0xec, 0x80]));
    expect(readEbmlElements(many, 0, many.length)).toHaveLength(256);
  });
});
