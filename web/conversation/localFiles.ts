// The agent's reads of local paths: path helpers, the user's remembered grants and the reading
// itself through the shell's file commands. Grants are compared on canonical paths, and a read
// under a grant refuses a path that leaves the granted folder through a link.
import { upload } from '../core/api/request';
import { readDir, readFile, readFileHead, stat, type DirEntry, type FileStat } from '../desktop/fs';
import { pathBaseName, resolveDirectory } from '../desktop/path';
import { isDesktopShell } from '../desktop/shell';
import { extractDocumentText } from './documentText';
import type { LocalListEntry } from './protocol';

export const LOCAL_FILE_GRANTS_KEY = 'vyt-local-file-grants';
const MAX_GRANTS = 32;
export const MAX_LIST_ENTRIES = 200;
export const MAX_TEXT_CHARS = 204_800;
/** Images and documents are read whole; above this size they are refused before any byte is read. */
export const MAX_WHOLE_READ_BYTES = 50 * 1024 * 1024;
/** UTF-8 takes at most four bytes a character: this many bytes always hold MAX_TEXT_CHARS characters. */
const MAX_TEXT_BYTES = MAX_TEXT_CHARS * 4;

export const BROWSER_TEXT = '当前运行在浏览器预览环境，无法读取本机文件；请使用桌面客户端';
export const REFUSED_TEXT = '用户未授权';

export const TEXT_FILE_EXTENSIONS: ReadonlySet<string> = new Set(
  ('.txt .md .markdown .json .jsonc .csv .tsv .log .xml .html .htm .yaml .yml .toml .ini .conf .env .js .mjs ' +
    '.cjs .ts .tsx .jsx .py .java .go .rs .c .h .cpp .hpp .cs .php .rb .swift .kt .css .scss .less .sql .sh ' +
    '.bash .zsh .ps1 .bat .vue .svelte').split(' '),
);
export const DOCUMENT_FILE_EXTENSIONS: ReadonlySet<string> = new Set(
  '.docx .pdf .xlsx .xls .xlsm .pptx .pptm .ppsx'.split(' '),
);
const IMAGE_PATH = /\.(png|jpe?g|gif|webp|bmp|svg)$/i;

export interface LocalReadResult {
  ok: boolean;
  content?: string;
  list?: LocalListEntry[];
  url?: string;
  error?: string;
}

/** The file operations a read needs; the shell's by default. */
export interface LocalFs {
  stat(path: string): Promise<FileStat>;
  readDir(path: string): Promise<DirEntry[]>;
  readFile(path: string): Promise<Uint8Array>;
  readFileHead(path: string, maxBytes: number): Promise<Uint8Array>;
  homeDir(): Promise<string>;
}

const shellFs: LocalFs = { stat, readDir, readFile, readFileHead, homeDir: () => resolveDirectory('Home') };

// ---- path helpers ----

export function cleanLocalPath(value: unknown): string {
  let text = String(value ?? '').trim();
  const quoted = /^(["'])([\s\S]*)\1$/.exec(text);
  if (quoted && text.length >= 2) text = quoted[2]!.trim();
  if (text.startsWith('file://')) {
    const rest = text.slice(7);
    try {
      text = decodeURIComponent(rest);
    } catch {
      text = rest;
    }
  }
  return text;
}

/**
 * The canonical form grants are stored and compared in: forward slashes, "." and ".." taken
 * (never above the root), no empty parts or trailing slash, the drive letter lower-cased.
 */
export function normalizeGrantPath(value: unknown): string {
  let text = cleanLocalPath(value).replace(/\\/g, '/');
  let prefix = '';
  const drive = /^([A-Za-z]):/.exec(text);
  if (drive) {
    prefix = `${drive[1]!.toLowerCase()}:`;
    text = text.slice(2);
  }
  const absolute = text.startsWith('/');
  const parts: string[] = [];
  for (const part of text.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') {
      if (parts.length > 0 && parts[parts.length - 1] !== '..') parts.pop();
      else if (!absolute && !prefix) parts.push('..');
      continue;
    }
    parts.push(part);
  }
  const body = parts.join('/');
  if (absolute) return `${prefix}/${body}`.replace(/\/$/, '') || '/';
  return prefix + body;
}

/** A grant that would cover a whole drive, the whole system or nothing is never stored. */
function isRootOrEmpty(normalized: string): boolean {
  return normalized === '' || normalized === '/' || /^[a-z]:\/?$/.test(normalized) || normalized === '~';
}

export function expandHomePath(value: unknown, home: string): string {
  const text = cleanLocalPath(value);
  const base = home.replace(/[/\\]+$/, '');
  if (text === '~') return home;
  if (text.startsWith('~/')) return `${base}/${text.slice(2)}`;
  return text;
}

export function parentDirectory(path: string): string {
  const text = path.replace(/\\/g, '/').replace(/\/+$/, '');
  const slash = text.lastIndexOf('/');
  const scheme = text.indexOf('://');
  const floor = scheme >= 0 ? scheme + 1 : 0;
  if (slash > 0 && slash > floor) return text.slice(0, slash);
  return text;
}

export function fileExtension(name: string): string {
  return /\.[A-Za-z0-9]+$/.exec(name)?.[0]?.toLowerCase() ?? '';
}

export function imageMimeFromName(name: string): string {
  switch (fileExtension(name)) {
    case '.jpg':
    case '.jpeg':
      return 'image/jpeg';
    case '.gif':
      return 'image/gif';
    case '.webp':
      return 'image/webp';
    case '.bmp':
      return 'image/bmp';
    case '.svg':
      return 'image/svg+xml';
    default:
      return 'image/png';
  }
}

// ---- grants ----

let knownHome: string | null = null;

/** Learns the home folder once, so that "~" paths can be judged without waiting. */
export async function primeHomeDirectory(fs: LocalFs = shellFs): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    knownHome = await fs.homeDir();
  } catch {
    knownHome = null;
  }
}

