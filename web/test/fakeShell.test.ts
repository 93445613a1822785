// The fake answers as the shell does: the texts below are the shell's own, as its native tests
// and the desktop end-to-end tests see them.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../desktop/shell';
import { FAKE_APP_DATA_DIR, FAKE_TEMP_DIR, installFakeShell, shellText, type FakeShell } from './fakeShell';
import { withReadableFileObjects } from './fileObjects';

withReadableFileObjects();

let shell: FakeShell | null = null;

afterEach(() => {
  shell?.uninstall();
  shell = null;
});

// Inside the application-data folder, where the shell lets the page write.
const DATA = `${FAKE_APP_DATA_DIR}/data`;
const FILE = `${DATA}/a.txt`;

describe('refusals', () => {
  it.each<[string, string, Record<string, unknown>, string]>([
    ['a plug-in command the permission set does not grant', 'plugin:path|app_data_dir', {}, 'Command plugin:path|app_data_dir not allowed by ACL'],
    ['a plug-in the permission set does not know', 'plugin:clipboard|read_text', {}, 'Command plugin:clipboard|read_text not allowed by ACL'],
    ['a granted command the shell does not implement', 'plugin:fs|read_text_file_lines', { path: FILE }, 'Command plugin:fs|read_text_file_lines not found'],
    ['an unknown own command', 'no_such_command', {}, 'Command no_such_command not found'],
    ['a name differing in case', 'Set_new_chat_enabled', { enabled: true }, 'Command Set_new_chat_enabled not found'],
    ['a missing argument', 'plugin:path|resolve_directory', {},
      'invalid args `directory` for command `resolve_directory`: command resolve_directory missing required key directory'],
    ['a missing path', 'plugin:fs|remove', {}, 'invalid args `path` for command `remove`: command remove missing required key path'],
    ['a path of the wrong type', 'plugin:fs|read_text_file', { path: 3 },
      'invalid args `path` for command `read_text_file`: invalid type: integer `3`, expected a string'],
    ['a null path', 'plugin:fs|read_text_file', { path: null },
      'invalid args `path` for command `read_text_file`: invalid type: null, expected a string'],
    ['missing contents', 'plugin:fs|write_text_file', { path: FILE },
      'invalid args `contents` for command `write_text_file`: command write_text_file missing required key contents'],
    ['a flag of the wrong type', 'plugin:fs|mkdir', { path: DATA, recursive: 'yes' },
      'invalid args `recursive` for command `mkdir`: invalid type: string "yes", expected a boolean'],
    ['an own command without its flag', 'set_new_chat_enabled', {},
      'invalid args `enabled` for command `set_new_chat_enabled`: command set_new_chat_enabled missing required key enabled'],
    ['an own command with a number for its flag', 'set_new_chat_enabled', { enabled: 1.5 },
      'invalid args `enabled` for command `set_new_chat_enabled`: invalid type: floating point `1.5`, expected a boolean'],
    ['a relative path', 'plugin:fs|read_text_file', { path: 'a/b' }, 'path must be absolute: a/b'],
    ['an empty path', 'plugin:fs|remove', { path: '' }, 'path must be absolute: '],
    ['an unknown folder name', 'plugin:path|resolve_directory', { directory: 'appdata' }, 'unknown directory: appdata'],
    ['a folder the user has not got', 'plugin:path|resolve_directory', { directory: 'Download' }, 'the user has no Downloads folder'],
  ])('%s', async (_what, cmd, args, text) => {
    shell = installFakeShell({ files: { [FILE]: 'x' } });
    await expect(invoke(cmd, args)).rejects.toBe(text);
  });

  it('answers a bad argument before an injected failure', async () => {
    shell = installFakeShell();
    shell.failNext('plugin:fs|remove', `${FILE}: Permission denied (os error 13)`);
    await expect(invoke('plugin:fs|remove', { path: 'a.txt' })).rejects.toBe('path must be absolute: a.txt');
    await expect(invoke('plugin:fs|remove', { path: FILE })).rejects.toBe(`${FILE}: Permission denied (os error 13)`);
  });

  it('says so when a test calls a command it does not act out', async () => {
    shell = installFakeShell();
    await expect(invoke('show_main_window')).rejects.toMatch(/fake shell does not act out show_main_window/);
  });
});

