// Which highlighting language a text file gets, and which grammar modules that language needs.
import { lowerCaseBaseName } from '../source';

/** "none" is plain text; "markdown" is the rendered view. Everything else is a highlighter grammar name. */
export type TextLanguage = string;

function table(groups: ReadonlyArray<readonly [string, readonly string[]]>): ReadonlyMap<string, string> {
  return new Map(groups.flatMap(([language, keys]) => keys.map((key) => [key, language] as const)));
}

const languageByExtension = table([
  ['javascript', ['js', 'mjs', 'cjs']],
  ['typescript', ['ts']],
  ['tsx', ['tsx']],
  ['jsx', ['jsx']],
  ['markup', ['html', 'htm', 'vue', 'xml', 'svelte', 'astro']],
  ['css', ['css']],
  ['scss', ['scss']],
  ['less', ['less']],
  ['json', ['json', 'jsonc', 'ipynb', 'jsonl', 'ndjson']],
  ['json5', ['json5']],
  ['toml', ['toml']],
  ['ini', ['ini']],
  ['properties', ['properties']],
  ['protobuf', ['proto']],
  ['hcl', ['tf', 'tfvars', 'hcl']],
  ['latex', ['tex', 'latex', 'bib']],
  ['dot', ['gv']],
  ['http', ['http']],
  ['python', ['py']],
  ['java', ['java']],
  ['cpp', ['cpp', 'hpp']],
  ['c', ['c', 'h']],
  ['csharp', ['cs']],
  ['go', ['go']],
  ['rust', ['rs']],
  ['ruby', ['rb']],
  ['swift', ['swift']],
  ['kotlin', ['kt', 'kts']],
  ['scala', ['scala']],
  ['lua', ['lua']],
  ['r', ['r']],
  ['dart', ['dart']],
  ['elm', ['elm']],
  ['elixir', ['ex', 'exs']],
  ['clojure', ['clj', 'cljs']],
  ['erlang', ['erl', 'hrl']],
  ['fsharp', ['fs', 'fsx']],
  ['haskell', ['hs', 'lhs']],
  ['sql', ['sql']],
  ['bash', ['sh', 'bash', 'zsh', 'fish']],
  ['powershell', ['ps1']],
  ['batch', ['bat', 'cmd']],
  ['docker', ['dockerfile']],
  ['nginx', ['nginxconf']],
  ['groovy', ['gradle']],
  ['graphql', ['graphql', 'gql']],
  ['yaml', ['yaml', 'yml']],
  ['diff', ['diff', 'patch']],
  ['php', ['php']],
  ['markdown', ['md', 'markdown']],
]);

const languageByBaseName = table([
  ['docker', ['dockerfile']],
  ['makefile', ['makefile']],
  ['ruby', ['gemfile', 'rakefile', 'vagrantfile', 'brewfile', 'podfile']],
  ['bash', ['procfile']],
  ['groovy', ['jenkinsfile']],
  ['go', ['go.mod', 'go.sum']],
  ['toml', ['cargo.toml', 'cargo.lock']],
  [
    'none',
    [
      '.gitignore', '.npmrc', '.yarnrc', '.pnpmrc', '.browserslistrc', 'license', 'licence', 'copying', 'notice',
      'authors', 'contributors', 'codeowners',
    ],
  ],
  ['ignore', ['.dockerignore']],
  ['editorconfig', ['.editorconfig']],
  ['json', ['.prettierrc', '.eslintrc', '.stylelintrc']],
  ['markdown', ['readme', 'changelog', 'changes', 'history']],
]);

const languageByMimeType = table([
  ['markdown', ['text/markdown']],
  ['markup', ['text/html', 'application/xml', 'text/xml']],
  ['json', ['application/json', 'application/x-ipynb+json', 'application/x-ndjson']],
  ['json5', ['application/json5']],
  ['yaml', ['application/yaml', 'application/x-yaml', 'text/yaml']],
  ['javascript', ['application/javascript', 'application/x-javascript', 'text/javascript']],
  ['typescript', ['application/typescript', 'application/x-typescript', 'text/typescript']],
  ['sql', ['application/sql']],
  ['bash', ['application/x-sh']],
  ['graphql', ['application/graphql']],
  ['none', ['text/calendar', 'text/vcard', 'application/x-pem-file', 'application/x-x509-ca-cert', 'application/pkix-cert']],
  ['php', ['application/x-httpd-php']],
  ['latex', ['application/x-tex', 'text/x-bibtex']],
  ['http', ['message/http']],
  ['hcl', ['text/x-hcl']],
  ['protobuf', ['text/x-protobuf']],
  ['dot', ['text/vnd.graphviz']],
  ['css', ['text/css']],
]);

/** By extension, then the whole base name, then its part before the first dot, then the MIME type. */
export function resolvePrismLanguage(name: string, extension: string, mimeType: string): TextLanguage {
  const baseName = lowerCaseBaseName(name);
  return (
    languageByExtension.get(extension.toLowerCase()) ??
    languageByBaseName.get(baseName) ??
    languageByBaseName.get(baseName.split('.')[0]) ??
    languageByMimeType.get(mimeType.toLowerCase()) ??
    'none'
  );
}

// A grammar another builds on comes first. javascript, markup, css and clike are in the core;
// jsx, tsx, scss, less and diff have none and stay plain.
const grammarModulesByLanguage: Readonly<Record<string, readonly string[]>> = {
  typescript: ['typescript'],
  tsx: ['typescript'],
  c: ['c'],
  cpp: ['c', 'cpp'],
  php: ['markup-templating', 'php'],
  scala: ['java', 'scala'],
  json5: ['json', 'json5'],
  ...Object.fromEntries(
    [
      'python', 'json', 'yaml', 'toml', 'ini', 'properties', 'editorconfig', 'ignore', 'protobuf', 'hcl', 'latex',
      'dot', 'http', 'bash', 'powershell', 'batch', 'docker', 'makefile', 'ruby', 'nginx', 'groovy', 'graphql',
      'csharp', 'rust', 'go', 'swift', 'kotlin', 'lua', 'r', 'dart', 'elm', 'elixir', 'clojure', 'erlang', 'fsharp',
      'haskell', 'sql', 'java',
    ].map((language) => [language, [language]]),
  ),
};

/** The grammar modules to load, in order, before highlighting the language. */
export function grammarModulesFor(language: TextLanguage): readonly string[] {
  return grammarModulesByLanguage[language] ?? [];
}
