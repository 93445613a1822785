// Small rules every view that shows a file shares: its icon, when it is too large to preview without
// asking, how sizes read, a server-safe name and Base64 decoding.
import { base64ToBytes } from '../desktop/base64';

const MIB = 1024 * 1024;

/** Icon names of the vscode-icons set, by the lower-cased ending of a file name. */
export const FILE_TYPE_ICONS: Readonly<Record<string, string>> = {
  html: 'vscode-icons:file-type-html',
  htm: 'vscode-icons:file-type-html',
  pdf: 'vscode-icons:file-type-pdf2',
  docx: 'vscode-icons:file-type-word',
  doc: 'vscode-icons:file-type-word',
  xlsx: 'vscode-icons:file-type-excel',
  xls: 'vscode-icons:file-type-excel',
  pptx: 'vscode-icons:file-type-powerpoint',
  ppt: 'vscode-icons:file-type-powerpoint',
  md: 'vscode-icons:file-type-markdown',
  txt: 'vscode-icons:file-type-text',
  csv: 'vscode-icons:file-type-csv',
  json: 'vscode-icons:file-type-json',
  xml: 'vscode-icons:file-type-xml',
  png: 'vscode-icons:file-type-image',
  jpg: 'vscode-icons:file-type-image',
  jpeg: 'vscode-icons:file-type-image',
  gif: 'vscode-icons:file-type-image',
  webp: 'vscode-icons:file-type-image',
  zip: 'vscode-icons:file-type-zip',
  rar: 'vscode-icons:file-type-zip',
  '7z': 'vscode-icons:file-type-zip',
  tar: 'vscode-icons:file-type-zip',
  gz: 'vscode-icons:file-type-zip',
  tgz: 'vscode-icons:file-type-zip',
  bz2: 'vscode-icons:file-type-zip',
  xz: 'vscode-icons:file-type-zip',
  jar: 'vscode-icons:file-type-zip',
};

export const DEFAULT_FILE_ICON = 'vscode-icons:default-file';

export const PREVIEW_PAUSE_LIMITS = {
  officeName: /\.(docx?|xlsx?|pptx?|pptm|ppsx|ppsm|potx|potm)$/i,
  officeBytes: 20 * MIB,
  pdfBytes: 40 * MIB,
  anyBytes: 80 * MIB,
} as const;

/** The poster a video tile shows until a frame of its own is captured; it ships with the build. */
export const DEFAULT_VIDEO_POSTER_URL = '/preview/video-poster.png';

/** Lower-cased text after the last "." (the whole name, lower-cased, when it has none). */
export function fileEnding(name: string): string {
  const lower = name.toLowerCase();
  const dot = lower.lastIndexOf('.');
  return dot < 0 ? lower : lower.slice(dot + 1);
}

export function fileIconFor(name: string): string {
  return FILE_TYPE_ICONS[fileEnding(name)] ?? DEFAULT_FILE_ICON;
}

function isKnownSize(size: number | null | undefined): size is number {
  return typeof size === 'number' && Number.isFinite(size) && size > 0;
}

/** Whether a file should wait on the pause panel before it is downloaded and parsed. */
export function isLargeForPreview(fileName: string, size: number | null | undefined): boolean {
  if (!isKnownSize(size)) return false;
  if (size > PREVIEW_PAUSE_LIMITS.anyBytes) return true;
  if (PREVIEW_PAUSE_LIMITS.officeName.test(fileName)) return size > PREVIEW_PAUSE_LIMITS.officeBytes;
  if (/\.pdf$/i.test(fileName)) return size > PREVIEW_PAUSE_LIMITS.pdfBytes;
  return false;
}

export function formatPreviewSize(bytes: number | null | undefined): string {
  if (!isKnownSize(bytes)) return '';
  const m = bytes / MIB;
  if (m >= 1) return `${m >= 10 ? Math.round(m) : m.toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

/** The name under which the service stores an uploaded attachment. */
export function sanitizeFileName(name: string): string {
  return name
    .replace(/[\\/]/g, '_')
    .replace(/\.\./g, '_')
    .replace(/[^A-Za-z0-9\u4e00-\u9fff._-]/g, '_')
    .replace(/_{2,}/g, '_');
}

/** Decodes standard Base64; text that is not Base64 fails. */
export function base64ToBlob(base64: string, mimeType: string): Blob {
  const bytes = base64ToBytes(base64.replace(/\s+/g, ''));
  return new Blob([bytes as BlobPart], { type: mimeType });
}
