// Control routes of the knowledge base and the works: seed trees (of a size, with a cycle or
// orphans), graphs and works in bulk, and hold uploads until a test releases them.
import { join } from 'node:path';
import { HttpError, ok, type Reply } from './http.ts';
import { makeGraph, seedTree, seedWorks } from './kb-seed.ts';
import { GRAPH_LIMIT, publicEntry, type GraphLink, type GraphNode } from './knowledge.ts';
import type { Context, Route } from './router.ts';
import type { JsonObject } from './rules.ts';
import { WORK_CATEGORIES, type WorkCategory } from './works.ts';

function bad(message: string): HttpError {
  return new HttpError(400, message);
}

function bodyOf(ctx: Context): JsonObject {
  return ctx.body.length === 0 ? {} : ctx.json();
}

function int(body: JsonObject, key: string, fallback: number, min: number, max: number): number {
  const value = body[key];
  if (value === undefined) return fallback;
  if (typeof value !== 'number' || !Number.isInteger(value) || value < min || value > max) throw bad(`${key} 必须是 ${min}-${max} 的整数`);
  return value;
}

function flag(body: JsonObject, key: string): boolean {
  const value = body[key];
  if (value !== undefined && typeof value !== 'boolean') throw bad(`${key} 必须是布尔值`);
  return value === true;
}

function workspaceOf(ctx: Context, body: JsonObject): string {
  const id = body['workspaceId'];
  if (typeof id !== 'string' || !ctx.store.workspaces.has(id)) throw new HttpError(404, '工作空间不存在');
  return id;
}

function seedTreeRoute(ctx: Context): Reply {
  const body = bodyOf(ctx);
  const workspaceId = workspaceOf(ctx, body);
  const ids = seedTree(ctx.store, workspaceId, {
    size: int(body, 'size', 0, 0, 20_000),
    fanout: int(body, 'fanout', 3, 1, 20_000),
    cycle: flag(body, 'cycle'),
    orphans: int(body, 'orphans', 0, 0, 1000),
  });
  return ok({ ids });
}

/** One file of a given size (or content) in a workspace, for large previews and downloads. */
function putFile(ctx: Context): Reply {
  const body = bodyOf(ctx);
  const workspaceId = workspaceOf(ctx, body);
  const name = body['name'];
  if (typeof name !== 'string' || name === '') throw bad('name 必须是字符串');
  const parentId = body['parentId'] ?? null;
  if (parentId !== null && (typeof parentId !== 'string' || !ctx.store.knowledge.entries.has(parentId))) throw bad('parentId 不存在');
  const content = body['content'];
  if (content !== undefined && typeof content !== 'string') throw bad('content 必须是 Base64');
  const size = int(body, 'size', 16, 0, 512 * 1024 * 1024);
  const data = content !== undefined ? Buffer.from(content, 'base64') : Buffer.alloc(size, 0x61);
  const entry = ctx.store.knowledge.add({
    workspaceId,
    name,
    parentId,
    isFolder: false,
    isSystem: flag(body, 'isSystem'),
    uploadedAt: new Date(ctx.store.now()).toISOString(),
    deletedAt: null,
    data,
  });
  return ok(publicEntry(entry));
}

function isNode(value: unknown): value is GraphNode {
  const v = value as Record<string, unknown>;
  return v !== null && typeof v === 'object' && typeof v['id'] === 'string' && typeof v['label'] === 'string';
}

function isLink(value: unknown): value is GraphLink {
  const v = value as Record<string, unknown>;
  return v !== null && typeof v === 'object' && typeof v['source'] === 'string' && typeof v['target'] === 'string';
}

function putGraph(ctx: Context): Reply {
  const body = bodyOf(ctx);
  const workspaceId = workspaceOf(ctx, body);
  const limit = int(body, 'limit', GRAPH_LIMIT, 1, 1_000_000);
  let graph;
  if (body['nodes'] !== undefined) {
    const { nodes, links = [] } = body as { nodes: unknown; links?: unknown };
    if (!Array.isArray(nodes) || !nodes.every(isNode)) throw bad('nodes 必须是 {id, label} 的列表');
    if (!Array.isArray(links) || !links.every(isLink)) throw bad('links 必须是 {source, target} 的列表');
    graph = { nodes, links, limit };
  } else {
    graph = makeGraph(int(body, 'size', 0, 0, 200_000), limit, int(body, 'danglingLinks', 0, 0, 1000), int(body, 'extraLinksPerNode', 0, 0, 10));
  }
  ctx.store.knowledge.graphs.set(workspaceId, graph);
  return ok({ total: graph.nodes.length, links: graph.links.length, limit });
}

function uploadState(ctx: Context): Reply {
  const { upload, stalled } = ctx.store.knowledge;
  return ok({ stall: upload.stall, warning: upload.warning, stalled: stalled.length });
}

