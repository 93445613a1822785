import { beforeEach, describe, expect, it, vi } from 'vitest';
import { readStoredAuth } from './readStoredAuth';
import { authFilePath } from './authStorage';
import { FAKE_APP_DATA_DIR, installFakeShell } from '../../test/fakeShell';

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

describe('readStoredAuth', () => {
  it.each([
    ['nothing stored', null, null],
    ['a record', '{"state":{"token":"t","currentWorkspaceId":"w1"},"version":0}', { token: 't', currentWorkspaceId: 'w1' }],
    ['a record of another version', '{"state":{"token":"t"},"version":3}', { token: 't' }],
    ['a bare session object', '{"token":"t","workspaces":[]}', { token: 't', workspaces: [] }],
    ['malformed JSON', '{"state":', null],
    ['a JSON array', '[1,2]', null],
    ['a JSON string', '"t"', null],
  ])('%s', async (_name, text, expected) => {
    if (text !== null) localStorage.setItem('nestwise-auth', text);
    await expect(readStoredAuth()).resolves.toEqual(expected);
  });

  it('answers null when storage fails', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    await expect(readStoredAuth()).resolves.toBeNull();
  });
});

describe('authFilePath', () => {
  it('creates the data folder and names auth.json in it', async () => {
    const shell = installFakeShell();
    try {
      await expect(authFilePath()).resolves.toBe(`${FAKE_APP_DATA_DIR}/auth.json`);
      expect(shell.calls.map((c) => c.cmd)).toEqual(['plugin:path|app_data_dir', 'plugin:fs|mkdir']);
      expect(shell.calls[1].args).toEqual({ path: FAKE_APP_DATA_DIR, recursive: true });
    } finally {
      shell.uninstall();
    }
  });

  it('goes on when the folder cannot be created', async () => {
    const shell = installFakeShell();
    try {
      shell.failNext('plugin:fs|mkdir', 'read-only');
      await expect(authFilePath()).resolves.toBe(`${FAKE_APP_DATA_DIR}/auth.json`);
    } finally {
      shell.uninstall();
    }
  });
});
