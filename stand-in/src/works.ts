// The user's works (files the agent made) and the folders the user sorts them into, under
// /api/user/artifacts. Their content is read from a second origin without the sign-in token, as
// the service hands out plain addresses: the content server answers there with CORS "*".
import { randomBytes } from 'node:crypto';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { HttpError, MSG, ok, sendError, type Reply } from './http.ts';
import type { Context, Route } from './router.ts';
import { charLength, fieldOf, hasControlChars, requiredString } from './rules.ts';
import type { UserRecord } from './accounts.ts';

export const WORK_CATEGORIES = ['image', 'video', 'audio', 'document', 'other'] as const;
export type WorkCategory = (typeof WORK_CATEGORIES)[number];
export const WORK_PAGE_MAX = 200;
const FOLDER_NAME_MAX = 50;
const MOVE_MAX = 1000;
export const WORKS_PATH = '/works/';

export const WORK_MSG = {
  notFound: '作品不存在',
  folderNotFound: '文件夹不存在',
  folderNameRequired: '文件夹名称不能为空',
  folderNameTooLong: `文件夹名称不能超过${FOLDER_NAME_MAX}个字符`,
  idsRequired: '请选择要移动的作品',
} as const;

export interface WorkRecord {
  id: string;
  userId: string;
  filename: string;
  mimeType: string;
  category: WorkCategory;
  conversationId: string | null;
  folderId: string | null;
  timestamp: number;
  /** Unguessable key of the content's address. */
  key: string;
  data: Buffer;
}

export interface WorkFolder {
  id: string;
  userId: string;
  name: string;
}

export class Works {
  readonly works = new Map<string, WorkRecord>();
  readonly folders = new Map<string, WorkFolder>();
  /** Origin of the content server, e.g. "http://127.0.0.1:8788"; set once it listens. */
  contentBase = '';

  clear(): void {
    this.works.clear();
    this.folders.clear();
  }

  add(input: Omit<WorkRecord, 'id' | 'key'>): WorkRecord {
    const work: WorkRecord = { ...input, id: `art-${randomBytes(8).toString('hex')}`, key: randomBytes(16).toString('hex') };
    this.works.set(work.id, work);
    return work;
  }

  addFolder(userId: string, name: string): WorkFolder {
    const folder = { id: `af-${randomBytes(8).toString('hex')}`, userId, name };
    this.folders.set(folder.id, folder);
    return folder;
  }

  urlOf(work: WorkRecord): string {
    return `${this.contentBase}${WORKS_PATH}${work.key}/${encodeURIComponent(work.filename)}`;
  }

  publicWork(work: WorkRecord): Record<string, unknown> {
    return {
      id: work.id,
      filename: work.filename,
      url: this.urlOf(work),
      mimeType: work.mimeType,
      size: work.data.length,
      category: work.category,
      ...(work.conversationId !== null ? { conversationId: work.conversationId } : {}),
      folderId: work.folderId,
      timestamp: new Date(work.timestamp).toISOString(),
    };
  }

  ofUser(userId: string): WorkRecord[] {
    return [...this.works.values()].filter((w) => w.userId === userId);
  }

  byKey(key: string): WorkRecord | undefined {
    for (const work of this.works.values()) if (work.key === key) return work;
    return undefined;
  }
}

function signedIn(ctx: Context): UserRecord {
  if (!ctx.user) throw new HttpError(401, MSG.unauthorized);
  return ctx.user;
}

function ownFolder(ctx: Context, id: string): WorkFolder {
  const folder = ctx.store.works.folders.get(id);
  if (!folder || folder.userId !== signedIn(ctx).id) throw new HttpError(404, WORK_MSG.folderNotFound);
  return folder;
}

function intParam(url: URL, name: string, fallback: number, min: number, max: number): number {
  const raw = url.searchParams.get(name);
  if (raw === null) return fallback;
  if (!/^\d+$/.test(raw)) throw new HttpError(400, MSG.badParam);
  const n = Number(raw);
  if (n < min || n > max) throw new HttpError(400, MSG.badParam);
  return n;
}

const collator = new Intl.Collator('zh-CN', { numeric: true });

function list(ctx: Context): Reply {
  const user = signedIn(ctx);
  const { url } = ctx;
  const limit = intParam(url, 'limit', 60, 1, WORK_PAGE_MAX);
  const offset = intParam(url, 'offset', 0, 0, Number.MAX_SAFE_INTEGER);
  const category = url.searchParams.get('category');
  if (category !== null && category !== 'all' && !WORK_CATEGORIES.includes(category as WorkCategory)) throw new HttpError(400, MSG.badParam);
  const folderParam = url.searchParams.get('folderId');
  const folderId = folderParam === null || folderParam === 'unfiled' ? folderParam : ownFolder(ctx, folderParam).id;
  const q = (url.searchParams.get('q') ?? '').trim().toLowerCase();
  const sort = url.searchParams.get('sort') ?? 'time';
  if (!['time', 'name', 'size'].includes(sort)) throw new HttpError(400, MSG.badParam);
  let works = ctx.store.works.ofUser(user.id).filter(
    (w) =>
      (category === null || category === 'all' || w.category === category) &&
      (folderId === null || (folderId === 'unfiled' ? w.folderId === null : w.folderId === folderId)) &&
      (q === '' || w.filename.toLowerCase().includes(q)),
  );
  const byId = (a: WorkRecord, b: WorkRecord) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
  works = works.sort((a, b) => {
    if (sort === 'name') return collator.compare(a.filename, b.filename) || byId(a, b);
    if (sort === 'size') return b.data.length - a.data.length || byId(a, b);
    return b.timestamp - a.timestamp || byId(a, b);
  });
  return ok({ items: works.slice(offset, offset + limit).map((w) => ctx.store.works.publicWork(w)), total: works.length });
}

