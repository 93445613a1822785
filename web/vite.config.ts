/// <reference types="vitest/config" />
import { createServer, defineConfig, transformWithOxc, type Plugin } from 'vite';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';

// The service host is fixed when the bundle is built; the program never reads it at run time.
// Test and demo builds set VYT_API_BASE to the stand-in on loopback.
const PRODUCTION_API_BASE = 'https://api.zentravo.example';
const apiBase = (process.env.VYT_API_BASE ?? PRODUCTION_API_BASE).replace(/\/+$/, '');
// Where the service hands out works' content (no token there); the page policy admits it. Test
// builds set VYT_WORKS_ORIGIN to the stand-in's content server.
const worksOrigin = (process.env.VYT_WORKS_ORIGIN ?? 'https://static.zentravo.example').replace(/\/+$/, '');
// Where the browser build lets the pay page be framed: any https page, as a browser without a
// policy would, or what VYT_PAY_FRAME_SOURCES names (test builds: the stand-in's pay page).
const payFrameSources = (process.env.VYT_PAY_FRAME_SOURCES ?? 'https:').trim();
if (!/^[\w:/.*\- ]+$/.test(payFrameSources) || /['";]/.test(payFrameSources)) {
  throw new Error(`VYT_PAY_FRAME_SOURCES must be plain sources without quotes or semicolons: ${payFrameSources}`);
}
// The agent socket's host; empty means the API host with ws/wss. The client token is the same for
// every user and device (17 lower-case letters and hyphens).
const agentWsBase = (process.env.VYT_AGENT_WS_BASE ?? '').replace(/\/+$/, '');
const clientToken = process.env.VYT_CLIENT_TOKEN ?? 'vyt-desktop-agent';
// Test builds (VYT_CHECK_PAGES=1) carry the pages the end-to-end tests drive; production builds never do.
const checkPages = process.env.VYT_CHECK_PAGES === '1';
// The first-screen bench reads which files the entry loads from the build's manifest; no other
// build writes one, so none ships it.
const manifest = process.env.VYT_BUILD_MANIFEST === '1';
const root = import.meta.dirname;
// Unit test files that run in a worker of their own (see test.projects below).
const NODE_REALM_TESTS = [
  'chat/input/localDocuments.test.ts',
  'conversation/documentText.test.ts',
  'core/auth/LoginPage.test.tsx',
  'core/auth/rememberedPassword.test.ts',
  'file-viewer/office/plugin.test.ts',
  'file-viewer/pdf/streamIterator.test.ts',
  'lint/layers.test.ts',
  'preview/card/FileCard.test.tsx',
  'preview/card/cardRules.test.ts',
];

// pdf.js's character maps, standard fonts and image decoders, from the installed package: served
// under /pdfjs/ by the dev server and copied there into the build. pdf.js fetches each file only
// when a document needs it; nothing comes from outside the application.
const PDFJS_FOLDERS: Record<string, RegExp> = {
  cmaps: /^([\w.-]+\.bcmap|LICENSE)$/,
  standard_fonts: /^([\w-]+\.(pfb|ttf)|LICENSE_\w+)$/,
  wasm: /^((openjpeg|jbig2|qcms_bg)\.wasm|LICENSE_(PDFJS_)?(OPENJPEG|JBIG2|QCMS))$/,
};

function pdfjsAssets(): Plugin {
  const packageDir = dirname(createRequire(import.meta.url).resolve('pdfjs-dist/package.json'));
  const files = () =>
    Object.entries(PDFJS_FOLDERS).flatMap(([folder, pattern]) =>
      readdirSync(join(packageDir, folder)).filter((name) => pattern.test(name)).map((name) => ({ folder, name })),
    );
  return {
    name: 'pdfjs-assets',
    configureServer(server) {
      server.middlewares.use('/pdfjs/', (req, res, next) => {
        // Only the listed folders and names: the request path never reaches the file system as such.
        const [folder, name, ...rest] = decodeURIComponent((req.url ?? '').split('?')[0]).replace(/^\//, '').split('/');
        if (rest.length > 0 || !Object.hasOwn(PDFJS_FOLDERS, folder) || !PDFJS_FOLDERS[folder].test(name ?? '')) return next();
        res.setHeader('Content-Type', name.endsWith('.wasm') ? 'application/wasm' : 'application/octet-stream');
        res.end(readFileSync(join(packageDir, folder, name)));
      });
    },
    generateBundle() {
      for (const { folder, name } of files()) {
        this.emitFile({ type: 'asset', fileName: `pdfjs/${folder}/${name}`, source: readFileSync(join(packageDir, folder, name)) });
      }
    },
  };
}

// libarchive.js's worker and WebAssembly module, from the installed package: served by the dev
// server and copied into the build at fixed addresses (the worker loads the module from its own
// folder). 7-Zip's worker is ours, and Vite bundles it with its module.
const ARCHIVE_ASSETS: Record<string, { pkg: string; file: string; type: string }> = {
  'libarchive/worker-bundle.js': { pkg: 'libarchive.js', file: 'dist/worker-bundle.js', type: 'text/javascript' },
  'libarchive/libarchive.wasm': { pkg: 'libarchive.js', file: 'dist/libarchive.wasm', type: 'application/wasm' },
};

function archiveAssets(): Plugin {
  const require = createRequire(import.meta.url);
  const source = ({ pkg, file }: { pkg: string; file: string }) => join(dirname(require.resolve(`${pkg}/package.json`)), file);
  return {
    name: 'archive-assets',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        // Only the listed addresses: the request path never reaches the file system as such.
        const path = (req.url ?? '').split('?')[0].replace(/^\//, '');
        if (!Object.hasOwn(ARCHIVE_ASSETS, path)) return next();
        res.setHeader('Content-Type', ARCHIVE_ASSETS[path].type);
        res.end(readFileSync(source(ARCHIVE_ASSETS[path])));
      });
    },
    generateBundle() {
      for (const [fileName, asset] of Object.entries(ARCHIVE_ASSETS)) {
        this.emitFile({ type: 'asset', fileName, source: readFileSync(source(asset)) });
      }
    },
  };
}

