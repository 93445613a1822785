import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, shellText, type FakeShell, type FakeShellOptions } from '../../test/fakeShell';
import { withReadableFileObjects } from '../../test/fileObjects';
import { configureDesktopHost } from '../host';
import {
  autoSaveBase64, autoSaveBlob, FALLBACK_FILE_NAME, safeFileName, saveBase64, saveBlob, STREAM_CHUNK_BYTES, writeBlobToPath,
} from './save';

withReadableFileObjects();

const DL = '/home/u/Downloads';
const MIB = 1024 * 1024;
const SAVE_DIR = '/data/saves';

let shell: FakeShell | null = null;
let notices: [string, string][] = [];
let saveDir = '';

function install(options: FakeShellOptions = {}): FakeShell {
  shell = installFakeShell({ folders: { Download: DL }, ...options });
  return shell;
}

/** Where two byte runs first differ (a length counts), or -1; deep equality is far too slow for megabytes. */
function firstDifference(a: Uint8Array | undefined, b: Uint8Array): number {
  if (a === undefined) return 0;
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i += 1) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

const text = (bytes: Uint8Array | undefined) => (bytes === undefined ? undefined : new TextDecoder().decode(bytes));

beforeEach(() => {
  notices = [];
  saveDir = '';
  configureDesktopHost({
    notify: { success: (t) => notices.push(['success', t]), error: (t) => notices.push(['error', t]) },
    saveDir: () => saveDir,
  });
});

afterEach(() => {
  shell?.uninstall();
  shell = null;
});

/** A file object of `size` bytes whose content shows where each byte came from. */
function patterned(size: number): Blob {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 1) bytes[i] = (i * 7 + (i >> 16)) % 251;
  return new Blob([bytes]);
}

describe('writeBlobToPath', () => {
  it.each<[string, number, number[]]>([
    ['nothing: no post, an empty file', 0, []],
    ['less than a chunk', 5, [5]],
    ['exactly one chunk', STREAM_CHUNK_BYTES, [STREAM_CHUNK_BYTES]],
    ['a chunk and a bit', STREAM_CHUNK_BYTES + 5, [STREAM_CHUNK_BYTES, 5]],
  ])('%s', async (_what, size, posts) => {
    install({ files: { [`${DL}/a.bin`]: 'previous' } });
    const blob = patterned(size);
    await writeBlobToPath(`${DL}/a.bin`, blob);
    expect(shell!.posts.map((p) => p.size)).toEqual(posts);
    expect(firstDifference(shell!.contentOf(`${DL}/a.bin`), new Uint8Array(await blob.arrayBuffer()))).toBe(-1);
    expect(shell!.calls[0]!.args).toEqual({ path: `${DL}/a.bin`, options: { create: true, truncate: true, write: true } });
    expect(shell!.openHandles()).toBe(0);
  });

  it('a failed chunk discards what was written and passes the failure on; the previous file stays', async () => {
    install({ files: { [`${DL}/a.bin`]: 'previous' } });
    const fail = shellText.osError(`${DL}/a.bin`, 'ENOSPC');
    shell!.failNextPost(fail, 1);
    await expect(writeBlobToPath(`${DL}/a.bin`, patterned(STREAM_CHUNK_BYTES + 1))).rejects.toThrow(fail);
    expect(shell!.posts.length).toBe(2);
    expect(shell!.files.get(`${DL}/a.bin`)).toBe('previous');
    expect(shell!.openHandles()).toBe(0);
  });

  it('a path outside the write scopes is refused before anything is posted', async () => {
    install();
    await expect(writeBlobToPath('/etc/a.bin', patterned(10))).rejects.toBe('forbidden path: /etc/a.bin');
    expect(shell!.posts).toEqual([]);
  });
});

