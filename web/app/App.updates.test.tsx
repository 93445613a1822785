// The application root inside the shell: the native menu's install request and the update dialog
// beside the chat page.
import { act, cleanup, screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { hasRestored, onRestored, useAuthStore } from '../core/session/authStore';
import { initMenuBridge } from '../desktop/menu';
import { dismissUpdateDialog, showUpdateDialog, silentCheckForUpdate } from '../desktop/updater';
import { installFakeShell, shellText, type FakeShell } from '../test/fakeShell';
import { renderApp, where } from './test/renderApp';

const RELEASE = { version: '1.0.1', body: '修复了若干问题', date: null };
const USER = { id: 'u1', name: '张三' };
const WS = [{ id: 'w1', name: '默认空间' }];

let shell: FakeShell;

beforeAll(async () => {
  // The service answers the captcha, and every other call with an empty object.
  const captcha = JSON.stringify({ captchaId: 'c1', svg: '<svg xmlns="http://www.w3.org/2000/svg"/>' });
  const net = async (input: RequestInfo | URL) =>
    new Response(String(input).endsWith('/api/auth/captcha') ? captcha : '{}', { status: 200 });
  shell = installFakeShell({ net });
  // The menu module loaded before the shell was there; the page's start would have bridged it.
  initMenuBridge();
  await new Promise<void>((resolve) => (hasRestored() ? resolve() : onRestored(resolve)));
});

afterAll(() => shell.uninstall());

beforeEach(() => {
  shell.calls.length = 0;
  shell.update = RELEASE;
  shell.installFailure = null;
  shell.restarts = 0;
});

afterEach(() => {
  cleanup();
  dismissUpdateDialog();
  useAuthStore.getState().logout();
  localStorage.clear();
});

const installs = () => shell.calls.filter((c) => c.cmd === 'install_update_simple');

/** The application at `path`, signed in with or without a chosen workspace, or signed out. */
async function openApp(path: string, session: 'workspace' | 'no workspace' | 'signed out', expected: string) {
  if (session !== 'signed out') {
    useAuthStore.getState().setLogin('tok', USER, WS);
    if (session === 'workspace') useAuthStore.getState().selectWorkspace('w1');
  }
  renderApp(path);
  await waitFor(() => expect(where()).toBe(expected));
  // The screen is shown once its chunk has loaded.
  await waitFor(() => expect(document.querySelector('.app-loading')).toBeNull());
}

describe('the native menu\'s install request', () => {
  it('installs once per request while the root is mounted, and no more once it is gone', async () => {
    await openApp('/chat', 'workspace', '/chat');
    shell.emit('menu-install-update');
    await waitFor(() => expect(shell.restarts).toBe(1));
    expect(installs()).toEqual([{ cmd: 'install_update_simple', args: {} }]);

    cleanup();
    shell.emit('menu-install-update');
    // A handler still registered would have called the shell by now: it calls at once.
    expect(installs()).toHaveLength(1);
  });

  it.each<[string, Partial<Pick<FakeShell, 'update' | 'installFailure'>>, string]>([
    ['nothing newer to install', { update: null }, shellText.upToDate],
    ['a read-only program folder', { installFailure: 'Read-only file system (os error 30)' }, shellText.readOnlyInstall],
    ['a refused download', { installFailure: shellText.downloadStatus(404, 'Not Found') }, shellText.downloadStatus(404, 'Not Found')],
  ])('logs a failure (%s) with the shell\'s text', async (_case, state, text) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    Object.assign(shell, state);
    await openApp('/login', 'signed out', '/login');
    shell.emit('menu-install-update');
    await waitFor(() => expect(error).toHaveBeenCalledWith('[menu] install update failed:', text));
    expect(installs()).toHaveLength(1);
    // Only logged: the dialog is the user's way in, not the menu's.
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the update dialog', () => {
  it.each<[string, 'workspace' | 'no workspace' | 'signed out', string, boolean]>([
    ['/chat', 'workspace', '/chat', true],
    ['/workspace', 'no workspace', '/workspace', false],
    ['/login', 'signed out', '/login', false],
    ['/chat', 'signed out', '/login', false],
  ])('at %s (%s) ends at %s, showing it: %s', async (path, session, expected, shown) => {
    await openApp(path, session, expected);
    await act(async () => {
      await silentCheckForUpdate();
      showUpdateDialog();
    });
    // The dialog comes with a chunk of its own, loaded beside the chat page's.
    if (shown) await screen.findByRole('dialog', { name: '发现新版本 1.0.1' });
    expect(screen.queryByRole('dialog', { name: '发现新版本 1.0.1' }) !== null).toBe(shown);
    if (shown) {
      // Beside the chat page, whose sidebar offers the same update.
      expect(screen.getByRole('heading', { name: '对话空间' })).toBeInTheDocument();
      expect(screen.getByRole('button', { name: '发现新版本 1.0.1，点击更新' })).toBeInTheDocument();
    }
  });
});
