import { inspectVideoHeader } from './header';
import { HEAD_READ_BYTES, WHOLE_READ_LIMIT, readVideoHeaderBytes } from './read';
import { withReadableFileObjects } from '../../test/fileObjects';

withReadableFileObjects();

const be32 = (v: number) => [(v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff];
const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0));
const box = (type: string, payload: number[] = []) => Uint8Array.from([...be32(payload.length + 8), ...ascii(type), ...payload]);
const zeros = (n: number) => Array<number>(n).fill(0);

const FTYP = box('ftyp', [...ascii('isom'), 0, 0, 2, 0, ...ascii('isomiso2')]);
const MVHD = box('mvhd', [0, 0, 0, 0, ...zeros(8), ...be32(1000), ...be32(125_000), ...zeros(80)]);
const TKHD = box('tkhd', [0, 0, 0, 3, ...zeros(72), ...be32(1280 * 65536), ...be32(720 * 65536)]);
const MOOV = box('moov', [...MVHD, ...box('trak', [...TKHD])]);
// The media data's header alone; its bytes are a zero-filled part of the Blob.
const mdatHeader = (size: number) => Uint8Array.from([...be32(size + 8), ...ascii('mdat')]);

/** Records every range the reader takes out of the Blob. */
function recordSlices() {
  const ranges: Array<[number, number]> = [];
  const slice = Blob.prototype.slice;
  vi.spyOn(Blob.prototype, 'slice').mockImplementation(function (this: Blob, start?: number, end?: number, type?: string) {
    ranges.push([start ?? 0, Math.min(end ?? this.size, this.size)]);
    return slice.call(this, start, end, type);
  });
  return ranges;
}
const bytesRead = (ranges: Array<[number, number]>) => ranges.reduce((sum, [start, end]) => sum + (end - start), 0);

describe('readVideoHeaderBytes', () => {
  it('reads a small file whole', async () => {
    const file = new Blob([FTYP, mdatHeader(100), new Uint8Array(100), MOOV]);
    const { bytes, partial } = await readVideoHeaderBytes(file);
    expect(partial).toBe(false);
    expect(bytes).toHaveLength(file.size);
  });

  it('finds the movie index at the end of a large MP4 by reading its head and box headers only', async () => {
    const media = WHOLE_READ_LIMIT + 3 * 1024 * 1024;
    const file = new Blob([FTYP, mdatHeader(media), new Uint8Array(media), MOOV]);
    const ranges = recordSlices();
    const header = await readVideoHeaderBytes(file);
    expect(inspectVideoHeader(header.bytes, 'mp4', 'video/mp4', 'big.mp4', header)).toEqual({
      format: 'MP4', codec: 'isom', duration: '2:05', tracks: 1, width: 1280, height: 720,
    });
    expect(bytesRead(ranges)).toBeLessThan(HEAD_READ_BYTES + 1024);
    // The moov box is read from where it lies, at the tail.
    expect(ranges).toContainEqual([file.size - MOOV.length, file.size]);
  });

  it('reads only the head of a large file of another kind and says it is partial', async () => {
    const file = new Blob([Uint8Array.from([0x1a, 0x45, 0xdf, 0xa3]), new Uint8Array(WHOLE_READ_LIMIT * 2)]);
    const ranges = recordSlices();
    const { bytes, partial } = await readVideoHeaderBytes(file);
    expect(partial).toBe(true);
    expect(bytes).toHaveLength(HEAD_READ_BYTES);
    expect(bytesRead(ranges)).toBe(HEAD_READ_BYTES);
  });

  it('gives empty bytes without a Blob or when the Blob cannot be read', async () => {
    expect((await readVideoHeaderBytes(undefined)).bytes).toHaveLength(0);
    const broken = new Blob([new Uint8Array(10)]);
    vi.spyOn(Blob.prototype, 'arrayBuffer').mockRejectedValue(new Error('gone'));
    expect(await readVideoHeaderBytes(broken)).toEqual({ bytes: new Uint8Array(0), partial: false });
  });
});