describe('saveBlob inside the shell', () => {
  it.each<[string, string, string, string[], string]>([
    ['a path with another extension gets the name\'s', 'report.pdf', `${DL}/out.txt`, [], `${DL}/out.txt.pdf`],
    ['a path without one gets the name\'s', 'report.pdf', `${DL}/out`, [], `${DL}/out.pdf`],
    ['the same extension in another case stays', 'report.pdf', `${DL}/out.PDF`, [], `${DL}/out.PDF`],
    ['a name without an extension leaves the path', 'README', `${DL}/out.txt`, [], `${DL}/out.txt`],
    ['a name ending in a dot has no extension', 'draft.', `${DL}/out`, [], `${DL}/out`],
    ['an extension of other characters is none', 'a.tar-gz', `${DL}/out`, [], `${DL}/out`],
    ['never onto a file the user did not confirm', 'report.pdf', `${DL}/out`, ['out.pdf'], `${DL}/out`],
  ])('%s', async (_what, name, picked, present, written) => {
    install({ files: Object.fromEntries(present.map((n) => [`${DL}/${n}`, 'keep'])) });
    shell!.dialogs.save = picked;
    await saveBlob(new Blob(['内容']), name);
    expect(shell!.calls[0]).toEqual({ cmd: 'plugin:dialog|save', args: { defaultPath: name } });
    expect(text(shell!.contentOf(written))).toBe('内容');
    for (const n of present) expect(shell!.files.get(`${DL}/${n}`)).toBe('keep');
    expect(notices).toEqual([['success', `已保存：${written.slice(written.lastIndexOf('/') + 1)}`]]);
  });

  it('keeps the picked path when the existence test fails', async () => {
    install();
    shell!.dialogs.save = `${DL}/out`;
    shell!.failNext('plugin:fs|exists', shellText.osError(`${DL}/out.pdf`, 'EACCES'));
    await saveBlob('x', 'report.pdf');
    expect(text(shell!.contentOf(`${DL}/out`))).toBe('x');
    expect(shell!.contentOf(`${DL}/out.pdf`)).toBeUndefined();
  });

  it.each<[string, Blob | string, number]>([
    ['a 9 MiB file object is written in chunks', patterned(9 * MIB), 2],
    ['a 9 MiB text in one call', 'a'.repeat(9 * MIB), 1],
    ['an 8 MiB file object in one call', patterned(8 * MIB), 1],
  ])('%s', async (_what, data, posts) => {
    install();
    shell!.dialogs.save = `${DL}/big.bin`;
    await saveBlob(data, 'big.bin');
    expect(shell!.posts.length).toBe(posts);
    expect(shell!.contentOf(`${DL}/big.bin`)?.length).toBe(typeof data === 'string' ? data.length : data.size);
    expect(notices).toEqual([['success', '已保存：big.bin']]);
  });

  it('a cancelled dialog ends quietly', async () => {
    install();
    shell!.dialogs.save = null;
    await expect(saveBlob('x', 'a.txt')).resolves.toBe(false);
    expect(shell!.calls.map((c) => c.cmd)).toEqual(['plugin:dialog|save']);
    expect(notices).toEqual([]);
  });

  it('a failure is logged and shown, and does not reject', async () => {
    install();
    shell!.dialogs.save = `${DL}/a.txt`;
    const fail = shellText.osError(`${DL}/a.txt`, 'EROFS');
    shell!.failNext('plugin:fs|open', fail);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(saveBlob('x', 'a.txt')).resolves.toBe(false);
    expect(error).toHaveBeenCalledWith('saveBlob failed', fail);
    expect(notices).toEqual([['error', '下载失败：该位置只读，无法写入']]);
  });
});

