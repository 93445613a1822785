// Reaching outside the page: opening addresses, the system share sheet, fetching files.
import { bytesToBase64 } from './base64';
import { errorText } from './errorText';
import { mkdir, writeFile } from './fs';
import { notifyError, notifySuccess } from './host';
import { join, resolveDirectory } from './path';
import { saveBlob } from './save/save';
import { openFailedText } from './openFailures';
import { invoke, isDesktopShell } from './shell';

/** The share sheet's limit for one file handed over inline; a larger one goes by path. */
export const SHARE_INLINE_MAX_BYTES = 50 * 1024 * 1024;

const OCTET_STREAM = 'application/octet-stream';
const DEFAULT_SHARE_NAME = '分享文件';

// The addresses the system opener takes. Judged on the address as given: leading blanks make it
// no address of these.
const OPENABLE = /^(?:https?|mailto|tel):/i;
// Control characters and Unicode white space, where a handler down the line could cut the address
// or read the rest as arguments, and the bidirectional controls, which make it read otherwise than
// it leads. The shell's opener refuses the same.
// eslint-disable-next-line no-control-regex
const BLANK_CONTROL_OR_BIDI = /[\u0000-\u0020\u007f-\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]|\p{Bidi_Control}/u;
const HTTP_LINK = /^https?:\/\//i;
// A name that already says its type: a final "." and 1 to 8 letters or digits.
const NAMED_TYPE = /\.[A-Za-z0-9]{1,8}$/;

/** A mailto: address whose fields name an attachment, judged after every layer of percent-encoding. */
function mailtoWithAttachment(url: string): boolean {
  let text = url.toLowerCase();
  if (!text.startsWith('mailto:')) return false;
  for (;;) {
    const decoded = text.replace(/%([0-9a-f]{2})/gi, (_, hex: string) => String.fromCharCode(parseInt(hex, 16))).toLowerCase();
    if (decoded === text) break;
    text = decoded;
  }
  const query = text.indexOf('?');
  if (query < 0) return false;
  return text
    .slice(query + 1)
    .split(/[&?]/)
    .some((field) => ['attach', 'attachment'].includes(field.split('=')[0]!.replace(/^[ \t]+|[ \t]+$/g, '')));
}

/** An address the page hands on: http(s), mail without attachments or a phone number, nothing hidden in it. */
export function isOpenableAddress(url: string): boolean {
  return OPENABLE.test(url) && !BLANK_CONTROL_OR_BIDI.test(url) && !mailtoWithAttachment(url);
}

function openInBrowser(url: string): void {
  window.open(url, '_blank', 'noopener,noreferrer');
}

/** How an opening ended: opened, refused as no address to open, or no browser could be opened. */
export type OpenOutcome = 'opened' | 'refused' | 'failed';

/**
 * Opens an address with the system's handler (a new window in a browser). An address of another
 * kind is refused before either. Inside the shell the handler's failure is told (unless `quiet`:
 * the caller tells it itself) and answered 'failed': the program has no window of its own to fall
 * back to. Never rejects.
 */
export async function openUrl(url: string, options: { quiet?: boolean } = {}): Promise<OpenOutcome> {
  // Checked before the shell too, so that its opener is not the one guard of this way out.
  if (!isOpenableAddress(url)) {
    console.warn('[openUrl] refused address:', url);
    return 'refused';
  }
  if (isDesktopShell()) {
    try {
      await invoke('plugin:opener|open_url', { url });
      return 'opened';
    } catch (err) {
      console.error('[openUrl] plugin failed:', err);
      if (!options.quiet) notifyError(openFailedText(url));
      return 'failed';
    }
  }
  try {
    openInBrowser(url);
  } catch (err) {
    console.error('[openUrl] window.open failed:', err);
  }
  return 'opened';
}

export interface ShareRequest {
  title?: string;
  file?: File;
  url?: string;
}

/** A file handed to the share sheet inline. */
export interface InlineShareFile {
  name: string;
  mimeType: string;
  /** The content in Base64. */
  data: string;
}

export interface ShareContent {
  title?: string;
  files?: InlineShareFile[];
  filePaths?: string[];
  url?: string;
}

/** The share sheet's operations, as shareUrlAsFile needs them. */
export interface ShareSheet {
  canShare(): Promise<boolean>;
  share(content: ShareContent): Promise<void>;
}

const shellShareSheet: ShareSheet = {
  async canShare() {
    const answer = await invoke<unknown>('plugin:share|can_share');
    return answer === true || answer === 'true';
  },
  async share(content) {
    await invoke('plugin:share|share', { ...content });
  },
};

function withTitle(title: string, content: ShareContent): ShareContent {
  return title ? { title, ...content } : content;
}

