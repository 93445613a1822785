// The release endpoint the desktop program asks for updates, and the packages it downloads, with
// the control routes through which tests publish releases and decide how packages are served.
// The routes are in routes/releases.ts.
import type { ServerResponse } from 'node:http';
import { HttpError } from './http.ts';

/** What the release endpoint answers: 204 (no update), a manifest, or another status. */
export interface ReleaseAnswer {
  status: number;
  /** The body as sent: a manifest's JSON, or any text a test wants the program to read. */
  body: string | null;
}

/** A package and how it is served. */
export interface UpdateFile {
  data: Buffer;
  /** Send Content-Length (else the body is sent chunked). */
  contentLength: boolean;
  /** Sizes of the pieces written, the last one repeated; null: one piece. */
  chunkSizes: number[] | null;
  /** Pause between pieces, so that each reaches the client as a piece of its own. */
  chunkDelayMs: number;
  /** Send this many bytes, then nothing more while the connection lasts; null: everything. */
  stallAfter: number | null;
  /** Any status but 200 is answered with a JSON error instead of the bytes. */
  status: number;
}

export const MAX_PACKAGE_BYTES = 256 * 1024 * 1024;
export const NAME = /^[A-Za-z0-9._-]{1,64}$/;

export class Releases {
  answer: ReleaseAnswer = { status: 204, body: null };
  readonly files = new Map<string, UpdateFile>();

  clear(): void {
    this.answer = { status: 204, body: null };
    this.files.clear();
  }
}

export function bad(message: string): HttpError {
  return new HttpError(400, message);
}

/** Writes the package in its pieces, pausing between them, and stops early for a stall. */
export function streamFile(file: UpdateFile, res: ServerResponse): void {
  const headers: Record<string, string> = { 'Content-Type': 'application/octet-stream', 'X-Content-Type-Options': 'nosniff' };
  if (file.contentLength) headers['Content-Length'] = String(file.data.length);
  res.writeHead(200, headers);
  const end = Math.min(file.stallAfter ?? file.data.length, file.data.length);
  const sizes = file.chunkSizes ?? [Math.max(1, file.data.length)];
  let offset = 0;
  let piece = 0;
  const next = () => {
    if (res.destroyed) return;
    if (offset >= end) {
      if (file.stallAfter === null) res.end();
      return; // a stall keeps the answer open until the client or the server gives up
    }
    const size = sizes[Math.min(piece, sizes.length - 1)]!;
    const chunk = file.data.subarray(offset, Math.min(offset + size, end));
    offset += chunk.length;
    piece += 1;
    res.write(chunk);
    setTimeout(next, offset < end ? file.chunkDelayMs : 0);
  };
  next();
}

export function integerIn(value: unknown, min: number, max: number): value is number {
  return Number.isInteger(value) && (value as number) >= min && (value as number) <= max;
}
