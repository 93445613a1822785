import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

const SCREENS = '(chat|conversation|knowledge|productivity|settings|billing|preview|file-viewer)';

// The core layer knows no screen. An import path climbs out of core with one more "../" than the
// file's depth inside it, so the rule is set per depth. The application root alone composes the
// routes and may import the screens they show.
function coreImportsNoScreen() {
  const rule = (ups) => ({
    'no-restricted-imports': ['error', { patterns: [
      { regex: `^(\\.\\./){${ups},}${SCREENS}(/|$)`, message: 'core imports no screen' },
    ] }],
  });
  return [
    { files: ['core/*.{ts,tsx}'], rules: rule(1) },
    { files: ['core/*/*.{ts,tsx}'], rules: rule(2) },
    { files: ['core/*/*/**/*.{ts,tsx}'], rules: rule(3) },
  ];
}

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'warn',
    },
  },
  {
    // Only web/desktop talks to the shell's bridge.
    files: ['**/*.{ts,tsx}'],
    ignores: ['desktop/**', 'test/**'],
    rules: {
      'no-restricted-properties': ['error',
        { object: 'window', property: 'webkit', message: 'Use web/desktop for the shell bridge.' },
        { object: 'window', property: '__VYT_SHELL__', message: 'Use web/desktop for the shell bridge.' },
      ],
      'no-restricted-globals': ['error', { name: '__VYT_SHELL__', message: 'Use web/desktop for the shell bridge.' }],
    },
  },
  ...coreImportsNoScreen(),
);
