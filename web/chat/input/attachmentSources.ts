// The ways files become waiting attachments: the picker, drops, pastes and the shell's paths.
// Browser files are checked for size first and converted side by side; local paths are read one
// after the other (the reader checks their size itself).
import { toast } from '../../core/notices/toast';
import { useUIStore } from '../../core/ui/uiStore';
import type { Attachment } from '../../conversation';
import { errorText } from '../../desktop/errorText';
import { pathBaseName } from '../../desktop/path';
import { invoke, isDesktopShell } from '../../desktop/shell';
import {
  CHAT_UPLOAD_MAX_BYTES,
  FileTooLargeError,
  INLINE_ATTACHMENT_MAX_BYTES,
  fileToBase64,
  isImageFileName,
  readLocalPathAsAttachment,
  tooLargeText,
  type LocalFileReader,
} from '../attachmentRules';

export const READ_FAILED_TEXT = '文件读取失败';

/** A copied file the program cannot name to the page (its name is not UTF-8), by the name it shows. */
export function unnamableFileText(name: string): string {
  return `${name}：文件名含有无法识别的字符，无法添加为附件`;
}

/** The log tags of the sources, one per way in. */
export const SOURCE_TAGS = {
  picker: '[Chat] picker file read failed:',
  listDrop: '[Chat] file read failed:',
  windowDrop: '[Chat] drag-drop read failed:',
  clipboardFile: '[Chat] clipboard file read failed:',
  clipboardPath: '[Chat] 剪贴板文件读取失败:',
} as const;

/** The types the file picker offers. */
export const PICKER_ACCEPT =
  '.pdf,.doc,.docx,.txt,.csv,.xlsx,.ppt,.pptx,.pptm,.ppsx,.md,.png,.jpg,.jpeg,.gif,.webp,.bmp,.tiff';

/** A failure's text for the user: our own message, a file error by its cause, else the generic one. */
export function failureText(err: unknown): string {
  return errorText(err, READ_FAILED_TEXT);
}

function reportFailure(tag: string, err: unknown): void {
  console.error(tag, err);
  toast.error(failureText(err));
}

/** True when the file fits; otherwise the refusal is shown. */
export function checkUploadSize(name: string, size: number): boolean {
  if (size <= CHAT_UPLOAD_MAX_BYTES) return true;
  toast.error(tooLargeText(name, size));
  return false;
}

export async function fileToAttachment(file: File, name?: string): Promise<Attachment> {
  const finalName = name || file.name || `粘贴文件-${Date.now()}`;
  const mimeType = file.type || 'application/octet-stream';
  const type = isImageFileName(finalName) || mimeType.startsWith('image/') ? 'image' : 'file';
  if (file.size > INLINE_ATTACHMENT_MAX_BYTES) {
    return { type, name: finalName, mimeType, data: '', size: file.size, file };
  }
  return { type, name: finalName, mimeType, data: await fileToBase64(file), size: file.size };
}

/**
 * Browser files: each one the size check accepts is converted on its own, and joins the list when
 * its conversion ends. Resolves once every conversion has ended (for tests and callers that wait).
 */
export function addBrowserFiles(files: readonly File[], tag: string, names?: readonly (string | undefined)[]): Promise<void> {
  const work = files.map(async (file, i) => {
    const name = names?.[i] ?? file.name;
    if (!checkUploadSize(name, file.size)) return;
    try {
      useUIStore.getState().addAttachment(await fileToAttachment(file, name));
    } catch (err) {
      reportFailure(tag, err);
    }
  });
  return Promise.all(work).then(() => undefined);
}

/** Local paths, one after the other; a failing one does not stop the rest. */
export async function addLocalPaths(paths: readonly string[], tag: string, fs?: LocalFileReader): Promise<void> {
  for (const path of paths) {
    try {
      useUIStore.getState().addAttachment(await readLocalPathAsAttachment(path, fs));
    } catch (err) {
      console.error(tag, err);
      // The size refusal names the file itself, as it does for every other source.
      toast.error(err instanceof FileTooLargeError ? err.notice : `${pathBaseName(path)}：${failureText(err)}`);
    }
  }
}

/** The name a pasted file gets when it has none of its own. */
export function pastedFileName(file: File, now = Date.now()): string {
  if (file.name) return file.name;
  if (file.type.startsWith('image/')) {
    const subtype = file.type.slice('image/'.length);
    const ext = subtype === 'jpeg' ? 'jpg' : subtype || 'png';
    return `粘贴图片-${now}.${ext}`;
  }
  return `粘贴文件-${now}`;
}

/** A pasted text that names a file: a file address, an absolute path or a drive path. */
export function looksLikePath(text: string): boolean {
  return text.startsWith('file://') || text.startsWith('/') || /^[A-Za-z]:[/\\]/.test(text);
}

function clipboardFiles(data: DataTransfer | null): File[] {
  if (!data) return [];
  const files = Array.from(data.files ?? []);
  if (files.length > 0) return files;
  return Array.from(data.items ?? [])
    .filter((item) => item.kind === 'file')
    .map((item) => item.getAsFile())
    .filter((file): file is File => file !== null);
}

function appendToInput(text: string): void {
  if (!text) return;
  const ui = useUIStore.getState();
  ui.setInputText(ui.inputText + text);
}

/** The program's answer for copied files: the paths it names, and the names of those it cannot. */
function copiedFiles(answer: unknown): { paths: string[]; notUtf8: string[] } {
  const strings = (list: unknown) => (Array.isArray(list) ? list.filter((p): p is string => typeof p === 'string') : []);
  if (!answer || typeof answer !== 'object') return { paths: [], notUtf8: [] };
  const { paths, notUtf8 } = answer as { paths?: unknown; notUtf8?: unknown };
  return { paths: strings(paths), notUtf8: strings(notUtf8) };
}

/** What a paste into the text box does; the returned promise ends when its files were handled. */
export function handlePaste(event: { clipboardData: DataTransfer | null; preventDefault(): void }): Promise<void> {
  const files = clipboardFiles(event.clipboardData);
  if (files.length > 0) {
    event.preventDefault();
    const now = Date.now();
    return addBrowserFiles(files, SOURCE_TAGS.clipboardFile, files.map((f) => pastedFileName(f, now)));
  }
  // A browser pastes text as usual.
  if (!isDesktopShell()) return Promise.resolve();
  const text = (event.clipboardData?.getData('text/plain') ?? '').trim();
  if (text && !looksLikePath(text)) return Promise.resolve();
  // Copied files reach the page only as their paths (or nothing): the shell answers them.
  event.preventDefault();
  return invoke<unknown>('read_clipboard_files').then(
    (answer) => {
      const { paths, notUtf8 } = copiedFiles(answer);
      // A file that cannot be attached is told, not pasted as text.
      for (const name of notUtf8) toast.error(unnamableFileText(name));
      if (paths.length === 0) return notUtf8.length === 0 ? appendToInput(text) : undefined;
      return addLocalPaths(paths, SOURCE_TAGS.clipboardPath);
    },
    (err: unknown) => {
      console.error('[Chat] 剪贴板读取失败:', err);
      appendToInput(text);
    },
  );
}
