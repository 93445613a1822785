// Keeping files: through the save dialog inside the shell, as a download in a browser, and
// automatic saves of files the agent delivers.
import { base64ToBytes } from '../base64';
import { errorText } from '../errorText';
import { exists, mkdir, openForWrite, writeFile, writeThrough } from '../fs';
import { hostSaveDir, notifyError, notifySuccess } from '../host';
import { join, pathBaseName, withoutBidiControls } from '../path';
import { downloadsDir, normalizeTarget, resolveSaveDir, splitFileName, targetLabel } from './saveLocation';
import { invoke, isDesktopShell } from '../shell';

/** Above this a file object is written in chunks of this size, so it is never read whole. */
export const STREAM_CHUNK_BYTES = 8 * 1024 * 1024;

const OCTET_STREAM = 'application/octet-stream';

/** Writes a file object chunk by chunk; a failure leaves no half-written file and is passed on. */
export async function writeBlobToPath(path: string, blob: Blob): Promise<void> {
  const handle = await openForWrite(path, { create: true, truncate: true });
  await writeThrough(handle, slices(blob));
}

function* slices(blob: Blob): Generator<Blob> {
  for (let start = 0; start < blob.size; start += STREAM_CHUNK_BYTES) {
    yield blob.slice(start, Math.min(start + STREAM_CHUNK_BYTES, blob.size));
  }
}

/** The save dialogs' extension of a name: its final "." with letters or digits after it, or "". */
function dialogExtension(name: string): string {
  return /\.[A-Za-z0-9]+$/.exec(pathBaseName(name))?.[0] ?? '';
}

/**
 * Asks for a place to save `name`; null when the user cancels. Only the safe base name is
 * offered: a path there would open the dialog in its folder with the name filled in.
 */
function askSavePath(name: string): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { defaultPath: safeFileName(name) });
}

/**
 * The picked path with the name's extension appended where `wanted` says so. Never onto a file
 * that exists: the dialog confirmed overwriting the picked path only; when the test itself fails,
 * the picked path stays.
 */
async function withExtension(picked: string, name: string, wanted: (pickedExt: string, ext: string) => boolean): Promise<string> {
  const ext = dialogExtension(name);
  if (!ext || !wanted(dialogExtension(picked), ext)) return picked;
  const extended = picked + ext;
  try {
    return (await exists(extended)) ? picked : extended;
  } catch {
    return picked;
  }
}

function toBytes(text: string): Uint8Array {
  return new TextEncoder().encode(text);
}

function download(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = safeFileName(name);
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

/**
 * Saves through the save dialog (a download in a browser); never rejects, reports by notices.
 * Resolves true when the file was written or handed to the browser, false when cancelled or failed.
 */
export async function saveBlob(data: Blob | string, name: string, mediaType?: string): Promise<boolean> {
  try {
    if (!isDesktopShell()) {
      download(typeof data === 'string' ? new Blob([data], { type: mediaType || OCTET_STREAM }) : data, name);
      return true;
    }
    const picked = await askSavePath(name);
    if (picked === null) return false;
    const path = await withExtension(picked, name, (pickedExt, ext) => pickedExt.toLowerCase() !== ext.toLowerCase());
    if (typeof data !== 'string' && data.size > STREAM_CHUNK_BYTES) await writeBlobToPath(path, data);
    else await writeFile(path, typeof data === 'string' ? toBytes(data) : data);
    notifySuccess(`已保存：${pathBaseName(path)}`);
    return true;
  } catch (err) {
    console.error('saveBlob failed', err);
    notifyError(`下载失败：${errorText(err)}`);
    return false;
  }
}

/** Saves Base64 content like saveBlob; in a browser text that is not Base64 rejects. */
export async function saveBase64(text: string, name: string, mediaType: string): Promise<void> {
  if (!isDesktopShell()) {
    const bytes = base64ToBytes(text);
    await saveBlob(new Blob([bytes as BlobPart], { type: mediaType || OCTET_STREAM }), name);
    return;
  }
  try {
    const bytes = base64ToBytes(text);
    const picked = await askSavePath(name);
    if (picked === null) return;
    // Another extension the user typed is kept: only a path without any gets the name's.
    const path = await withExtension(picked, name, (pickedExt) => pickedExt === '');
    await writeFile(path, bytes);
    notifySuccess(`已保存：${pathBaseName(path)}`);
  } catch (err) {
    console.error('saveBase64 failed', err);
    notifyError(`下载失败：${errorText(err)}`);
  }
}

/** Used when a name leaves nothing usable. */
export const FALLBACK_FILE_NAME = '未命名文件';
const MAX_NAME_BYTES = 200;

function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}

