// The knowledge base routes: the entries, the trash, uploads, downloads and the graph. The records and the state are in ../knowledge.ts.
import { formParts, HttpError, MSG, ok, type Reply } from '../http.ts';
import type { Context, Route } from '../router.ts';
import { fieldOf, requiredString } from '../rules.ts';
import type { UserRecord } from '../accounts.ts';
import { checkEntryName, checkUpload, extensionOf, graphReply, KNOWLEDGE_MSG, type KnowledgeEntry, publicEntry, TYPES, unlocked, UPLOAD_BODY_LIMIT } from '../knowledge.ts';

function signedIn(ctx: Context): UserRecord {
  if (!ctx.user) throw new HttpError(401, MSG.unauthorized);
  return ctx.user;
}

function ownWorkspaceId(ctx: Context, workspaceId: string | null | undefined): string {
  const user = signedIn(ctx);
  if (workspaceId === undefined || workspaceId === null || workspaceId === '') throw new HttpError(400, KNOWLEDGE_MSG.missingWorkspace);
  if (!ctx.store.ownWorkspace(user.id, workspaceId)) throw new HttpError(404, KNOWLEDGE_MSG.workspaceNotFound);
  return workspaceId;
}

/** The entry named by the path, when it lies in a workspace of the caller; else 404. */
function ownEntry(ctx: Context): KnowledgeEntry {
  const user = signedIn(ctx);
  const entry = ctx.store.knowledge.entries.get(ctx.params['id'] ?? '');
  if (!entry || !ctx.store.ownWorkspace(user.id, entry.workspaceId)) throw new HttpError(404, KNOWLEDGE_MSG.notFound);
  return entry;
}

function liveEntry(ctx: Context): KnowledgeEntry {
  const entry = ownEntry(ctx);
  if (entry.deletedAt !== null) throw new HttpError(404, KNOWLEDGE_MSG.notFound);
  return entry;
}

/** A destination: null for the top level, else a live folder of the same workspace. */
function destination(ctx: Context, workspaceId: string, parentId: unknown): string | null {
  if (parentId === null || parentId === undefined) return null;
  if (typeof parentId !== 'string' || parentId === '') throw new HttpError(400, MSG.badParam);
  const parent = ctx.store.knowledge.entries.get(parentId);
  if (!parent || parent.workspaceId !== workspaceId || !parent.isFolder || parent.deletedAt !== null) {
    throw new HttpError(400, KNOWLEDGE_MSG.parentNotFound);
  }
  return parent.id;
}

function listFiles(ctx: Context): Reply {
  const workspaceId = ownWorkspaceId(ctx, ctx.url.searchParams.get('workspaceId'));
  const trash = ctx.url.searchParams.get('trash');
  if (trash !== null && trash !== '0' && trash !== '1') throw new HttpError(400, MSG.badParam);
  const inTrash = trash === '1';
  const files = ctx.store.knowledge
    .ofWorkspace(workspaceId)
    .filter((e) => (e.deletedAt !== null) === inTrash)
    .map(publicEntry);
  return ok({ files });
}

function createFolder(ctx: Context): Reply {
  const body = ctx.json();
  const workspaceId = ownWorkspaceId(ctx, requiredString(body, 'workspaceId', KNOWLEDGE_MSG.missingWorkspace, 200));
  const name = checkEntryName(requiredString(body, 'name', KNOWLEDGE_MSG.nameRequired, 1000));
  const parentId = destination(ctx, workspaceId, fieldOf(body, 'parentId'));
  const entry = ctx.store.knowledge.add({
    workspaceId,
    name,
    parentId,
    isFolder: true,
    isSystem: false,
    uploadedAt: new Date(ctx.store.now()).toISOString(),
    deletedAt: null,
  });
  return ok(publicEntry(entry));
}

function rename(ctx: Context): Reply {
  const entry = liveEntry(ctx);
  unlocked(entry);
  entry.name = checkEntryName(requiredString(ctx.json(), 'name', KNOWLEDGE_MSG.nameRequired, 1000));
  return ok({ ok: true, file: publicEntry(entry) });
}

function move(ctx: Context): Reply {
  const entry = liveEntry(ctx);
  unlocked(entry);
  const body = ctx.json();
  if (!Object.prototype.hasOwnProperty.call(body, 'parentId')) throw new HttpError(400, MSG.badParam);
  const parentId = destination(ctx, entry.workspaceId, body['parentId']);
  const knowledge = ctx.store.knowledge;
  if (parentId !== null && (parentId === entry.id || knowledge.descendants(entry.id, knowledge.ofWorkspace(entry.workspaceId)).some((d) => d.id === parentId))) {
    throw new HttpError(400, KNOWLEDGE_MSG.moveIntoSelf);
  }
  entry.parentId = parentId;
  return ok({ ok: true, file: publicEntry(entry) });
}

/** A live entry goes to the trash with everything below it; an entry of the trash goes for good. */
function remove(ctx: Context): Reply {
  const entry = ownEntry(ctx);
  const knowledge = ctx.store.knowledge;
  const pool = knowledge.ofWorkspace(entry.workspaceId);
  if (entry.deletedAt === null) {
    unlocked(entry);
    const deletedAt = new Date(ctx.store.now()).toISOString();
    const live = pool.filter((e) => e.deletedAt === null);
    const below = knowledge.descendants(entry.id, live);
    for (const e of [entry, ...below]) e.deletedAt = deletedAt;
    return ok({ ok: true, trashed: 1 + below.length });
  }
  const trashed = pool.filter((e) => e.deletedAt !== null);
  const below = knowledge.descendants(entry.id, trashed);
  for (const e of [entry, ...below]) knowledge.removeEntry(e);
  return ok({ ok: true, removed: 1 + below.length });
}

