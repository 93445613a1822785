import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import boundaries from 'eslint-plugin-boundaries';
import globals from 'globals';
import { noShellBridge } from './lint/noShellBridge.js';
import { noAreaCycle } from './lint/noAreaCycle.js';

// The layer rules of docs/layers.md. Every folder directly under web/ is one area. The engines
// are listed; any other folder is a screen, so a new screen is held by the rules from its first
// file on.
const ENGINES = '{conversation,file-viewer,markdown,preview}';
// The one file through which an area is reached from another area.
const ENTRY = 'index.ts';
// Screens' pages, which only the application root composes.
const PAGES = '**/*Page.tsx';
// Built, installed, or broken on purpose (the lint fixtures): neither linted nor part of the area graph.
const IGNORED = ['dist', 'node_modules', 'lint/fixtures'];
// Our own rules.
const local = { rules: { 'no-shell-bridge': noShellBridge, 'no-area-cycle': noAreaCycle } };

// Local only: a file outside web/ is matched by the area pattern too, but it is no area.
const to = (element) => ({ to: { element, module: { origin: 'local' } } });
const CORE = to({ type: 'core' });
const DESKTOP = to({ type: 'desktop' });
const ENGINE_ENTRY = to({ type: 'engine', fileInternalPath: ENTRY });
const SCREEN_ENTRY = to({ type: 'screen', fileInternalPath: ENTRY });

const layers = {
  files: ['**/*.{js,ts,tsx}'],
  plugins: { boundaries, layers: local },
  settings: {
    'boundaries/root-path': import.meta.dirname,
    'boundaries/elements': [
      { type: 'desktop', pattern: 'desktop', partialMatch: false },
      { type: 'core', pattern: 'core', partialMatch: false },
      { type: 'app', pattern: 'app', partialMatch: false },
      { type: 'test-helpers', pattern: 'test', partialMatch: false },
      { type: 'tooling', pattern: 'lint', partialMatch: false },
      { type: 'engine', pattern: ENGINES, partialMatch: false },
      { type: 'screen', pattern: '*', partialMatch: false },
    ],
    'boundaries/files': [
      { category: 'app-root', pattern: 'main.tsx' },
      { category: 'test', pattern: '**/*.test.{ts,tsx}' },
      // web/test and an area's own test/ folder: what tests share, never shipped.
      { category: 'test-helper', pattern: '**/test/**' },
    ],
    // A file outside web/ counts as a module of its own (source ".."), which no area imports.
    'boundaries/flag-as-external': { outsideRootPath: true },
    'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js', '.json'] } },
  },
  rules: {
    // An allow-list: what no policy allows is refused. Within one area anything goes, except that
    // an area's entry hands out no page. The last policy that matches decides.
    'boundaries/dependencies': ['error', {
      default: 'disallow',
      message: '{{ from.file.path }} may not import {{ to.file.path }}: see docs/layers.md',
      checkInternals: true,
      checkUnknownLocals: true,
      checkAllOrigins: true,
      policies: [
        { allow: { dependency: { relationship: { to: 'internal' } } } },
        { allow: { to: { module: { origin: ['external', 'core'], source: '!..' } } } },
        { from: { element: { type: 'core' } }, allow: [DESKTOP] },
        { from: { element: { type: 'engine' } }, allow: [CORE, DESKTOP, ENGINE_ENTRY] },
        { from: { element: { type: 'screen' } }, allow: [CORE, DESKTOP, ENGINE_ENTRY, SCREEN_ENTRY] },
        {
          from: [{ element: { type: 'app' } }, { file: { categories: 'app-root' } }],
          allow: [CORE, DESKTOP, ENGINE_ENTRY, SCREEN_ENTRY, to({ type: 'screen', fileInternalPath: PAGES }), to({ type: 'app' })],
        },
        {
          from: { element: { type: 'test-helpers' } },
          // The bridge's fake answers by the shell's own permission set.
          allow: [CORE, DESKTOP, { dependency: { source: '../../config/permissions.json' } }],
        },
        {
          disallow: { to: { file: { categories: 'test-helper' } } },
          message: '{{ from.file.path }} may not import {{ to.file.path }}: only tests and test helpers import a test helper (docs/layers.md)',
        },
        // A test, or a test helper of an area, takes its own area's test helpers and web/test's.
        {
          from: [{ file: { categories: 'test' } }, { file: { categories: 'test-helper' } }],
          allow: [{ dependency: { relationship: { to: 'internal' } } }, to({ type: 'test-helpers' })],
        },
        {
          from: { element: { type: ['engine', 'screen'], fileInternalPath: ENTRY } },
          disallow: { to: { element: { fileInternalPath: PAGES } } },
          message: 'An area entry hands out no page: only web/app imports a screen\'s pages.',
        },
      ],
    }],
    'layers/no-area-cycle': ['error', { ignores: IGNORED }],
  },
};

export default tseslint.config(
  { ignores: IGNORED.map((dir) => `${dir}/**`) },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'warn',
      // The page's runtime only sets the attribute, which the browser honours at page load alone.
      'no-restricted-syntax': ['error', {
        selector: "JSXAttribute[name.name='autoFocus']",
        message: 'autoFocus does not focus a field rendered after the page loaded: give it ref={focusOnMount} (core/ui/focusOnMount.ts).',
      }],
    },
  },
  layers,
  {
    // The fake of the bridge in web/test stands in for the shell, so it installs the bridge.
    files: ['**/*.{js,ts,tsx}'],
    ignores: ['desktop/**', 'test/**', 'lint/**'],
    plugins: { layers: local },
    rules: { 'layers/no-shell-bridge': 'error' },
  },
);