describe('file failures', () => {
  it.each<[string, string, Record<string, unknown>, string]>([
    ['read a missing file', 'plugin:fs|read_text_file', { path: `${DATA}/none.txt` }, `${DATA}/none.txt: No such file or directory (os error 2)`],
    ['read a folder', 'plugin:fs|read_text_file', { path: DATA }, `${DATA}: Is a directory (os error 21)`],
    ['read below a file', 'plugin:fs|read_text_file', { path: `${FILE}/b` }, `${FILE}/b: Not a directory (os error 20)`],
    ['write into a missing folder', 'plugin:fs|write_text_file', { path: `${DATA}/none/a.txt`, contents: '' },
      `${DATA}/none/a.txt: No such file or directory (os error 2)`],
    ['write below a file', 'plugin:fs|write_text_file', { path: `${FILE}/x`, contents: '' }, `${FILE}/x: Not a directory (os error 20)`],
    ['write onto a folder', 'plugin:fs|write_text_file', { path: DATA, contents: '' }, `${DATA}: Is a directory (os error 21)`],
    ['make an existing folder', 'plugin:fs|mkdir', { path: DATA }, `${DATA}: File exists (os error 17)`],
    ['make a folder in a missing one', 'plugin:fs|mkdir', { path: `${DATA}/x/y` }, `${DATA}/x/y: No such file or directory (os error 2)`],
    ['make folders through a file', 'plugin:fs|mkdir', { path: `${FILE}/sub/deeper`, recursive: true }, `${FILE}/sub: Not a directory (os error 20)`],
    ['make a folder where a file is', 'plugin:fs|mkdir', { path: FILE, recursive: true }, `${FILE}: Not a directory (os error 20)`],
    ['remove a full folder one level', 'plugin:fs|remove', { path: DATA }, `${DATA}: Directory not empty (os error 39)`],
    ['remove a missing path', 'plugin:fs|remove', { path: `${DATA}/none`, recursive: true }, `${DATA}/none: No such file or directory (os error 2)`],
  ])('%s', async (_what, cmd, args, text) => {
    shell = installFakeShell({ files: { [FILE]: 'x' } });
    await expect(invoke(cmd, args)).rejects.toBe(text);
  });
});

describe('file commands that succeed', () => {
  it('makes folders with their parents, also when they exist', async () => {
    shell = installFakeShell();
    await invoke('plugin:fs|mkdir', { path: FAKE_APP_DATA_DIR, recursive: true });
    await invoke('plugin:fs|mkdir', { path: FAKE_APP_DATA_DIR, recursive: true });
    await invoke('plugin:fs|write_text_file', { path: `${FAKE_APP_DATA_DIR}/auth.json`, contents: '{}' });
    expect(shell.files.get(`${FAKE_APP_DATA_DIR}/auth.json`)).toBe('{}');
  });

  it('removes a folder with what it holds only when asked to', async () => {
    shell = installFakeShell({ files: { [FILE]: 'x', [`${DATA}/sub/b.txt`]: 'y' } });
    await invoke('plugin:fs|remove', { path: DATA, recursive: true });
    expect([...shell.files.keys()]).toEqual([]);
    await expect(invoke('plugin:fs|read_text_file', { path: `${DATA}/sub/b.txt` })).rejects.toBe(
      `${DATA}/sub/b.txt: No such file or directory (os error 2)`,
    );
    await expect(invoke('plugin:fs|write_text_file', { path: `${DATA}/c.txt`, contents: '' })).rejects.toBe(
      `${DATA}/c.txt: No such file or directory (os error 2)`,
    );
  });

  it('resolves the folders it has', async () => {
    shell = installFakeShell({ folders: { Download: '/home/u/下载' } });
    await expect(invoke('plugin:path|resolve_directory', { directory: 'AppData' })).resolves.toBe(FAKE_APP_DATA_DIR);
    await expect(invoke('plugin:path|resolve_directory', { directory: 'Download' })).resolves.toBe('/home/u/下载');
  });
});