/** The canonical path a grant check and a read use; null while "~" cannot be expanded. */
function canonical(path: string, home: string | null): string | null {
  const text = cleanLocalPath(path);
  if (text === '~' || text.startsWith('~/')) return home === null ? null : normalizeGrantPath(expandHomePath(text, home));
  return normalizeGrantPath(text);
}

export function loadLocalFileGrants(): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(LOCAL_FILE_GRANTS_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((g): g is string => typeof g === 'string' && !isRootOrEmpty(g)) : [];
  } catch {
    return [];
  }
}

export const listLocalFileGrants = loadLocalFileGrants;

function coveringGrant(normalized: string): string | null {
  for (const grant of loadLocalFileGrants()) {
    const g = normalizeGrantPath(grant);
    if (isRootOrEmpty(g)) continue;
    if (normalized === g || normalized.startsWith(`${g}/`)) return g;
  }
  return null;
}

/**
 * The path as asked, "~" expanded: what is read and named in answers. Null while "~" cannot be
 * expanded.
 */
function expanded(path: string, home: string | null): string | null {
  const text = cleanLocalPath(path);
  if (text === '~' || text.startsWith('~/')) return home === null ? null : expandHomePath(text, home);
  return text;
}

/**
 * Whether the path as read names what its canonical form names. A backslash is part of a name
 * here and ".." follows links, so for such a path the grant check (on the canonical form) would
 * judge another place than the one read: the user is asked instead.
 */
function readsAsChecked(path: string): boolean {
  return !path.includes('\\') && !path.split('/').includes('..');
}

export function isLocalPathGranted(path: string): boolean {
  const target = expanded(path, knownHome);
  const normalized = canonical(path, knownHome);
  return target !== null && readsAsChecked(target) && normalized !== null && coveringGrant(normalized) !== null;
}

/** The grant a consent for this request would store, or null when none may be stored. */
export function grantForRequest(path: string, kind: 'list' | 'read', home: string | null = knownHome): string | null {
  const normalized = canonical(path, home);
  if (normalized === null) return null;
  const grant = kind === 'list' ? normalized : normalizeGrantPath(parentDirectory(normalized));
  return isRootOrEmpty(grant) || (kind === 'read' && grant === normalized) ? null : grant;
}

export function addLocalFileGrant(path: string): void {
  const normalized = normalizeGrantPath(path);
  if (isRootOrEmpty(normalized)) return;
  const grants = loadLocalFileGrants();
  if (grants.some((g) => normalizeGrantPath(g) === normalized)) return;
  try {
    localStorage.setItem(LOCAL_FILE_GRANTS_KEY, JSON.stringify([normalized, ...grants].slice(0, MAX_GRANTS)));
  } catch {
    // A full or blocked storage only means the user is asked again next time.
  }
}

export function clearLocalFileGrants(): void {
  try {
    localStorage.removeItem(LOCAL_FILE_GRANTS_KEY);
  } catch {
    // Nothing to undo.
  }
}

// ---- reading ----

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

function sizeText(bytes: number): string {
  return `${Math.round(bytes / 1024)}KB`;
}

export async function uploadLocalImage(bytes: Uint8Array, name: string): Promise<string> {
  const form = new FormData();
  form.append('file', new File([bytes as BlobPart], name, { type: imageMimeFromName(name) }));
  const reply = await upload<{ url?: unknown; data?: { url?: unknown } }>('/api/files/upload', form);
  const url = typeof reply?.url === 'string' ? reply.url : typeof reply?.data?.url === 'string' ? reply.data.url : '';
  if (!url) throw new Error('上传失败');
  return url;
}

/** Text of a document format, or null for one this client cannot turn into text. */
export type DocumentExtractor = (bytes: Uint8Array, extension: string) => Promise<string | null>;

let documentExtractor: DocumentExtractor | null = extractDocumentText;

/** Replaces the document-to-text conversion; without one, documents are answered as not supported. */
export function setDocumentExtractor(extractor: DocumentExtractor | null): void {
  documentExtractor = extractor;
}

