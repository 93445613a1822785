// The knowledge base of a workspace: a folder tree of entries with a trash, uploads kept on disk
// under a folder of the stand-in's own, downloads for a signed-in owner, and a graph of nodes and
// links. Entries come back as one flat list; the client builds the tree from `parentId`.
import { randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { formParts, HttpError, MSG, ok, type Reply } from './http.ts';
import type { Context, Route } from './router.ts';
import { charLength, fieldOf, hasControlChars, requiredString } from './rules.ts';
import type { UserRecord } from './accounts.ts';

export const KNOWLEDGE_UPLOAD_MAX_BYTES = 200 * 1024 * 1024;
export const KNOWLEDGE_UPLOAD_EXTENSIONS = ['.doc', '.docx', '.xls', '.xlsx', '.ppt', '.pptx', '.pdf', '.md', '.txt'];
export const KNOWLEDGE_UPLOAD_MIME_TYPES = [
  'application/pdf',
  'application/msword',
  'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  'application/vnd.ms-excel',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  'application/vnd.ms-powerpoint',
  'application/vnd.openxmlformats-officedocument.presentationml.presentation',
  'text/plain',
  'text/markdown',
  'text/csv',
];
/** Node limit of one graph reply unless a test sets another. */
export const GRAPH_LIMIT = 300;
const NAME_MAX = 100;
// Multipart framing around the file: the other parts and headers are small.
const UPLOAD_BODY_LIMIT = KNOWLEDGE_UPLOAD_MAX_BYTES + 1024 * 1024;

export const KNOWLEDGE_MSG = {
  missingWorkspace: '缺少工作空间ID',
  workspaceNotFound: '工作空间不存在',
  notFound: '文件不存在',
  noFile: '请选择要上传的文件',
  badName: '文件名不合法',
  nameRequired: '名称不能为空',
  nameTooLong: `名称不能超过${NAME_MAX}个字符`,
  parentNotFound: '目标文件夹不存在',
  moveIntoSelf: '不能移动到自身或其子文件夹',
  systemLocked: '系统文件夹不可修改',
  notInTrash: '该文件不在回收站中',
  isFolder: '文件夹不能下载',
  empty: '文件为空，无法上传',
  tooLarge: '文件过大，最大支持 200MB',
} as const;

const TYPES: Record<string, string> = {
  pdf: 'application/pdf',
  doc: 'application/msword',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  xls: 'application/vnd.ms-excel',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  ppt: 'application/vnd.ms-powerpoint',
  pptx: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
  md: 'text/markdown; charset=utf-8',
  txt: 'text/plain; charset=utf-8',
};

export interface KnowledgeEntry {
  id: string;
  workspaceId: string;
  name: string;
  parentId: string | null;
  isFolder: boolean;
  isSystem: boolean;
  size: number;
  uploadedAt: string;
  deletedAt: string | null;
  /** Name of the content's file in the stand-in's folder; never derived from the client's name. */
  blob: string | null;
}

export interface GraphNode {
  id: string;
  label: string;
  type?: string;
  description?: string;
}
export interface GraphLink {
  source: string;
  target: string;
  label?: string;
}
export interface Graph {
  nodes: GraphNode[];
  links: GraphLink[];
  limit: number;
}

export interface UploadControl {
  stall: boolean;
  warning: string | null;
}

/** The extension word of a name: after its last dot, lower-cased; the whole name when it has none. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
}

/** A name fit for an entry: no path segments, no control characters, 1-100 characters; else 400. */
export function checkEntryName(raw: string): string {
  const name = raw.trim();
  if (name === '') throw new HttpError(400, KNOWLEDGE_MSG.nameRequired);
  if (charLength(name) > NAME_MAX) throw new HttpError(400, KNOWLEDGE_MSG.nameTooLong);
  if (name === '.' || name === '..' || /[/\\]/.test(name) || hasControlChars(name)) {
    throw new HttpError(400, KNOWLEDGE_MSG.badName);
  }
  return name;
}

export class Knowledge {
  readonly entries = new Map<string, KnowledgeEntry>();
  readonly graphs = new Map<string, Graph>();
  readonly upload: UploadControl = { stall: false, warning: null };
  /** Releases of the uploads held while `stall` is on, in arrival order. */
  readonly stalled: Array<() => void> = [];
  private dir: string | null = null;

  /** The stand-in's own folder for uploaded content, made on first use. */
  folderPath(): string {
    return this.folder();
  }

  private folder(): string {
    this.dir ??= mkdtempSync(join(tmpdir(), 'stand-in-knowledge-'));
    return this.dir;
  }

  writeBlob(data: Buffer): string {
    const blob = randomBytes(16).toString('hex');
    writeFileSync(join(this.folder(), blob), data);
    return blob;
  }

  readBlob(blob: string): Buffer {
    return readFileSync(join(this.folder(), blob));
  }

  removeEntry(entry: KnowledgeEntry): void {
    this.entries.delete(entry.id);
    if (entry.blob !== null) rmSync(join(this.folder(), entry.blob), { force: true });
  }

  releaseAll(): number {
    const n = this.stalled.length;
    for (const release of this.stalled.splice(0)) release();
    return n;
  }

  clear(): void {
    this.releaseAll();
    this.entries.clear();
    this.graphs.clear();
    this.upload.stall = false;
    this.upload.warning = null;
    if (this.dir !== null) rmSync(this.dir, { recursive: true, force: true });
    this.dir = null;
  }

  ofWorkspace(workspaceId: string): KnowledgeEntry[] {
    return [...this.entries.values()].filter((e) => e.workspaceId === workspaceId);
  }

  /** Every entry below `id` at any depth among `pool`; a cycle in the parents ends the walk. */
  descendants(id: string, pool: readonly KnowledgeEntry[]): KnowledgeEntry[] {
    const found: KnowledgeEntry[] = [];
    const seen = new Set([id]);
    const queue = [id];
    while (queue.length > 0) {
      const parent = queue.shift()!;
      for (const entry of pool) {
        if (entry.parentId === parent && !seen.has(entry.id)) {
          seen.add(entry.id);
          found.push(entry);
          queue.push(entry.id);
        }
      }
    }
    return found;
  }

  add(input: Omit<KnowledgeEntry, 'id' | 'blob' | 'size'> & { data?: Buffer }): KnowledgeEntry {
    const entry: KnowledgeEntry = {
      id: `kf-${randomBytes(8).toString('hex')}`,
      workspaceId: input.workspaceId,
      name: input.name,
      parentId: input.parentId,
      isFolder: input.isFolder,
      isSystem: input.isSystem,
      size: input.data?.length ?? 0,
      uploadedAt: input.uploadedAt,
      deletedAt: input.deletedAt,
      blob: input.data ? this.writeBlob(input.data) : null,
    };
    this.entries.set(entry.id, entry);
    return entry;
  }
}

export function publicEntry(entry: KnowledgeEntry): Record<string, unknown> {
  return {
    id: entry.id,
    name: entry.name,
    parentId: entry.parentId,
    isFolder: entry.isFolder,
    isSystem: entry.isSystem,
    type: entry.isFolder ? 'folder' : extensionOf(entry.name),
    size: entry.size,
    uploadedAt: entry.uploadedAt,
    deletedAt: entry.deletedAt,
  };
}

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

function unlocked(entry: KnowledgeEntry): void {
  if (entry.isSystem) throw new HttpError(403, KNOWLEDGE_MSG.systemLocked);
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

function refusal(status: number, message: string): never {
  throw new HttpError(status, message);
}

/** Checks an upload as the service does; the first failing rule decides. */
export function checkUpload(name: string, type: string, size: number): void {
  checkEntryName(name);
  const ext = `.${extensionOf(name)}`;
  if (!KNOWLEDGE_UPLOAD_EXTENSIONS.includes(ext)) {
    refusal(400, `不支持的文件类型：${ext}，仅支持 Word、Excel、PPT、PDF、Markdown、TXT`);
  }
  // A part without a type of its own arrives as octet-stream (browsers send that for an unknown type).
  if (type !== 'application/octet-stream' && !KNOWLEDGE_UPLOAD_MIME_TYPES.includes(type) && !type.startsWith('text/')) {
    refusal(400, `不支持的文件格式：${type}`);
  }
  if (size > KNOWLEDGE_UPLOAD_MAX_BYTES) refusal(413, `文件过大：${(size / (1024 * 1024)).toFixed(1)}MB，最大支持 200MB`);
  if (size === 0) refusal(400, KNOWLEDGE_MSG.empty);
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

/** The graph reply: the best connected nodes up to the limit, with the links among them. */
export function graphReply(graph: Graph | undefined): Record<string, unknown> {
  if (!graph) return { nodes: [], links: [], total: 0, truncated: false, limit: GRAPH_LIMIT };
  const { nodes, links, limit } = graph;
  if (nodes.length <= limit) return { nodes, links, total: nodes.length, truncated: false, limit };
  const degree = new Map<string, number>();
  for (const link of links) {
    degree.set(link.source, (degree.get(link.source) ?? 0) + 1);
    degree.set(link.target, (degree.get(link.target) ?? 0) + 1);
  }
  const order = nodes.map((node, i) => ({ node, i, d: degree.get(node.id) ?? 0 }));
  order.sort((a, b) => b.d - a.d || a.i - b.i);
  const kept = order.slice(0, limit).sort((a, b) => a.i - b.i).map((o) => o.node);
  const keptIds = new Set(kept.map((n) => n.id));
  const known = new Set(nodes.map((n) => n.id));
  // Links to nodes that exist but were cut go; links that name no node at all stay as they were.
  const inReply = (id: string) => keptIds.has(id) || !known.has(id);
  return { nodes: kept, links: links.filter((l) => inReply(l.source) && inReply(l.target)), total: nodes.length, truncated: true, limit };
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