function putUploads(ctx: Context): Reply {
  const body = bodyOf(ctx);
  const upload = ctx.store.knowledge.upload;
  if (body['stall'] !== undefined) upload.stall = flag(body, 'stall');
  const warning = body['warning'];
  if (warning !== undefined) {
    if (warning !== null && typeof warning !== 'string') throw bad('warning 必须是字符串或 null');
    upload.warning = warning;
  }
  // Turning the stall off lets the held uploads go on as well.
  if (!upload.stall) ctx.store.knowledge.releaseAll();
  return uploadState(ctx);
}

function listEntries(ctx: Context): Reply {
  const workspaceId = ctx.url.searchParams.get('workspaceId');
  const knowledge = ctx.store.knowledge;
  const entries = workspaceId === null ? [...knowledge.entries.values()] : knowledge.ofWorkspace(workspaceId);
  return ok({
    files: entries.map((e) => ({
      ...publicEntry(e),
      workspaceId: e.workspaceId,
      diskPath: e.blob === null ? null : join(knowledge.folderPath(), e.blob),
    })),
  });
}

function seedWorksRoute(ctx: Context): Reply {
  const body = bodyOf(ctx);
  const userId = body['userId'];
  if (typeof userId !== 'string' || !ctx.store.users.has(userId)) throw new HttpError(404, '用户不存在');
  const works = ctx.store.works;
  const folderNames = body['folders'] ?? [];
  if (!Array.isArray(folderNames) || !folderNames.every((n) => typeof n === 'string' && n.trim() !== '' && n.length <= 50)) {
    throw bad('folders 必须是名称的列表');
  }
  const folders = folderNames.map((name: string) => works.addFolder(userId, name.trim()));
  const inFolder = int(body, 'inFolder', -1, -1, folders.length - 1);
  const folderId = inFolder < 0 ? null : folders[inFolder]!.id;
  const made = seedWorks(ctx.store, userId, int(body, 'count', 0, 0, 100_000), folderId);
  const given = body['works'] ?? [];
  if (!Array.isArray(given)) throw bad('works 必须是列表');
  given.forEach((raw: unknown, i) => {
    const w = raw as Record<string, unknown>;
    const where = `works[${i}]`;
    if (w === null || typeof w !== 'object' || typeof w['filename'] !== 'string' || w['filename'] === '') throw bad(`${where}.filename 必须是字符串`);
    const category = (w['category'] ?? 'other') as WorkCategory;
    if (!WORK_CATEGORIES.includes(category)) throw bad(`${where}.category 不正确`);
    const folder = w['folder'];
    if (folder !== undefined && (typeof folder !== 'number' || !folders[folder])) throw bad(`${where}.folder 必须是 folders 的序号`);
    const timestamp = w['timestamp'] ?? ctx.store.now();
    if (typeof timestamp !== 'number' && typeof timestamp !== 'string') throw bad(`${where}.timestamp 不正确`);
    const at = typeof timestamp === 'number' ? timestamp : Date.parse(timestamp);
    if (Number.isNaN(at)) throw bad(`${where}.timestamp 不正确`);
    const content = w['content'];
    if (content !== undefined && typeof content !== 'string') throw bad(`${where}.content 必须是 Base64`);
    const size = w['size'];
    if (size !== undefined && (typeof size !== 'number' || !Number.isInteger(size) || size < 0 || size > 64 * 1024 * 1024)) throw bad(`${where}.size 不正确`);
    const mimeType = w['mimeType'] ?? 'application/octet-stream';
    if (typeof mimeType !== 'string') throw bad(`${where}.mimeType 必须是字符串`);
    const conversationId = w['conversationId'] ?? null;
    if (conversationId !== null && typeof conversationId !== 'string') throw bad(`${where}.conversationId 必须是字符串`);
    made.push(
      works.add({
        userId,
        filename: w['filename'],
        mimeType,
        category,
        conversationId,
        folderId: folder === undefined ? null : folders[folder as number]!.id,
        timestamp: at,
        data: content !== undefined ? Buffer.from(content, 'base64') : Buffer.alloc(size ?? 16, 0x61),
      }),
    );
  });
  return ok({ ids: made.map((w) => w.id), folders: folders.map((f) => ({ id: f.id, name: f.name })) });
}

export const knowledgeControlRoutes: Route[] = [
  { method: 'POST', pattern: '/__control/knowledge/tree', handle: seedTreeRoute },
  { method: 'GET', pattern: '/__control/knowledge/files', handle: listEntries },
  { method: 'POST', pattern: '/__control/knowledge/file', handle: putFile },
  { method: 'PUT', pattern: '/__control/knowledge/graph', handle: putGraph },
  { method: 'GET', pattern: '/__control/knowledge/uploads', handle: uploadState },
  { method: 'PUT', pattern: '/__control/knowledge/uploads', handle: putUploads },
  {
    method: 'POST',
    pattern: '/__control/knowledge/uploads/release',
    handle: (ctx) => ok({ released: ctx.store.knowledge.releaseAll() }),
  },
  { method: 'POST', pattern: '/__control/works', handle: seedWorksRoute },
];
