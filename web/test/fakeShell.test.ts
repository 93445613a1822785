// The fake answers as the shell does: the texts below are the shell's own, as its native tests
// and the desktop end-to-end tests see them.
import { afterEach, describe, expect, it } from 'vitest';
import { invoke } from '../desktop/shell';
import { FAKE_APP_DATA_DIR, installFakeShell, type FakeShell } from './fakeShell';

let shell: FakeShell | null = null;

afterEach(() => {
  shell?.uninstall();
  shell = null;
});

const DATA = '/home/u/data';
const FILE = `${DATA}/a.txt`;

describe('refusals', () => {
  it.each<[string, string, Record<string, unknown>, string]>([
    ['a plug-in command the permission set does not grant', 'plugin:path|app_data_dir', {}, 'Command plugin:path|app_data_dir not allowed by ACL'],
    ['a plug-in the permission set does not know', 'plugin:clipboard|read_text', {}, 'Command plugin:clipboard|read_text not allowed by ACL'],
    ['a granted command the shell does not implement', 'plugin:fs|open', { path: FILE }, 'Command plugin:fs|open not found'],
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
    ['write into a missing folder', 'plugin:fs|write_text_file', { path: '/home/u/none/a.txt', contents: '' },
      '/home/u/none/a.txt: No such file or directory (os error 2)'],
    ['write below a file', 'plugin:fs|write_text_file', { path: `${FILE}/x`, contents: '' }, `${FILE}/x: Not a directory (os error 20)`],
    ['write onto a folder', 'plugin:fs|write_text_file', { path: DATA, contents: '' }, `${DATA}: Is a directory (os error 21)`],
    ['make an existing folder', 'plugin:fs|mkdir', { path: DATA }, `${DATA}: File exists (os error 17)`],
    ['make a folder in a missing one', 'plugin:fs|mkdir', { path: '/home/u/x/y' }, '/home/u/x/y: No such file or directory (os error 2)'],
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
