import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FAKE_APP_DATA_DIR, installFakeShell, shellText, watchBridgeWithoutShell, type FakeShell } from '../../test/fakeShell';
import type { User, Workspace } from './types';
import { WAIT_DEADLINE_MS } from '../../test/deadline';

// A deadline for a real hang only: the wait ends as soon as its condition holds.
const WAIT = { timeout: WAIT_DEADLINE_MS };

type AuthModule = typeof import('./authStore');

const AUTH_FILE = `${FAKE_APP_DATA_DIR}/auth.json`;
const NOW = Date.UTC(2025, 5, 1, 8, 30);
const USER: User = { id: 'u1', name: '张三', phone: '13800000000' };
const WS: Workspace[] = [
  { id: 'w1', name: '默认空间', icon: null, description: null, isDefault: true },
  { id: 'w2', name: '项目', icon: '📁', description: '说明' },
];
const SIGNED_OUT_TEXT =
  '{"state":{"token":null,"user":null,"workspaces":[],"currentWorkspaceId":null,"loginAt":null},"version":0}';

function record(state: object, version = 0): string {
  return JSON.stringify({ state, version });
}

let shell: FakeShell | null = null;

async function loadStore(): Promise<AuthModule> {
  vi.resetModules();
  const mod = await import('./authStore');
  await new Promise<void>((resolve) => {
    if (mod.hasRestored()) resolve();
    else mod.onRestored(resolve);
  });
  return mod;
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
});

afterEach(() => {
  shell?.uninstall();
  shell = null;
  vi.useRealTimers();
});

describe('persisted record', () => {
  it('after setLogin and logout, local storage and auth.json hold the same exact text', async () => {
    shell = installFakeShell();
    const { useAuthStore } = await loadStore();
    useAuthStore.getState().setLogin('tok-1', USER, WS);
    await vi.waitFor(() => expect(shell!.files.get(AUTH_FILE)).toBeDefined(), WAIT);
    const signedIn =
      '{"state":{"token":"tok-1","user":{"id":"u1","name":"张三","phone":"13800000000"},' +
      '"workspaces":[{"id":"w1","name":"默认空间","icon":null,"description":null,"isDefault":true},' +
      '{"id":"w2","name":"项目","icon":"📁","description":"说明"}],' +
      `"currentWorkspaceId":null,"loginAt":${NOW}},"version":0}`;
    expect(localStorage.getItem('nestwise-auth')).toBe(signedIn);
    expect(shell.files.get(AUTH_FILE)).toBe(signedIn);

    useAuthStore.getState().logout();
    await vi.waitFor(() => expect(shell!.files.get(AUTH_FILE)).toBe(SIGNED_OUT_TEXT), WAIT);
    expect(localStorage.getItem('nestwise-auth')).toBe(SIGNED_OUT_TEXT);
    expect(shell.calls.filter((c) => c.cmd === 'set_new_chat_enabled').map((c) => c.args.enabled)).toEqual([true, false]);
  });

  it('a change of kickedReason alone rewrites the record without it', async () => {
    const { useAuthStore } = await loadStore();
    useAuthStore.getState().setLogin('tok-1', USER, []);
    const before = localStorage.getItem('nestwise-auth');
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    useAuthStore.getState().setKickedReason('账号在其他设备登录，已自动下线');
    expect(setItem).toHaveBeenCalledWith('nestwise-auth', before);
    expect(before).not.toContain('kickedReason');
  });

  it.each<[string, number, string, number, string[]]>([
    ['a list within the bound is kept whole', 100, 'w99', 100, ['w0', 'w99']],
    ['a huge list keeps the first ones', 20_000, 'w5', 100, ['w0', 'w99']],
    ['a huge list keeps the current one too, last', 20_000, 'w15000', 100, ['w0', 'w15000']],
  ])('the stored record holds a bounded number of workspaces: %s', async (_what, count, current, stored, ends) => {
    const { useAuthStore } = await loadStore();
    const many = Array.from({ length: count }, (_, i): Workspace => ({ id: `w${i}`, name: `空间${i}` }));
    useAuthStore.getState().setLogin('tok-1', USER, many);
    useAuthStore.getState().selectWorkspace(current);
    const kept = JSON.parse(localStorage.getItem('nestwise-auth')!).state.workspaces as Workspace[];
    expect(kept).toHaveLength(stored);
    expect([kept[0]!.id, kept.at(-1)!.id]).toEqual(ends);
    // The store itself keeps the whole list for the screens.
    expect(useAuthStore.getState().workspaces).toHaveLength(count);
  });

  it('file writes end with the last change even when an earlier write answers late', async () => {
    shell = installFakeShell({
      delay: (cmd, args) => (cmd === 'plugin:fs|write_text_file' && String(args.contents).includes('tok-slow') ? 40 : 0),
    });
    const { useAuthStore } = await loadStore();
    // The fake stores a file when its write answers: that is the order to check.
    const stored = vi.spyOn(shell.files, 'set');
    useAuthStore.getState().setLogin('tok-slow', USER, []);
    useAuthStore.getState().setLogin('tok-last', USER, []);
    useAuthStore.getState().selectWorkspace('w9');
    await vi.waitFor(() => expect(stored).toHaveBeenCalledTimes(3), WAIT);
    const landed = stored.mock.calls.map(([, text]) => JSON.parse(text).state);
    expect(landed.map((state) => state.token)).toEqual(['tok-slow', 'tok-last', 'tok-last']);
    expect(JSON.parse(shell.files.get(AUTH_FILE)!).state).toMatchObject({ token: 'tok-last', currentWorkspaceId: 'w9' });
  });

  it('a failed file write is logged and local storage still holds the record', async () => {
    shell = installFakeShell();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { useAuthStore } = await loadStore();
    const diskFull = shellText.osError(AUTH_FILE, 'ENOSPC');
    shell.failNext('plugin:fs|write_text_file', diskFull);
    useAuthStore.getState().setLogin('tok-1', USER, []);
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('[auth-storage] file write failed:', diskFull), WAIT);
    expect(JSON.parse(localStorage.getItem('nestwise-auth')!).state.token).toBe('tok-1');
    expect(shell.files.has(AUTH_FILE)).toBe(false);
  });

  it('a failing local storage is logged and the file is still written', async () => {
    shell = installFakeShell();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { useAuthStore } = await loadStore();
    const quota = new DOMException('quota', 'QuotaExceededError');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw quota;
    });
    useAuthStore.getState().setLogin('tok-1', USER, []);
    expect(error).toHaveBeenCalledWith('[auth-storage] localStorage write failed:', quota);
    await vi.waitFor(() => expect(JSON.parse(shell!.files.get(AUTH_FILE)!).state.token).toBe('tok-1'), WAIT);
    expect(useAuthStore.getState().token).toBe('tok-1');
  });

  it('in a plain browser nothing reaches the bridge', async () => {
    const bridge = watchBridgeWithoutShell();
    try {
      const { useAuthStore } = await loadStore();
      useAuthStore.getState().setLogin('tok-1', USER, []);
      useAuthStore.getState().logout();
      // In a plain browser the write is done when setItem returns: nothing is left to wait for.
      expect(bridge.posted).toEqual([]);
      expect(localStorage.getItem('nestwise-auth')).toBe(SIGNED_OUT_TEXT);
    } finally {
      bridge.uninstall();
    }
  });
});

