import { grammarModulesFor, resolvePrismLanguage } from './languages';

describe('resolvePrismLanguage', () => {
  it.each([
    // By extension first
    ['main.c', 'c', '', 'c'],
    ['App.TSX', 'tsx', '', 'tsx'],
    ['view.vue', 'vue', 'text/plain', 'markup'],
    ['build.gradle', 'gradle', 'text/plain', 'groovy'],
    ['notes.md', 'md', '', 'markdown'],
    ['run.PS1', 'PS1', '', 'powershell'],
    ['data.ipynb', 'ipynb', 'application/x-ipynb+json', 'json'],
    // The extension wins over the stem
    ['README.json', 'json', '', 'json'],
    // Whole base name, with or without folders
    ['Dockerfile', '', '', 'docker'],
    ['src/Makefile', '', '', 'makefile'],
    ['C:\\repo\\Gemfile', '', '', 'ruby'],
    ['go.mod', 'mod', '', 'go'],
    ['Cargo.lock', 'lock', 'text/plain', 'toml'],
    ['.dockerignore', 'dockerignore', 'text/plain', 'ignore'],
    ['.gitignore', 'gitignore', 'text/plain', 'none'],
    ['.eslintrc', 'eslintrc', 'application/json', 'json'],
    // Stem before the first dot
    ['README', '', '', 'markdown'],
    ['CHANGELOG.txt', 'txt', 'text/plain', 'markdown'],
    ['LICENSE', '', '', 'none'],
    ['Jenkinsfile.prod', 'prod', '', 'groovy'],
    // MIME type last
    ['notes.txt', 'txt', 'text/plain', 'none'],
    ['data.csv', 'csv', 'text/csv', 'none'],
    ['page', '', 'TEXT/HTML', 'markup'],
    ['cal.ics', 'ics', 'text/calendar', 'none'],
    ['x', '', 'application/x-httpd-php', 'php'],
    ['x', '', 'text/x-bibtex', 'latex'],
    ['x', '', '', 'none'],
  ])('%s (%j, %j) → %s', (name, extension, mimeType, expected) => {
    expect(resolvePrismLanguage(name, extension, mimeType)).toBe(expected);
  });
});

describe('grammarModulesFor', () => {
  it.each([
    ['cpp', ['c', 'cpp']],
    ['php', ['markup-templating', 'php']],
    ['scala', ['java', 'scala']],
    ['json5', ['json', 'json5']],
    ['tsx', ['typescript']],
    ['python', ['python']],
    ['makefile', ['makefile']],
    // In the core, or no grammar at all
    ['javascript', []],
    ['markup', []],
    ['jsx', []],
    ['diff', []],
    ['none', []],
    ['markdown', []],
  ])('%s loads %j', (language, modules) => {
    expect(grammarModulesFor(language)).toEqual(modules);
  });

  it('names a module for every language the extension table can give', () => {
    const withoutModule = new Set(['javascript', 'markup', 'css', 'jsx', 'tsx', 'scss', 'less', 'diff', 'markdown', 'none']);
    const extensions = ['c', 'h', 'cpp', 'cs', 'go', 'rs', 'rb', 'py', 'java', 'kt', 'scala', 'lua', 'r', 'dart', 'elm',
      'ex', 'clj', 'erl', 'fs', 'hs', 'sql', 'sh', 'ps1', 'bat', 'dockerfile', 'nginxconf', 'gradle', 'graphql', 'yaml',
      'php', 'toml', 'ini', 'properties', 'proto', 'tf', 'tex', 'gv', 'http', 'json', 'json5', 'ts', 'swift'];
    for (const extension of extensions) {
      const language = resolvePrismLanguage(`x.${extension}`, extension, '');
      if (!withoutModule.has(language)) expect(grammarModulesFor(language), language).not.toEqual([]);
    }
  });
});
