import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../config';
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
    ['delete workspace', () => deleteWorkspaceOnServer('w 1'), ['DELETE', '/api/user/workspaces/w 1', undefined]],
  ] as const)('%s', async (_name, call, [method, path, body]) => {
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

  it.each([
    ['{"workspaces":[{"id":"w1","name":"A"}]}', [{ id: 'w1', name: 'A' }]],
    ['{}', []],
    ['{"workspaces":null}', []],
    ['null', []],
  ])('fetchWorkspaces with %s', async (body, expected) => {
    replyBody = body;
    await expect(fetchWorkspaces()).resolves.toEqual(expected);
  });
});
