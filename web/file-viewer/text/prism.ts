// The highlighter, loaded on first use: its core, one grammar module per language, and its theme
// stylesheets, which ship with the build.
import lightThemeUrl from 'prismjs/themes/prism.min.css?url';
import darkThemeUrl from 'prismjs/themes/prism-tomorrow.min.css?url';
import { grammarModulesFor, type TextLanguage } from './languages';

export interface PrismApi {
  languages: Record<string, unknown>;
  highlightElement(element: Element): void;
  manual?: boolean;
}

type PrismGlobal = { Prism?: Partial<PrismApi> };

let corePromise: Promise<PrismApi> | undefined;

/** The core with its markup, CSS, C-like and JavaScript grammars; once per page. */
export function loadPrismCore(): Promise<PrismApi> {
  if (corePromise) return corePromise;
  corePromise = (async () => {
    const scope = globalThis as unknown as PrismGlobal;
    // Set before the core runs: it would otherwise highlight the whole page on its own.
    if (!scope.Prism) scope.Prism = { manual: true };
    else scope.Prism.manual = true;
    await import('prismjs');
    const prism = scope.Prism as PrismApi;
    if (typeof prism.highlightElement !== 'function') throw new Error('Prism core did not load.');
    return prism;
  })();
  // A failed load (offline, say) may be tried again by the next file.
  corePromise.catch(() => {
    corePromise = undefined;
  });
  return corePromise;
}

// Grammar modules read the global Prism, so each loads only after the core has.
const grammarLoaders: Readonly<Record<string, () => Promise<unknown>>> = {
  typescript: () => import('prismjs/components/prism-typescript.js'),
  c: () => import('prismjs/components/prism-c.js'),
  cpp: () => import('prismjs/components/prism-cpp.js'),
  'markup-templating': () => import('prismjs/components/prism-markup-templating.js'),
  php: () => import('prismjs/components/prism-php.js'),
  java: () => import('prismjs/components/prism-java.js'),
  scala: () => import('prismjs/components/prism-scala.js'),
  json: () => import('prismjs/components/prism-json.js'),
  json5: () => import('prismjs/components/prism-json5.js'),
  python: () => import('prismjs/components/prism-python.js'),
  yaml: () => import('prismjs/components/prism-yaml.js'),
  toml: () => import('prismjs/components/prism-toml.js'),
  ini: () => import('prismjs/components/prism-ini.js'),
  properties: () => import('prismjs/components/prism-properties.js'),
  editorconfig: () => import('prismjs/components/prism-editorconfig.js'),
  ignore: () => import('prismjs/components/prism-ignore.js'),
  protobuf: () => import('prismjs/components/prism-protobuf.js'),
  hcl: () => import('prismjs/components/prism-hcl.js'),
  latex: () => import('prismjs/components/prism-latex.js'),
  dot: () => import('prismjs/components/prism-dot.js'),
  http: () => import('prismjs/components/prism-http.js'),
  bash: () => import('prismjs/components/prism-bash.js'),
  powershell: () => import('prismjs/components/prism-powershell.js'),
  batch: () => import('prismjs/components/prism-batch.js'),
  docker: () => import('prismjs/components/prism-docker.js'),
  makefile: () => import('prismjs/components/prism-makefile.js'),
  ruby: () => import('prismjs/components/prism-ruby.js'),
  nginx: () => import('prismjs/components/prism-nginx.js'),
  groovy: () => import('prismjs/components/prism-groovy.js'),
  graphql: () => import('prismjs/components/prism-graphql.js'),
  csharp: () => import('prismjs/components/prism-csharp.js'),
  rust: () => import('prismjs/components/prism-rust.js'),
  go: () => import('prismjs/components/prism-go.js'),
  swift: () => import('prismjs/components/prism-swift.js'),
  kotlin: () => import('prismjs/components/prism-kotlin.js'),
  lua: () => import('prismjs/components/prism-lua.js'),
  r: () => import('prismjs/components/prism-r.js'),
  dart: () => import('prismjs/components/prism-dart.js'),
  elm: () => import('prismjs/components/prism-elm.js'),
  elixir: () => import('prismjs/components/prism-elixir.js'),
  clojure: () => import('prismjs/components/prism-clojure.js'),
  erlang: () => import('prismjs/components/prism-erlang.js'),
  fsharp: () => import('prismjs/components/prism-fsharp.js'),
  haskell: () => import('prismjs/components/prism-haskell.js'),
  sql: () => import('prismjs/components/prism-sql.js'),
};

const grammarPromises = new Map<string, Promise<unknown>>();

function loadGrammarModule(name: string): Promise<unknown> {
  let promise = grammarPromises.get(name);
  if (!promise) {
    const loader = grammarLoaders[name];
    promise = loader ? loader() : Promise.reject(new Error(`No grammar module: ${name}`));
    promise.catch(() => grammarPromises.delete(name));
    grammarPromises.set(name, promise);
  }
  return promise;
}

/** Loads the language's grammar modules in order (a grammar another builds on first). */
export async function loadPrismLanguage(language: TextLanguage): Promise<void> {
  await loadPrismCore();
  for (const name of grammarModulesFor(language)) await loadGrammarModule(name);
}

export type PrismThemeName = 'light' | 'dark';

export const prismThemes: Readonly<Record<PrismThemeName, { id: string; url: string }>> = {
  light: { id: 'qvw-prism-css-light', url: lightThemeUrl },
  dark: { id: 'qvw-prism-css-dark', url: darkThemeUrl },
};

/** One theme link in the head at a time; it stays for the page's life so later files find it ready. */
export function loadPrismTheme(theme: PrismThemeName): Promise<void> {
  const wanted = prismThemes[theme];
  const other = prismThemes[theme === 'dark' ? 'light' : 'dark'];
  document.getElementById(other.id)?.remove();
  if (document.getElementById(wanted.id)) return Promise.resolve();
  const link = document.createElement('link');
  link.id = wanted.id;
  link.rel = 'stylesheet';
  link.href = wanted.url;
  return new Promise((resolve, reject) => {
    link.addEventListener('load', () => resolve(), { once: true });
    link.addEventListener('error', () => reject(new Error(`Failed to load Prism CSS: ${wanted.url}`)), { once: true });
    document.head.append(link);
  });
}
