// Prints the bytes of JavaScript and CSS the first screen loads (index.html's entry and its static
// imports, never a chunk loaded on demand), from the manifest of a production build, and which
// chunks hold the libraries the preview renderers load on first use.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { brotliCompressSync, gzipSync } from 'node:zlib';

interface ManifestChunk {
  file: string;
  src?: string;
  name?: string;
  isEntry?: boolean;
  isDynamicEntry?: boolean;
  imports?: string[];
  dynamicImports?: string[];
  css?: string[];
}
type Manifest = Record<string, ManifestChunk>;

/** The entry's file and every file it imports statically, with their stylesheets. */
function eagerFiles(manifest: Manifest, page: string): Set<string> {
  const entryKey = Object.keys(manifest).find((key) => manifest[key].isEntry && key.endsWith(page));
  if (!entryKey) throw new Error(`the manifest has no entry for ${page}`);
  const files = new Set<string>();
  const seen = new Set<string>();
  const visit = (key: string) => {
    if (seen.has(key)) return;
    seen.add(key);
    const chunk = manifest[key];
    files.add(chunk.file);
    for (const css of chunk.css ?? []) files.add(css);
    for (const imported of chunk.imports ?? []) visit(imported);
  };
  visit(entryKey);
  return files;
}

async function sizes(dir: string, files: Iterable<string>) {
  let raw = 0;
  let gzip = 0;
  let brotli = 0;
  for (const file of files) {
    const body = await readFile(join(dir, file));
    raw += body.length;
    gzip += gzipSync(body, { level: 9 }).length;
    brotli += brotliCompressSync(body).length;
  }
  return { raw, gzip, brotli };
}

const kib = (n: number) => `${(n / 1024).toFixed(1)} KiB`;

async function report(dir: string, page: string, title: string): Promise<void> {
  const manifest = JSON.parse(await readFile(join(dir, '.vite', 'manifest.json'), 'utf8')) as Manifest;
  const eager = eagerFiles(manifest, page);
  const js = [...eager].filter((file) => file.endsWith('.js'));
  const css = [...eager].filter((file) => file.endsWith('.css'));
  for (const [label, files] of [['JS', js], ['CSS', css], ['JS + CSS', [...eager]]] as const) {
    const { raw, gzip, brotli } = await sizes(dir, files);
    console.log(
      `${title} ${label.padEnd(8)} ${String(files.length).padStart(3)} files  ${kib(raw).padStart(12)} raw  ` +
        `${kib(gzip).padStart(11)} gzip  ${kib(brotli).padStart(11)} brotli`,
    );
  }
  // A package's chunk is named in the manifest by the module that starts it: a dynamic import of
  // a package gives a key under node_modules; the renderers' own lazy modules live in file-viewer/.
  const packageOf = (key: string) => /node_modules\/((?:@[^/]+\/)?[^/]+)/.exec(key)?.[1];
  const lazy = Object.entries(manifest)
    .filter(([key, chunk]) => packageOf(key) !== undefined || (chunk.isDynamicEntry && key.includes('file-viewer/')))
    .map(([key, chunk]) => ({ what: packageOf(key) ?? key, file: chunk.file, eager: eager.has(chunk.file) }))
    .sort((a, b) => a.what.localeCompare(b.what));
  if (lazy.length === 0) {
    console.log(`${title} renderer libraries: none in this build`);
    return;
  }
  console.log(`${title} renderer libraries and lazy renderer modules:`);
  for (const { what, file, eager: loadedAtOnce } of lazy) {
    console.log(`  ${what.padEnd(40)} ${file}${loadedAtOnce ? '  <- LOADED WITH THE PAGE' : ''}`);
  }
}

// The production build: what the application's first screen loads.
const production = process.env.E2E_WEB_DIR;
if (!production) throw new Error('E2E_WEB_DIR names a production web build made with VYT_BUILD_MANIFEST=1');
await report(production, 'index.html', 'first screen');
// No screen shows previews yet; the viewer's check page of a test build shows where the renderers'
// libraries land until one does.
const checks = process.env.FIRST_SCREEN_CHECKS_DIR;
if (checks) await report(checks, 'checks/viewer.html', 'viewer check page');
