// Files the preview views fetch by address: put by tests through the control API, served under
// /api/files/preview/<name>, some only to a signed-in caller. Replies are written in pieces that
// wait for the client, so a client that stops reading after the headers stops the transfer, and
// the bytes actually handed to clients are counted for tests to read.
// The routes are in routes/preview-files.ts.
import type { ServerResponse } from 'node:http';

export const MAX_PREVIEW_FILE_BYTES = 256 * 1024 * 1024;
export const PREVIEW_FILE_MSG = { notFound: '文件不存在' } as const;
export const DEFAULT_TYPE = 'application/octet-stream';
const PIECE = 64 * 1024;
// A media type with optional parameters, printable ASCII only (it becomes a header value).
export const MEDIA_TYPE = /^[A-Za-z0-9!#$&^_.+-]+\/[A-Za-z0-9!#$&^_.+-]+(\s*;[\x20-\x7e]*)?$/;

export interface PreviewFile {
  data: Buffer;
  type: string;
  /** Served only with the bearer token of a live session. */
  auth: boolean;
  /** GET requests answered with the file's bytes. */
  reads: number;
  /** Of those, replies whose every byte was written. */
  complete: number;
  /** Body bytes handed to clients over all reads. */
  sent: number;
}

export class PreviewFiles {
  readonly files = new Map<string, PreviewFile>();

  clear(): void {
    this.files.clear();
  }
}

/** A name is any text of 1-128 characters without slashes or control characters. */
export function validFileName(name: string): boolean {
  return name.length >= 1 && name.length <= 128 && name !== '.' && name !== '..' && !/[/\\\x00-\x1f\x7f]/.test(name);
}

export type ByteRange = { start: number; end: number } | 'unsatisfiable' | null;

/**
 * The one range of a `Range: bytes=...` header within `size` bytes (end inclusive); null when the
 * header is absent or not a single byte range (the whole file is sent then).
 */
export function parseRange(header: string | undefined, size: number): ByteRange {
  if (header === undefined) return null;
  const m = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  if (!m || (m[1] === '' && m[2] === '')) return null;
  if (m[1] === '') {
    const suffix = Number(m[2]);
    if (suffix === 0 || size === 0) return 'unsatisfiable';
    return { start: Math.max(0, size - suffix), end: size - 1 };
  }
  const start = Number(m[1]);
  const end = m[2] === '' ? size - 1 : Math.min(Number(m[2]), size - 1);
  if (m[2] !== '' && Number(m[2]) < start) return null;
  if (start >= size) return 'unsatisfiable';
  return { start, end };
}

export function writeBody(file: PreviewFile, res: ServerResponse, start: number, end: number): void {
  let offset = start;
  const next = () => {
    while (offset <= end) {
      if (res.destroyed) return;
      const chunk = file.data.subarray(offset, Math.min(offset + PIECE, end + 1));
      offset += chunk.length;
      file.sent += chunk.length;
      if (!res.write(chunk)) {
        res.once('drain', next);
        return;
      }
    }
    file.complete += 1;
    res.end();
  };
  next();
}
