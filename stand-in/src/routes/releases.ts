// The release routes: the update answer and the packages, and the control routes that set them. The records and the state are in ../releases.ts.
import { HttpError, MSG, ok, sendError, type Reply } from '../http.ts';
import type { Context, Route } from '../router.ts';
import type { JsonObject } from '../rules.ts';
import { bad, integerIn, MAX_PACKAGE_BYTES, NAME, streamFile } from '../releases.ts';

function fileName(ctx: Context): string {
  const name = ctx.params['name'] ?? '';
  if (!NAME.test(name)) throw bad('name 需为1-64位字母、数字、.、_ 或 -');
  return name;
}

export const releaseRoutes: Route[] = [
  {
    method: 'GET',
    pattern: '/api/updates/:target/:version',
    handle: ({ store }) => {
      const { status, body } = store.releases.answer;
      if (body === null) return { status, stream: (res) => { res.writeHead(status, { 'Cache-Control': 'no-store' }); res.end(); } };
      return { status, stream: (res) => {
        const data = Buffer.from(body, 'utf8');
        res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': String(data.length), 'Cache-Control': 'no-store' });
        res.end(data);
      } };
    },
  },
  {
    method: 'GET',
    pattern: '/api/update-files/:name',
    handle: (ctx) => {
      const file = ctx.store.releases.files.get(ctx.params['name'] ?? '');
      if (!file) throw new HttpError(404, '文件不存在');
      if (file.status !== 200) return { status: file.status, stream: (res) => sendError(res, file.status, '文件不可用') };
      return { status: 200, stream: (res) => streamFile(file, res) };
    },
  },
];

/** `{status?, manifest?, rawManifest?}`: a manifest (an object, or any text) answered with `status` (200 by default), or a bodyless status such as 204. */
function setRelease(ctx: Context): Reply {
  const body: JsonObject = ctx.body.length === 0 ? {} : ctx.json();
  const { manifest, rawManifest } = body;
  const status = body['status'] ?? (manifest === undefined && rawManifest === undefined ? 204 : 200);
  if (!integerIn(status, 200, 599)) throw bad('status 必须是 200-599 的整数');
  if (manifest !== undefined && rawManifest !== undefined) throw bad('manifest 与 rawManifest 只能给一个');
  if (manifest !== undefined && (manifest === null || typeof manifest !== 'object' || Array.isArray(manifest))) {
    throw bad('manifest 必须是对象');
  }
  if (rawManifest !== undefined && typeof rawManifest !== 'string') throw bad('rawManifest 必须是字符串');
  const text = manifest !== undefined ? JSON.stringify(manifest) : (rawManifest as string | undefined) ?? null;
  if (status === 204 && text !== null) throw bad('204 不带正文');
  ctx.store.releases.answer = { status, body: text };
  return ok({ ok: true });
}

function putFile(ctx: Context): Reply {
  const name = fileName(ctx);
  ctx.store.releases.files.set(name, {
    data: Buffer.from(ctx.body),
    contentLength: true,
    chunkSizes: null,
    chunkDelayMs: 0,
    stallAfter: null,
    status: 200,
  });
  return ok({ ok: true, size: ctx.body.length, url: `/api/update-files/${name}` });
}

/** `{contentLength?, chunkSizes?, chunkDelayMs?, stallAfter?, status?}` for a package already put. */
function serveFileAs(ctx: Context): Reply {
  const file = ctx.store.releases.files.get(fileName(ctx));
  if (!file) throw new HttpError(404, '文件不存在');
  const body = ctx.json();
  const { contentLength, chunkSizes, chunkDelayMs, stallAfter, status } = body;
  if (contentLength !== undefined && typeof contentLength !== 'boolean') throw bad('contentLength 必须是布尔值');
  if (chunkSizes !== undefined && chunkSizes !== null &&
      !(Array.isArray(chunkSizes) && chunkSizes.length > 0 && chunkSizes.length <= 1000 &&
        chunkSizes.every((n) => integerIn(n, 1, MAX_PACKAGE_BYTES)))) {
    throw bad('chunkSizes 必须是 1-1000 个正整数');
  }
  if (chunkDelayMs !== undefined && !integerIn(chunkDelayMs, 0, 10_000)) throw bad('chunkDelayMs 必须是 0-10000 的整数');
  if (stallAfter !== undefined && stallAfter !== null && !integerIn(stallAfter, 0, MAX_PACKAGE_BYTES)) {
    throw bad('stallAfter 必须是非负整数');
  }
  if (status !== undefined && !integerIn(status, 200, 599)) throw bad('status 必须是 200-599 的整数');
  if (contentLength !== undefined) file.contentLength = contentLength as boolean;
  if (chunkSizes !== undefined) file.chunkSizes = chunkSizes as number[] | null;
  // Pieces are kept apart by a pause unless the test says otherwise.
  file.chunkDelayMs = (chunkDelayMs as number | undefined) ?? (file.chunkSizes ? 20 : 0);
  if (stallAfter !== undefined) file.stallAfter = stallAfter as number | null;
  if (status !== undefined) file.status = status as number;
  const { data, ...serving } = file;
  return ok({ ...serving, size: data.length });
}

export const releaseControlRoutes: Route[] = [
  { method: 'GET', pattern: '/__control/release', handle: ({ store }) => ok(store.releases.answer) },
  { method: 'PUT', pattern: '/__control/release', handle: setRelease },
  {
    method: 'PUT',
    pattern: '/__control/update-files/:name',
    bodyLimit: MAX_PACKAGE_BYTES,
    tooLargeMessage: MSG.tooLarge,
    handle: putFile,
  },
  { method: 'POST', pattern: '/__control/update-files/:name/serving', handle: serveFileAs },
];
