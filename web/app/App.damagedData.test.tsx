// The whole application, with its real store, restore and service client, fed
// damaged stored sessions and service replies: every case ends on a screen the
// user can work with.
import { cleanup, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../core/config';
import { hasRestored, onRestored, useAuthStore } from '../core/session/authStore';
import { renderApp, where } from './test/renderApp';

const USER = { id: 'u1', name: '张三' };
const BAD_REPLY = '服务返回的数据无效，请稍后重试';

// What the stubbed service answers, by path; anything else is a plain `{}`.
let replies: Record<string, string>;
let requested: string[];

const cardNames = () => Array.from(document.querySelectorAll('.workspace-card-name'), (el) => el.textContent);

/** Stores a record as an earlier run would have left it, and runs the store's restore on it. */
async function storeRecord(state: unknown, version = 0) {
  localStorage.setItem('nestwise-auth', JSON.stringify({ state, version }));
  await useAuthStore.persist.rehydrate();
}

beforeAll(async () => {
  await new Promise<void>((resolve) => (hasRestored() ? resolve() : onRestored(resolve)));
});

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  // A record of another version is reported by the store's restore.
  vi.spyOn(console, 'error').mockImplementation(() => {});
  requested = [];
  replies = {
    '/api/auth/captcha': JSON.stringify({ captchaId: 'c1', svg: '<svg xmlns="http://www.w3.org/2000/svg"/>' }),
  };
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      const path = url.slice(API_BASE_URL.length);
      requested.push(path);
      return new Response(replies[path] ?? '{}', { status: 200 });
    }),
  );
});

afterEach(() => {
  cleanup();
  useAuthStore.getState().logout();
  localStorage.clear();
  vi.unstubAllGlobals();
});

describe('a damaged stored session', () => {
  it.each([
    ['a token that is a number', { token: 12345, user: USER, workspaces: [] }, 0],
    ['a token that is an object', { token: { value: 'tok' }, user: USER, workspaces: [] }, 0],
    ['a token that is an object, in a record of another version', { token: { value: 'tok' }, user: USER }, 1],
    ['a token with a line break', { token: 'tok\nX-Evil: 1', user: USER }, 0],
  ])('with %s starts signed out on the sign-in page', async (_name, state, version) => {
    await storeRecord(state, version);
    renderApp('/chat');
    await waitFor(() => expect(where()).toBe('/login'));
    expect(screen.getByRole('heading', { name: '欢迎回来' })).toBeInTheDocument();
    expect(useAuthStore.getState().token).toBeNull();
  });

  it.each([
    [
      'a user that is text, a null workspace and a chosen id that is a number',
      { token: 'tok', user: '张三', workspaces: [null, { id: 'w1', name: '默认空间' }, { id: 2, name: '坏的' }], currentWorkspaceId: 2 },
      0,
    ],
    [
      'a user whose name is an object, in a record of another version',
      { token: 'tok', user: { id: 'u1', name: { zh: '张三' } }, workspaces: ['w0', { id: 'w1', name: '默认空间' }], currentWorkspaceId: null },
      1,
    ],
  ])('with %s opens the workspace page with placeholders and the usable workspaces', async (_name, state, version) => {
    await storeRecord(state, version);
    renderApp('/');
    await waitFor(() => expect(where()).toBe('/workspace'));
    // The workspace page is shown once its chunk has loaded.
    await waitFor(() => expect(document.querySelector('.workspace-username')).toHaveTextContent('用户'));
    expect(cardNames()).toEqual(['默认空间']);
    // The page picks the first workspace in an effect after it shows; until then the button is
    // disabled and a click on it does nothing.
    const enter = screen.getByRole('button', { name: '进入空间' });
    await waitFor(() => expect(enter).toBeEnabled());
    await userEvent.setup({ delay: null }).click(enter);
    await waitFor(() => expect(where()).toBe('/chat'));
    expect(await screen.findByRole('heading', { name: '对话空间' })).toBeInTheDocument();
    expect(useAuthStore.getState().currentWorkspaceId).toBe('w1');
  });

  it('with a workspace whose name and icon are objects still enters the chat', async () => {
    await storeRecord({ token: 'tok', user: USER, workspaces: [{ id: 'w1', name: { zh: '甲' }, icon: { e: '📁' } }], currentWorkspaceId: 'w1' });
    renderApp('/chat');
    await waitFor(() => expect(screen.getByRole('heading', { name: '对话空间' })).toBeInTheDocument());
    expect(where()).toBe('/chat');
  });
});

describe('a damaged workspace list from the service', () => {
  it.each([
    [
      'entries that are null, lack an id or carry objects',
      '{"workspaces":[null,{"id":5,"name":"五"},{"id":"w7","name":{"zh":"七"},"icon":{}},{"id":"w8","name":"项目","icon":"📁"},{"id":"w8","name":"重复"}]}',
      ['', '项目'],
    ],
    ['a list that is an object', '{"workspaces":{"id":"w1","name":"A"}}', []],
    ['a reply that is a list', '[{"id":"w1","name":"A"}]', []],
  ])('with %s shows the usable cards and keeps sign-out working', async (_name, body, names) => {
    replies['/api/user/workspaces'] = body;
    await storeRecord({ token: 'tok', user: USER, workspaces: 'none', currentWorkspaceId: null, loginAt: Date.now() });
    renderApp('/');
    await waitFor(() => expect(requested).toContain('/api/user/workspaces'));
    await waitFor(() => expect(screen.getByRole('button', { name: '退出登录' })).toBeInTheDocument());
    expect(where()).toBe('/workspace');
    expect(cardNames()).toEqual(names);
    expect(document.querySelector('.workspace-username')).toHaveTextContent('张三');
    const enter = screen.getByRole('button', { name: '进入空间' });
    if (names.length > 0) await waitFor(() => expect(enter).toBeEnabled());
    else expect(enter).toBeDisabled();
    await userEvent.setup({ delay: null }).click(screen.getByRole('button', { name: '退出登录' }));
    await waitFor(() => expect(where()).toBe('/login'));
  });
});

describe('a damaged sign-in reply', () => {
  it.each([
    ['a token that is an object', { token: { value: 'tok' }, user: USER, workspaces: [] }],
    ['a user that is null', { token: 'tok', user: null, workspaces: [] }],
    ['a reply that is a list', [{ token: 'tok', user: USER }]],
  ])('with %s keeps the user on the sign-in page with a clear message', async (_name, reply) => {
    replies['/api/auth/login/account'] = JSON.stringify(reply);
    renderApp('/login');
    await waitFor(() => expect(requested).toContain('/api/auth/captcha'));
    const user = userEvent.setup({ delay: null });
    for (const [label, value] of [['账号', 'alice'], ['密码', 'pw'], ['验证码', 'ab12']]) {
      await user.click(screen.getByLabelText(label));
      await user.paste(value);
    }
    await user.click(screen.getByRole('button', { name: '登录' }));
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent(BAD_REPLY));
    expect(where()).toBe('/login');
    expect(useAuthStore.getState().token).toBeNull();
    expect(localStorage.getItem('nestwise-auth') ?? '').not.toContain('"tok');
  });
});