describe('in a browser', () => {
  let clicked: { href: string; download: string; inPage: boolean }[];
  let created: Blob[];
  let revoked: string[];

  beforeEach(() => {
    clicked = [];
    created = [];
    revoked = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      created.push(blob as Blob);
      return `blob:test/${created.length}`;
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url));
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.href, download: this.download, inPage: document.body.contains(this) });
    });
  });

  it('saveBlob downloads through a hidden link and releases the address a second later', async () => {
    vi.useFakeTimers();
    try {
      await saveBlob('正文', 'a.txt', 'text/plain');
      expect(clicked).toEqual([{ href: 'blob:test/1', download: 'a.txt', inPage: true }]);
      expect(document.querySelectorAll('a').length).toBe(0);
      expect(created[0]!.type).toBe('text/plain');
      expect(await created[0]!.text()).toBe('正文');
      vi.advanceTimersByTime(999);
      expect(revoked).toEqual([]);
      vi.advanceTimersByTime(1);
      expect(revoked).toEqual(['blob:test/1']);
    } finally {
      vi.useRealTimers();
    }
    expect(notices).toEqual([]);
  });

  it.each<[string, string | undefined, string]>([
    ['text without a media type', undefined, 'application/octet-stream'],
    ['text with one', 'text/csv', 'text/csv'],
  ])('saveBlob of %s', async (_what, mediaType, type) => {
    await saveBlob('a,b', 'a.csv', mediaType);
    expect(created[0]!.type).toBe(type);
  });

  it('saveBlob hands a file object over as it is', async () => {
    const blob = new Blob(['x'], { type: 'image/png' });
    await saveBlob(blob, 'a.png', 'text/plain');
    expect(created).toEqual([blob]);
  });

  it('saveBase64 downloads the decoded bytes with the media type, and rejects text that is not Base64', async () => {
    await saveBase64(btoa('hello'), 'h.txt', 'text/plain');
    expect(await created[0]!.text()).toBe('hello');
    expect(created[0]!.type).toBe('text/plain');
    expect(clicked[0]!.download).toBe('h.txt');
    await expect(saveBase64('not base64!', 'x.bin', 'application/octet-stream')).rejects.toThrow();
    expect(created.length).toBe(1);
  });

  it.each<[string, () => Promise<unknown>]>([
    ['autoSaveBlob', () => autoSaveBlob('x', 'a.txt', 'downloads')],
    ['autoSaveBase64', () => autoSaveBase64(btoa('x'), 'a.txt')],
  ])('%s answers null and saves nothing', async (_what, save) => {
    await expect(save()).resolves.toBeNull();
    expect(created).toEqual([]);
    expect(notices).toEqual([]);
  });
});

describe('saveBase64 inside the shell', () => {
  it.each<[string, string, string]>([
    ['another extension the user chose stays', `${DL}/out.txt`, `${DL}/out.txt`],
    ['the same in another case stays', `${DL}/out.PDF`, `${DL}/out.PDF`],
    ['a path without one gets the name\'s', `${DL}/out`, `${DL}/out.pdf`],
  ])('%s', async (_what, picked, written) => {
    install();
    shell!.dialogs.save = picked;
    await saveBase64(btoa('%PDF'), 'report.pdf', 'application/pdf');
    expect(text(shell!.contentOf(written))).toBe('%PDF');
    expect(notices).toEqual([['success', `已保存：${written.slice(written.lastIndexOf('/') + 1)}`]]);
  });

  it('does not append onto a file the user did not confirm', async () => {
    install({ files: { [`${DL}/out.pdf`]: 'keep' } });
    shell!.dialogs.save = `${DL}/out`;
    await saveBase64(btoa('new'), 'report.pdf', 'application/pdf');
    expect(shell!.files.get(`${DL}/out.pdf`)).toBe('keep');
    expect(text(shell!.contentOf(`${DL}/out`))).toBe('new');
  });

  it('cancelling ends quietly; a failure is logged and shown', async () => {
    install();
    shell!.dialogs.save = null;
    await saveBase64(btoa('x'), 'a.bin', 'application/octet-stream');
    expect(notices).toEqual([]);

    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(saveBase64('not base64!', 'a.bin', 'application/octet-stream')).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith('saveBase64 failed', expect.anything());
    expect(notices).toEqual([['error', expect.stringMatching(/^下载失败：.+/)]]);
  });
});

/** Names an agent may give a file, and the one name offered for saving it. */
const HOSTILE_NAMES: [string, string, string][] = [
  ['an absolute path into the autostart folder', '/home/u/.config/autostart/evil.desktop', 'evil.desktop'],
  ['a path from the home folder', '~/.config/autostart/evil.desktop', 'evil.desktop'],
  ['a path that climbs', '../../.bashrc', '.bashrc'],
  ['a Windows path', 'C:\\Users\\x\\Start Menu\\run.bat', 'run.bat'],
  ['a right-to-left override hiding the real extension', 'report\u202Efdp.exe', 'reportfdp.exe'],
  ['every embedding, override and isolate control', '\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069.txt', 'abcdefg.txt'],
  ['controls in the folders and the name', '/tmp/\u202E/x\u2067.txt', 'x.txt'],
  ['only controls', '\u202E\u2066', FALLBACK_FILE_NAME],
];

