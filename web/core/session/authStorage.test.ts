import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FAKE_APP_DATA_DIR, installFakeShell, shellText, type FakeShell } from '../../test/fakeShell';
import { AUTH_STORAGE_KEY, authFilePath, authStorage, readAuthRecord } from './authStorage';

const AUTH_FILE = `${FAKE_APP_DATA_DIR}/auth.json`;
let shell: FakeShell | null = null;

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  shell?.uninstall();
  shell = null;
});

describe('authFilePath', () => {
  it('creates the data folder and names auth.json in it', async () => {
    shell = installFakeShell();
    await expect(authFilePath()).resolves.toBe(AUTH_FILE);
    expect(shell.calls.map((c) => c.cmd)).toEqual(['plugin:path|resolve_directory', 'plugin:fs|mkdir']);
    expect(shell.calls[1].args).toEqual({ path: FAKE_APP_DATA_DIR, recursive: true });
  });

  it('goes on when the folder cannot be created', async () => {
    shell = installFakeShell();
    shell.failNext('plugin:fs|mkdir', shellText.osError(FAKE_APP_DATA_DIR, 'EROFS'));
    await expect(authFilePath()).resolves.toBe(AUTH_FILE);
  });
});

describe('authStorage.removeItem', () => {
  it('removes the local record and auth.json', async () => {
    shell = installFakeShell({ files: { [AUTH_FILE]: '{"state":{},"version":0}' } });
    localStorage.setItem(AUTH_STORAGE_KEY, '{"state":{},"version":0}');
    await authStorage.removeItem(AUTH_STORAGE_KEY);
    expect(localStorage.getItem(AUTH_STORAGE_KEY)).toBeNull();
    expect(shell.files.has(AUTH_FILE)).toBe(false);
  });

  it('ignores a missing file', async () => {
    shell = installFakeShell();
    await expect(authStorage.removeItem(AUTH_STORAGE_KEY)).resolves.toBeUndefined();
  });

  it('runs after a write that is still under way', async () => {
    shell = installFakeShell({ delay: (cmd) => (cmd === 'plugin:fs|write_text_file' ? 20 : 0) });
    const order: string[] = [];
    const { files } = shell;
    vi.spyOn(files, 'set').mockImplementation((path, text) => (order.push('written'), Map.prototype.set.call(files, path, text)));
    vi.spyOn(files, 'delete').mockImplementation((path) => (order.push('removed'), Map.prototype.delete.call(files, path)));
    void authStorage.setItem(AUTH_STORAGE_KEY, 'late');
    await authStorage.removeItem(AUTH_STORAGE_KEY);
    expect(order).toEqual(['written', 'removed']);
    expect(shell.files.has(AUTH_FILE)).toBe(false);
  });
});

describe('readAuthRecord', () => {
  it('reads auth.json without making its folder first', async () => {
    shell = installFakeShell({ files: { [AUTH_FILE]: '{"state":{},"version":0}' } });
    await expect(readAuthRecord()).resolves.toBe('{"state":{},"version":0}');
    expect(shell.calls.map((c) => c.cmd)).toEqual(['plugin:path|resolve_directory', 'plugin:fs|read_text_file']);
  });

  it('falls back to local storage when the folder is missing', async () => {
    shell = installFakeShell();
    localStorage.setItem(AUTH_STORAGE_KEY, 'local');
    await expect(readAuthRecord()).resolves.toBe('local');
    expect(shell.calls.map((c) => c.cmd)).not.toContain('plugin:fs|mkdir');
  });
});

describe('the session the shell hands in with the page', () => {
  const RECORD = '{"state":{"token":"t-1"},"version":0}';

  it.each([
    ['the file', { [AUTH_FILE]: RECORD }, null, RECORD],
    ['local storage when there is no file', {}, 'local', 'local'],
    ['local storage when the file is empty', { [AUTH_FILE]: '' }, 'local', 'local'],
    ['nothing when neither holds a record', {}, null, null],
  ])('restores from %s without asking the shell', async (_name, files, local, expected) => {
    shell = installFakeShell({ handsIn: true, files });
    if (local) localStorage.setItem(AUTH_STORAGE_KEY, local);
    await expect(authStorage.getItem(AUTH_STORAGE_KEY)).resolves.toBe(expected);
    expect(shell.calls).toEqual([]);
  });

  it.each([
    ['a sign-out', async () => authStorage.removeItem(AUTH_STORAGE_KEY), null],
    ['a new sign-in', async () => authStorage.setItem(AUTH_STORAGE_KEY, '{"state":{"token":"t-2"},"version":0}'),
      '{"state":{"token":"t-2"},"version":0}'],
  ])('reads the file again after %s, never the record handed in before it', async (_name, write, expected) => {
    shell = installFakeShell({ handsIn: true, files: { [AUTH_FILE]: RECORD } });
    await write();
    await expect(readAuthRecord()).resolves.toBe(expected);
    expect(shell.calls.map((c) => c.cmd)).toContain('plugin:fs|read_text_file');
  });

  it('writes into the folder handed in, asking the shell only to make it', async () => {
    shell = installFakeShell({ handsIn: true });
    await authStorage.setItem(AUTH_STORAGE_KEY, RECORD);
    expect(shell.files.get(AUTH_FILE)).toBe(RECORD);
    expect(shell.calls.map((c) => c.cmd)).toEqual(['plugin:fs|mkdir', 'plugin:fs|write_text_file']);
  });
});
