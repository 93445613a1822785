// The user's works (files the agent made) and the folders the user sorts them into, under
// /api/user/artifacts. Their content is read from a second origin without the sign-in token, as
// the service hands out plain addresses: the content server answers there with CORS "*".
// The routes are in routes/works.ts.
import { randomBytes } from 'node:crypto';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { HttpError, MSG, sendError } from './http.ts';

export const WORK_CATEGORIES = ['image', 'video', 'audio', 'document', 'other'] as const;
export type WorkCategory = (typeof WORK_CATEGORIES)[number];
export const WORK_PAGE_MAX = 200;
export const FOLDER_NAME_MAX = 50;
export const MOVE_MAX = 1000;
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

export function intParam(url: URL, name: string, fallback: number, min: number, max: number): number {
  const raw = url.searchParams.get(name);
  if (raw === null) return fallback;
  if (!/^\d+$/.test(raw)) throw new HttpError(400, MSG.badParam);
  const n = Number(raw);
  if (n < min || n > max) throw new HttpError(400, MSG.badParam);
  return n;
}

export const collator = new Intl.Collator('zh-CN', { numeric: true });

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
