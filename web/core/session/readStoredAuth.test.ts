import { beforeEach, describe, expect, it, vi } from 'vitest';
import { readStoredAuth } from './readStoredAuth';

const USER = { id: 'u1', name: '张三' };
const WS = [{ id: 'w1', name: '默认空间' }];
const SESSION = { token: 't', user: USER, workspaces: WS, currentWorkspaceId: 'w1', loginAt: 5 };

beforeEach(() => {
  localStorage.clear();
});

describe('readStoredAuth', () => {
  it.each([
    ['nothing stored', null, null],
    ['a record', JSON.stringify({ state: SESSION, version: 0 }), SESSION],
    ['a record of another version', '{"state":{"token":"t"},"version":3}', { token: 't', user: null, workspaces: [], currentWorkspaceId: null, loginAt: null }],
    ['a bare session object', JSON.stringify(SESSION), SESSION],
    ['a signed-out record', '{"state":{"token":null,"user":null,"workspaces":[]},"version":0}', null],
    ['malformed JSON', '{"state":', null],
    ['a JSON array', '[1,2]', null],
    ['a JSON string', '"t"', null],
  ])('%s', async (_name, text, expected) => {
    if (text !== null) localStorage.setItem('nestwise-auth', text);
    await expect(readStoredAuth()).resolves.toEqual(expected);
  });

  // The same check as the store's restore: what one refuses or repairs, so does the other.
  it.each([
    ['a token that is a number', { ...SESSION, token: 42 }, null],
    ['a token that is an object', { ...SESSION, token: { t: 1 } }, null],
    ['an empty token', { ...SESSION, token: '' }, null],
    ['a user that is a list', { ...SESSION, user: [USER] }, { ...SESSION, user: null }],
    ['workspaces that are not a list', { ...SESSION, workspaces: 'w1' }, { ...SESSION, workspaces: [], currentWorkspaceId: null }],
    ['a workspace that is null', { ...SESSION, workspaces: [null, ...WS] }, SESSION],
    ['a workspace name that is an object', { ...SESSION, workspaces: [{ id: 'w1', name: {} }] }, { ...SESSION, workspaces: [{ id: 'w1', name: '' }] }],
    ['a chosen workspace id of the wrong type', { ...SESSION, currentWorkspaceId: ['w1'] }, { ...SESSION, currentWorkspaceId: null }],
  ])('a record with %s', async (_name, state, expected) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.setItem('nestwise-auth', JSON.stringify({ state, version: 1 }));
    await expect(readStoredAuth()).resolves.toEqual(expected);
  });

  it('answers null when storage fails', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    await expect(readStoredAuth()).resolves.toBeNull();
  });
});
