// Bounded reading for the header panel: a video may be several GiB, and the panel needs only its
// head, or, for an MP4 whose index (moov) was written last, the box headers and that one box.

export interface VideoHeaderBytes {
  bytes: Uint8Array;
  /** Only the head of a larger file: an element may run past the end of these bytes. */
  partial: boolean;
}

/** Files up to this size are read whole. */
export const WHOLE_READ_LIMIT = 16 * 1024 * 1024;
/** Of larger files, this much of the head. */
export const HEAD_READ_BYTES = 1024 * 1024;
/** A movie index larger than this is not read (it would describe hours of thousands of tracks). */
export const MOOV_READ_LIMIT = 32 * 1024 * 1024;
const TOP_LEVEL_BOX_LIMIT = 512;

const EMPTY: VideoHeaderBytes = { bytes: new Uint8Array(0), partial: false };

async function readRange(blob: Blob, start: number, end: number): Promise<Uint8Array> {
  return new Uint8Array(await blob.slice(start, end).arrayBuffer());
}

const u32be = (b: Uint8Array, o: number) => ((b[o] << 24) | (b[o + 1] << 16) | (b[o + 2] << 8) | b[o + 3]) >>> 0;

function isIsoHead(head: Uint8Array): boolean {
  return head.length >= 12 && String.fromCharCode(...head.subarray(4, 8)) === 'ftyp';
}

/** The ftyp and moov boxes of an ISO media file, laid one after the other, wherever moov lies.
 *  Every other top-level box (mdat above all) is passed by its header alone. */
async function readIsoSkeleton(blob: Blob, head: Uint8Array): Promise<Uint8Array> {
  const parts: Uint8Array[] = [];
  let pos = 0;
  for (let count = 0; count < TOP_LEVEL_BOX_LIMIT && pos + 8 <= blob.size; count += 1) {
    const header = pos + 16 <= head.length ? head.subarray(pos, pos + 16) : await readRange(blob, pos, pos + 16);
    if (header.length < 8) break;
    let size = u32be(header, 0);
    const type = String.fromCharCode(...header.subarray(4, 8));
    if (size === 1) {
      if (header.length < 16) break;
      size = u32be(header, 8) * 2 ** 32 + u32be(header, 12);
    }
    if (size < 8 || pos + size > blob.size) break;
    if (type === 'ftyp' || (type === 'moov' && size <= MOOV_READ_LIMIT)) {
      parts.push(pos + size <= head.length ? head.subarray(pos, pos + size) : await readRange(blob, pos, pos + size));
      if (type === 'moov') break;
    }
    pos += size;
  }
  const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

/** What `inspectVideoHeader` gets: the whole of a small file; the head of a large one, or for an MP4
 *  its ftyp and moov boxes. A file that cannot be read gives empty bytes. */
export async function readVideoHeaderBytes(blob: Blob | undefined): Promise<VideoHeaderBytes> {
  if (!blob) return EMPTY;
  try {
    if (blob.size <= WHOLE_READ_LIMIT) return { bytes: await readRange(blob, 0, blob.size), partial: false };
    const head = await readRange(blob, 0, HEAD_READ_BYTES);
    if (isIsoHead(head)) return { bytes: await readIsoSkeleton(blob, head), partial: false };
    return { bytes: head, partial: true };
  } catch {
    return EMPTY;
  }
}
