// Sound as the service takes it: 16 kHz mono signed 16-bit little-endian. A recording is a list of
// blocks as they came from the capture callback; frames and the WAV are cut from those blocks
// without ever joining them into one array, so a long meeting costs its samples once.

export const MEETING_SAMPLE_RATE = 16_000;
/** A live frame goes out once this much sound is pending. */
export const MEETING_CHUNK_MS = 2_000;
export const CHUNK_SAMPLES = (MEETING_SAMPLE_RATE * MEETING_CHUNK_MS) / 1000;
/** Largest sample payload of one frame when the recording is replayed: 30 s. */
export const REPLAY_FRAME_BYTES = 960_000;
const FRAME_MARK = [0x50, 0x43, 0x4d, 0x00]; // "PCM\0"
export const WAV_HEADER_BYTES = 44;

/**
 * Linear resampling of one block, nothing carried over from the block before: at 48 kHz a block
 * of 4,096 frames gives 1,365 samples.
 */
export function resampleLinear(input: Float32Array, sourceRate: number, targetRate: number): Float32Array {
  if (sourceRate === targetRate || !(sourceRate > 0)) return input;
  const ratio = sourceRate / targetRate;
  const length = Math.floor(input.length / ratio);
  const out = new Float32Array(Math.max(0, length));
  for (let k = 0; k < out.length; k++) {
    const position = k * ratio;
    const i = Math.floor(position);
    const f = position - i;
    const a = input[i] ?? 0;
    const b = input[i + 1] ?? a;
    out[k] = a + (b - a) * f;
  }
  return out;
}

/** Clamps to -1..1 and scales asymmetrically (-1 → -32768, 1 → 32767), the fraction dropped toward zero. */
export function toInt16(input: Float32Array): Int16Array {
  const out = new Int16Array(input.length);
  for (let i = 0; i < input.length; i++) {
    const s = Math.max(-1, Math.min(1, input[i]!));
    out[i] = Math.trunc(s < 0 ? s * 32768 : s * 32767);
  }
  return out;
}

/** Joins blocks into one array of `total` samples (what does not fit is left out). */
export function concatPcm(blocks: readonly Int16Array[], total: number): Int16Array {
  const out = new Int16Array(total);
  let at = 0;
  for (const block of blocks) {
    if (at >= total) break;
    const part = block.length <= total - at ? block : block.subarray(0, total - at);
    out.set(part, at);
    at += part.length;
  }
  return out;
}

function writeSamples(view: DataView, offset: number, samples: Int16Array): void {
  for (let i = 0; i < samples.length; i++) view.setInt16(offset + i * 2, samples[i]!, true);
}

/** One binary frame: the mark, then the samples of the blocks in order. */
export function pcmFrame(blocks: readonly Int16Array[]): ArrayBuffer {
  let total = 0;
  for (const b of blocks) total += b.length;
  const buffer = new ArrayBuffer(FRAME_MARK.length + total * 2);
  new Uint8Array(buffer).set(FRAME_MARK, 0);
  const view = new DataView(buffer);
  let offset = FRAME_MARK.length;
  for (const b of blocks) {
    writeSamples(view, offset, b);
    offset += b.length * 2;
  }
  return buffer;
}

/**
 * The whole recording again, in frames of at most `maxBytes` of samples, cut from the blocks as
 * they are sent (one frame in memory at a time).
 */
export function* replayFrames(blocks: readonly Int16Array[], maxBytes = REPLAY_FRAME_BYTES): Generator<ArrayBuffer> {
  const perFrame = Math.max(1, Math.floor(maxBytes / 2));
  let parts: Int16Array[] = [];
  let count = 0;
  for (const block of blocks) {
    let start = 0;
    while (start < block.length) {
      const take = Math.min(perFrame - count, block.length - start);
      parts.push(block.subarray(start, start + take));
      count += take;
      start += take;
      if (count === perFrame) {
        yield pcmFrame(parts);
        parts = [];
        count = 0;
      }
    }
  }
  if (count > 0) yield pcmFrame(parts);
}

/** The 44-byte header of a mono 16-bit PCM WAV file of `sampleCount` samples. */
export function wavHeader(sampleCount: number, sampleRate: number): ArrayBuffer {
  const buffer = new ArrayBuffer(WAV_HEADER_BYTES);
  const view = new DataView(buffer);
  const text = (offset: number, s: string) => {
    for (let i = 0; i < s.length; i++) view.setUint8(offset + i, s.charCodeAt(i));
  };
  text(0, 'RIFF');
  view.setUint32(4, 36 + sampleCount * 2, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, sampleCount * 2, true);
  return buffer;
}

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

function littleEndianBytes(block: Int16Array): Int16Array | ArrayBuffer {
  if (LITTLE_ENDIAN) return block;
  const copy = new ArrayBuffer(block.length * 2);
  writeSamples(new DataView(copy), 0, block);
  return copy;
}

/** Blocks per piece when a recording is handed over to a Blob. */
const WAV_PIECE_BLOCKS = 256;
const NO_SAMPLES = new Int16Array(0);

/**
 * The WAV file as a Blob of the header and the blocks. It is made in pieces, and each piece lets go
 * of its blocks in the list as soon as the Blob holds them, so the samples are not held twice over
 * (a Blob keeps its own copy, and one of Blobs only refers to them).
 */
export function encodeWav(blocks: Int16Array[], sampleRate = MEETING_SAMPLE_RATE): Blob {
  let total = 0;
  for (const b of blocks) total += b.length;
  const pieces: BlobPart[] = [wavHeader(total, sampleRate)];
  for (let i = 0; i < blocks.length; i += WAV_PIECE_BLOCKS) {
    const end = Math.min(blocks.length, i + WAV_PIECE_BLOCKS);
    pieces.push(new Blob(blocks.slice(i, end).map(littleEndianBytes) as BlobPart[]));
    blocks.fill(NO_SAMPLES, i, end);
  }
  return new Blob(pieces, { type: 'audio/wav' });
}
