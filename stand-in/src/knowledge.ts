// The knowledge base of a workspace: a folder tree of entries with a trash, uploads kept on disk
// under a folder of the stand-in's own, downloads for a signed-in owner, and a graph of nodes and
// links. Entries come back as one flat list; the client builds the tree from `parentId`.
// The routes are in routes/knowledge.ts.
import { randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { HttpError } from './http.ts';
import { charLength, hasControlChars } from './rules.ts';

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
export const UPLOAD_BODY_LIMIT = KNOWLEDGE_UPLOAD_MAX_BYTES + 1024 * 1024;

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

export const TYPES: Record<string, string> = {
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

export function unlocked(entry: KnowledgeEntry): void {
  if (entry.isSystem) throw new HttpError(403, KNOWLEDGE_MSG.systemLocked);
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
