// The knowledge base's service calls, the download address of a document, and the rule that decides
// which local files may be uploaded. Keeps no state and catches nothing: callers show the failures.
import { API_BASE_URL } from '../../core/config';
import { listSteps } from '../../core/api/listReply';
import { runInSlices, runWhole } from '../../core/api/slices';
import { request, upload, uploadWithProgress } from '../../core/api/request';

export interface KnowledgeFile {
  id: string;
  name: string;
  parentId?: string | null;
  isFolder: boolean;
  isSystem?: boolean;
  type?: string;
  size?: number;
  uploadedAt?: string | number;
  deletedAt?: string | number | null;
}

export interface UploadReply {
  warning?: string;
}

const enc = encodeURIComponent;

function text(value: unknown): string | null {
  return typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : null;
}

/**
 * One entry as the panel may use it, or null. Service texts stay texts: a name or id of another
 * kind would otherwise reach the page as markup-free but wrong values (objects, numbers as ids).
 */
export function entryShape(raw: unknown): KnowledgeFile | null {
  if (typeof raw !== 'object' || raw === null) return null;
  const r = raw as Record<string, unknown>;
  const id = text(r.id);
  const name = text(r.name);
  if (id === null || id === '' || name === null) return null;
  const parent = r.parentId === null || r.parentId === undefined ? null : text(r.parentId);
  const size = typeof r.size === 'number' && Number.isFinite(r.size) && r.size >= 0 ? r.size : 0;
  const date = (v: unknown) => (typeof v === 'string' || (typeof v === 'number' && Number.isFinite(v)) ? v : null);
  return {
    id,
    name,
    parentId: parent === '' ? null : parent,
    isFolder: r.isFolder === true,
    isSystem: r.isSystem === true,
    type: typeof r.type === 'string' ? r.type.toLowerCase() : '',
    size,
    uploadedAt: date(r.uploadedAt) ?? undefined,
    deletedAt: date(r.deletedAt),
  };
}

export function filesShape(reply: unknown): KnowledgeFile[] | null {
  return runWhole(filesSteps(reply));
}

function filesSteps(reply: unknown): Generator<void, KnowledgeFile[] | null> {
  const seen = new Set<string>();
  return listSteps(reply, 'files', (raw) => {
    const entry = entryShape(raw);
    // A repeated id would make two rows of one entry; the first stands.
    if (!entry || seen.has(entry.id)) return null;
    seen.add(entry.id);
    return entry;
  });
}

export function fetchKnowledgeFiles(workspaceId: string, trash = false): Promise<KnowledgeFile[]> {
  return request('GET', `/api/knowledge/files?workspaceId=${enc(workspaceId)}${trash ? '&trash=1' : ''}`, undefined, (reply) =>
    // In slices: a list of 20,000 entries was checked in one long task.
    runInSlices(filesSteps(reply)),
  );
}

function uploadReplyShape(reply: unknown): UploadReply {
  // An empty body or one without a warning is a plain success.
  if (typeof reply !== 'object' || reply === null) return {};
  const warning = (reply as { warning?: unknown }).warning;
  return typeof warning === 'string' && warning.trim() !== '' ? { warning } : {};
}

export async function uploadKnowledgeFile(
  file: File,
  workspaceId: string,
  parentId?: string | null,
  onProgress?: (fraction: number) => void,
  signal?: AbortSignal,
): Promise<UploadReply> {
  const form = new FormData();
  form.append('file', file, file.name);
  form.append('workspaceId', workspaceId);
  form.append('filename', enc(file.name));
  if (parentId) form.append('parentId', parentId);
  const path = '/api/knowledge/files';
  if (onProgress) return uploadReplyShape(await uploadWithProgress(path, form, onProgress, signal));
  return uploadReplyShape(await upload(path, form, signal, (r) => r ?? {}));
}

export function createKnowledgeFolder(workspaceId: string, name: string, parentId: string | null = null): Promise<KnowledgeFile> {
  return request('POST', '/api/knowledge/files/folders', { workspaceId, name, parentId: parentId ?? null }, entryShape);
}

export async function renameKnowledgeFile(id: string, name: string): Promise<void> {
  await request('POST', `/api/knowledge/files/${enc(id)}/rename`, { name });
}

export async function moveKnowledgeFile(id: string, parentId: string | null): Promise<void> {
  await request('POST', `/api/knowledge/files/${enc(id)}/move`, { parentId });
}

export async function deleteKnowledgeFile(id: string): Promise<void> {
  await request('DELETE', `/api/knowledge/files/${enc(id)}`);
}

export async function restoreKnowledgeFile(id: string): Promise<void> {
  await request('POST', `/api/knowledge/files/${enc(id)}/restore`, {});
}

export async function emptyKnowledgeTrash(workspaceId: string): Promise<void> {
  await request('POST', '/api/knowledge/files/trash/empty', { workspaceId });
}

export function knowledgeFileDownloadUrl(id: string): string {
  return `${API_BASE_URL}/api/knowledge/files/${enc(id)}/download`;
}

export const KNOWLEDGE_UPLOAD_EXTENSIONS = ['.doc', '.docx', '.xls', '.xlsx', '.ppt', '.pptx', '.pdf', '.md', '.txt'] as const;
export const KNOWLEDGE_UPLOAD_ACCEPT = KNOWLEDGE_UPLOAD_EXTENSIONS.join(',');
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
] as const;
export const KNOWLEDGE_UPLOAD_MAX_BYTES = 200 * 1024 * 1024;

/** "." and what follows the name's last ".", lower-cased; "." and the whole name without one. */
export function uploadExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return `.${(dot < 0 ? name : name.slice(dot + 1)).toLowerCase()}`;
}

/** Null when the file may be uploaded, else the refusal's text. The first failing rule decides. */
export function validateKnowledgeUpload(file: { name: string; type: string; size: number }): string | null {
  const ext = uploadExtension(file.name);
  if (!(KNOWLEDGE_UPLOAD_EXTENSIONS as readonly string[]).includes(ext)) {
    return `不支持的文件类型：${ext}，仅支持 Word、Excel、PPT、PDF、Markdown、TXT`;
  }
  const mime = file.type;
  if (mime !== '' && !(KNOWLEDGE_UPLOAD_MIME_TYPES as readonly string[]).includes(mime) && !mime.startsWith('text/')) {
    return `不支持的文件格式：${mime}`;
  }
  if (file.size > KNOWLEDGE_UPLOAD_MAX_BYTES) return `文件过大：${(file.size / (1024 * 1024)).toFixed(1)}MB，最大支持 200MB`;
  if (file.size === 0) return '文件为空，无法上传';
  return null;
}
