import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, shellText, type FakeShell, type FakeShellOptions } from '../test/fakeShell';

let shell: FakeShell | null = null;

/** A fresh copy of the module, loaded as the page loads it: with or without the shell present. */
async function loadAutostart(options: FakeShellOptions | null) {
  vi.resetModules();
  if (options) shell = installFakeShell(options);
  return import('./autostart');
}

afterEach(() => {
  shell?.uninstall();
  shell = null;
});

describe('launch at login', () => {
  it.each([true, false])('right after loading answers the registered state (%s)', async (registered) => {
    const autostart = await loadAutostart({ autostart: registered });
    await expect(autostart.isAutoStartEnabled()).resolves.toBe(registered);
  });

  it('enables and disables through the plug-in', async () => {
    const autostart = await loadAutostart({});
    await autostart.setAutoStart(true);
    expect(shell!.autostart).toBe(true);
    await expect(autostart.isAutoStartEnabled()).resolves.toBe(true);
    await autostart.setAutoStart(false);
    expect(shell!.autostart).toBe(false);
    expect(shell!.calls.map((c) => c.cmd)).toEqual([
      'plugin:autostart|enable', 'plugin:autostart|is_enabled', 'plugin:autostart|disable',
    ]);
  });

  it('a failing query reads as disabled; a failing change reaches the caller', async () => {
    const autostart = await loadAutostart({ autostart: true });
    shell!.failNext('plugin:autostart|is_enabled', 'autostart entry unreadable');
    await expect(autostart.isAutoStartEnabled()).resolves.toBe(false);
    const fail = shellText.osError('/home/u/.config/autostart/vyt.desktop', 'EACCES');
    shell!.failNext('plugin:autostart|disable', fail);
    await expect(autostart.setAutoStart(false)).rejects.toBe(fail);
    expect(shell!.autostart).toBe(true);
  });

  it('in a browser reads as disabled and changes nothing, even when a shell appears later', async () => {
    const autostart = await loadAutostart(null);
    shell = installFakeShell({ autostart: true });
    await expect(autostart.isAutoStartEnabled()).resolves.toBe(false);
    await expect(autostart.setAutoStart(false)).resolves.toBeUndefined();
    expect(shell.calls).toEqual([]);
  });
});
