import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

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
  {
    // The core layer knows no screen.
    files: ['core/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': ['error', { patterns: [
        { group: ['**/chat/**', '**/conversation/**', '**/knowledge/**', '**/productivity/**', '**/settings/**', '**/billing/**', '**/preview/**', '**/file-viewer/**'], message: 'core imports no screen' },
      ] }],
    },
  },
);
