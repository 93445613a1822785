// Files the preview views fetch by address: put by tests through the control API, served under
// /api/files/preview/<name>, some only to a signed-in caller. Replies are written in pieces that
// wait for the client, so a client that stops reading after the headers stops the transfer, and
// the bytes actually handed to clients are counted for tests to read.
import type { ServerResponse } from 'node:http';
import { bearerToken, HttpError, MSG, ok, type Reply } from './http.ts';
import type { Context, Route } from './router.ts';

export const MAX_PREVIEW_FILE_BYTES = 256 * 1024 * 1024;
export const PREVIEW_FILE_MSG = { notFound: '文件不存在' } as const;
const DEFAULT_TYPE = 'application/octet-stream';
const PIECE = 64 * 1024;
// A media type with optional parameters, printable ASCII only (it becomes a header value).
const MEDIA_TYPE = /^[A-Za-z0-9!#$&^_.+-]+\/[A-Za-z0-9!#$&^_.+-]+(\s*;[\x20-\x7e]*)?$/;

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

function writeBody(file: PreviewFile, res: ServerResponse, start: number, end: number): void {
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

function serve(ctx: Context): Reply {
  const file = ctx.store.previewFiles.files.get(ctx.params['name'] ?? '');
  if (!file) throw new HttpError(404, PREVIEW_FILE_MSG.notFound);
  if (file.auth) {
    const token = bearerToken(ctx.req);
    if (token === null || !ctx.store.userForToken(token)) {
      throw new HttpError(401, MSG.unauthorized, { 'WWW-Authenticate': 'Bearer' });
    }
  }
  const size = file.data.length;
  const range = parseRange(ctx.req.headers.range, size);
  if (range === 'unsatisfiable') {
    return { status: 416, stream: (res) => {
      res.writeHead(416, { 'Content-Range': `bytes */${size}`, 'Content-Length': '0' });
      res.end();
    } };
  }
  const start = range?.start ?? 0;
  const end = range?.end ?? size - 1;
  const status = range ? 206 : 200;
  return { status, stream: (res) => {
    res.writeHead(status, {
      'Content-Type': file.type,
      'Content-Length': String(end - start + 1),
      'Accept-Ranges': 'bytes',
      'Cache-Control': 'no-store',
      'X-Content-Type-Options': 'nosniff',
      ...(range ? { 'Content-Range': `bytes ${start}-${end}/${size}` } : {}),
    });
    if (ctx.req.method === 'HEAD') {
      res.end();
      return;
    }
    file.reads += 1;
    writeBody(file, res, start, end);
  } };
}

export const previewFileRoutes: Route[] = [
  { method: 'GET', pattern: '/api/files/preview/:name', handle: serve },
];

function putFile(ctx: Context): Reply {
  const name = ctx.params['name'] ?? '';
  if (!validFileName(name)) throw new HttpError(400, 'name 需为1-128个字符，不含斜杠或控制字符');
  const type = ctx.url.searchParams.get('type') ?? DEFAULT_TYPE;
  if (type.length > 200 || !MEDIA_TYPE.test(type)) throw new HttpError(400, 'type 必须是媒体类型');
  const auth = ctx.url.searchParams.get('auth');
  if (auth !== null && auth !== '0' && auth !== '1') throw new HttpError(400, 'auth 必须是 0 或 1');
  ctx.store.previewFiles.files.set(name, {
    data: Buffer.from(ctx.body),
    type,
    auth: auth === '1',
    reads: 0,
    complete: 0,
    sent: 0,
  });
  // The control API answers only to its own loopback address and port, so Host names this server.
  const url = `http://${ctx.req.headers.host}/api/files/preview/${encodeURIComponent(name)}`;
  return ok({ ok: true, size: ctx.body.length, url });
}

export const previewFileControlRoutes: Route[] = [
  {
    method: 'PUT',
    pattern: '/__control/files/:name',
    bodyLimit: MAX_PREVIEW_FILE_BYTES,
    tooLargeMessage: MSG.tooLarge,
    handle: putFile,
  },
  {
    method: 'GET',
    pattern: '/__control/files',
    handle: ({ store }) =>
      ok({
        files: [...store.previewFiles.files.entries()].map(([name, { data, type, auth, reads, complete, sent }]) => ({
          name, type, auth, size: data.length, reads, complete, sent,
        })),
      }),
  },
  {
    method: 'DELETE',
    pattern: '/__control/files',
    handle: ({ store }) => {
      store.previewFiles.clear();
      return ok({ ok: true });
    },
  },
];