/** The first code points of `text` that fit in `bytes` bytes of UTF-8. */
function cutToBytes(text: string, bytes: number): string {
  let out = '';
  let used = 0;
  for (const ch of text) {
    used += utf8Length(ch);
    if (used > bytes) break;
    out += ch;
  }
  return out;
}

/**
 * A name the agent chose, made safe to create in a folder or to offer for saving: its last
 * segment, without control characters (bidirectional ones included), at most 200 bytes of UTF-8
 * with its extension kept (room for the shell's "(n)").
 */
export function safeFileName(name: string): string {
  // eslint-disable-next-line no-control-regex
  let safe = withoutBidiControls(pathBaseName(name)).replace(/[\u0000-\u001f\u007f-\u009f]/g, '');
  if (utf8Length(safe) > MAX_NAME_BYTES) {
    const { base, ext } = splitFileName(safe);
    const room = MAX_NAME_BYTES - utf8Length(ext);
    safe = room > 0 && base !== '' ? cutToBytes(base, room) + ext : cutToBytes(safe, MAX_NAME_BYTES);
  }
  return safe === '' || safe === '.' || safe === '..' ? FALLBACK_FILE_NAME : safe;
}

async function saveInto(folder: string, data: string | Uint8Array | Blob, name: string): Promise<string> {
  // A user folder that has a place but was never made (a fresh ~/Downloads) is made first.
  if (!(await exists(folder))) await mkdir(folder, { recursive: true });
  // The shell creates the name exclusively and numbers it when taken, so two saves of one name
  // at once give two files; a check here first (uniqueFileName) could not promise that.
  return writeFile(join(folder, safeFileName(name)), typeof data === 'string' ? toBytes(data) : data, {
    createNew: true,
    nextFreeName: true,
  });
}

/**
 * Saves a file the agent delivered into the target's folder without asking; never rejects.
 * Returns the path written, or null outside the shell and after a failure.
 */
export async function autoSaveBlob(data: string | Uint8Array | Blob, name: string, target?: unknown): Promise<string | null> {
  if (!isDesktopShell()) return null;
  try {
    const folder = await resolveSaveDir(target);
    let path: string;
    try {
      path = await saveInto(folder, data, name);
    } catch (err) {
      // The shell writes only into folders the user picked in its own dialog: a save folder set
      // any other way (a script writing into storage) is refused, and the save goes to Downloads.
      if (normalizeTarget(target) !== 'default' || folder !== hostSaveDir()) throw err;
      console.warn('[save] 默认目录不可写入，改存下载目录:', folder);
      path = await saveInto(await downloadsDir(), data, name);
    }
    const normalized = normalizeTarget(target);
    const place = normalized === 'default' ? '默认目录' : `${targetLabel(normalized)}目录`;
    notifySuccess(`已保存到${place}：${pathBaseName(path)}`);
    return path;
  } catch (err) {
    console.error('autoSaveBlob failed', err);
    notifyError(`保存失败：${errorText(err)}`);
    return null;
  }
}

/** autoSaveBlob of Base64 content; null for empty text, and text that is not Base64 rejects. */
export async function autoSaveBase64(text: string, name: string, target?: unknown): Promise<string | null> {
  if (!text) return null;
  return autoSaveBlob(base64ToBytes(text), name, target);
}