// The file-type icons, taken out of the icon package when the bundle is built: the few the views
// use (listed in preview/shippedIcons.json) become one small module, so the page never asks an icon
// service and never carries the whole set.
const FILE_ICONS_MODULE = 'virtual:file-type-icons';

function fileTypeIcons(): Plugin {
  const resolvedId = `\0${FILE_ICONS_MODULE}`;
  return {
    name: 'file-type-icons',
    resolveId: (id) => (id === FILE_ICONS_MODULE ? resolvedId : undefined),
    load(id) {
      if (id !== resolvedId) return undefined;
      const listFile = join(root, 'preview/shippedIcons.json');
      this.addWatchFile(listFile);
      const wanted = JSON.parse(readFileSync(listFile, 'utf8')) as { prefix: string; names: string[] };
      const packageDir = dirname(createRequire(import.meta.url).resolve('@iconify-json/vscode-icons/package.json'));
      const set = JSON.parse(readFileSync(join(packageDir, 'icons.json'), 'utf8')) as {
        prefix: string;
        width?: number;
        height?: number;
        icons: Record<string, { body: string; width?: number; height?: number }>;
      };
      if (set.prefix !== wanted.prefix) throw new Error(`the icon package holds ${set.prefix}, not ${wanted.prefix}`);
      const icons: Record<string, { body: string; width: number; height: number }> = {};
      for (const name of wanted.names) {
        const icon = set.icons[name];
        if (!icon) throw new Error(`the icon package has no ${wanted.prefix}:${name}`);
        icons[`${wanted.prefix}:${name}`] = { body: icon.body, width: icon.width ?? set.width ?? 16, height: icon.height ?? set.height ?? 16 };
      }
      return `export default ${JSON.stringify(icons)};`;
    },
  };
}

// Beside the manifest, which names each chunk by its first module only: the modules every chunk
// holds, so that the first-screen bench can say which areas reached the entry chunk.
function chunkModules(): Plugin {
  return {
    name: 'chunk-modules',
    generateBundle(_options, bundle) {
      const chunks: Record<string, string[]> = {};
      for (const output of Object.values(bundle)) {
        if (output.type !== 'chunk') continue;
        chunks[output.fileName] = output.moduleIds.map((id) => id.replace(/^\0/, '').replace(root + '/', ''));
      }
      this.emitFile({ type: 'asset', fileName: '.vite/chunk-modules.json', source: JSON.stringify(chunks, null, 1) });
    },
  };
}

