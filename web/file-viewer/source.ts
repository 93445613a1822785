// Turns a queue item's source into a ViewerFile, decides which files are text, and decodes text bytes.
import { mimeTypesByExtension } from '../core/files/mime';
import { pathBaseName } from '../desktop/path';
import type { ByteSource, FileSource, ViewerFile } from './types';

const textMimeTypes = new Set([
  'application/json', 'application/json5', 'application/x-ipynb+json', 'application/xml', 'application/yaml',
  'application/x-yaml', 'application/sql', 'application/x-sh', 'application/x-httpd-php', 'application/javascript',
  'application/x-javascript', 'application/typescript', 'application/x-typescript', 'application/toml',
  'application/x-toml', 'application/x-ndjson', 'application/graphql', 'application/x-pem-file',
  'application/x-x509-ca-cert', 'application/pkix-cert', 'application/x-tex', 'message/http', 'text/calendar',
  'text/vcard', 'text/x-bibtex', 'text/x-hcl', 'text/x-protobuf', 'text/vnd.graphviz',
]);

const textExtensions = new Set([
  'txt', 'json', 'jsonc', 'json5', 'ipynb', 'jsonl', 'ndjson', 'xml', 'yaml', 'yml', 'csv', 'log', 'env',
  'gitignore', 'dockerignore', 'npmrc', 'yarnrc', 'pnpmrc', 'editorconfig', 'browserslistrc', 'prettierrc',
  'eslintrc', 'stylelintrc', 'conf', 'config', 'properties', 'lock', 'md', 'markdown', 'js', 'mjs', 'cjs', 'ts',
  'tsx', 'jsx', 'vue', 'css', 'scss', 'less', 'html', 'htm', 'toml', 'ini', 'proto', 'tf', 'tfvars', 'hcl', 'tex',
  'latex', 'bib', 'gv', 'http', 'java', 'py', 'go', 'rs', 'rb', 'swift', 'kt', 'kts', 'scala', 'lua', 'r', 'dart',
  'svelte', 'astro', 'elm', 'ex', 'exs', 'clj', 'cljs', 'erl', 'hrl', 'fs', 'fsx', 'hs', 'lhs', 'php', 'c', 'cpp',
  'h', 'hpp', 'cs', 'sql', 'sh', 'bash', 'zsh', 'fish', 'ps1', 'bat', 'cmd', 'dockerfile', 'nginxconf', 'gradle',
  'graphql', 'gql', 'pem', 'crt', 'cer', 'ics', 'vcf', 'diff', 'patch',
]);

const textBaseNames = new Set([
  'dockerfile', 'makefile', 'rakefile', 'gemfile', 'procfile', 'jenkinsfile', 'vagrantfile', 'brewfile', 'podfile',
  'go.mod', 'go.sum', 'cargo.toml', 'cargo.lock', '.gitignore', '.dockerignore', '.npmrc', '.yarnrc', '.pnpmrc',
  '.editorconfig', '.browserslistrc', '.prettierrc', '.eslintrc', '.stylelintrc',
]);

const textStems = new Set([
  'readme', 'changelog', 'changes', 'history', 'license', 'licence', 'copying', 'notice', 'authors', 'contributors',
  'codeowners',
]);

function isTextMimeType(mimeType: string): boolean {
  return mimeType.startsWith('text/') || textMimeTypes.has(mimeType);
}

function isTextExtension(extension: string): boolean {
  return textExtensions.has(extension) || isTextMimeType(mimeTypesByExtension[extension] ?? '');
}

/** The name's part after the last "/" or "\", lower-cased. */
export function lowerCaseBaseName(name: string): string {
  return pathBaseName(name).toLowerCase();
}

/** The extension of a name or URL: lower case, without the dot; empty when there is none. */
export function getExtension(nameOrUrl: string): string {
  let rest = nameOrUrl;
  const query = rest.indexOf('?');
  if (query >= 0) rest = rest.slice(0, query);
  const hash = rest.indexOf('#');
  if (hash >= 0) rest = rest.slice(0, hash);
  // Only the last path segment: a dot in a host or folder name is no extension.
  const segment = rest.slice(Math.max(rest.lastIndexOf('/'), rest.lastIndexOf('\\')) + 1);
  const dot = segment.lastIndexOf('.');
  return dot < 0 ? '' : segment.slice(dot + 1).toLowerCase();
}

