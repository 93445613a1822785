// The works routes: the list, the folders and moves. The records and the state are in ../works.ts.
import { HttpError, MSG, ok, type Reply } from '../http.ts';
import type { Context, Route } from '../router.ts';
import { charLength, fieldOf, hasControlChars, requiredString } from '../rules.ts';
import type { UserRecord } from '../accounts.ts';
import { collator, FOLDER_NAME_MAX, intParam, MOVE_MAX, WORK_CATEGORIES, WORK_MSG, WORK_PAGE_MAX, type WorkCategory, type WorkFolder, type WorkRecord } from '../works.ts';

function signedIn(ctx: Context): UserRecord {
  if (!ctx.user) throw new HttpError(401, MSG.unauthorized);
  return ctx.user;
}

function ownFolder(ctx: Context, id: string): WorkFolder {
  const folder = ctx.store.works.folders.get(id);
  if (!folder || folder.userId !== signedIn(ctx).id) throw new HttpError(404, WORK_MSG.folderNotFound);
  return folder;
}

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
