// Turns a queue item's source into a ViewerFile, decides which files are text, and decodes text bytes.
import type { ByteSource, FileSource, ViewerFile } from './types';

// Grouped by MIME type so the table reads like the list of formats it stands for.
const mimeGroups: ReadonlyArray<readonly [string, readonly string[]]> = [
  // Images
  ['image/jpeg', ['jpg', 'jpeg', 'jfif']],
  ['image/pjpeg', ['pjpe', 'pjpeg']],
  ['image/png', ['png']],
  ['image/gif', ['gif']],
  ['image/webp', ['webp']],
  ['image/avif', ['avif']],
  ['image/jxl', ['jxl']],
  ['image/svg+xml', ['svg']],
  ['image/bmp', ['bmp']],
  ['image/x-icon', ['ico', 'cur']],
  ['image/tiff', ['tif', 'tiff']],
  ['image/apng', ['apng']],
  ['image/heic', ['heic']],
  ['image/heif', ['heif']],
  ['image/vnd.dxf', ['dxf']],
  ['image/vnd.adobe.photoshop', ['psd', 'psb']],
  // Video and streams
  ['video/mp4', ['mp4']],
  ['video/mpeg', ['mpg', 'mpeg', 'mpe']],
  ['video/mpv', ['mpv']],
  ['video/webm', ['webm']],
  ['video/ogg', ['ogv']],
  ['video/quicktime', ['mov']],
  ['video/x-m4v', ['m4v']],
  ['video/x-msvideo', ['avi']],
  ['video/x-matroska', ['mkv']],
  ['video/x-flv', ['flv']],
  ['video/x-ms-wmv', ['wmv']],
  ['video/3gpp', ['3gp']],
  ['video/3gpp2', ['3g2']],
  ['video/mp2t', ['m2ts']],
  ['application/vnd.apple.mpegurl', ['m3u8']],
  // Audio
  ['audio/ogg', ['ogg', 'oga']],
  ['audio/mpeg', ['mp3']],
  ['audio/wav', ['wav']],
  ['audio/aiff', ['aif', 'aiff', 'aifc']],
  ['audio/aac', ['aac']],
  ['audio/mp4', ['m4a']],
  ['audio/flac', ['flac']],
  ['audio/opus', ['opus']],
  ['audio/webm', ['weba']],
  ['audio/amr', ['amr']],
  ['audio/midi', ['mid', 'midi']],
  ['audio/x-caf', ['caf']],
  ['audio/basic', ['au', 'snd']],
  ['audio/x-ms-wma', ['wma']],
  // Page documents
  ['application/pdf', ['pdf']],
  ['application/epub+zip', ['epub']],
  ['application/vnd.ms-xpsdocument', ['xps']],
  ['application/oxps', ['oxps']],
  // Text, configuration and code
  [
    'text/plain',
    [
      'txt', 'log', 'env', 'gitignore', 'dockerignore', 'npmrc', 'yarnrc', 'pnpmrc', 'editorconfig',
      'browserslistrc', 'conf', 'config', 'properties', 'lock', 'ini', 'vue', 'svelte', 'astro', 'ps1',
      'bat', 'cmd', 'dockerfile', 'nginxconf', 'gradle',
    ],
  ],
  ['application/json', ['prettierrc', 'eslintrc', 'stylelintrc', 'json', 'jsonc', 'tldraw']],
  ['application/json5', ['json5']],
  ['application/x-ipynb+json', ['ipynb']],
  ['application/x-ndjson', ['jsonl', 'ndjson']],
  ['application/xml', ['xml']],
  ['text/yaml', ['yaml', 'yml']],
  ['text/csv', ['csv']],
  ['text/tab-separated-values', ['tsv']],
  ['text/markdown', ['md', 'markdown']],
  ['application/toml', ['toml']],
  ['text/x-protobuf', ['proto']],
  ['text/x-hcl', ['tf', 'tfvars', 'hcl']],
  ['application/x-tex', ['tex', 'latex']],
  ['text/x-bibtex', ['bib']],
  ['text/vnd.graphviz', ['gv']],
  ['message/http', ['http']],
  ['text/css', ['css', 'scss', 'less']],
  ['text/javascript', ['js', 'mjs', 'cjs', 'jsx']],
  ['text/typescript', ['ts', 'tsx']],
  ['text/html', ['htm', 'html']],
  ['text/x-python', ['py']],
  ['text/x-java-source', ['java']],
  ['text/x-go', ['go']],
  ['text/rust', ['rs']],
  ['text/x-ruby', ['rb']],
  ['text/x-swift', ['swift']],
  ['text/x-kotlin', ['kt', 'kts']],
  ['text/x-scala', ['scala']],
  ['text/x-lua', ['lua']],
  ['text/x-r', ['r']],
  ['text/x-dart', ['dart']],
  ['text/x-elm', ['elm']],
  ['text/x-elixir', ['ex', 'exs']],
  ['text/x-clojure', ['clj', 'cljs']],
  ['text/x-erlang', ['erl', 'hrl']],
  ['text/x-fsharp', ['fs', 'fsx']],
  ['text/x-haskell', ['hs', 'lhs']],
  ['application/x-httpd-php', ['php']],
  ['text/x-c', ['c', 'h']],
  ['text/x-c++src', ['cpp']],
  ['text/x-c++hdr', ['hpp']],
  ['text/x-csharp', ['cs']],
  ['application/sql', ['sql']],
  ['application/x-sh', ['sh', 'bash', 'zsh', 'fish']],
  ['application/graphql', ['graphql', 'gql']],
  ['application/x-pem-file', ['pem']],
  ['application/x-x509-ca-cert', ['crt']],
  ['application/pkix-cert', ['cer']],
  ['text/calendar', ['ics']],
  ['text/vcard', ['vcf']],
  ['text/x-diff', ['diff', 'patch']],
  // Maps and diagrams
  ['application/geo+json', ['geojson']],
  ['application/topo+json', ['topojson']],
  ['application/vnd.google-earth.kml+xml', ['kml']],
  ['application/vnd.google-earth.kmz', ['kmz']],
  ['application/gpx+xml', ['gpx']],
  ['application/octet-stream', ['shp']],
  ['application/vnd.jgraph.mxfile', ['drawio', 'dio']],
  ['application/vnd.excalidraw+json', ['excalidraw']],
  // Archives
  ['application/zip', ['zip']],
  ['application/vnd.rar', ['rar']],
  ['application/x-7z-compressed', ['7z']],
  ['application/x-tar', ['tar']],
  ['application/gzip', ['gz', 'tgz']],
  ['application/x-bzip2', ['bz2']],
  ['application/x-xz', ['xz']],
  // Office documents
  ['application/vnd.openxmlformats-officedocument.wordprocessingml.document', ['docx']],
  ['application/vnd.ms-word.document.macroenabled.12', ['docm']],
  ['application/vnd.openxmlformats-officedocument.wordprocessingml.template', ['dotx']],
  ['application/vnd.ms-word.template.macroenabled.12', ['dotm']],
  ['application/msword', ['dot', 'doc']],
  ['application/rtf', ['rtf']],
  ['application/vnd.oasis.opendocument.text', ['odt']],
  ['application/vnd.oasis.opendocument.text-flat-xml', ['fodt']],
  ['application/vnd.ms-works', ['wps']],
  ['application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', ['xlsx']],
  ['application/vnd.openxmlformats-officedocument.spreadsheetml.template', ['xltx']],
  ['application/vnd.ms-excel', ['xls', 'xlt', 'et']],
  ['application/vnd.ms-excel.sheet.macroenabled.12', ['xlsm']],
  ['application/vnd.ms-excel.template.macroenabled.12', ['xltm']],
  ['application/vnd.ms-excel.sheet.binary.macroenabled.12', ['xlsb']],
  ['application/vnd.oasis.opendocument.spreadsheet', ['ods']],
  ['application/vnd.oasis.opendocument.spreadsheet-flat-xml', ['fods']],
  ['application/vnd.apple.numbers', ['numbers']],
  ['application/vnd.openxmlformats-officedocument.presentationml.presentation', ['pptx']],
  ['application/vnd.ms-powerpoint.presentation.macroenabled.12', ['pptm']],
  ['application/vnd.openxmlformats-officedocument.presentationml.slideshow', ['ppsx']],
  ['application/vnd.ms-powerpoint.slideshow.macroenabled.12', ['ppsm']],
  ['application/vnd.openxmlformats-officedocument.presentationml.template', ['potx']],
  ['application/vnd.ms-powerpoint.template.macroenabled.12', ['potm']],
  ['application/vnd.ms-powerpoint', ['ppt', 'pps', 'dps']],
  ['application/vnd.oasis.opendocument.presentation', ['odp']],
  ['application/vnd.oasis.opendocument.presentation-flat-xml', ['fodp']],
  ['application/vnd.apple.keynote', ['key']],
  // Mail, and OFD
  ['message/rfc822', ['eml']],
  ['application/vnd.ms-outlook', ['msg']],
  ['application/mbox', ['mbox']],
  ['application/ofd', ['ofd']],
  // 3-D, CAD and layout
  ['model/gltf+json', ['gltf']],
  ['model/gltf-binary', ['glb']],
  ['model/stl', ['stl']],
  ['model/obj', ['obj']],
  ['model/3ds', ['3ds']],
  ['application/vnd.autodesk.fbx', ['fbx']],
  ['model/vnd.collada+xml', ['dae']],
  ['application/ply', ['ply']],
  ['model/3mf', ['3mf']],
  ['model/vnd.usdz+zip', ['usdz']],
  ['model/vnd.usd', ['usdc', 'usda', 'usd']],
  ['model/vrml', ['wrl', 'vrml']],
  ['application/acad', ['dwg']],
  ['model/vnd.dwf', ['dwf']],
  ['model/step', ['step', 'stp']],
  ['application/iges', ['iges', 'igs']],
  ['application/x-step', ['ifc']],
  ['application/sat', ['sat']],
  ['application/sab', ['sab']],
  ['application/x-parasolid', ['x_t', 'x_b']],
  ['model/vnd.3dm', ['3dm']],
  ['application/vnd.sketchup.skp', ['skp']],
  ['application/sldworks', ['sldprt', 'sldasm']],
  ['application/vnd.gds', ['gds']],
  ['application/vnd.oasis.layout', ['oas', 'oasis']],
  // Fonts and the rest
  ['font/ttf', ['ttf']],
  ['font/otf', ['otf']],
  ['font/woff', ['woff']],
  ['font/woff2', ['woff2']],
  ['application/vnd.ms-fontobject', ['eot']],
  ['application/postscript', ['ai', 'eps', 'ps']],
  ['application/x-webarchive', ['webarchive']],
  ['application/vnd.sqlite3', ['sqlite', 'sqlite3', 'db']],
  ['application/wasm', ['wasm']],
  ['application/vnd.apache.parquet', ['parquet']],
  ['application/avro', ['avro']],
];

/** Lower-case extension without the dot → MIME type. */
export const mimeTypesByExtension: Readonly<Record<string, string>> = Object.freeze(
  Object.fromEntries(mimeGroups.flatMap(([type, extensions]) => extensions.map((ext) => [ext, type]))),
);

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
export function baseNameOf(name: string): string {
  return name.slice(Math.max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1).toLowerCase();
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
  const baseName = baseNameOf(file.name);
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
