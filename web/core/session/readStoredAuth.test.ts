import { beforeEach, describe, expect, it, vi } from 'vitest';
import { readStoredAuth } from './readStoredAuth';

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