describe('restore', () => {
  it('prefers auth.json over local storage and writes nothing back', async () => {
    shell = installFakeShell({ files: { [AUTH_FILE]: record({ token: 'from-file', user: USER, workspaces: WS, currentWorkspaceId: 'w2', loginAt: NOW }) } });
    localStorage.setItem('nestwise-auth', record({ token: 'from-local', user: USER, workspaces: [], currentWorkspaceId: null, loginAt: NOW }));
    const { useAuthStore } = await loadStore();
    expect(useAuthStore.getState()).toMatchObject({ token: 'from-file', currentWorkspaceId: 'w2', workspaces: WS });
    // A change of our own afterwards is written; it must be the only write.
    useAuthStore.getState().selectWorkspace('w1');
    await vi.waitFor(() => expect(JSON.parse(shell!.files.get(AUTH_FILE)!).state.currentWorkspaceId).toBe('w1'), WAIT);
    const writes = shell.calls.filter((c) => c.cmd === 'plugin:fs|write_text_file');
    expect(writes.map((c) => JSON.parse(String(c.args.contents)).state.currentWorkspaceId)).toEqual(['w1']);
  });

  it.each([
    ['empty', ''],
    ['missing', null],
  ])('falls back to local storage when auth.json is %s', async (_name, content) => {
    shell = installFakeShell(content === null ? {} : { files: { [AUTH_FILE]: content } });
    localStorage.setItem('nestwise-auth', record({ token: 'from-local', user: USER, workspaces: [], currentWorkspaceId: null, loginAt: NOW }));
    const { useAuthStore } = await loadStore();
    expect(useAuthStore.getState().token).toBe('from-local');
  });

  it.each([
    ['auth.json', true, false],
    ['local storage behind a missing auth.json', false, true],
    ['local storage in a plain browser', null, true],
  ])('restores from %s without debug output', async (_name, inFile, inLocal) => {
    const log = vi.spyOn(console, 'log');
    const text = record({ token: 'tok-r', user: USER, workspaces: [], currentWorkspaceId: null, loginAt: NOW });
    if (inFile !== null) shell = installFakeShell(inFile ? { files: { [AUTH_FILE]: text } } : {});
    if (inLocal) localStorage.setItem('nestwise-auth', text);
    const { useAuthStore } = await loadStore();
    expect(useAuthStore.getState().token).toBe('tok-r');
    expect(log).not.toHaveBeenCalled();
  });

  it('ignores a record of another version', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem('nestwise-auth', record({ token: 'old', user: USER, workspaces: [], currentWorkspaceId: null, loginAt: NOW }, 1));
    const { useAuthStore } = await loadStore();
    expect(useAuthStore.getState().token).toBeNull();
    expect(error).toHaveBeenCalledWith(expect.stringContaining("couldn't be migrated"));
  });

  it.each([
    ['a malformed auth.json', '{"state":', () => {}],
    [
      'a throwing local storage behind a missing file',
      null,
      () =>
        vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
          throw new DOMException('denied', 'SecurityError');
        }),
    ],
  ])('%s still finishes the restore, signed out, and tells the listeners', async (_name, file, arrange) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    // The shell answers late, so the listener is registered before the end.
    shell = installFakeShell({ files: file === null ? {} : { [AUTH_FILE]: file }, delay: () => 5 });
    arrange();
    vi.resetModules();
    const mod = await import('./authStore');
    expect(mod.hasRestored()).toBe(false);
    const listener = vi.fn();
    mod.onRestored(listener);
    await vi.waitFor(() => expect(mod.hasRestored()).toBe(true), WAIT);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(mod.useAuthStore.getState().token).toBeNull();
    expect(error).toHaveBeenCalledWith('[auth] session restore failed:', expect.anything());
  });

  it('takes over only the session fields with usable types', async () => {
    localStorage.setItem(
      'nestwise-auth',
      record({ token: 'tok', user: USER, workspaces: 'nope', loginAt: 'yesterday', logout: 1, kickedReason: 'x' }),
    );
    const { useAuthStore } = await loadStore();
    const s = useAuthStore.getState();
    expect(s).toMatchObject({ token: 'tok', user: USER, workspaces: [], loginAt: null, currentWorkspaceId: null, kickedReason: null });
    expect(typeof s.logout).toBe('function');
  });

  const SOUND = { token: 'tok', user: USER, workspaces: WS, currentWorkspaceId: 'w2', loginAt: NOW };
  it.each([
    ['a token that is a number', { ...SOUND, token: 12345 }, { token: null, user: null, workspaces: [] }],
    ['a token that is an object', { ...SOUND, token: { v: 'tok' } }, { token: null, user: null, workspaces: [] }],
    ['a token with a line break', { ...SOUND, token: 'tok\nX: 1' }, { token: null, user: null, workspaces: [] }],
    ['a user that is text', { ...SOUND, user: '张三' }, { token: 'tok', user: null, workspaces: WS }],
    ['a user whose name is an object', { ...SOUND, user: { id: 'u1', name: { zh: '张三' } } }, { token: 'tok', user: { id: 'u1', name: '' } }],
    [
      'a null workspace and the chosen one with a number id',
      { ...SOUND, workspaces: [null, WS[0], { id: 2, name: '项目' }], currentWorkspaceId: 2 },
      { token: 'tok', workspaces: [WS[0]], currentWorkspaceId: null },
    ],
    [
      'a workspace whose name and icon are objects',
      { ...SOUND, workspaces: [{ id: 'w1', name: { a: 1 }, icon: {} }], currentWorkspaceId: 'w1' },
      { token: 'tok', workspaces: [{ id: 'w1', name: '', icon: null }], currentWorkspaceId: 'w1' },
    ],
  ])('a stored record with %s restores to a usable session', async (_name, stored, expected) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.setItem('nestwise-auth', record(stored));
    const { useAuthStore } = await loadStore();
    expect(useAuthStore.getState()).toMatchObject(expected);
    expect(useAuthStore.getState().isAuthenticated()).toBe(expected.token !== null);
  });
});

