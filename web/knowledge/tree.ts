// The folder tree, built on the client from the service's flat list. The list may carry cycles
// and orphans (parents that are not in it): every walk up `parentId` stops at an entry it has
// already seen, so a damaged list never hangs the page.
import type { KnowledgeFile } from './api/knowledgeApi';
import { runWhole, STEP_EVERY } from '../core/api/slices';

export interface TreeIndex {
  byId: Map<string, KnowledgeFile>;
  /** Children of each folder id ('' for the top level): folders first, then files, each in list order. */
  children: Map<string, KnowledgeFile[]>;
}

export const ROOT_KEY = '';

export function parentOf(entry: KnowledgeFile): string | null {
  return entry.parentId ?? null;
}

/** Indexes the list once per load: looking up a folder's children is then a map read. */
export function buildIndex(files: readonly KnowledgeFile[]): TreeIndex {
  return runWhole(indexSteps(files));
}

/** `buildIndex` as steps, run in slices for a list that may be long. */
export function* indexSteps(files: readonly KnowledgeFile[]): Generator<void, TreeIndex> {
  const byId = new Map<string, KnowledgeFile>();
  const folders = new Map<string, KnowledgeFile[]>();
  const plain = new Map<string, KnowledgeFile[]>();
  for (let i = 0; i < files.length; i += 1) {
    if (i % STEP_EVERY === STEP_EVERY - 1) yield;
    const f = files[i]!;
    byId.set(f.id, f);
    const key = parentOf(f) ?? ROOT_KEY;
    const group = f.isFolder ? folders : plain;
    let list = group.get(key);
    if (!list) group.set(key, (list = []));
    list.push(f);
  }
  const children = new Map<string, KnowledgeFile[]>();
  for (const key of new Set([...folders.keys(), ...plain.keys()])) {
    yield;
    children.set(key, [...(folders.get(key) ?? []), ...(plain.get(key) ?? [])]);
  }
  return { byId, children };
}

const NONE: readonly KnowledgeFile[] = [];

export function childrenOf(index: TreeIndex, folderId: string | null): readonly KnowledgeFile[] {
  return index.children.get(folderId ?? ROOT_KEY) ?? NONE;
}

/** The current folder and its ancestors while each is a live entry, top down; a cycle ends the walk. */
export function breadcrumb(index: TreeIndex, folderId: string | null): KnowledgeFile[] {
  const chain: KnowledgeFile[] = [];
  const seen = new Set<string>();
  let id = folderId;
  while (id !== null && !seen.has(id)) {
    seen.add(id);
    const entry = index.byId.get(id);
    if (!entry) break;
    chain.push(entry);
    id = parentOf(entry);
  }
  return chain.reverse();
}

/** Whether `entryId` is `folderId` or lies inside it, at any depth. */
export function isSameOrInside(index: TreeIndex, folderId: string, entryId: string): boolean {
  const seen = new Set<string>();
  let id: string | null = entryId;
  while (id !== null && !seen.has(id)) {
    if (id === folderId) return true;
    seen.add(id);
    id = index.byId.get(id) ? parentOf(index.byId.get(id)!) : null;
  }
  return false;
}

/** Entries below `id` at any depth; each counted once however the parents loop. */
export function descendantCount(index: TreeIndex, id: string): number {
  const seen = new Set([id]);
  const queue = [id];
  let count = 0;
  while (queue.length > 0) {
    for (const child of index.children.get(queue.pop()!) ?? NONE) {
      if (seen.has(child.id)) continue;
      seen.add(child.id);
      count++;
      queue.push(child.id);
    }
  }
  return count;
}

export interface OutlineRow {
  folder: KnowledgeFile;
  depth: number;
}

/**
 * Every folder reachable from the top level with its depth, depth first, children in list order.
 * Folders caught in a cycle or under a missing parent are not reachable and not listed.
 */
export function folderOutline(index: TreeIndex): OutlineRow[] {
  const rows: OutlineRow[] = [];
  const seen = new Set<string>();
  const stack: OutlineRow[] = [];
  const push = (parent: string, depth: number) => {
    const folders = (index.children.get(parent) ?? NONE).filter((f) => f.isFolder && !seen.has(f.id));
    for (let i = folders.length - 1; i >= 0; i--) stack.push({ folder: folders[i]!, depth });
  };
  push(ROOT_KEY, 0);
  while (stack.length > 0) {
    const row = stack.pop()!;
    if (seen.has(row.folder.id)) continue;
    seen.add(row.folder.id);
    rows.push(row);
    push(row.folder.id, row.depth + 1);
  }
  return rows;
}