export function isTextFile(file: ViewerFile): boolean {
  const mimeType = file.mimeType.toLowerCase();
  if (isTextMimeType(mimeType)) return true;
  if (textExtensions.has(file.extension)) return true;
  const baseName = lowerCaseBaseName(file.name);
  // Listed whole, so no foreign extension can ride on it (go.mod, cargo.lock, .gitignore).
  if (textBaseNames.has(baseName)) return true;
  // README.pdf or LICENSE.docx belong to their own renderers; only a bare or textual name is text here.
  const stem = baseName.split('.')[0];
  return textStems.has(stem) && (file.extension === '' || isTextExtension(file.extension));
}

/** The last piece of a URL's path (the host for a URL without a path), percent-decoded where it can be. */
export function nameFromUrl(url: string): string {
  const path = url.split(/[?#]/, 1)[0];
  const pieces = path.split('/').filter((piece) => piece !== '');
  const last = pieces.at(-1);
  if (last === undefined) return '';
  try {
    return decodeURIComponent(last);
  } catch {
    return last;
  }
}

function given(value: string | undefined): value is string {
  return typeof value === 'string' && value !== '';
}

export async function resolveFileSource(source: FileSource, fileName?: string, mimeType?: string): Promise<ViewerFile> {
  if (typeof source === 'string') {
    const name = given(fileName) ? fileName : nameFromUrl(source) || 'remote-file';
    const extension = getExtension(name);
    return { source, name, extension, mimeType: given(mimeType) ? mimeType : (mimeTypesByExtension[extension] ?? ''), url: source };
  }
  if (typeof Blob !== 'undefined' && source instanceof Blob) {
    const isFile = typeof File !== 'undefined' && source instanceof File;
    const name = given(fileName) ? fileName : isFile ? source.name : 'blob';
    const extension = getExtension(name);
    const type = given(mimeType) ? mimeType : source.type || (mimeTypesByExtension[extension] ?? '');
    return { source, name, extension, mimeType: type, size: source.size, blob: source };
  }
  const name = given(fileName) ? fileName : 'buffer';
  const extension = getExtension(name);
  const blob = new Blob([source as BlobPart], {
    type: given(mimeType) ? mimeType : (mimeTypesByExtension[extension] ?? ''),
  });
  return { source, name, extension, mimeType: blob.type, size: blob.size, blob };
}

function toBytes(bytes: ByteSource): Uint8Array {
  if (bytes instanceof Uint8Array) return bytes;
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return new Uint8Array(bytes);
}

// How much of the start is looked at for UTF-16 without a byte-order mark.
const UTF16_SAMPLE_BYTES = 4096;

/**
 * Text in UTF-16 without a byte-order mark shows as NUL bytes at every other position (ASCII-range
 * characters carry a zero high byte). Such bytes are also valid UTF-8, so this runs before the UTF-8 try.
 */
export function detectBomlessUtf16(bytes: Uint8Array): 'utf-16le' | 'utf-16be' | null {
  const length = Math.min(bytes.length, UTF16_SAMPLE_BYTES) & ~1;
  const units = length / 2;
  if (units === 0) return null;
  let evenZeros = 0;
  let oddZeros = 0;
  for (let i = 0; i < length; i += 2) {
    if (bytes[i] === 0) evenZeros += 1;
    if (bytes[i + 1] === 0) oddZeros += 1;
  }
  // Many zeros on one side, almost none on the other; binary noise has zeros on both sides.
  const many = Math.max(1, Math.ceil(units * 0.3));
  const few = Math.floor(units * 0.05);
  if (oddZeros >= many && evenZeros <= few) return 'utf-16le';
  if (evenZeros >= many && oddZeros <= few) return 'utf-16be';
  return null;
}

function tryDecoder(label: string, bytes: Uint8Array): string | null {
  try {
    const text = new TextDecoder(label).decode(bytes);
    // Some environments answer an unknown label with nothing rather than an error.
    return text === '' && bytes.length > 0 ? null : text;
  } catch {
    return null;
  }
}

/** Bytes to text: byte-order marks, UTF-16 without a mark, strict UTF-8, then GB18030 (or GBK). */
export function decodeText(input: ByteSource): string {
  const bytes = toBytes(input);
  if (bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) {
    return new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes.subarray(3));
  }
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xfe) {
    return new TextDecoder('utf-16le', { ignoreBOM: true }).decode(bytes.subarray(2));
  }
  if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) {
    return new TextDecoder('utf-16be', { ignoreBOM: true }).decode(bytes.subarray(2));
  }
  const utf16 = detectBomlessUtf16(bytes);
  if (utf16) return new TextDecoder(utf16, { ignoreBOM: true }).decode(bytes);
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    // Not UTF-8: most non-UTF-8 text our users hand over is in the Chinese national encoding.
  }
  return tryDecoder('gb18030', bytes) ?? tryDecoder('gbk', bytes) ?? new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);
}