async function inlineFile(file: File): Promise<InlineShareFile> {
  return {
    name: file.name || DEFAULT_SHARE_NAME,
    mimeType: file.type || OCTET_STREAM,
    data: bytesToBase64(new Uint8Array(await file.arrayBuffer())),
  };
}

/** Characters that no file name on the desktops may hold. */
const UNSAFE_NAME_CHARS = /[\\/:*?"<>|]/g;

/** Writes a file to the shell's share folder for sharing by path; resolves with that path. */
export async function writeShareTempFile(file: File): Promise<string> {
  const folder = join(await resolveDirectory('Temp'), 'vyt-share');
  try {
    await mkdir(folder, { recursive: true });
  } catch {
    // A folder that cannot be made shows in the write, which reports it.
  }
  const name = `${Date.now().toString(36)}_${(file.name || DEFAULT_SHARE_NAME).replace(UNSAFE_NAME_CHARS, '_')}`;
  return writeFile(join(folder, name), file);
}

/** Downloads an address into a file object; a status outside 200–299 fails. */
export async function fetchAsFile(url: string, name: string, mediaType?: string): Promise<File> {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`下载失败（${res.status}）`);
  const blob = await res.blob();
  return new File([blob], name, { type: mediaType || res.headers.get('content-type') || OCTET_STREAM });
}

/** The last segment of an address's path when it ends in an extension, still percent-encoded; else "". */
export function fileNameFromUrl(url: string): string {
  let path: string;
  try {
    path = new URL(url).pathname;
  } catch {
    return '';
  }
  const last = path.slice(path.lastIndexOf('/') + 1);
  return NAMED_TYPE.test(last) ? last : '';
}

/** Shares what an address holds as a file; false when that does not work out. */
export async function shareUrlAsFile(sheet: ShareSheet, url: string, title: string): Promise<boolean> {
  try {
    const name = NAMED_TYPE.test(title) ? title : fileNameFromUrl(url) || title || DEFAULT_SHARE_NAME;
    const file = await fetchAsFile(url, name);
    if (file.size > SHARE_INLINE_MAX_BYTES) {
      await sheet.share(withTitle(title, { filePaths: [await writeShareTempFile(file)] }));
    } else {
      await sheet.share(withTitle(title, { files: [await inlineFile(file)] }));
    }
    return true;
  } catch {
    return false;
  }
}

async function browserShare(title: string, link: string | undefined, file: File | undefined): Promise<void> {
  if (link && typeof navigator.share === 'function') {
    await navigator.share(title ? { title, url: link } : { url: link });
    return;
  }
  if (link) {
    // A copy that did not happen must not read as done.
    try {
      if (!navigator.clipboard?.writeText) throw new Error('no clipboard');
      await navigator.clipboard.writeText(link);
    } catch {
      notifyError('复制链接失败');
      return;
    }
    notifySuccess('已复制链接，可直接粘贴发送');
    return;
  }
  if (file && file.size > 0) {
    // A save the user cancelled or that failed says so itself; only a saved file gets the hint.
    if (await saveBlob(file, file.name || title || DEFAULT_SHARE_NAME)) notifySuccess('已下载文件，可从下载目录发送');
    return;
  }
  notifyError('当前环境不支持系统分享');
}

async function shellShare(title: string, link: string | undefined, file: File | undefined): Promise<void> {
  const sheet = shellShareSheet;
  // Without a share sheet (Linux desktops have none) the program offers what a browser does: the
  // link copied, or the file saved.
  if (!(await sheet.canShare())) {
    await browserShare(title, link, file);
    return;
  }
  if (file && file.size > SHARE_INLINE_MAX_BYTES) {
    await sheet.share(withTitle(title, { filePaths: [await writeShareTempFile(file)] }));
  } else if (file && file.size > 0) {
    await sheet.share(withTitle(title, { files: [await inlineFile(file)], ...(link ? { url: link } : {}) }));
  } else if (link) {
    if (!(await shareUrlAsFile(sheet, link, title))) await sheet.share(withTitle(title, { url: link }));
  } else {
    notifyError('没有可分享的内容：非 http(s) 链接的空内容无法直接分享');
  }
}

/** Hands a file or a link to the system's share sheet, or the browser's nearest means; never rejects. */
export async function systemShare(request: ShareRequest): Promise<void> {
  const title = (request.title || request.file?.name || '').trim();
  const link = request.url && HTTP_LINK.test(request.url) ? request.url : undefined;
  try {
    if (isDesktopShell()) await shellShare(title, link, request.file);
    else await browserShare(title, link, request.file);
  } catch (err) {
    notifyError(`分享失败：${errorText(err)}`);
  }
}