/** The top-level entries of the trash: no parent, or one that is not in the trash list. */
export function trashTopLevel(trash: readonly KnowledgeFile[], index: TreeIndex): KnowledgeFile[] {
  return trash.filter((e) => {
    const p = parentOf(e);
    return p === null || !index.byId.has(p);
  });
}

/** "未命名文件夹", else the first of "未命名文件夹 2", " 3", … that no child of the folder is named. */
export function newFolderName(siblings: readonly KnowledgeFile[]): string {
  const taken = new Set(siblings.map((s) => s.name));
  const base = '未命名文件夹';
  if (!taken.has(base)) return base;
  for (let n = 2; ; n++) if (!taken.has(`${base} ${n}`)) return `${base} ${n}`;
}

/** A name split for renaming: the extension is the last "." and what follows it. */
export function splitExtension(name: string): { stem: string; ext: string } {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? { stem: name, ext: '' } : { stem: name.slice(0, dot), ext: name.slice(dot) };
}

const UNITS = ['B', 'KB', 'MB', 'GB'] as const;

/** "0 B", else one decimal without a trailing ".0" in the largest unit not above the size. */
export function formatKnowledgeSize(bytes: number | undefined): string {
  const size = typeof bytes === 'number' && Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  if (size === 0) return '0 B';
  let unit = 0;
  while (unit < UNITS.length - 1 && size >= 1024 ** (unit + 1)) unit++;
  const value = (size / 1024 ** unit).toFixed(1).replace(/\.0$/, '');
  return `${value} ${UNITS[unit]}`;
}

/** The zh-CN date with short month, day, and two-digit hour and minute; "" when unusable. */
export function formatKnowledgeDate(value: string | number | null | undefined): string {
  if (value === null || value === undefined || value === '') return '';
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '';
  return dateFormat().format(date);
}

// Made once: a formatter per call (what toLocaleString does) costs half a millisecond, a
// second for a folder of 2,000 files.
let format: Intl.DateTimeFormat | null = null;
function dateFormat(): Intl.DateTimeFormat {
  format ??= new Intl.DateTimeFormat('zh-CN', { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
  return format;
}

export const KNOWLEDGE_FILE_ICONS: Readonly<Record<string, string>> = {
  doc: 'vscode-icons:file-type-word',
  docx: 'vscode-icons:file-type-word',
  pdf: 'vscode-icons:file-type-pdf2',
  xls: 'vscode-icons:file-type-excel',
  xlsx: 'vscode-icons:file-type-excel',
  ppt: 'vscode-icons:file-type-powerpoint',
  pptx: 'vscode-icons:file-type-powerpoint',
  md: 'vscode-icons:file-type-markdown',
  txt: 'vscode-icons:file-type-text',
};

export function knowledgeIcon(type: string | undefined): string {
  return (type && Object.hasOwn(KNOWLEDGE_FILE_ICONS, type) ? KNOWLEDGE_FILE_ICONS[type] : undefined) ?? 'vscode-icons:default-file';
}

export const MEDIA_TYPES: Readonly<Record<string, string>> = {
  mp4: 'video/mp4',
  webm: 'video/webm',
  mov: 'video/quicktime',
  avi: 'video/x-msvideo',
  mkv: 'video/x-matroska',
  m4v: 'video/x-m4v',
  mp3: 'audio/mpeg',
  wav: 'audio/wav',
  m4a: 'audio/mp4',
  aac: 'audio/aac',
  ogg: 'audio/ogg',
  flac: 'audio/flac',
  wma: 'audio/x-ms-wma',
  amr: 'audio/amr',
};

const REFUSED_ARCHIVES = new Set(['rar', '7z', 'tar', 'gz', 'bz2', 'xz', 'tgz', 'jar']);

function afterLastDot(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/** The MIME type of a media entry (its `type`, else its name's ending), or null. */
export function mediaTypeOf(entry: Pick<KnowledgeFile, 'name' | 'type'>): string | null {
  const key = (entry.type || afterLastDot(entry.name)).toLowerCase();
  return Object.hasOwn(MEDIA_TYPES, key) ? MEDIA_TYPES[key]! : null;
}

export function isRefusedArchive(entry: Pick<KnowledgeFile, 'name' | 'type'>): boolean {
  return REFUSED_ARCHIVES.has((afterLastDot(entry.name) || entry.type || '').toLowerCase());
}