function folderName(ctx: Context): string {
  const name = requiredString(ctx.json(), 'name', WORK_MSG.folderNameRequired, 1000).trim();
  if (name === '') throw new HttpError(400, WORK_MSG.folderNameRequired);
  if (charLength(name) > FOLDER_NAME_MAX) throw new HttpError(400, WORK_MSG.folderNameTooLong);
  if (hasControlChars(name)) throw new HttpError(400, MSG.badParam);
  return name;
}

function folders(ctx: Context): Reply {
  const user = signedIn(ctx);
  const mine = ctx.store.works.ofUser(user.id);
  return ok({
    folders: [...ctx.store.works.folders.values()]
      .filter((f) => f.userId === user.id)
      .map((f) => ({ id: f.id, name: f.name, count: mine.filter((w) => w.folderId === f.id).length })),
    unfiledCount: mine.filter((w) => w.folderId === null).length,
  });
}

function moveWorks(ctx: Context): Reply {
  const user = signedIn(ctx);
  const body = ctx.json();
  const ids = fieldOf(body, 'ids');
  if (!Array.isArray(ids) || ids.length === 0) throw new HttpError(400, WORK_MSG.idsRequired);
  if (ids.length > MOVE_MAX || !ids.every((id) => typeof id === 'string')) throw new HttpError(400, MSG.badParam);
  if (!Object.prototype.hasOwnProperty.call(body, 'folderId')) throw new HttpError(400, MSG.badParam);
  const target = body['folderId'];
  if (target !== null && typeof target !== 'string') throw new HttpError(400, MSG.badParam);
  const folderId = target === null ? null : ownFolder(ctx, target).id;
  const works = (ids as string[]).map((id) => {
    const work = ctx.store.works.works.get(id);
    if (!work || work.userId !== user.id) throw new HttpError(404, WORK_MSG.notFound);
    return work;
  });
  for (const work of works) work.folderId = folderId;
  return ok({ ok: true, moved: works.length });
}

export const workRoutes: Route[] = [
  { method: 'GET', pattern: '/api/user/artifacts', auth: true, handle: list },
  { method: 'GET', pattern: '/api/user/artifacts/folders', auth: true, handle: folders },
  {
    method: 'POST',
    pattern: '/api/user/artifacts/folders',
    auth: true,
    handle: (ctx) => {
      const folder = ctx.store.works.addFolder(signedIn(ctx).id, folderName(ctx));
      return ok({ id: folder.id, name: folder.name, count: 0 });
    },
  },
  { method: 'PUT', pattern: '/api/user/artifacts/folders/move', auth: true, handle: moveWorks },
  {
    method: 'PATCH',
    pattern: '/api/user/artifacts/folders/:id',
    auth: true,
    handle: (ctx) => {
      const folder = ownFolder(ctx, ctx.params['id'] ?? '');
      folder.name = folderName(ctx);
      return ok({ ok: true });
    },
  },
  {
    method: 'DELETE',
    pattern: '/api/user/artifacts/folders/:id',
    auth: true,
    handle: (ctx) => {
      const folder = ownFolder(ctx, ctx.params['id'] ?? '');
      for (const work of ctx.store.works.works.values()) if (work.folderId === folder.id) work.folderId = null;
      ctx.store.works.folders.delete(folder.id);
      return ok({ ok: true });
    },
  },
  {
    method: 'DELETE',
    pattern: '/api/user/artifacts/:id',
    auth: true,
    handle: (ctx) => {
      const work = ctx.store.works.works.get(ctx.params['id'] ?? '');
      if (!work || work.userId !== signedIn(ctx).id) throw new HttpError(404, WORK_MSG.notFound);
      ctx.store.works.works.delete(work.id);
      return ok({ ok: true });
    },
  },
];

/**
 * The content server: GET (and HEAD) `/works/<key>/<name>` answers the work's bytes to anyone,
 * CORS "*" and never with credentials, as a storage host would.
 */
export function serveWorkContent(works: Works, req: IncomingMessage, res: ServerResponse): void {
  res.setHeader('Access-Control-Allow-Origin', '*');
  const method = req.method ?? 'GET';
  req.resume();
  if (method === 'OPTIONS') {
    res.writeHead(204, { 'Access-Control-Allow-Methods': 'GET, HEAD', 'Access-Control-Max-Age': '600' });
    res.end();
    return;
  }
  const path = (req.url ?? '').split('?')[0]!;
  const m = /^\/works\/([0-9a-f]{32})\/[^/]+$/.exec(path);
  const work = m ? works.byKey(m[1]!) : undefined;
  if (!work) {
    sendError(res, 404, WORK_MSG.notFound);
    return;
  }
  if (method !== 'GET' && method !== 'HEAD') {
    sendError(res, 405, MSG.badMethod, { Allow: 'GET, HEAD' });
    return;
  }
  res.writeHead(200, {
    'Content-Type': work.mimeType,
    'Content-Length': String(work.data.length),
    'Cache-Control': 'no-store',
    'X-Content-Type-Options': 'nosniff',
  });
  res.end(method === 'HEAD' ? undefined : work.data);
}