describe('expiry', () => {
  const MAX = 172_800_000;
  it.each([
    ['48 h and 1 ms old', NOW - MAX - 1, false],
    ['exactly 48 h old', NOW - MAX, true],
    ['fresh', NOW, true],
    ['without loginAt', null, true],
  ])('a session %s', async (_name, loginAt, valid) => {
    localStorage.setItem('nestwise-auth', record({ token: 'tok', user: USER, workspaces: WS, currentWorkspaceId: 'w1', loginAt }));
    const { useAuthStore, SESSION_MAX_AGE_MS } = await loadStore();
    expect(SESSION_MAX_AGE_MS).toBe(MAX);
    expect(useAuthStore.getState().isAuthenticated()).toBe(valid);
    expect(useAuthStore.getState().token).toBe(valid ? 'tok' : null);
  });

  it('a session without loginAt stays valid years later', async () => {
    localStorage.setItem('nestwise-auth', record({ token: 'tok', user: USER, workspaces: [], currentWorkspaceId: null }));
    const { useAuthStore } = await loadStore();
    vi.setSystemTime(NOW + 3 * 365 * 24 * 3600 * 1000);
    expect(useAuthStore.getState().isAuthenticated()).toBe(true);
  });

  it('no token is never authenticated', async () => {
    const { useAuthStore } = await loadStore();
    expect(useAuthStore.getState().isAuthenticated()).toBe(false);
  });
});