// index.html as a signed-out user first sees it, before any script: the sign-in route rendered into
// the root (the application adopts that markup), and the start script, a classic script in the
// head, deferred and render-blocking: it applies the stored theme and font size before the first
// paint and keeps the form unseen when a session is stored (app/start/pageStart.ts). Builds only: the development server
// serves the empty root.
const PAGE_START_SOURCE = 'app/start/pageStart.ts';
const SIGN_IN_MARKUP_MODULE = '/app/start/signInMarkup.tsx';

async function pageStartScript(): Promise<string> {
  const source = readFileSync(join(root, PAGE_START_SOURCE), 'utf8');
  const { code } = await transformWithOxc(source, PAGE_START_SOURCE, { lang: 'ts' });
  // It must stand alone: it runs before any module and holds only declarations.
  if (/^\s*import\b/m.test(code)) throw new Error(`${PAGE_START_SOURCE} may import nothing`);
  return `(() => {\n${code.replace(/^export /gm, '')}\nstartPage(window);\n})();\n`;
}

/** The sign-in route's markup, rendered in a page-like global made with jsdom (the modules touch window at load). */
async function signInMarkup(define: Record<string, string>): Promise<string> {
  const { JSDOM } = await import('jsdom');
  const dom = new JSDOM('<!doctype html><html><head></head><body></body></html>', { url: 'http://localhost/login', pretendToBeVisual: true });
  const names = ['window', 'document', 'localStorage', 'sessionStorage', 'navigator', 'location', 'HTMLElement', 'Node', 'matchMedia'];
  const saved = names.map((name) => [name, Object.getOwnPropertyDescriptor(globalThis, name)] as const);
  for (const name of names) {
    const value = name === 'window' ? dom.window : (dom.window as unknown as Record<string, unknown>)[name];
    Object.defineProperty(globalThis, name, { value, configurable: true, writable: true });
  }
  const server = await createServer({
    configFile: false,
    root,
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false, ws: false },
    define,
    resolve: { alias: RUNTIME_ALIASES },
    oxc: { jsx: JSX },
    // The libraries that import React go through Vite, so that the aliases reach them too.
    ssr: { noExternal: ['react-router', 'zustand'] },
    plugins: [fileTypeIcons()],
    optimizeDeps: { noDiscovery: true, include: [] },
  });
  try {
    const module = (await server.ssrLoadModule(SIGN_IN_MARKUP_MODULE)) as { renderSignInMarkup(): string };
    // React's hint to preload the logo would sit in the root where the application renders none;
    // the image itself is in the markup.
    return module.renderSignInMarkup().replace(/^(<link rel="preload"[^>]*>)+/, '');
  } finally {
    await server.close();
    for (const [name, descriptor] of saved) {
      if (descriptor) Object.defineProperty(globalThis, name, descriptor);
      else delete (globalThis as Record<string, unknown>)[name];
    }
    dom.window.close();
  }
}

function signInFirstPaint(define: Record<string, string>): Plugin {
  let startFile = '';
  let startCode = '';
  let markup = '';
  return {
    name: 'sign-in-first-paint',
    apply: 'build',
    async buildStart() {
      startCode = await pageStartScript();
      startFile = `assets/page-start-${createHash('sha256').update(startCode).digest('hex').slice(0, 10)}.js`;
      this.emitFile({ type: 'asset', fileName: startFile, source: startCode });
      markup = await signInMarkup(define);
    },
    transformIndexHtml: {
      order: 'post',
      handler(html, { filename }) {
        if (resolve(filename) !== resolve(root, 'index.html')) return html;
        const emptyRoot = '<div id="root"></div>';
        const title = /<\/title>/i;
        if (!html.includes(emptyRoot) || !title.test(html)) throw new Error('index.html needs an empty <div id="root"></div> and a <title>');
        // Deferred, it holds back neither the parser nor the other files' requests (as a plain
        // script it cost one round trip before the form was in the page); render-blocking, no frame
        // is painted before it ran; before the entry module, it runs first of the two.
        return html
          .replace(title, (tag) => `${tag}\n    <script src="/${startFile}" defer blocking="render"></script>`)
          .replace(emptyRoot, () => `<div id="root" data-prerendered="">${markup}</div>`);
      },
    },
  };
}

