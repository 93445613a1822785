// The rules both archive browsers share: what a listed entry is, which are hidden, how the filter
// matches, the type and icon of a file taken out, and which failures mean a password is needed.
import { pickMimeTypes } from '../../core/files/mime';
import { fileEnding } from '../fileTypes';

/** An entry whose bytes exceed this is not opened for preview (saving still works). */
export const ARCHIVE_ENTRY_PREVIEW_LIMIT = 60 * 1024 * 1024;

/**
 * The most an entry may list for it to be read at all, for saving too: a listed size above it
 * (an honest ZIP bomb, say) ends in a notice instead of gigabytes in memory.
 */
export const ARCHIVE_ENTRY_READ_LIMIT = 512 * 1024 * 1024;

export interface ListedEntry {
  /** The full path inside the archive, folders separated by "/". */
  name: string;
  /** Bytes; 0 when unknown. */
  size: number;
}

/** The type given to a file taken out of an archive, by the ending of its path. */
export const ARCHIVE_ENTRY_MIME_TYPES = pickMimeTypes(
  [
    'txt', 'log', 'md', 'markdown', 'json', 'xml', 'csv', 'html', 'htm', 'css', 'js', 'ts', 'pdf', 'png', 'jpg', 'jpeg',
    'gif', 'webp', 'bmp', 'svg', 'ico', 'mp3', 'wav', 'm4a', 'aac', 'mp4', 'webm', 'mov', 'doc', 'docx', 'xls',
    'xlsx', 'ppt', 'pptx',
  ],
  { xml: 'text/xml' },
);

const OCTET_STREAM = 'application/octet-stream';

// Not the file cards' table (FILE_TYPE_ICONS): inside an archive CSV is a spreadsheet, XML is text,
// audio and video have icons and archives have none.
const ENTRY_ICONS: Readonly<Record<string, string>> = {
  ...Object.fromEntries(['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg', 'ico'].map((ending) => [ending, 'vscode-icons:file-type-image'])),
  doc: 'vscode-icons:file-type-word',
  docx: 'vscode-icons:file-type-word',
  xls: 'vscode-icons:file-type-excel',
  xlsx: 'vscode-icons:file-type-excel',
  csv: 'vscode-icons:file-type-excel',
  ppt: 'vscode-icons:file-type-powerpoint',
  pptx: 'vscode-icons:file-type-powerpoint',
  pdf: 'vscode-icons:file-type-pdf2',
  ...Object.fromEntries(['mp3', 'wav', 'm4a', 'aac'].map((ending) => [ending, 'vscode-icons:file-type-audio'])),
  ...Object.fromEntries(['mp4', 'webm', 'mov'].map((ending) => [ending, 'vscode-icons:file-type-video'])),
  md: 'vscode-icons:file-type-markdown',
  markdown: 'vscode-icons:file-type-markdown',
  json: 'vscode-icons:file-type-json',
  html: 'vscode-icons:file-type-html',
  htm: 'vscode-icons:file-type-html',
  ...Object.fromEntries(['js', 'ts', 'css', 'xml', 'txt', 'log'].map((ending) => [ending, 'vscode-icons:file-type-text'])),
};

export const ARCHIVE_ZIP_ICON = 'vscode-icons:file-type-zip';
const DEFAULT_ENTRY_ICON = 'vscode-icons:default-file';

/** The text after the last "." of the path, lower-cased; "" when the last segment has none. */
function entryEnding(path: string): string {
  const name = entryFileName(path);
  return name.includes('.') ? fileEnding(name) : '';
}

export function archiveEntryMimeType(path: string): string {
  return Object.hasOwn(ARCHIVE_ENTRY_MIME_TYPES, entryEnding(path)) ? ARCHIVE_ENTRY_MIME_TYPES[entryEnding(path)] : OCTET_STREAM;
}

export function archiveEntryIcon(path: string): string {
  const ending = entryEnding(path);
  return Object.hasOwn(ENTRY_ICONS, ending) ? ENTRY_ICONS[ending] : DEFAULT_ENTRY_ICON;
}

/**
 * Hidden, and so not listed: a segment of the path begins with "." (.DS_Store, a/.git/config, the
 * "._" companions), ".." included (../evil.txt, a/../../up.txt point outside the archive's folder).
 * A lone "." is the folder itself, as archivers write "./a.txt" for a file at the top: it hides
 * nothing, or every file of such an archive would be left out.
 */
export function isHiddenEntry(path: string): boolean {
  return path.split('/').some((segment) => segment.startsWith('.') && segment !== '.');
}

/** The last segment of the path; the whole path when that is empty (a name ending in "/"). */
export function entryFileName(path: string): string {
  const last = path.slice(path.lastIndexOf('/') + 1);
  return last === '' ? path : last;
}

/** The folders before the last segment, without the final "/"; "" at the top. */
export function entryFolder(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash <= 0 || slash === path.length - 1 ? '' : path.slice(0, slash);
}

const collator = new Intl.Collator();

/** By full path, with the locale's string comparison. */
export function sortEntries<T extends ListedEntry>(entries: T[]): T[] {
  return [...entries].sort((a, b) => collator.compare(a.name, b.name));
}

/** Entries whose lower-cased path holds the trimmed, lower-cased filter text; all when it is blank. */
export function filterEntries<T extends ListedEntry>(entries: readonly T[], filter: string): readonly T[] {
  const needle = filter.trim().toLowerCase();
  return needle === '' ? entries : entries.filter((entry) => entry.name.toLowerCase().includes(needle));
}

/** A listing failure that names a password or encryption. */
export const PASSWORD_FAILURE = /pass|pwd|encrypt|password|passphrase|密码|加密/i;
/** A reading failure that names a password or encryption, or libarchive's word for encrypted 7z data. */
export const EXTRACT_PASSWORD_FAILURE = /pass|pwd|encrypt|password|passphrase|密码|加密|Unsupported block header/i;

export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return '';
}