describe('names offered for saving', () => {
  it.each(HOSTILE_NAMES)('the save dialog offers only the safe base name of %s', async (_what, name, offered) => {
    install();
    shell!.dialogs.save = null;
    await saveBlob(new Blob(['x']), name);
    await saveBase64(btoa('x'), name, 'application/octet-stream');
    expect(shell!.calls).toEqual([
      { cmd: 'plugin:dialog|save', args: { defaultPath: offered } },
      { cmd: 'plugin:dialog|save', args: { defaultPath: offered } },
    ]);
  });

  it.each(HOSTILE_NAMES)('a browser download of %s is named with the safe base name', async (_what, name, offered) => {
    const names: string[] = [];
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:test/1');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    await saveBlob('x', name);
    await saveBase64(btoa('x'), name, 'text/plain');
    expect(names).toEqual([offered, offered]);
  });

  it.each(HOSTILE_NAMES)('an automatic save of %s writes the safe base name into the folder', async (_what, name, offered) => {
    install();
    await expect(autoSaveBase64(btoa('x'), name, 'downloads')).resolves.toBe(`${DL}/${offered}`);
  });
});

describe('safeFileName', () => {
  const long = (n: number, ch = '文') => ch.repeat(n);
  const bytes = (s: string) => new TextEncoder().encode(s).length;

  it.each<[string, string, string]>([
    ['a plain name stays', '报告.pdf', '报告.pdf'],
    ['the last segment of a POSIX path', '../../etc/passwd', 'passwd'],
    ['the last segment of a Windows path', 'C:\\Users\\x\\a.txt', 'a.txt'],
    ['control characters and NUL go', 'a\u0000b\u0007c\u007f\u0085.txt', 'abc.txt'],
    ['an empty name', '', FALLBACK_FILE_NAME],
    ['a path ending in a separator', 'dir/', FALLBACK_FILE_NAME],
    ['"."', '.', FALLBACK_FILE_NAME],
    ['".." after a path', 'a/..', FALLBACK_FILE_NAME],
    ['only control characters', '\u0001\u0002', FALLBACK_FILE_NAME],
    ['blanks are a name', '  ', '  '],
  ])('%s', (_what, name, expected) => {
    expect(safeFileName(name)).toBe(expected);
  });

  it.each<[string, string, string]>([
    ['long base with an extension: cut to 200 bytes keeping the extension', long(100) + '.pdf', long(65) + '.pdf'],
    ['exactly 200 bytes stays', 'a'.repeat(196) + '.txt', 'a'.repeat(196) + '.txt'],
    ['no extension', long(80), long(66)],
    ['a character is never split', 'a' + long(70) + '.md', 'a' + long(65) + '.md'],
  ])('%s', (_what, name, expected) => {
    const safe = safeFileName(name);
    expect(safe).toBe(expected);
    expect(bytes(safe)).toBeLessThanOrEqual(200);
  });
});