/**
 * Brings an entry back with what was trashed below it. Its place is its old folder while that is
 * live; a folder that is gone or itself in the trash puts it at the top level.
 */
function restore(ctx: Context): Reply {
  const entry = ownEntry(ctx);
  if (ctx.body.length > 0) ctx.json();
  if (entry.deletedAt === null) throw new HttpError(400, KNOWLEDGE_MSG.notInTrash);
  const knowledge = ctx.store.knowledge;
  const trashed = knowledge.ofWorkspace(entry.workspaceId).filter((e) => e.deletedAt !== null);
  const below = knowledge.descendants(entry.id, trashed);
  const parent = entry.parentId === null ? undefined : knowledge.entries.get(entry.parentId);
  if (!parent || parent.deletedAt !== null || parent.workspaceId !== entry.workspaceId || !parent.isFolder) entry.parentId = null;
  for (const e of [entry, ...below]) e.deletedAt = null;
  return ok({ ok: true, restored: 1 + below.length, file: publicEntry(entry) });
}

function emptyTrash(ctx: Context): Reply {
  const body = ctx.json();
  const workspaceId = ownWorkspaceId(ctx, requiredString(body, 'workspaceId', KNOWLEDGE_MSG.missingWorkspace, 200));
  const knowledge = ctx.store.knowledge;
  const trashed = knowledge.ofWorkspace(workspaceId).filter((e) => e.deletedAt !== null);
  for (const e of trashed) knowledge.removeEntry(e);
  return ok({ ok: true, removed: trashed.length });
}

async function upload(ctx: Context): Promise<Reply> {
  const parts = formParts(ctx.req.headers['content-type'], ctx.body);
  const field = (name: string) => {
    const part = parts.find((p) => p.name === name && p.filename === null);
    return part ? part.data.toString('utf8') : undefined;
  };
  const workspaceId = ownWorkspaceId(ctx, field('workspaceId'));
  const file = parts.find((p) => p.name === 'file' && p.filename !== null);
  if (!file) throw new HttpError(400, KNOWLEDGE_MSG.noFile);
  let name = file.filename ?? '';
  const encoded = field('filename');
  if (encoded !== undefined) {
    try {
      name = decodeURIComponent(encoded);
    } catch {
      throw new HttpError(400, KNOWLEDGE_MSG.badName);
    }
  }
  checkUpload(name, file.contentType, file.data.length);
  const parentId = destination(ctx, workspaceId, field('parentId'));
  const knowledge = ctx.store.knowledge;
  if (knowledge.upload.stall) {
    await new Promise<void>((resolve) => knowledge.stalled.push(resolve));
    // The client may have given up, or the stand-in been reset, while the reply was held.
    if (ctx.req.socket.destroyed || !ctx.store.ownWorkspace(signedIn(ctx).id, workspaceId)) throw new HttpError(404, KNOWLEDGE_MSG.workspaceNotFound);
  }
  const entry = knowledge.add({
    workspaceId,
    name: name.trim(),
    parentId: parentId !== null && knowledge.entries.get(parentId)?.deletedAt === null ? parentId : null,
    isFolder: false,
    isSystem: false,
    uploadedAt: new Date(ctx.store.now()).toISOString(),
    deletedAt: null,
    data: file.data,
  });
  const warning = knowledge.upload.warning;
  return ok({ ok: true, file: publicEntry(entry), ...(warning !== null ? { warning } : {}) });
}

function download(ctx: Context): Reply {
  const entry = liveEntry(ctx);
  if (entry.isFolder || entry.blob === null) throw new HttpError(400, KNOWLEDGE_MSG.isFolder);
  const data = ctx.store.knowledge.readBlob(entry.blob);
  return {
    status: 200,
    bytes: data,
    contentType: TYPES[extensionOf(entry.name)] ?? 'application/octet-stream',
    headers: {
      'Content-Disposition': `attachment; filename*=UTF-8''${encodeURIComponent(entry.name)}`,
      'Cache-Control': 'no-store',
    },
  };
}

export const knowledgeRoutes: Route[] = [
  {
    method: 'GET',
    pattern: '/api/knowledge/graph',
    auth: true,
    handle: (ctx) => {
      const workspaceId = ownWorkspaceId(ctx, ctx.url.searchParams.get('workspaceId'));
      return ok(graphReply(ctx.store.knowledge.graphs.get(workspaceId)));
    },
  },
  { method: 'GET', pattern: '/api/knowledge/files', auth: true, handle: listFiles },
  {
    method: 'POST',
    pattern: '/api/knowledge/files',
    auth: true,
    bodyLimit: UPLOAD_BODY_LIMIT,
    tooLargeMessage: KNOWLEDGE_MSG.tooLarge,
    handle: upload,
  },
  { method: 'POST', pattern: '/api/knowledge/files/folders', auth: true, handle: createFolder },
  { method: 'POST', pattern: '/api/knowledge/files/trash/empty', auth: true, handle: emptyTrash },
  { method: 'POST', pattern: '/api/knowledge/files/:id/rename', auth: true, handle: rename },
  { method: 'POST', pattern: '/api/knowledge/files/:id/move', auth: true, handle: move },
  { method: 'POST', pattern: '/api/knowledge/files/:id/restore', auth: true, handle: restore },
  { method: 'DELETE', pattern: '/api/knowledge/files/:id', auth: true, handle: remove },
  { method: 'GET', pattern: '/api/knowledge/files/:id/download', auth: true, handle: download },
];
