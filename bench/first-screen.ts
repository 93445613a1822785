// Lists the chunks of a production build made with VYT_BUILD_MANIFEST=1 (E2E_WEB_DIR): what the
// first screen loads (index.html's entry and its static imports, never a chunk loaded on demand),
// with its bytes beside the goal, and the chunks of our own code loaded later, with the areas each
// holds. Exits non-zero when a later screen's or an engine's code reaches what the first screen
// loads, or when a preview renderer's library is loaded with the page.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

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
/** Chunk file → the modules it holds, relative to web/ (node_modules paths stay absolute). */
type ChunkModules = Record<string, string[]>;

const GOAL_KIB = 40;
// What the sign-in form needs: the core, the shell's side of the bridge, the application root.
const FIRST_SCREEN_AREAS = new Set(['core', 'desktop', 'app', 'main.tsx', 'index.html']);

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

/** The area of a module: the first folder under web/, a package's name, or null for the bundler's own. */
function areaOf(id: string): string | null {
  // An asset's address (`?url`) is a string in the chunk, not the asset.
  if (/\?(url|transform-only)$/.test(id)) return null;
  const pkg = /node_modules\/((?:@[^/]+\/)?[^/]+)/.exec(id)?.[1];
  if (pkg) return `npm:${pkg}`;
  if (id.startsWith('/') || id.startsWith('vite/') || id.startsWith('rolldown') || id.startsWith('virtual:')) return null;
  return id.split('/')[0].split('?')[0];
}

async function sizes(dir: string, files: Iterable<string>) {
  let raw = 0;
  let gzip = 0;
  let brotli = 0;
  for (const file of files) {
    const body = await readFile(join(dir, file));
    raw += body.length;
    gzip += gzipSync(body, { level: 9 }).length;
    brotli += brotliCompressSync(body, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  return { raw, gzip, brotli };
}

const kib = (n: number) => `${(n / 1024).toFixed(1)} KiB`;

function areasOf(modules: readonly string[] | undefined): Map<string, number> {
  const areas = new Map<string, number>();
  for (const id of modules ?? []) {
    const area = areaOf(id);
    if (area) areas.set(area, (areas.get(area) ?? 0) + 1);
  }
  return areas;
}

/** Our areas with their module counts, then the packages (named when few). */
function describeAreas(areas: Map<string, number>): string {
  const sorted = [...areas].sort((a, b) => b[1] - a[1]);
  const ours = sorted.filter(([area]) => !area.startsWith('npm:')).map(([area, n]) => `${area}/ ${n}`);
  const packages = sorted.filter(([area]) => area.startsWith('npm:'));
  const named = packages.length <= 6 ? packages.map(([area, n]) => `${area.slice(4)} ${n}`) : [`${packages.length} packages`];
  return [...ours, ...named].join(', ');
}

/** Prints the page's chunks; answers the faults found. */
async function report(dir: string, page: string, title: string, strict: boolean): Promise<string[]> {
  const manifest = JSON.parse(await readFile(join(dir, '.vite', 'manifest.json'), 'utf8')) as Manifest;
  const modules = JSON.parse(await readFile(join(dir, '.vite', 'chunk-modules.json'), 'utf8')) as ChunkModules;
  const eager = eagerFiles(manifest, page);
  const faults: string[] = [];
  const js = [...eager].filter((file) => file.endsWith('.js'));
  const css = [...eager].filter((file) => file.endsWith('.css'));
  for (const [label, files] of [['JS', js], ['CSS', css], ['JS + CSS', [...eager]]] as const) {
    const { raw, gzip, brotli } = await sizes(dir, files);
    const goal = strict && label === 'JS' ? `  (goal <= ${GOAL_KIB} KiB brotli: ${brotli <= GOAL_KIB * 1024 ? 'met' : 'NOT MET'})` : '';
    console.log(
      `${title} ${label.padEnd(8)} ${String(files.length).padStart(3)} files  ${kib(raw).padStart(12)} raw  ` +
        `${kib(gzip).padStart(11)} gzip  ${kib(brotli).padStart(11)} brotli${goal}`,
    );
  }
  console.log(`${title} loads at once:`);
  for (const file of js) {
    const areas = areasOf(modules[file]);
    console.log(`  ${file.padEnd(36)} ${kib((await readFile(join(dir, file))).length).padStart(10)}  ${describeAreas(areas)}`);
    if (!strict) continue;
    for (const area of areas.keys()) {
      if (area.startsWith('npm:') || FIRST_SCREEN_AREAS.has(area)) continue;
      faults.push(`${title}: ${file} holds ${area}/ (${modules[file].filter((id) => areaOf(id) === area).slice(0, 3).join(', ')}…)`);
    }
  }
  // Our own code loaded on demand, one line a chunk; packages' chunks are summed up apart.
  const later = Object.keys(modules).filter((file) => !eager.has(file)).sort();
  const ours = later.filter((file) => [...areasOf(modules[file]).keys()].some((area) => !area.startsWith('npm:')));
  console.log(`${title} loads later: ${ours.length} chunks of our code, ${later.length - ours.length} of packages only`);
  for (const file of ours) {
    // A chunk that held only a stylesheet is dropped by the build after the list was written.
    const size = await readFile(join(dir, file)).then((bytes) => bytes.length, () => null);
    if (size === null) continue;
    console.log(`  ${file.padEnd(36)} ${kib(size).padStart(10)}  ${describeAreas(areasOf(modules[file]))}`);
  }
  // The preview renderers' libraries load on first use, never with the page.
  const renderers = ['pdfjs-dist', 'docx-preview', 'mammoth', '@e965/xlsx', '@jvmr/pptx-to-html', 'echarts', 'hls.js', 'heic-to', 'libarchive.js', 'utif2', 'prismjs', 'refractor'];
  for (const file of js) {
    for (const area of areasOf(modules[file]).keys()) {
      if (renderers.includes(area.slice(4))) faults.push(`${title}: ${file} holds the renderer library ${area.slice(4)}`);
    }
  }
  return faults;
}

const production = process.env.E2E_WEB_DIR;
if (!production) throw new Error('E2E_WEB_DIR names a production web build made with VYT_BUILD_MANIFEST=1');
const faults = await report(production, 'index.html', 'first screen', true);
// The viewer's check page of a test build mounts the preview engine alone: its renderers' libraries
// must still come on demand.
const checks = process.env.FIRST_SCREEN_CHECKS_DIR;
if (checks) faults.push(...(await report(checks, 'checks/viewer.html', 'viewer check page', false)));
if (faults.length > 0) {
  console.error(`FAILED: code of a later screen or a renderer's library is loaded with the first screen:`);
  for (const fault of faults) console.error(`  ${fault}`);
  process.exitCode = 1;
} else {
  console.log('first screen: no later screen, engine or renderer library in what it loads');
}