describe('automatic saves', () => {
  it.each<[string, string | Uint8Array | Blob, string]>([
    ['text as UTF-8', '你好', '你好'],
    ['bytes as they are', new TextEncoder().encode('bytes'), 'bytes'],
    ['a file object', new Blob(['blob']), 'blob'],
  ])('write %s in one post and answer the path', async (_what, data, content) => {
    install();
    await expect(autoSaveBlob(data, 'a.txt')).resolves.toBe(`${DL}/a.txt`);
    expect(text(shell!.contentOf(`${DL}/a.txt`))).toBe(content);
    expect(shell!.posts.length).toBe(1);
    expect(notices).toEqual([['success', '已保存到默认目录：a.txt']]);
  });

  it.each<[string, unknown, string, string]>([
    ['a named target', 'desktop', '/home/u/Desktop/a.txt', '已保存到桌面目录：a.txt'],
    ['a named target in another case', ' Documents ', '/home/u/Documents/a.txt', '已保存到文档目录：a.txt'],
    ['an unknown target', 'music', `${SAVE_DIR}/a.txt`, '已保存到默认目录：a.txt'],
    ['"default"', 'default', `${SAVE_DIR}/a.txt`, '已保存到默认目录：a.txt'],
    ['videos without a Videos folder: into the save folder, still named after videos', 'videos', `${SAVE_DIR}/a.txt`, '已保存到视频目录：a.txt'],
  ])('%s', async (_what, target, path, notice) => {
    install({ folders: { Download: DL, Desktop: '/home/u/Desktop', Document: '/home/u/Documents' }, pickedFolders: [SAVE_DIR] });
    saveDir = SAVE_DIR;
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(autoSaveBlob('x', 'a.txt', target)).resolves.toBe(path);
    expect(shell!.contentOf(path)).toBeDefined();
    expect(notices).toEqual([['success', notice]]);
  });

  it('a Download folder that was never made is made, and the file goes into it', async () => {
    install({ unmade: [DL] });
    await expect(autoSaveBlob('x', 'a.txt', 'downloads')).resolves.toBe(`${DL}/a.txt`);
    expect(text(shell!.contentOf(`${DL}/a.txt`))).toBe('x');
    expect(notices).toEqual([['success', '已保存到下载目录：a.txt']]);
  });

  it('never overwrites: a taken name becomes "(n)", and the notice names the file written', async () => {
    install({ files: { [`${DL}/a.txt`]: 'first', [`${DL}/a(1).txt`]: 'second' } });
    await expect(autoSaveBlob('third', 'a.txt')).resolves.toBe(`${DL}/a(2).txt`);
    expect(shell!.files.get(`${DL}/a.txt`)).toBe('first');
    expect(notices).toEqual([['success', '已保存到默认目录：a(2).txt']]);
  });

  it('two saves of one name at the same moment give two files', async () => {
    install();
    const paths = await Promise.all([autoSaveBlob('one', 'same.txt'), autoSaveBlob('two', 'same.txt')]);
    expect(new Set(paths)).toEqual(new Set([`${DL}/same.txt`, `${DL}/same(1).txt`]));
    expect(new Set(paths.map((p) => text(shell!.contentOf(p!))))).toEqual(new Set(['one', 'two']));
  });

  it('a name the agent chose cannot leave the folder', async () => {
    install();
    await expect(autoSaveBlob('x', '../../.bashrc')).resolves.toBe(`${DL}/.bashrc`);
    await expect(autoSaveBlob('x', '..')).resolves.toBe(`${DL}/${FALLBACK_FILE_NAME}`);
  });

  it.each<[string, string, string[], string]>([
    ['a save folder picked in the shell\'s dialog is written to', SAVE_DIR, [SAVE_DIR], `${SAVE_DIR}/a.txt`],
    ['a save folder set without the dialog is never written to: Downloads instead', '/home/u/.ssh', [], `${DL}/a.txt`],
    ['a folder beside a picked one is no picked folder', '/data/saves-other', [SAVE_DIR], `${DL}/a.txt`],
  ])('%s', async (_what, dir, picked, path) => {
    install({ folders: { Download: DL }, dirs: [dir], pickedFolders: picked });
    saveDir = dir;
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(autoSaveBlob('x', 'a.txt')).resolves.toBe(path);
    expect(text(shell!.contentOf(path))).toBe('x');
    expect([...shell!.files.keys(), ...shell!.bytes.keys()].filter((p) => p.startsWith(`${dir}/`))).toEqual(dir === SAVE_DIR ? [path] : []);
    expect(notices).toEqual([['success', '已保存到默认目录：a.txt']]);
  });

  it('a failure is logged and shown, and answers null', async () => {
    install();
    const fail = shellText.osError(`${DL}/a.txt`, 'ENOSPC');
    shell!.failNextPost(fail);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(autoSaveBlob('x', 'a.txt')).resolves.toBeNull();
    expect(error).toHaveBeenCalledWith('autoSaveBlob failed', expect.objectContaining({ message: fail }));
    expect(notices).toEqual([['error', '保存失败：磁盘空间不足']]);
    // The name reserved for the save is given back.
    expect(shell!.contentOf(`${DL}/a.txt`)).toBeUndefined();
  });

  it('autoSaveBase64: empty text saves nothing; Base64 is decoded; other text rejects', async () => {
    install();
    await expect(autoSaveBase64('', 'a.txt')).resolves.toBeNull();
    expect(shell!.calls).toEqual([]);
    await expect(autoSaveBase64(btoa('data'), 'b.txt', 'downloads')).resolves.toBe(`${DL}/b.txt`);
    expect(text(shell!.contentOf(`${DL}/b.txt`))).toBe('data');
    await expect(autoSaveBase64('not base64!', 'c.txt')).rejects.toThrow();
    expect(shell!.contentOf(`${DL}/c.txt`)).toBeUndefined();
  });
});
