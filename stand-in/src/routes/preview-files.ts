// The preview file routes: serving by address and the control route that puts a file. The records and the state are in ../preview-files.ts.
import { bearerToken, HttpError, MSG, ok, type Reply } from '../http.ts';
import type { Context, Route } from '../router.ts';
import { DEFAULT_TYPE, MAX_PREVIEW_FILE_BYTES, MEDIA_TYPE, parseRange, PREVIEW_FILE_MSG, validFileName, writeBody } from '../preview-files.ts';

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
