import { describe, expect, it } from 'vitest';
import {
  EXTRACT_PASSWORD_FAILURE,
  PASSWORD_FAILURE,
  archiveEntryIcon,
  archiveEntryMimeType,
  entryFileName,
  entryFolder,
  filterEntries,
  isHiddenEntry,
  sortEntries,
} from './entries';

describe('archiveEntryMimeType', () => {
  it.each([
    ['dir/sub/a.b.c.TXT', 'text/plain'],
    ['logs/run.log', 'text/plain'],
    ['README.markdown', 'text/markdown'],
    ['x.md', 'text/markdown'],
    ['data.json', 'application/json'],
    ['feed.xml', 'text/xml'],
    ['t.csv', 'text/csv'],
    ['index.HTM', 'text/html'],
    ['s.css', 'text/css'],
    ['a.js', 'text/javascript'],
    ['a.ts', 'text/typescript'],
    ['docs/Report.pdf', 'application/pdf'],
    ['p.JPEG', 'image/jpeg'],
    ['i.svg', 'image/svg+xml'],
    ['f.ico', 'image/x-icon'],
    ['s.m4a', 'audio/mp4'],
    ['v.mov', 'video/quicktime'],
    ['w.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
    ['b.xls', 'application/vnd.ms-excel'],
    ['d.pptx', 'application/vnd.openxmlformats-officedocument.presentationml.presentation'],
    ['inner.zip', 'application/octet-stream'],
    ['Makefile', 'application/octet-stream'],
    // A dot in a folder is not the file's ending.
    ['v1.2/README', 'application/octet-stream'],
    ['odd.constructor', 'application/octet-stream'],
    ['odd.toString', 'application/octet-stream'],
  ])('%s → %s', (path, type) => {
    expect(archiveEntryMimeType(path)).toBe(type);
  });
});

describe('archiveEntryIcon', () => {
  it.each([
    ['dir/sub/a.b.c.TXT', 'vscode-icons:file-type-text'],
    // Differs from the file cards' table: CSV is a spreadsheet, XML is text.
    ['t.csv', 'vscode-icons:file-type-excel'],
    ['feed.xml', 'vscode-icons:file-type-text'],
    ['a.bmp', 'vscode-icons:file-type-image'],
    ['a.svg', 'vscode-icons:file-type-image'],
    ['notes.markdown', 'vscode-icons:file-type-markdown'],
    ['a.aac', 'vscode-icons:file-type-audio'],
    ['a.webm', 'vscode-icons:file-type-video'],
    ['a.pdf', 'vscode-icons:file-type-pdf2'],
    ['a.doc', 'vscode-icons:file-type-word'],
    ['a.pptx', 'vscode-icons:file-type-powerpoint'],
    ['a.json', 'vscode-icons:file-type-json'],
    ['a.htm', 'vscode-icons:file-type-html'],
    ['a.log', 'vscode-icons:file-type-text'],
    // Archives have no icon of their own here.
    ['inner.zip', 'vscode-icons:default-file'],
    ['inner.7z', 'vscode-icons:default-file'],
    ['LICENSE', 'vscode-icons:default-file'],
    ['odd.__proto__', 'vscode-icons:default-file'],
  ])('%s → %s', (path, icon) => {
    expect(archiveEntryIcon(path)).toBe(icon);
  });
});

describe('isHiddenEntry', () => {
  it.each([
    ['.DS_Store', true],
    ['a/.git/config', true],
    ['__MACOSX/._a.txt', true],
    ['docs/.hidden', true],
    ['__MACOSX/x', false],
    ['docs/Report.pdf', false],
    ['a.b.c.TXT', false],
    // ".." begins with a dot like any hidden name: such entries point outside and are left out.
    ['../evil.txt', true],
    ['a/../../up.txt', true],
    ['a/..', true],
    // A lone "." is the archive's own folder, as archivers write it before every name.
    ['./a.txt', false],
    ['./docs/./b.txt', false],
    ['/etc/passwd', false],
  ])('%s → %s', (path, hidden) => {
    expect(isHiddenEntry(path)).toBe(hidden);
  });
});

describe('entry names', () => {
  it.each([
    ['dir/sub/a.b.c.TXT', 'a.b.c.TXT', 'dir/sub'],
    ['a.txt', 'a.txt', ''],
    ['../../evil.sh', 'evil.sh', '../..'],
    ['/etc/passwd', 'passwd', '/etc'],
    ['/top.txt', 'top.txt', ''],
    ['C:\\Windows\\x.ini', 'C:\\Windows\\x.ini', ''],
    ['odd/', 'odd/', ''],
    ['nul\u0000name/bell\u0007.txt', 'bell\u0007.txt', 'nul\u0000name'],
  ])('%s: name %s in folder %s', (path, name, folder) => {
    expect(entryFileName(path)).toBe(name);
    expect(entryFolder(path)).toBe(folder);
  });
});

describe('filterEntries and sortEntries', () => {
  const entries = sortEntries([
    { name: 'b.txt', size: 1 },
    { name: 'docs/Report.pdf', size: 2 },
    { name: 'a/中文.md', size: 3 },
    { name: 'A.txt', size: 4 },
  ]);

  it('sorts by full path with the locale comparison', () => {
    const expected = ['b.txt', 'docs/Report.pdf', 'a/中文.md', 'A.txt'].sort(new Intl.Collator().compare);
    expect(entries.map((entry) => entry.name)).toEqual(expected);
  });

  it.each([
    [' PDF ', ['docs/Report.pdf']],
    ['txt', ['A.txt', 'b.txt'].sort(new Intl.Collator().compare)],
    ['中文', ['a/中文.md']],
    ['DOCS/', ['docs/Report.pdf']],
    ['   ', null],
    ['', null],
    ['nothing', []],
  ])('filter %j', (filter, names) => {
    const shown = filterEntries(entries, filter).map((entry) => entry.name);
    expect(shown).toEqual(names ?? entries.map((entry) => entry.name));
  });
});

describe('password failure patterns', () => {
  it.each([
    ['Wrong password?', true, true],
    ['Cannot open encrypted archive', true, true],
    ['Passphrase required for this entry', true, true],
    ['PWD missing', true, true],
    ['需要密码', true, true],
    ['文件已加密', true, true],
    ['Unsupported block header size (was 4, max is 2)', false, true],
    ['Truncated input file', false, false],
    ['Can not open the file as archive', false, false],
  ])('%s: listing %s, reading %s', (message, listing, reading) => {
    expect(PASSWORD_FAILURE.test(message)).toBe(listing);
    expect(EXTRACT_PASSWORD_FAILURE.test(message)).toBe(reading);
  });
});