describe('write scopes', () => {
  const FOLDERS = { Download: '/home/u/Downloads', Desktop: '/home/u/Desktop', Document: '/home/u/Documents', Picture: '/home/u/Pictures', Video: '/home/u/Videos' };
  it.each<[string, string, boolean]>([
    ['the data folder', `${FAKE_APP_DATA_DIR}/a.txt`, true],
    ['the shell\'s temp root', `${FAKE_TEMP_DIR}/vyt-share/a.txt`, true],
    ['Downloads', '/home/u/Downloads/a.txt', true],
    ['Desktop', '/home/u/Desktop/a.txt', true],
    ['Documents', '/home/u/Documents/a.txt', true],
    ['Pictures', '/home/u/Pictures/a.txt', true],
    ['Videos', '/home/u/Videos/a.txt', true],
    ['a folder picked in an earlier run', '/mnt/share/out/a.txt', true],
    ['the home folder itself', '/home/u/a.txt', false],
    ['the system temp folder', '/tmp/a.txt', false],
    ['a sibling named like a writable folder', '/home/u/Downloads-old/a.txt', false],
    ['a way out of Downloads', '/home/u/Downloads/../.bashrc', false],
    ['a control character', '/home/u/Downloads/a\u0001.txt', false],
    ['a path with "." parts into Downloads', '/home/u/./Downloads/x/../a.txt', true],
  ])('%s', async (_what, path, allowed) => {
    shell = installFakeShell({
      folders: FOLDERS,
      pickedFolders: ['/mnt/share'],
      dirs: ['/mnt/share/out', '/home/u/Downloads-old', FAKE_APP_DATA_DIR, `${FAKE_TEMP_DIR}/vyt-share`],
    });
    const writes: [string, Record<string, unknown>][] = [
      ['plugin:fs|write_text_file', { path, contents: 'x' }],
      ['plugin:fs|open', { path, options: { write: true, create: true, truncate: true } }],
      ['plugin:fs|mkdir', { path: `${path}.d`, recursive: true }],
    ];
    for (const [cmd, args] of writes) {
      const result = invoke(cmd, args);
      if (allowed) await expect(result).resolves.not.toThrow();
      else await expect(result).rejects.toBe(`forbidden path: ${args.path as string}`);
    }
  });

  it('reads stay open outside the write scopes', async () => {
    shell = installFakeShell({ files: { '/home/u/notes.txt': 'n', '/etc/hosts': 'h' } });
    await expect(invoke('plugin:fs|exists', { path: '/home/u/notes.txt' })).resolves.toBe(true);
    await expect(invoke('plugin:fs|read_text_file', { path: '/etc/hosts' })).resolves.toBe('h');
    await expect(invoke('plugin:fs|exists', { path: '/etc/none' })).resolves.toBe(false);
  });

  it('a path chosen in the save dialog is writable, with the default name\'s extension too, and nothing beside it', async () => {
    shell = installFakeShell({ dirs: ['/srv/out'] });
    const write = (path: string) => invoke('plugin:fs|write_text_file', { path, contents: 'x' });
    await expect(write('/srv/out/report')).rejects.toBe('forbidden path: /srv/out/report');
    shell.dialogs.save = '/srv/out/report';
    await expect(invoke('plugin:dialog|save', { defaultPath: '报告.pdf' })).resolves.toBe('/srv/out/report');
    await expect(write('/srv/out/report')).resolves.toBeNull();
    await expect(write('/srv/out/report.pdf')).resolves.toBeNull();
    await expect(write('/srv/out/other.pdf')).rejects.toBe('forbidden path: /srv/out/other.pdf');
  });

  it('a folder chosen in the folder picker becomes writable with what is below it', async () => {
    shell = installFakeShell({ dirs: ['/srv/out/deep'] });
    shell.dialogs.open = '/srv/out';
    await expect(invoke('plugin:dialog|open', { directory: true, title: '选择文件保存目录' })).resolves.toBe('/srv/out');
    await expect(invoke('plugin:fs|write_text_file', { path: '/srv/out/deep/a.txt', contents: 'x' })).resolves.toBeNull();
  });

  it('a cancelled dialog makes nothing writable', async () => {
    shell = installFakeShell({ dirs: ['/srv/out'] });
    shell.dialogs.save = null;
    await expect(invoke('plugin:dialog|save', { defaultPath: 'a.txt' })).resolves.toBeNull();
    await expect(invoke('plugin:fs|write_text_file', { path: '/srv/out/a.txt', contents: 'x' })).rejects.toMatch(/^forbidden path/);
  });
});

