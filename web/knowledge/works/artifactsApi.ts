// The works service calls and the rules for showing a work (size, time, icon). No state here.
import { listReply } from '../../core/api/listReply';
import { request } from '../../core/api/request';

export type ArtifactCategory = 'image' | 'video' | 'audio' | 'document' | 'other';
export type ArtifactSort = 'time' | 'name' | 'size';

export interface Artifact {
  id: string;
  filename: string;
  url: string;
  mimeType: string;
  size: number;
  category: ArtifactCategory;
  conversationId?: string;
  folderId?: string | null;
  timestamp: string | number;
}

export interface ArtifactFolder {
  id: string;
  name: string;
  count: number;
}

export const ARTIFACT_CATEGORIES = ['all', 'image', 'video', 'audio', 'document', 'other'] as const;
export type ArtifactCategoryFilter = (typeof ARTIFACT_CATEGORIES)[number];
export const ARTIFACT_CATEGORY_LABELS: Readonly<Record<ArtifactCategoryFilter, string>> = {
  all: '全部',
  image: '图片',
  video: '视频',
  audio: '音频',
  document: '文档',
  other: '其他',
};
export const ARTIFACT_PAGE_SIZE = 60;
export const ARTIFACT_SEND_MAX_BYTES = 50 * 1024 * 1024;
export const ALL_WORKS_KEY = '__all__';
export const UNFILED_KEY = 'unfiled';

const CATEGORY_SET = new Set<string>(ARTIFACT_CATEGORIES.slice(1));

export interface ArtifactQuery {
  limit?: number;
  offset?: number;
  category?: ArtifactCategoryFilter;
  folderId?: string;
  q?: string;
  sort?: ArtifactSort;
}

export interface ArtifactPage {
  items: Artifact[];
  total: number;
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** One work of a reply, or null when it lacks what the panel needs; names stay plain text. */
export function artifactShape(raw: unknown): Artifact | null {
  if (!isRecord(raw)) return null;
  const { id, filename, url, mimeType, size, category, conversationId, folderId, timestamp } = raw;
  if (typeof id !== 'string' || id === '' || typeof filename !== 'string' || typeof url !== 'string') return null;
  return {
    id,
    filename,
    url,
    mimeType: typeof mimeType === 'string' ? mimeType : '',
    size: typeof size === 'number' && Number.isFinite(size) && size >= 0 ? size : 0,
    category: typeof category === 'string' && CATEGORY_SET.has(category) ? (category as ArtifactCategory) : 'other',
    ...(typeof conversationId === 'string' && conversationId !== '' ? { conversationId } : {}),
    folderId: typeof folderId === 'string' && folderId !== '' ? folderId : null,
    timestamp: typeof timestamp === 'string' || typeof timestamp === 'number' ? timestamp : '',
  };
}

/**
 * A page of works, at most `limit` of them: a reply holding more than was asked for keeps the first
 * `limit` (the rest come with the next pages), so a runaway reply costs no more than a page.
 */
export function pageShape(reply: unknown, limit: number = ARTIFACT_PAGE_SIZE): ArtifactPage | null {
  const list = isRecord(reply) && Array.isArray(reply.items) ? reply.items : null;
  if (list === null || !isRecord(reply)) return null;
  const items = listReply(list.length > limit ? { items: list.slice(0, limit) } : reply, 'items', artifactShape);
  if (items === null) return null;
  const total = typeof reply.total === 'number' && Number.isFinite(reply.total) && reply.total >= 0 ? Math.floor(reply.total) : list.length > limit ? list.length : items.length;
  return { items, total };
}

function folderShape(raw: unknown): ArtifactFolder | null {
  if (!isRecord(raw) || typeof raw.id !== 'string' || raw.id === '' || typeof raw.name !== 'string') return null;
  const count = typeof raw.count === 'number' && Number.isFinite(raw.count) && raw.count >= 0 ? Math.floor(raw.count) : 0;
  return { id: raw.id, name: raw.name, count };
}

export function foldersShape(reply: unknown): { folders: ArtifactFolder[]; unfiledCount: number } | null {
  const folders = listReply(reply, 'folders', folderShape);
  if (folders === null || !isRecord(reply)) return null;
  const unfiled = reply.unfiledCount;
  return { folders, unfiledCount: typeof unfiled === 'number' && Number.isFinite(unfiled) && unfiled >= 0 ? Math.floor(unfiled) : 0 };
}

/** The list's query, its parameters in the service's order. */
export function artifactsQuery({ limit = ARTIFACT_PAGE_SIZE, offset = 0, category, folderId, q, sort }: ArtifactQuery): string {
  const params = new URLSearchParams();
  params.set('limit', String(limit));
  params.set('offset', String(offset));
  if (category && category !== 'all') params.set('category', category);
  if (folderId) params.set('folderId', folderId);
  if (q) params.set('q', q);
  if (sort) params.set('sort', sort);
  return params.toString();
}

export function fetchArtifacts(query: ArtifactQuery): Promise<ArtifactPage> {
  const limit = query.limit ?? ARTIFACT_PAGE_SIZE;
  return request('GET', `/api/user/artifacts?${artifactsQuery(query)}`, undefined, (reply) => pageShape(reply, limit));
}

export async function deleteArtifact(id: string): Promise<void> {
  await request('DELETE', `/api/user/artifacts/${encodeURIComponent(id)}`);
}

export function fetchArtifactFolders(): Promise<{ folders: ArtifactFolder[]; unfiledCount: number }> {
  return request('GET', '/api/user/artifacts/folders', undefined, foldersShape);
}

export function createArtifactFolder(name: string): Promise<ArtifactFolder> {
  return request('POST', '/api/user/artifacts/folders', { name }, folderShape);
}

export async function renameArtifactFolder(id: string, name: string): Promise<void> {
  await request('PATCH', `/api/user/artifacts/folders/${encodeURIComponent(id)}`, { name });
}

export async function deleteArtifactFolder(id: string): Promise<void> {
  await request('DELETE', `/api/user/artifacts/folders/${encodeURIComponent(id)}`);
}

export async function moveArtifactsToFolder(ids: string[], folderId: string | null): Promise<void> {
  await request('PUT', '/api/user/artifacts/folders/move', { ids, folderId });
}

// Sizes here read as the works list shows them: whole KB, one decimal of MB, two of GB. The
// knowledge base and the preview have their own formats on purpose.
export function formatArtifactSize(bytes: number | null | undefined): string {
  if (!bytes || !Number.isFinite(bytes) || bytes <= 0) return '';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 ** 2) return `${(bytes / 1024).toFixed(0)} KB`;
  if (bytes < 1024 ** 3) return `${(bytes / 1024 ** 2).toFixed(1)} MB`;
  return `${(bytes / 1024 ** 3).toFixed(2)} GB`;
}

