import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, shellText, watchBridgeWithoutShell, FAKE_APP_DATA_DIR, type FakeShell } from '../test/fakeShell';
import { invoke, isDesktopShell, listen } from './shell';
import { appDataDir, join } from './path';
import { mkdir, readTextFile, remove, writeTextFile } from './fs';
import { syncMenuLoginState } from './menu';

let shell: FakeShell | null = null;

afterEach(() => {
  shell?.uninstall();
  shell = null;
});

describe('outside the shell', () => {
  it('reports no shell and rejects commands with a readable text', async () => {
    expect(isDesktopShell()).toBe(false);
    await expect(invoke('plugin:fs|read_text_file', { path: '/x' })).rejects.toBe('不在桌面客户端中运行，无法调用 plugin:fs|read_text_file');
  });

  it('does not post to a message handler without the marker', async () => {
    const bridge = watchBridgeWithoutShell();
    try {
      await expect(invoke('set_new_chat_enabled', { enabled: true })).rejects.toEqual(expect.any(String));
      await syncMenuLoginState(true);
      expect(bridge.posted).toEqual([]);
    } finally {
      bridge.uninstall();
    }
  });

  it('listen registers nothing', () => {
    const add = vi.spyOn(window, 'addEventListener');
    const off = listen('menu-new-chat', () => {});
    off();
    expect(add).not.toHaveBeenCalled();
  });
});

describe('invoke inside the shell', () => {
  it('posts the command with its arguments and resolves with the result', async () => {
    shell = installFakeShell();
    expect(isDesktopShell()).toBe(true);
    await expect(invoke('plugin:path|resolve_directory', { directory: 'AppData' })).resolves.toBe(FAKE_APP_DATA_DIR);
    expect(shell.calls).toEqual([{ cmd: 'plugin:path|resolve_directory', args: { directory: 'AppData' } }]);
  });

  it('turns the shell rejection into its plain text', async () => {
    shell = installFakeShell();
    await expect(invoke('plugin:fs|remove', { path: 'etc/passwd' })).rejects.toBe('path must be absolute: etc/passwd');
    await expect(invoke('plugin:clipboard|read_text')).rejects.toBe('Command plugin:clipboard|read_text not allowed by ACL');
    await expect(invoke('no_such_command')).rejects.toBe('Command no_such_command not found');
  });

  it('rejects with text when the handler throws synchronously', async () => {
    window.__VYT_SHELL__ = Object.freeze({
      platform: 'linux',
      version: 1,
      connect: () => () => {
        throw new Error('handler gone');
      },
    });
    try {
      await expect(invoke('set_new_chat_enabled', { enabled: false })).rejects.toBe('handler gone');
    } finally {
      delete window.__VYT_SHELL__;
    }
  });

  it('takes the call function once and keeps using it', async () => {
    shell = installFakeShell();
    await expect(invoke('plugin:path|resolve_directory', { directory: 'AppData' })).resolves.toBe(FAKE_APP_DATA_DIR);
    await expect(invoke('set_new_chat_enabled', { enabled: true })).resolves.toBeNull();
    expect(shell.connects).toBe(1);
    expect(shell.calls.map((c) => c.cmd)).toEqual(['plugin:path|resolve_directory', 'set_new_chat_enabled']);
  });

  it('rejects and posts nothing when another script took the call function first', async () => {
    shell = installFakeShell();
    const taken = window.__VYT_SHELL__?.connect?.();
    expect(taken).toBeTypeOf('function');
    await expect(invoke('set_new_chat_enabled', { enabled: true })).rejects.toBe(
      '页面未取得桌面客户端的调用通道，无法调用 set_new_chat_enabled',
    );
    expect(shell.calls).toEqual([]);
  });

  it('takes the call function of a new page again', async () => {
    shell = installFakeShell();
    await invoke('set_new_chat_enabled', { enabled: true });
    shell.uninstall();
    shell = installFakeShell();
    await expect(invoke('set_new_chat_enabled', { enabled: false })).resolves.toBeNull();
    expect(shell.calls).toEqual([{ cmd: 'set_new_chat_enabled', args: { enabled: false } }]);
  });
});

describe('events', () => {
  it('delivers payloads of the named event only, until unsubscribed', () => {
    shell = installFakeShell();
    const seen: unknown[] = [];
    const off = listen<{ n: number }>('menu-new-chat', (payload) => seen.push(payload));
    shell.emit('menu-new-chat', { n: 1 });
    shell.emit('menu-install-update', { n: 2 });
    window.dispatchEvent(new CustomEvent('vyt-shell-event', { detail: 'not an event object' }));
    off();
    shell.emit('menu-new-chat', { n: 3 });
    expect(seen).toEqual([{ n: 1 }]);
  });
});

describe('join', () => {
  it.each([
    [['/home/u/data', 'auth.json'], '/home/u/data/auth.json'],
    [['/home/u/data/', '/auth.json'], '/home/u/data/auth.json'],
    [['/', 'tmp', 'x.txt'], '/tmp/x.txt'],
    [['a', '', 'b'], 'a/b'],
    [['/only'], '/only'],
  ])('join(%j) = %s', (parts, expected) => {
    expect(join(...parts)).toBe(expected);
  });
});

describe('path and file commands', () => {
  it('send the documented commands and arguments', async () => {
    shell = installFakeShell();
    const dir = await appDataDir();
    await mkdir(dir, { recursive: true });
    const file = join(dir, 'note.txt');
    await writeTextFile(file, '你好');
    await expect(readTextFile(file)).resolves.toBe('你好');
    await remove(file);
    await expect(readTextFile(file)).rejects.toMatch(/No such file/);
    expect(shell.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:path|resolve_directory', { directory: 'AppData' }],
      ['plugin:fs|mkdir', { path: dir, recursive: true }],
      ['plugin:fs|write_text_file', { path: file, contents: '你好' }],
      ['plugin:fs|read_text_file', { path: file }],
      ['plugin:fs|remove', { path: file }],
      ['plugin:fs|read_text_file', { path: file }],
    ]);
  });

  it('writing into a folder that does not exist fails', async () => {
    shell = installFakeShell();
    await expect(writeTextFile(join(FAKE_APP_DATA_DIR, 'a.json'), '{}')).rejects.toMatch(/No such file/);
  });
});

describe('syncMenuLoginState', () => {
  it('tells the shell and swallows a failure after logging it', async () => {
    shell = installFakeShell();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await syncMenuLoginState(true);
    // A shell from before the menu knew the command.
    shell.failNext('set_new_chat_enabled', shellText.notFound('set_new_chat_enabled'));
    await expect(syncMenuLoginState(false)).resolves.toBeUndefined();
    expect(shell.calls).toEqual([
      { cmd: 'set_new_chat_enabled', args: { enabled: true } },
      { cmd: 'set_new_chat_enabled', args: { enabled: false } },
    ]);
    expect(error).toHaveBeenCalledWith('[menu] sync login state failed:', 'Command set_new_chat_enabled not found');
  });
});
