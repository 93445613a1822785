import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../config';
import type { Workspace } from '../session/types';
import { ApiError } from './apiError';
import { BAD_REPLY } from './request';
import {
  changePassword,
  createWorkspaceOnServer,
  deleteWorkspaceOnServer,
  fetchCaptcha,
  fetchMe,
  fetchWorkspaces,
  loginWithAccount,
  registerAccount,
  updateProfile,
  updateWorkspaceOnServer,
  uploadAvatar,
} from './account';

let calls: { url: string; method: string; body: unknown }[];
let replyBody: string;

const USER = { id: 'u1', name: '张三' };
const WS = [{ id: 'w1', name: 'A' }];
const GOOD_LOGIN = { token: 'tok-1', user: USER, workspaces: WS };

beforeEach(() => {
  calls = [];
  replyBody = '{}';
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const body = typeof init.body === 'string' ? JSON.parse(init.body) : init.body;
      calls.push({ url: url.slice(API_BASE_URL.length), method: init.method ?? 'GET', body });
      return new Response(replyBody, { status: 200 });
    }),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('account and workspace calls', () => {
  it.each([
    [
      'sign-in',
      () => loginWithAccount({ account: 'alice', password: ' pw ', captchaId: 'c1', captchaCode: 'ab12' }),
      ['POST', '/api/auth/login/account', { account: 'alice', password: ' pw ', captchaId: 'c1', captchaCode: 'ab12' }],
    ],
    [
      'registration',
      () =>
        registerAccount({ inviteCode: 'INV', name: '小王', phone: '13800000000', password: 'p', captchaId: 'c', captchaCode: 'x' }),
      ['POST', '/api/auth/register', { inviteCode: 'INV', name: '小王', phone: '13800000000', password: 'p', captchaId: 'c', captchaCode: 'x' }],
    ],
    ['captcha', () => fetchCaptcha(), ['GET', '/api/auth/captcha', undefined]],
    ['me', () => fetchMe(), ['GET', '/api/user/me', undefined]],
    ['password', () => changePassword('old', 'new'), ['PUT', '/api/user/password', { oldPassword: 'old', newPassword: 'new' }]],
    ['profile, all fields', () => updateProfile({ name: 'A', phone: '1', email: 'e' }), ['PATCH', '/api/user/profile', { name: 'A', phone: '1', email: 'e' }]],
    ['profile, empty ones left out', () => updateProfile({ name: 'A', phone: '', email: '' }), ['PATCH', '/api/user/profile', { name: 'A' }]],
    ['create workspace, name only', () => createWorkspaceOnServer('W'), ['POST', '/api/user/workspaces', { name: 'W' }]],
    [
      'create workspace, all',
      () => createWorkspaceOnServer('W', '📁', '说明'),
      ['POST', '/api/user/workspaces', { name: 'W', icon: '📁', description: '说明' }],
    ],
    [
      'update workspace, empty icon and description',
      () => updateWorkspaceOnServer({ workspaceId: 'w1', name: 'W', icon: '', description: '' }),
      ['PATCH', '/api/user/workspaces', { workspaceId: 'w1', name: 'W', icon: null, description: null }],
    ],
    [
      'update workspace, set',
      () => updateWorkspaceOnServer({ workspaceId: 'w1', name: 'W', icon: 'W', description: 'd' }),
      ['PATCH', '/api/user/workspaces', { workspaceId: 'w1', name: 'W', icon: 'W', description: 'd' }],
    ],
    ['delete workspace', () => deleteWorkspaceOnServer('w 1'), ['DELETE', '/api/user/workspaces/w%201', undefined]],
    ['delete workspace whose id climbs', () => deleteWorkspaceOnServer('../password'), ['DELETE', '/api/user/workspaces/..%2Fpassword', undefined]],
  ] as const)('%s', async (_name, call, [method, path, body]) => {
    // One reply that every call here can use: a sign-in, a captcha, an account and a workspace at once.
    replyBody = JSON.stringify({ ...GOOD_LOGIN, captchaId: 'c1', svg: '<svg/>', id: 'w1', name: 'W' });
    await call();
    expect(calls).toEqual([{ method, url: path, body }]);
  });

  it('uploads the avatar as the part "avatar"', async () => {
    replyBody = '{"avatar":"/avatars/u1.png"}';
    const file = new File(['png'], 'me.png', { type: 'image/png' });
    await expect(uploadAvatar(file)).resolves.toEqual({ avatar: '/avatars/u1.png' });
    expect(calls[0]).toMatchObject({ method: 'POST', url: '/api/user/avatar' });
    const form = calls[0].body as FormData;
    expect((form.get('avatar') as File).name).toBe('me.png');
  });

  // A reply that leaves the workspaces out has none; one holding something else than a list
  // fails the call (shown as such), never as an empty list.
  it.each<[string, Workspace[] | 'bad reply']>([
    ['{"workspaces":[{"id":"w1","name":"A"}]}', [{ id: 'w1', name: 'A' }]],
    ['{"workspaces":[]}', []],
    ['{}', []],
    ['{"workspaces":null}', 'bad reply'],
    ['null', 'bad reply'],
    ['{"workspaces":{"id":"w1","name":"A"}}', 'bad reply'],
    ['{"workspaces":"w1"}', 'bad reply'],
    ['[{"id":"w1","name":"A"}]', 'bad reply'],
    ['{"workspaces":[null,{"id":"w1","name":"A"},{"id":7,"name":"B"},"w3"]}', [{ id: 'w1', name: 'A' }]],
    ['{"workspaces":[{"id":"w1","name":"A"},{"id":"w1","name":"again"}]}', [{ id: 'w1', name: 'A' }]],
    ['{"workspaces":[{"id":"w1","name":{"zh":"甲"},"icon":{"e":"x"}}]}', [{ id: 'w1', name: '', icon: null }]],
  ])('fetchWorkspaces with %s', async (body, expected) => {
    replyBody = body;
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    if (expected === 'bad reply') await expect(fetchWorkspaces()).rejects.toThrow(BAD_REPLY);
    else await expect(fetchWorkspaces()).resolves.toEqual(expected);
  });
});