// The program's page policy (config/app.json) as a meta element of every page, so that a build
// served by any web server keeps it too: the placeholders are filled for this build's service, as
// the program's packer fills them. A meta element cannot carry frame-ancestors, report-uri,
// report-to or sandbox; the configuration holds none of them, and any it gains is left out here.
const META_REFUSED = new Set(['frame-ancestors', 'report-uri', 'report-to', 'sandbox']);

function metaPolicy(directives: string[], base: string, works: string): string {
  const match = /^(https?):\/\/([^/?#@\s]+)$/.exec(base);
  if (!match) throw new Error(`VYT_API_BASE must be an http or https origin without path: ${base}`);
  const [, scheme, host] = match;
  if (!/^https?:\/\/[^/?#@\s]+$/.test(works)) throw new Error(`VYT_WORKS_ORIGIN must be an http or https origin without path: ${works}`);
  const values: Record<string, string> = {
    '{{works_origin}}': works,
    '{{api_host}}': host,
    '{{api_origin}}': `${scheme}://${host}`,
    '{{api_ws_origin}}': `${scheme === 'https' ? 'wss' : 'ws'}://${host}`,
  };
  return directives
    .map((d) => d.replace(/\{\{(api_host|api_origin|api_ws_origin|works_origin)\}\}/g, (name) => values[name]).trim())
    // A browser shows the member center's pay page in a sandboxed frame (the program opens it in
    // the system browser instead and keeps its policy): only this copy of the policy admits it.
    .map((d) => (d.split(/\s+/)[0].toLowerCase() === 'frame-src' ? `${d} ${payFrameSources}` : d))
    .filter((d) => d && !META_REFUSED.has(d.split(/\s+/)[0].toLowerCase()))
    .join('; ');
}

// The program's build (VYT_POLICY_HEADER=1, set by shell/CMakeLists.txt) sends the policy as a
// header of every page and takes no second copy as meta: with both, WebKit showed a streamed chat
// reply only once it was complete (e2e/desktop/chatPage.test.ts).
const policyHeader = process.env.VYT_POLICY_HEADER === '1';

function pagePolicy(): Plugin {
  const configFile = resolve(root, '../config/app.json');
  return {
    name: 'page-policy',
    // The development server's own script (its client) is inline.
    apply: (_config, { command }) => command === 'build' && !policyHeader,
    transformIndexHtml: {
      order: 'pre',
      handler(html, { filename }) {
        const config = JSON.parse(readFileSync(configFile, 'utf8')) as { contentSecurityPolicy: string[] };
        const policy = metaPolicy(config.contentSecurityPolicy, apiBase, worksOrigin).replace(/&/g, '&amp;').replace(/"/g, '&quot;');
        // Right after the character set, before anything the policy governs.
        const charset = /<meta charset="UTF-8" \/>/i;
        if (!charset.test(html)) throw new Error(`${filename}: the page policy goes after <meta charset="UTF-8" />, which it lacks`);
        return html.replace(charset, (tag) => `${tag}\n    <meta http-equiv="Content-Security-Policy" content="${policy}" />`);
      },
    },
  };
}

// The page runs on Preact's compatibility layer, not React: the same API at a third of the first
// screen's script (docs/decisions.md). Every import of React, React DOM and their JSX runtimes,
// ours and the libraries', goes to it: in the build, the development server, the build-time render
// of the sign-in markup and the unit tests.
const RUNTIME = resolve(root, 'core/runtime/react.ts');
const RUNTIME_ALIASES = [
  { find: /^react$/, replacement: RUNTIME },
  { find: /^react-dom$/, replacement: RUNTIME },
  { find: /^react-dom\/client$/, replacement: resolve(root, 'core/runtime/client.ts') },
  { find: /^react-dom\/server$/, replacement: 'preact/compat/server' },
  { find: /^react-dom\/test-utils$/, replacement: 'preact/test-utils' },
  { find: /^react\/jsx-runtime$/, replacement: 'preact/jsx-runtime' },
  { find: /^react\/jsx-dev-runtime$/, replacement: 'preact/jsx-dev-runtime' },
];
const JSX = { runtime: 'automatic', importSource: 'preact' } as const;
// Under the unit tests the libraries that import React would load from Node past the aliases, and
// with them React itself: they go through Vite instead, as their ES module builds (Testing
// Library's CommonJS build, and the router's that Node's resolution picks, require React where no
// alias reaches).
const LIBRARIES_ON_THE_RUNTIME = [
  /@testing-library\/react/, /react-router/, /zustand/, /react-markdown/, /react-syntax-highlighter/,
];
function esModuleBuild(pkg: string, file: string) {
  const dir = dirname(createRequire(import.meta.url).resolve(`${pkg}/package.json`));
  return { find: new RegExp(`^${pkg.replace(/[/]/g, '\\/')}$`), replacement: join(dir, file) };
}
const UNIT_TEST_ALIASES = [
  esModuleBuild('@testing-library/react', 'dist/@testing-library/react.esm.js'),
  esModuleBuild('react-router', 'dist/development/index.mjs'),
];

// The unit tests resolve packages without the "development" condition, as the build does: the
// markdown parser's development build checks its own invariants at every step (a third of a long
// reply's rendering time in the tests), and the page ships its other build. Only the markdown
// parser's packages have such a build; the router's that the tests use is named by its alias.
// Vitest adds the condition to every environment and to its workers' Node flags (from the SSR
// environment's list) after the configuration is merged, so it is taken out of the resolved one.
function withoutDevelopmentBuilds(): Plugin {
  const keep = (conditions: readonly string[]) => conditions.filter((c) => c !== 'development|production' && c !== 'development');
  return {
    name: 'without-development-builds',
    apply: () => process.env.VITEST === 'true',
    configResolved(config) {
      const lists = [config.resolve, config.ssr.resolve, ...Object.values(config.environments).map((e) => e.resolve)];
      for (const options of lists) {
        if (options?.conditions) (options as { conditions: string[] }).conditions = keep(options.conditions);
      }
    },
  };
}

const define = {
  __API_BASE_URL__: JSON.stringify(apiBase),
  __AGENT_WS_BASE_URL__: JSON.stringify(agentWsBase),
  __FIXED_CLIENT_TOKEN__: JSON.stringify(clientToken),
};

export default defineConfig({
  root,
  plugins: [
    pdfjsAssets(),
    archiveAssets(),
    fileTypeIcons(),
    pagePolicy(),
    signInFirstPaint(define),
    ...(manifest ? [chunkModules()] : []),
    withoutDevelopmentBuilds(),
  ],
  define,
  resolve: { alias: RUNTIME_ALIASES },
  oxc: { jsx: JSX },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    manifest,
    rolldownOptions: {
      output: {
        // What the entry loads at once is one file, not a few small ones shared with later screens:
        // each would be one more request before the first screen.
        codeSplitting: {
          groups: [{ name: 'start', tags: ['$initial'], test: /\/(node_modules\/(preact|zustand|react-router)|web\/(core|desktop|app))\// }],
        },
      },
      ...(checkPages && {
        input: {
          main: resolve(root, 'index.html'),
          desktopChecks: resolve(root, 'checks/desktop.html'),
          viewerChecks: resolve(root, 'checks/viewer.html'),
          chatMessageChecks: resolve(root, 'checks/chatMessage.html'),
          previewChecks: resolve(root, 'checks/preview.html'),
          blocksChecks: resolve(root, 'checks/blocks.html'),
          chatInputChecks: resolve(root, 'checks/chatInput.html'),
          usageChecks: resolve(root, 'checks/usage.html'),
          graphChecks: resolve(root, 'checks/graph.html'),
        },
      }),
    },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./test/setup.ts'],
    // The lint fixtures are source files for the lint test, not tests.
    exclude: ['node_modules/**', 'dist/**', 'lint/fixtures/**'],
    restoreMocks: true,
    alias: UNIT_TEST_ALIASES,
    server: { deps: { inline: LIBRARIES_ON_THE_RUNTIME } },
    // Generous: a busy machine makes a passing test slow, not wrong.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    projects: [
      // Every file gets fresh modules and a fresh page in a VM context of a long-lived worker: a
      // new worker per file spent most of the suite's CPU loading the page environment again.
      { extends: true, test: { name: 'vm', pool: 'vmThreads', include: ['**/*.test.{ts,tsx}'], exclude: NODE_REALM_TESTS } },
      // A worker of its own per file, for the files that need what only Node's own global offers
      // (WebCrypto, web streams, compression streams, its URL and Blob classes): the VM context's
      // global is the page environment's, which lacks them.
      { extends: true, test: { name: 'node', pool: 'threads', include: NODE_REALM_TESTS } },
    ],
  },

});
