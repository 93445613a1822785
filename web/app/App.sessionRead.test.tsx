// The start inside the shell: the stored session is read from the shell once, and the store's
// restore and the recovery step both decide on that one read.
import { cleanup, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../core/session/authStore';
import { FAKE_APP_DATA_DIR, installFakeShell, type FakeShell } from '../test/fakeShell';
import { renderApp, where } from './test/renderApp';

const AUTH_FILE = `${FAKE_APP_DATA_DIR}/auth.json`;
const USER = { id: 'u1', name: '张三' };
const WS = [{ id: 'w1', name: '默认空间' }];

let shell: FakeShell | null = null;

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
});

afterEach(() => {
  cleanup();
  useAuthStore.getState().logout();
  shell?.uninstall();
  shell = null;
  localStorage.clear();
  vi.unstubAllGlobals();
});

const reads = () => shell!.calls.filter((c) => c.cmd === 'plugin:fs|read_text_file' && (c.args as { path?: string }).path === AUTH_FILE).length;

describe('the stored session at start', () => {
  it.each([
    // The store takes the record over; the recovery has nothing to do.
    ['a record of this version', 0, '/chat'],
    // The store's restore refuses a record of another version; the recovery signs in from it.
    ['a record of another version', 3, '/chat'],
  ])('%s (version %i) is read from the shell once and ends at %s', async (_name, version, expected) => {
    const record = JSON.stringify({ state: { token: 'tok', user: USER, workspaces: WS, currentWorkspaceId: 'w1', loginAt: Date.now() }, version });
    shell = installFakeShell({ files: { [AUTH_FILE]: record } });
    // The start: the store's restore, then the page.
    await useAuthStore.persist.rehydrate();
    renderApp('/');
    await waitFor(() => expect(where()).toBe(expected));
    expect(await screen.findByRole('heading', { name: '对话空间' })).toBeInTheDocument();
    expect(useAuthStore.getState().token).toBe('tok');
    expect(reads()).toBe(1);
  });

  it('a sign-out between the restore and the recovery is not undone by the earlier read', async () => {
    const record = JSON.stringify({ state: { token: 'tok', user: USER, workspaces: WS, currentWorkspaceId: 'w1', loginAt: Date.now() }, version: 3 });
    shell = installFakeShell({ files: { [AUTH_FILE]: record } });
    await useAuthStore.persist.rehydrate();
    useAuthStore.getState().logout();
    await waitFor(() => expect(JSON.parse(shell!.files.get(AUTH_FILE)!).state.token).toBeNull());
    renderApp('/');
    await waitFor(() => expect(where()).toBe('/login'));
    expect(useAuthStore.getState().token).toBeNull();
  });
});