describe('transfer addresses', () => {
  const DL = '/home/u/Downloads';
  const open = (path: string, options: Record<string, boolean>) =>
    invoke<{ rid: number; path: string; url: string }>('plugin:fs|open', { path, options: { write: true, ...options } });
  const post = (url: string, body: string) => fetch(url, { method: 'POST', body });

  it('a read address answers the file\'s bytes once, then 404', async () => {
    shell = installFakeShell({ files: { [`${DL}/a.txt`]: '你好' } });
    const answer = await invoke<{ url: string; size: number }>('plugin:fs|read_file', { path: `${DL}/a.txt` });
    expect(answer.url).toMatch(/^vytapp:\/\/app\/__io\/[0-9a-f]{64}$/);
    expect(answer.size).toBe(6);
    const first = await fetch(answer.url);
    expect(first.status).toBe(200);
    expect(new TextDecoder().decode(await first.arrayBuffer())).toBe('你好');
    expect((await fetch(answer.url)).status).toBe(404);
    expect((await fetch('vytapp://app/__io/' + '0'.repeat(64))).status).toBe(404);
  });

  it('posts append in order and the file appears only on close', async () => {
    shell = installFakeShell({ folders: { Download: DL }, files: { [`${DL}/a.txt`]: 'old' } });
    const h = await open(`${DL}/a.txt`, { create: true, truncate: true });
    expect(h.path).toBe(`${DL}/a.txt`);
    expect((await post(h.url, 'one ')).status).toBe(204);
    expect((await post(h.url, 'two')).status).toBe(204);
    expect(new TextDecoder().decode(shell.contentOf(`${DL}/a.txt`))).toBe('old');
    await invoke('plugin:fs|close', { rid: h.rid });
    expect(new TextDecoder().decode(shell.contentOf(`${DL}/a.txt`))).toBe('one two');
    expect((await post(h.url, 'late')).status).toBe(404);
    await expect(invoke('plugin:fs|close', { rid: h.rid })).rejects.toBe(`resource id ${h.rid} is not open`);
    expect(shell.openHandles()).toBe(0);
  });

  it('a failed post answers 500 with the system text; discarding keeps the previous file', async () => {
    shell = installFakeShell({ folders: { Download: DL }, files: { [`${DL}/a.txt`]: 'old' } });
    const h = await open(`${DL}/a.txt`, { create: true, truncate: true });
    shell.failNextPost(`${DL}/a.txt: No space left on device (os error 28)`);
    const res = await post(h.url, 'new');
    expect(res.status).toBe(500);
    expect(await res.text()).toBe(`${DL}/a.txt: No space left on device (os error 28)`);
    await invoke('plugin:fs|close', { rid: h.rid, discard: true });
    expect(shell.files.get(`${DL}/a.txt`)).toBe('old');
  });

  it.each<[string, string[], Record<string, boolean>, string | RegExp]>([
    ['a free name is taken as asked', [], { createNew: true, nextFreeName: true }, `${DL}/r.tar.gz`],
    ['a taken name gets the first free number before the last dot', ['r.tar.gz', 'r.tar(1).gz'], { createNew: true, nextFreeName: true }, `${DL}/r.tar(2).gz`],
    ['without nextFreeName a taken name fails', ['r.tar.gz'], { createNew: true }, `${DL}/r.tar.gz: File exists (os error 17)`],
  ])('exclusive create: %s', async (_what, present, options, expected) => {
    shell = installFakeShell({ folders: { Download: DL }, files: Object.fromEntries(present.map((n) => [`${DL}/${n}`, 'x'])) });
    const result = open(`${DL}/r.tar.gz`, options);
    if (typeof expected === 'string' && expected.includes('os error')) {
      await expect(result).rejects.toBe(expected);
      return;
    }
    const h = await result;
    expect(h.path).toBe(expected);
    // The name is reserved at once, so a second save of the same name picks another.
    const second = await open(`${DL}/r.tar.gz`, { createNew: true, nextFreeName: true });
    expect(second.path).not.toBe(h.path);
    await invoke('plugin:fs|close', { rid: h.rid, discard: true });
    expect(shell.contentOf(h.path)).toBeUndefined();
  });

  it.each(['/home/u/Downloads/..', '/home/u/Downloads/.', '/home/u/Downloads/'])('exclusive create refuses %s as a name', async (path) => {
    shell = installFakeShell({ folders: { Download: DL } });
    await expect(open(path, { createNew: true, nextFreeName: true })).rejects.toBe(`forbidden path: ${path}`);
  });

  it('leaves other addresses to the network', async () => {
    const net = vi.fn(async () => new Response('elsewhere'));
    shell = installFakeShell({ net });
    await expect((await fetch('https://example.invalid/x')).text()).resolves.toBe('elsewhere');
    expect(net).toHaveBeenCalledTimes(1);
  });
});