export function capExtractedText(text: string): string {
  if (text.length <= MAX_TEXT_CHARS) return text;
  return `${text.slice(0, MAX_TEXT_CHARS)}\n…[内容较大（${Math.round(text.length / 1024)}KB），仅展示前 200KB]`;
}

function unsupported(ext: string): LocalReadResult {
  return {
    ok: false,
    error: `暂不支持解析 ${ext || '该'} 格式。可读取文本类文件，或 docx/pdf/xlsx/pptx；也可以让用户把文件拖进对话上传。`,
  };
}

/** Reads or lists a local path; never rejects: every failure becomes the answer's error. */
export async function readLocalPath(path: string, kind: 'list' | 'read', fs: LocalFs = shellFs): Promise<LocalReadResult> {
  if (!isDesktopShell()) return { ok: false, error: BROWSER_TEXT };
  try {
    const home = cleanLocalPath(path).startsWith('~') ? await fs.homeDir() : (knownHome ?? '');
    // The path the user consented to, not its canonical form: that may name another file.
    return await readPath(expanded(path, home) ?? cleanLocalPath(path), kind, fs);
  } catch (err) {
    return { ok: false, error: messageOf(err).slice(0, 300) };
  }
}

/**
 * A read under a remembered grant: refused when no grant covers the canonical path any more, or
 * when a part of the path below the granted folder is a link, which could lead outside it.
 */
export async function readGrantedLocalPath(
  path: string,
  kind: 'list' | 'read',
  fs: LocalFs = shellFs,
): Promise<LocalReadResult> {
  if (!isDesktopShell()) return { ok: false, error: BROWSER_TEXT };
  try {
    const home = cleanLocalPath(path).startsWith('~') ? await fs.homeDir() : (knownHome ?? '');
    const asked = expanded(path, home);
    const target = canonical(path, home);
    const grant = target === null ? null : coveringGrant(target);
    if (asked === null || !readsAsChecked(asked) || target === null || grant === null) return { ok: false, error: REFUSED_TEXT };
    const below = target.slice(grant.length).split('/').filter(Boolean);
    let current = grant;
    for (const part of below) {
      current = `${current}/${part}`;
      let info: FileStat;
      try {
        info = await fs.stat(current);
      } catch {
        break; // The read below reports the missing path.
      }
      if (info.isSymlink) return { ok: false, error: `${REFUSED_TEXT}：${current} 是链接，可能指向授权范围之外` };
    }
    return await readPath(asked, kind, fs);
  } catch (err) {
    return { ok: false, error: messageOf(err).slice(0, 300) };
  }
}

async function readPath(target: string, kind: 'list' | 'read', fs: LocalFs): Promise<LocalReadResult> {
  let info: FileStat;
  try {
    info = await fs.stat(target);
  } catch (err) {
    return { ok: false, error: `无法访问路径 ${target}：${messageOf(err).slice(0, 240)}` };
  }
  if (kind === 'list') {
    if (!info.isDirectory) return { ok: false, error: `这不是目录：${target}` };
    const entries = await fs.readDir(target);
    return {
      ok: true,
      list: entries.slice(0, MAX_LIST_ENTRIES).map((e) => ({ name: e.name || '?', type: e.isDirectory ? '目录' : '文件' })),
    };
  }
  if (info.isDirectory) return { ok: false, error: `这是一个目录，请用 kind=list 列出内容：${target}` };
  const name = pathBaseName(target) || 'file';
  const ext = fileExtension(name);
  const whole = IMAGE_PATH.test(target) || DOCUMENT_FILE_EXTENSIONS.has(ext);
  if (whole && info.size > MAX_WHOLE_READ_BYTES) {
    return {
      ok: false,
      error: `文件过大（${Math.round(info.size / 1024 / 1024)}MB），超过 ${MAX_WHOLE_READ_BYTES / 1024 / 1024}MB 上限，未读取：${target}`,
    };
  }
  if (IMAGE_PATH.test(target)) {
    const bytes = await fs.readFile(target);
    return { ok: true, url: await uploadLocalImage(bytes, name) };
  }
  if (DOCUMENT_FILE_EXTENSIONS.has(ext)) {
    if (!documentExtractor) return unsupported(ext);
    const text = await documentExtractor(await fs.readFile(target), ext);
    if (text === null) return unsupported(ext);
    if (!text.trim()) return { ok: false, error: `文档没有可提取的文本（可能是扫描件/加密文件）：${name}` };
    return { ok: true, content: `【${name} 解析结果】\n${capExtractedText(text)}` };
  }
  if (TEXT_FILE_EXTENSIONS.has(ext)) {
    const bytes = await fs.readFileHead(target, MAX_TEXT_BYTES);
    // A character cut at the end of the bytes read is held back, not shown broken.
    const text = new TextDecoder().decode(bytes, { stream: info.size > bytes.byteLength });
    if (info.size > MAX_TEXT_CHARS) {
      return { ok: true, content: `${text.slice(0, MAX_TEXT_CHARS)}\n…[文件较大（${sizeText(info.size)}），仅展示前 200KB]` };
    }
    return { ok: true, content: text };
  }
  return unsupported(ext);
}
