import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../test/fakeShell';

type MenuModule = typeof import('./menu');

let shell: FakeShell | null = null;

/** A fresh copy of the module, loaded as the page loads it: with or without the shell present. */
async function loadMenu(inShell: boolean): Promise<MenuModule> {
  vi.resetModules();
  if (inShell) shell = installFakeShell();
  return import('./menu');
}

afterEach(() => {
  shell?.uninstall();
  shell = null;
});

describe('native menu events', () => {
  it('each native event runs every handler of its kind once, and a removed handler no more', async () => {
    const menu = await loadMenu(true);
    menu.initMenuBridge(); // a second bridge would deliver each event twice
    const newChat = [vi.fn(), vi.fn()];
    const install = vi.fn();
    const removers = newChat.map((h) => menu.onMenuNewChat(h));
    menu.onMenuInstallUpdate(install);

    shell!.emit('menu-install-update');
    expect(install).toHaveBeenCalledTimes(1);
    expect(newChat[0]).not.toHaveBeenCalled();

    shell!.emit('menu-new-chat');
    expect(newChat[0]).toHaveBeenCalledTimes(1);
    expect(newChat[1]).toHaveBeenCalledTimes(1);
    expect(install).toHaveBeenCalledTimes(1);

    removers[0]!();
    shell!.emit('menu-new-chat');
    expect(newChat[0]).toHaveBeenCalledTimes(1);
    expect(newChat[1]).toHaveBeenCalledTimes(2);
  });

  it('in a browser registers nothing and hands out removers that do nothing', async () => {
    const add = vi.spyOn(window, 'addEventListener');
    const menu = await loadMenu(false);
    const handler = vi.fn();
    const remove = menu.onMenuNewChat(handler);
    menu.onMenuInstallUpdate(handler)();
    remove();
    expect(add).not.toHaveBeenCalled();
    window.dispatchEvent(new CustomEvent('app:menu-new-chat'));
    expect(handler).not.toHaveBeenCalled();
  });
});