describe('opener, share sheet, launch at login', () => {
  it.each<[string, boolean]>([
    ['https://example.com/a?b=c', true],
    ['http://example.com', true],
    ['mailto:someone@example.com?subject=hi', true],
    ['tel:+861234', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['HTTPS://example.com', false],
    [' https://example.com', false],
    ['https://example.com/a b', false],
    ['https://example.com/\u3000', false],
    ['mailto:a@example.com?attach=/etc/passwd', false],
    ['mailto:a@example.com?%2561ttachment=x', false],
  ])('open_url %j allowed: %s', async (url, allowed) => {
    shell = installFakeShell();
    const result = invoke('plugin:opener|open_url', { url });
    if (allowed) await expect(result).resolves.toBeNull();
    else await expect(result).rejects.toBe(`Not allowed to open url ${url}`);
    expect(shell.opened).toEqual(allowed ? [url] : []);
  });

  it('has no share sheet on this platform', async () => {
    shell = installFakeShell();
    await expect(invoke('plugin:share|can_share')).resolves.toBe(false);
    await expect(invoke('plugin:share|share', { url: 'https://example.com' })).rejects.toBe('share sheet is not available on this platform');
  });

  it('keeps the launch-at-login state', async () => {
    shell = installFakeShell({ autostart: true });
    await expect(invoke('plugin:autostart|is_enabled')).resolves.toBe(true);
    await invoke('plugin:autostart|disable');
    await expect(invoke('plugin:autostart|is_enabled')).resolves.toBe(false);
    await invoke('plugin:autostart|enable');
    expect(shell.autostart).toBe(true);
  });
});

describe('updates', () => {
  const RELEASE = { version: '1.0.1', body: null, date: '2025-06-01 8:30:00.0 +00:00:00' };

  it('check_for_update answers the offered release, or null once none is offered', async () => {
    shell = installFakeShell({ update: RELEASE });
    await expect(invoke('check_for_update')).resolves.toEqual(RELEASE);
    shell.update = null;
    await expect(invoke('check_for_update')).resolves.toBeNull();
  });

  it.each<[string, string, string]>([
    ['"os error 30" anywhere', 'could not install the update: /opt/vyt/vyt: Read-only file system (os error 30)', shellText.readOnlyInstall],
    ['read-only in any capitals', 'the program\'s folder is Read-Only: /opt/vyt: Permission denied (os error 13)', shellText.readOnlyInstall],
    ['another errno', 'could not install the update: /opt/vyt/vyt: No space left on device (os error 28)',
      'could not install the update: /opt/vyt/vyt: No space left on device (os error 28)'],
    ['"os error 3" alone', 'something failed (os error 3)', 'something failed (os error 3)'],
    ['a refused download', shellText.downloadStatus(404, 'Not Found'), '`Download request failed with status: 404 Not Found`'],
    ['a bad signature', 'invalid signature', 'invalid signature'],
  ])('install_update_simple maps an install failure with %s as the shell does', async (_case, failure, text) => {
    shell = installFakeShell({ update: RELEASE, installFailure: failure });
    await expect(invoke('install_update_simple')).rejects.toBe(text);
    expect(shell.restarts).toBe(0);
  });

  it('install_update_simple: nothing offered is "up to date", and a failed check keeps its own text', async () => {
    shell = installFakeShell({ installFailure: 'Read-only file system (os error 30)' });
    await expect(invoke('install_update_simple')).rejects.toBe('当前已是最新版本');
    shell.update = RELEASE;
    shell.failNext('install_update_simple', 'check failed: read-only cache');
    await expect(invoke('install_update_simple')).rejects.toBe('check failed: read-only cache');
    expect(shell.restarts).toBe(0);
  });

  it('a successful install restarts the program and never answers', async () => {
    shell = installFakeShell({ update: RELEASE });
    const settled = vi.fn();
    void invoke('install_update_simple').then(settled, settled);
    await vi.waitFor(() => expect(shell!.restarts).toBe(1));
    expect(settled).not.toHaveBeenCalled();
  });
});