describe('actions', () => {
  it('setLogin clears the workspace choice, keeps kickedReason and stamps the time', async () => {
    const { useAuthStore } = await loadStore();
    useAuthStore.getState().setKickedReason('被踢');
    useAuthStore.getState().setLogin('a', USER, WS);
    useAuthStore.getState().selectWorkspace('w2');
    vi.setSystemTime(NOW + 1000);
    useAuthStore.getState().setLogin('b', USER, WS);
    expect(useAuthStore.getState()).toMatchObject({ token: 'b', currentWorkspaceId: null, loginAt: NOW + 1000, kickedReason: '被踢' });
    useAuthStore.getState().logout();
    expect(useAuthStore.getState().kickedReason).toBe('被踢');
  });

  it.each([
    ['the current one: the first remaining becomes current', ['w1', 'w2', 'w3'], 'w2', 'w2', ['w1', 'w3'], 'w1'],
    ['the first current one: the next becomes current', ['w1', 'w2'], 'w1', 'w1', ['w2'], 'w2'],
    ['the last one: none is current', ['w1'], 'w1', 'w1', [], null],
    ['another one: the choice stays', ['w1', 'w2'], 'w1', 'w2', ['w1'], 'w1'],
  ])('removeWorkspace of %s', async (_name, ids, current, removed, left, expectedCurrent) => {
    const { useAuthStore } = await loadStore();
    useAuthStore.getState().setWorkspaces(ids.map((id) => ({ id, name: id })));
    useAuthStore.getState().selectWorkspace(current);
    useAuthStore.getState().removeWorkspace(removed);
    const s = useAuthStore.getState();
    expect(s.workspaces.map((w) => w.id)).toEqual(left);
    expect(s.currentWorkspaceId).toBe(expectedCurrent);
  });

  it('add, update and replace workspaces; setWorkspaces keeps the choice', async () => {
    const { useAuthStore } = await loadStore();
    const st = () => useAuthStore.getState();
    st().addWorkspace({ id: 'w1', name: 'A' });
    st().addWorkspace({ id: 'w2', name: 'B', icon: 'B' });
    st().updateWorkspace('w2', { name: 'B2' });
    st().selectWorkspace('w2');
    expect(st().workspaces).toEqual([{ id: 'w1', name: 'A' }, { id: 'w2', name: 'B2', icon: 'B' }]);
    st().setWorkspaces([{ id: 'w3', name: 'C' }]);
    expect(st().currentWorkspaceId).toBe('w2');
  });

  it('updateUser merges into the user and leaves no user alone', async () => {
    const { useAuthStore } = await loadStore();
    useAuthStore.getState().updateUser({ name: 'X' });
    expect(useAuthStore.getState().user).toBeNull();
    useAuthStore.getState().setLogin('t', USER, []);
    useAuthStore.getState().updateUser({ avatar: '/a.png', level: 'pro' });
    expect(useAuthStore.getState().user).toEqual({ ...USER, avatar: '/a.png', level: 'pro' });
  });
});

describe('hooks', () => {
  it('sign-out hooks run first, and a throwing one stops neither the others nor the sign-out', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { useAuthStore, registerSignOutHook } = await loadStore();
    useAuthStore.getState().setLogin('t', USER, []);
    const seen: (string | null)[] = [];
    registerSignOutHook(() => {
      throw new Error('socket already gone');
    });
    const off = registerSignOutHook(() => seen.push(useAuthStore.getState().token));
    useAuthStore.getState().logout();
    expect(seen).toEqual(['t']);
    expect(useAuthStore.getState().token).toBeNull();
    expect(error).toHaveBeenCalledWith('[auth] sign-out hook failed:', expect.any(Error));
    off();
    useAuthStore.getState().logout();
    expect(seen).toEqual(['t']);
  });

  it('sign-in hooks run after the session is stored', async () => {
    const { useAuthStore, registerSignInHook } = await loadStore();
    const seen: (string | null)[] = [];
    const off = registerSignInHook(() => seen.push(useAuthStore.getState().token));
    useAuthStore.getState().setLogin('t1', USER, []);
    off();
    useAuthStore.getState().setLogin('t2', USER, []);
    expect(seen).toEqual(['t1']);
  });
});