const two = (n: number) => String(n).padStart(2, '0');
const sameDay = (a: Date, b: Date) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

export function formatArtifactTime(time: string | number | null | undefined, now: Date = new Date()): string {
  if (time === null || time === undefined || time === '') return '';
  const at = new Date(time);
  if (Number.isNaN(at.getTime())) return '';
  const clock = `${two(at.getHours())}:${two(at.getMinutes())}`;
  if (sameDay(at, now)) return `今天 ${clock}`;
  if (sameDay(at, new Date(now.getTime() - 24 * 60 * 60 * 1000))) return `昨天 ${clock}`;
  return `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
}

/** The letters and digits after the last ".", lower-cased, when the name ends in them; else "". */
export function fileExtensionOf(name: string): string {
  const m = /\.([A-Za-z0-9]+)$/.exec(name);
  return m ? m[1]!.toLowerCase() : '';
}

export const ARTIFACT_FILE_ICONS: Readonly<Record<string, string>> = {
  doc: 'vscode-icons:file-type-word',
  docx: 'vscode-icons:file-type-word',
  xls: 'vscode-icons:file-type-excel',
  xlsx: 'vscode-icons:file-type-excel',
  csv: 'vscode-icons:file-type-excel',
  ppt: 'vscode-icons:file-type-powerpoint',
  pptx: 'vscode-icons:file-type-powerpoint',
  pdf: 'vscode-icons:file-type-pdf2',
  md: 'vscode-icons:file-type-markdown',
  txt: 'vscode-icons:file-type-text',
  zip: 'vscode-icons:file-type-zip',
  rar: 'vscode-icons:file-type-zip',
  '7z': 'vscode-icons:file-type-zip',
  json: 'vscode-icons:file-type-json',
  xml: 'vscode-icons:file-type-xml',
  html: 'vscode-icons:file-type-html',
  css: 'vscode-icons:file-type-css',
  js: 'vscode-icons:file-type-js',
  ts: 'vscode-icons:file-type-ts',
  py: 'vscode-icons:file-type-python',
  sh: 'vscode-icons:file-type-shell',
};

export function artifactIconName(work: Pick<Artifact, 'filename' | 'mimeType'>): string {
  const byExt = ARTIFACT_FILE_ICONS[fileExtensionOf(work.filename)];
  if (byExt && Object.hasOwn(ARTIFACT_FILE_ICONS, fileExtensionOf(work.filename))) return byExt;
  const mime = (work.mimeType || '').toLowerCase();
  if (mime.startsWith('image/')) return 'vscode-icons:file-type-image';
  if (mime.startsWith('video/')) return 'vscode-icons:file-type-video';
  if (mime.startsWith('audio/')) return 'vscode-icons:file-type-audio';
  return 'vscode-icons:default-file';
}

/** The work's address when it is http(s); any other scheme is never fetched, shown or linked. */
export function httpUrlOf(work: Pick<Artifact, 'url'>): string | null {
  try {
    const parsed = new URL(work.url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? work.url : null;
  } catch {
    return null;
  }
}
