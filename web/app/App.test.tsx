import { act, cleanup, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { syncMenuLoginState } from '../desktop/menu';
import { useAuthStore } from '../core/session/authStore';
import { reportPresence } from '../core/session/presence';
import { readStoredAuth } from '../core/session/readStoredAuth';
import { useSettingsStore } from '../core/settings/settingsStore';
import { applyStylesheet } from '../test/stylesheet';
import { renderApp, where } from './test/renderApp';

// The restore is driven by hand so the tests see the screen before and after it.
const restore = vi.hoisted(() => ({ done: false, listeners: new Set<() => void>() }));

vi.mock('../core/session/authStore', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../core/session/authStore')>()),
  hasRestored: () => restore.done,
  onRestored: (fn: () => void) => {
    restore.listeners.add(fn);
    return () => restore.listeners.delete(fn);
  },
}));
vi.mock('../core/session/readStoredAuth', () => ({ readStoredAuth: vi.fn() }));
vi.mock('../core/session/presence', () => ({ reportPresence: vi.fn(async () => {}) }));
vi.mock('../desktop/menu', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../desktop/menu')>()),
  syncMenuLoginState: vi.fn(async () => {}),
}));
vi.mock('../core/api/account', () => ({
  fetchCaptcha: vi.fn(() => new Promise(() => {})),
  fetchWorkspaces: vi.fn(() => new Promise(() => {})),
  fetchMe: vi.fn(() => new Promise(() => {})),
}));

function finishRestore() {
  restore.done = true;
  act(() => {
    for (const fn of [...restore.listeners]) fn();
  });
}

const USER = { id: 'u1', name: '张三' };
const WS = [{ id: 'w1', name: '默认空间' }, { id: 'w2', name: '项目' }];

beforeEach(() => {
  restore.done = false;
  restore.listeners.clear();
  vi.mocked(readStoredAuth).mockReset().mockResolvedValue(null);
  vi.mocked(reportPresence).mockClear();
  vi.mocked(syncMenuLoginState).mockClear();
});

afterEach(() => {
  cleanup();
  useAuthStore.getState().logout();
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.style.removeProperty('--app-font-scale');
});

describe('App start-up', () => {
  it('shows a blank screen until the restore and the recovery step have finished', async () => {
    onTestFinished(applyStylesheet('app/styles/root.css'));
    const { container } = renderApp('/index.html');
    const blank = container.firstElementChild as HTMLElement;
    expect(blank).toBeEmptyDOMElement();
    // It covers the window in the theme's background, so nothing flashes before the first screen.
    const look = getComputedStyle(blank);
    expect([look.position, look.getPropertyValue('inset')]).toEqual(['fixed', '0']);
    expect(look.getPropertyValue('background')).toBe('var(--app-bg)');
    expect(where()).toBe('/index.html');

    finishRestore();
    await waitFor(() => expect(where()).toBe('/login'));
    expect(screen.getByRole('heading', { name: '欢迎回来' })).toBeInTheDocument();
    expect(syncMenuLoginState).toHaveBeenLastCalledWith(false);
  });

  it('starts at once when the restore finished before it mounted', async () => {
    restore.done = true;
    useAuthStore.getState().setLogin('tok', USER, WS);
    useAuthStore.getState().selectWorkspace('w2');
    renderApp('/index.html');
    await waitFor(() => expect(where()).toBe('/chat'));
    expect(readStoredAuth).not.toHaveBeenCalled();
    // The chat page is shown once its chunk has loaded.
    expect(await screen.findByRole('heading', { name: '对话空间' })).toBeInTheDocument();
    expect(useAuthStore.getState().currentWorkspaceId).toBe('w2');
  });

  it('recovers a session that the store did not take over, with a fresh sign-in time', async () => {
    const log = vi.spyOn(console, 'log');
    vi.mocked(readStoredAuth).mockResolvedValue({
      token: 'stored-tok',
      user: USER,
      workspaces: WS,
      currentWorkspaceId: 'w2',
      loginAt: 1,
    });
    const started = Date.now();
    renderApp('/index.html');
    finishRestore();

    await waitFor(() => expect(where()).toBe('/chat'));
    // The chat page's connection logs its steps; none of them may carry the session's token.
    expect(JSON.stringify(log.mock.calls)).not.toContain('stored-tok');
    expect(readStoredAuth).toHaveBeenCalledTimes(1);
    const state = useAuthStore.getState();
    expect(state).toMatchObject({ token: 'stored-tok', user: USER, workspaces: WS, currentWorkspaceId: 'w2' });
    expect(state.loginAt).toBeGreaterThanOrEqual(started);
    expect(state.loginAt).toBeLessThanOrEqual(Date.now());
    expect(syncMenuLoginState).toHaveBeenLastCalledWith(true);
    expect(log.mock.calls.filter((call) => String(call[0]).startsWith('[auth]'))).toEqual([['[auth] manual recovery from storage']]);
  });

  it('recovers a record without workspaces to the workspace page', async () => {
    vi.mocked(readStoredAuth).mockResolvedValue({ token: 'stored-tok', user: USER, workspaces: [], currentWorkspaceId: null, loginAt: null });
    renderApp('/index.html');
    finishRestore();
    await waitFor(() => expect(where()).toBe('/workspace'));
    expect(useAuthStore.getState().workspaces).toEqual([]);
  });

  it.each([
    { name: 'nothing is stored', stored: async () => null },
    {
      name: 'reading the storage throws',
      stored: async () => {
        throw new Error('disk gone');
      },
    },
  ])('still starts, signed out, when $name', async ({ stored }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const log = vi.spyOn(console, 'log');
    vi.mocked(readStoredAuth).mockImplementation(stored);
    renderApp('/chat');
    finishRestore();
    await waitFor(() => expect(where()).toBe('/login'));
    expect(useAuthStore.getState().token).toBeNull();
    expect(log).not.toHaveBeenCalledWith('[auth] manual recovery from storage');
  });

  it('reports presence whenever the token becomes non-empty', async () => {
    restore.done = true;
    renderApp('/index.html');
    await waitFor(() => expect(where()).toBe('/login'));
    expect(reportPresence).not.toHaveBeenCalled();

    act(() => useAuthStore.getState().setLogin('t1', USER, WS));
    expect(reportPresence).toHaveBeenCalledTimes(1);
    act(() => useAuthStore.getState().logout());
    act(() => useAuthStore.getState().setLogin('t2', USER, WS));
    expect(reportPresence).toHaveBeenCalledTimes(2);
  });

  it('applies the stored theme and font size', async () => {
    useSettingsStore.setState({ themeMode: 'light', fontSize: 'large' });
    restore.done = true;
    renderApp('/index.html');
    await waitFor(() => expect(where()).toBe('/login'));
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    expect(document.documentElement.style.getPropertyValue('--app-font-scale')).toBe('1.15');
    useSettingsStore.setState({ themeMode: 'system', fontSize: 'medium' });
  });

  it('installs the page rules while mounted and removes them when it goes away', async () => {
    restore.done = true;
    const { unmount } = renderApp('/index.html');
    await waitFor(() => expect(where()).toBe('/login'));
    const press = () => {
      const e = new KeyboardEvent('keydown', { key: 'Backspace', bubbles: true, cancelable: true });
      document.body.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(press()).toBe(true);
    unmount();
    expect(press()).toBe(false);
  });
});