describe('replies that cannot be used', () => {
  const signIn = () => loginWithAccount({ account: 'a', password: 'p', captchaId: 'c', captchaCode: 'x' });
  const register = () =>
    registerAccount({ inviteCode: 'I', name: 'n', phone: '1', password: 'p', captchaId: 'c', captchaCode: 'x' });

  it.each([
    ['sign-in: null', signIn, null],
    ['sign-in: a list', signIn, [GOOD_LOGIN]],
    ['sign-in: no token', signIn, { user: USER, workspaces: WS }],
    ['sign-in: a token that is a number', signIn, { ...GOOD_LOGIN, token: 12345 }],
    ['sign-in: a token that is an object', signIn, { ...GOOD_LOGIN, token: { value: 'tok' } }],
    ['sign-in: a token with a line break', signIn, { ...GOOD_LOGIN, token: 'tok\r\nX: 1' }],
    ['sign-in: a user that is not an object', signIn, { ...GOOD_LOGIN, user: '张三' }],
    ['sign-in: a user without an id', signIn, { ...GOOD_LOGIN, user: { name: '张三' } }],
    ['registration: a null user', register, { ...GOOD_LOGIN, user: null }],
    ['registration: a token that is an array', register, { ...GOOD_LOGIN, token: ['tok'] }],
    ['captcha: no id', () => fetchCaptcha(), { svg: '<svg/>' }],
    ['captcha: markup that is an object', () => fetchCaptcha(), { captchaId: 'c1', svg: { text: 'x' } }],
    ['me: a number id', () => fetchMe(), { id: 7, name: '张三' }],
    ['me: null', () => fetchMe(), null],
    ['profile: a list', () => updateProfile({ name: 'A' }), [USER]],
    ['new workspace: null', () => createWorkspaceOnServer('W'), null],
    ['changed workspace: no id', () => updateWorkspaceOnServer({ workspaceId: 'w1', name: 'W' }), { name: 'W' }],
    ['avatar: a path that is an object', () => uploadAvatar(new Blob(['x'])), { avatar: { path: '/a.png' } }],
  ])('%s fails with the bad-reply text, logged with its tag', async (_name, call, body) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    replyBody = JSON.stringify(body);
    const err = await call().catch((e: unknown) => e);
    expect(err).toBeInstanceOf(ApiError);
    expect(err).toMatchObject({ status: 200, message: '服务返回的数据无效，请稍后重试' });
    expect(warn).toHaveBeenCalledWith(expect.stringMatching(/^\[api\] unusable reply to (GET|POST|PATCH) \/api\//));
    // The reply itself, which may hold a token, stays out of the log.
    expect(JSON.stringify(warn.mock.calls)).not.toContain('tok');
  });

  it.each([
    ['sign-in', signIn],
    ['registration', register],
  ])('%s takes a reply with a damaged account and workspace list as far as it is usable', async (_name, call) => {
    replyBody = JSON.stringify({
      token: 'tok-1',
      user: { id: 'u1', name: { zh: '张三' }, phone: 138, level: 7 },
      workspaces: [null, { id: 'w1', name: 'A', icon: [] }, { id: 2 }],
    });
    await expect(call()).resolves.toEqual({
      token: 'tok-1',
      user: { id: 'u1', name: '' },
      workspaces: [{ id: 'w1', name: 'A', icon: null }],
    });
  });

  it('sign-in with workspaces that are not a list starts with none', async () => {
    replyBody = JSON.stringify({ ...GOOD_LOGIN, workspaces: { w1: 'A' } });
    await expect(signIn()).resolves.toEqual({ ...GOOD_LOGIN, workspaces: [] });
  });
});
