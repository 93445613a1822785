// How a file becomes an attachment of a chat message: the limits, the type by name, Base64, the
// size text, and reading a local path (a drop from the system, a pasted path) into an attachment.
import type { Attachment } from '../conversation';
import { pickMimeTypes } from '../core/files/mime';
import { bytesToBase64 } from '../desktop/base64';
import { readFile, stat } from '../desktop/fs';
import { pathBaseName } from '../desktop/path';

/** The largest attachment; a file of exactly this size is accepted. */
export const CHAT_UPLOAD_MAX_BYTES = 200 * 1024 * 1024;
/** Up to this size a file travels inside the message as Base64; above it, it is uploaded first. */
export const INLINE_ATTACHMENT_MAX_BYTES = 16 * 1024 * 1024;

export const IMAGE_EXTENSIONS: readonly string[] = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg'];

// The chat's own spelling of the macro-enabled slide type, and .jar, which the broad table lacks.
const MIME_BY_EXTENSION = pickMimeTypes(
  [
    'png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg', 'pdf', 'doc', 'docx', 'txt', 'csv', 'xlsx', 'ppt', 'pptx',
    'pptm', 'ppsx', 'zip', 'rar', '7z', 'tar', 'gz', 'tgz', 'bz2', 'xz', 'jar',
  ],
  { pptm: 'application/vnd.ms-powerpoint.presentation.macroEnabled.12', jar: 'application/java-archive' },
);

const KIB = 1024;
const MIB = 1024 * 1024;

/** "200.0MB", "2KB", "512B": no blank between number and unit. */
export function formatFileSize(bytes: number): string {
  if (bytes >= MIB) return `${(bytes / MIB).toFixed(1)}MB`;
  // Math.round takes a half upward, as the size text wants.
  if (bytes >= KIB) return `${Math.round(bytes / KIB)}KB`;
  return `${bytes}B`;
}

/** The text after the last "." in lower case; a name without "." is its own key. */
function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf('.') + 1).toLowerCase();
}

export function mimeTypeForChatFile(name: string): string {
  const ext = extensionOf(name);
  return Object.hasOwn(MIME_BY_EXTENSION, ext) ? MIME_BY_EXTENSION[ext]! : 'application/octet-stream';
}

export function isImageFileName(name: string): boolean {
  return IMAGE_EXTENSIONS.includes(extensionOf(name));
}

/** The file's whole content as standard Base64 without a "data:" prefix. */
export async function fileToBase64(file: Blob): Promise<string> {
  return bytesToBase64(new Uint8Array(await file.arrayBuffer()));
}

/** The refusal of a file over the limit, the same for every source but the local path's prefix. */
export function tooLargeText(name: string, size: number): string {
  return `「${name}」过大（${formatFileSize(size)}），聊天上传最大支持 ${formatFileSize(CHAT_UPLOAD_MAX_BYTES)}`;
}

/** A local file refused for its size; `notice` is what the user is told, naming the file once. */
export class FileTooLargeError extends Error {
  readonly notice: string;
  constructor(name: string, size: number) {
    const notice = tooLargeText(name, size);
    super(`文件${notice}`);
    this.notice = notice;
  }
}

/** The file operations a local read needs; the shell's by default. */
export interface LocalFileReader {
  stat(path: string): Promise<{ size: number }>;
  readFile(path: string): Promise<Uint8Array>;
}

const shellReader: LocalFileReader = { stat, readFile };

/**
 * A local file as an attachment: its size is asked first, so an oversized file is refused unread.
 * Rejects with the shell's error for a path that cannot be read.
 */
export async function readLocalPathAsAttachment(path: string, fs: LocalFileReader = shellReader): Promise<Attachment> {
  const name = pathBaseName(path);
  const info = await fs.stat(path);
  const size = Number(info.size);
  if (size > CHAT_UPLOAD_MAX_BYTES) throw new FileTooLargeError(name, size);
  const mimeType = mimeTypeForChatFile(name);
  const type = isImageFileName(name) ? 'image' : 'file';
  const bytes = await fs.readFile(path);
  if (size > INLINE_ATTACHMENT_MAX_BYTES) {
    // Wrapped, not encoded: no Base64 copy of a large file is made.
    return { type, name, mimeType, data: '', size, file: new File([bytes as BlobPart], name, { type: mimeType }) };
  }
  return { type, name, mimeType, data: bytesToBase64(bytes), size };
}
