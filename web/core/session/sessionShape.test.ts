import { afterEach, describe, expect, it, vi } from 'vitest';
import { isSessionToken, restoreSession, toSession } from './sessionShape';

const USER = { id: 'u1', name: '张三' };
const WS = [{ id: 'w1', name: '默认空间' }, { id: 'w2', name: '项目' }];
const GOOD = { token: 'tok-1', user: USER, workspaces: WS, currentWorkspaceId: 'w2', loginAt: 1_700_000_000_000 };

afterEach(() => {
  vi.restoreAllMocks();
});

describe('isSessionToken', () => {
  it.each([
    ['hex', 'a3f09c', true],
    ['base64 with padding', 'ab+/c9==', true],
    ['a JWT', 'eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1MSJ9.c2ln', true],
    ['empty', '', false],
    ['with a space', 'tok 1', false],
    ['with a line break', 'tok\r\nX-Evil: 1', false],
    ['non-ASCII', '令牌', false],
    ['padding inside', 'ab=c', false],
    ['a number', 12345, false],
    ['an object', { value: 'tok' }, false],
    ['null', null, false],
  ])('%s', (_name, value, expected) => {
    expect(isSessionToken(value)).toBe(expected);
  });
});

describe('toSession', () => {
  it('takes over a sound record as it is', () => {
    expect(toSession(GOOD)).toEqual(GOOD);
  });

  it.each([
    ['null', null],
    ['a list', [GOOD]],
    ['a signed-out record', { ...GOOD, token: null }],
    ['no token', { user: USER, workspaces: WS }],
    ['a token that is a number', { ...GOOD, token: 12345 }],
    ['a token that is an object', { ...GOOD, token: { value: 'tok-1' } }],
    ['an empty token', { ...GOOD, token: '' }],
    ['a token that cannot be a header', { ...GOOD, token: 'tok\n1' }],
  ])('holds no session for %s', (_name, value) => {
    expect(toSession(value)).toBeNull();
  });

  it.each([
    ['a user that is not an object', { ...GOOD, user: 'u1' }, { user: null }],
    ['a user with a number id', { ...GOOD, user: { id: 1, name: 'x' } }, { user: null }],
    ['a user whose name is an object', { ...GOOD, user: { id: 'u1', name: { a: 1 } } }, { user: { id: 'u1', name: '' } }],
    ['workspaces that are not a list', { ...GOOD, workspaces: { w1: 'A' } }, { workspaces: [], currentWorkspaceId: null }],
    [
      'a null workspace and one without an id',
      { ...GOOD, workspaces: [null, { name: 'x' }, ...WS] },
      { workspaces: WS, currentWorkspaceId: 'w2' },
    ],
    ['a chosen workspace that was dropped', { ...GOOD, workspaces: [WS[0], { id: 2, name: '项目' }] }, { workspaces: [WS[0]], currentWorkspaceId: null }],
    ['a chosen workspace id that is a number', { ...GOOD, currentWorkspaceId: 2 }, { currentWorkspaceId: null }],
    ['a chosen workspace that is not listed', { ...GOOD, currentWorkspaceId: 'w9' }, { currentWorkspaceId: null }],
    ['a sign-in time that is text', { ...GOOD, loginAt: 'yesterday' }, { loginAt: null }],
    ['fields that are no part of a session', { ...GOOD, logout: 1, kickedReason: 'x' }, {}],
  ])('repairs %s', (_name, value, change) => {
    expect(toSession(value)).toEqual({ ...GOOD, ...change });
  });
});

describe('restoreSession', () => {
  it('warns with its tag when a record with a token is refused, not for a signed-out one', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(restoreSession({ ...GOOD, token: ['s3cret-value'] })).toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toMatch(/^\[auth\] /);
    expect(JSON.stringify(warn.mock.calls)).not.toContain('s3cret');
    expect(restoreSession({ ...GOOD, token: null })).toBeNull();
    expect(restoreSession(undefined)).toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(restoreSession(GOOD)).toEqual(GOOD);
  });
});
