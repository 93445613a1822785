// The notification-area icon: its menu, its clicks, and 退出; and the item a StatusNotifier host
// shows instead, on today's desktops.
import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { endDriven, launch, launchDriven, Profile, REPO, Screen, startXvfb } from './support/desktop.ts';
import { SessionBus } from './support/sessionBus.ts';
import { waitFor } from './support/webdriver.ts';

const MENU = { show: 0, checkUpdate: 1, quit: 2 };

const cleanups: (() => Promise<void> | void)[] = [];
afterEach(async () => {
  while (cleanups.length) await cleanups.pop()!();
});

async function hide(screen: Screen, pid: number) {
  const win = await screen.mainWindow(pid);
  const icon = await screen.trayIcon(pid);
  await screen.requestClose(win.id);
  await waitFor('the window to hide', async () => !(await screen.isVisible(pid, win.id)), 5000);
  return { win, icon };
}

async function startHidden() {
  const screen = new Screen();
  const profile = new Profile();
  const app = launch(profile);
  cleanups.push(() => profile.remove(), () => app.kill());
  return { screen, profile, app, ...(await hide(screen, app.pid)) };
}

describe('notification-area icon', () => {
  test('a left click reveals the window when the button is released, not when it is pressed', async () => {
    // Started under the driver: a script run in the page is a round trip through the program's
    // main loop, which by then has handled the press.
    const screen = new Screen();
    const profile = new Profile();
    const driven = await launchDriven(profile);
    cleanups.push(() => profile.remove(), () => endDriven(driven));
    const { win, icon } = await hide(screen, driven.pid);
    await screen.moveTo(icon.x + icon.width / 2, icon.y + icon.height / 2);
    await screen.press(1);
    assert.equal(await driven.session.execute<number>('return 6 * 7'), 42);
    assert.equal(await screen.isVisible(driven.pid, win.id), false, 'pressing alone does nothing');
    await screen.release(1);
    await waitFor('the window after the release', () => screen.isVisible(driven.pid, win.id), 5000);
    await waitFor('the window to have the focus', async () => (await screen.focused()) === win.id, 5000);
  });

  test('right and middle clicks do not reveal the window', async () => {
    const { screen, app, win, icon } = await startHidden();
    for (const button of [3, 2]) {
      await screen.moveTo(icon.x + icon.width / 2, icon.y + icon.height / 2);
      const before = new Set(await screen.windowsOf(app.pid));
      await screen.click(button);
      // The menu the right click opens, or one opened after the middle click: once it is up, the
      // program has handled the click; once the Escape has closed it, the release too.
      const menu = button === 3
        ? await screen.newMenu(app.pid, before, performance.now())
        : await screen.openTrayMenu(app.pid);
      await screen.closeMenu(app.pid, menu);
      assert.equal(await screen.isVisible(app.pid, win.id), false, `button ${button}`);
    }
  });

  test('the menu: 打开主界面 reveals, 检查更新 leaves the window alone, 退出 ends the program with 0', async () => {
    const { screen, profile, app, win } = await startHidden();
    await screen.chooseTrayItem(app.pid, MENU.checkUpdate);
    // The check says how it went in a box of its own (here: no service to ask). Once the box shows,
    // the choice is handled; a box coming later would take the focus from the window or pass for
    // the next menu.
    const box = await screen.windowTitled(app.pid, '检查更新');
    assert.equal(await screen.isVisible(app.pid, win.id), false);
    await screen.answerBox(app.pid, box, 'Return');
    assert.ok(app.running);

    await screen.chooseTrayItem(app.pid, MENU.show);
    await waitFor('the window', () => screen.isVisible(app.pid, win.id), 5000);
    await waitFor('the window to have the focus', async () => (await screen.focused()) === win.id, 5000);
    // with the window already in front, choosing it again changes nothing
    await screen.chooseTrayItem(app.pid, MENU.show);
    const menu = await screen.openTrayMenu(app.pid);
    assert.ok(await screen.isVisible(app.pid, win.id));
    await screen.closeMenu(app.pid, menu);

    await screen.requestClose(win.id);
    await waitFor('the window to hide', async () => !(await screen.isVisible(app.pid, win.id)), 5000);
    await screen.chooseTrayItem(app.pid, MENU.quit);
    assert.equal(await app.exitCode(), 0, 'quits with 0 while the window is hidden');
    assert.ok(!existsSync(profile.socketPath), 'the instance socket is removed');
  });

  test('退出 ends the program with 0 while the window is shown too, and nothing on the way trips a GTK assertion', async () => {
    const screen = new Screen();
    const profile = new Profile();
    const app = launch(profile);
    cleanups.push(() => profile.remove(), () => app.kill());
    await screen.mainWindow(app);
    await screen.chooseTrayItem(app.pid, MENU.quit);
    assert.equal(await app.exitCode(), 0);
    // Started, shown, its icon embedded by the notification area and its menu used.
    assert.doesNotMatch(app.output.join(''), /-CRITICAL \*\*/);
  });
});

describe('on a StatusNotifier host', () => {
  test('the item\'s Activate reveals and raises the hidden window, and its menu holds the items', async () => {
    // A display without an XEmbed notification area, and a watcher on a session bus of its own.
    const bare = await startXvfb();
    cleanups.push(() => bare.stop());
    const profile = new Profile(bare.display);
    cleanups.push(() => profile.remove());
    const bus = await SessionBus.start(profile.root);
    cleanups.push(() => bus.stop());
    profile.sessionBus = bus.address;
    const screen = new Screen(bare.display);
    const app = launch(profile, [], bare.display);
    cleanups.push(() => app.kill());
    const win = await screen.mainWindow(app);
    const item = await bus.item();
    const ITEM = 'org.kde.StatusNotifierItem';

    // The item stands for the program: closing the window hides it.
    await screen.requestClose(win.id);
    await waitFor('the window to hide', async () => !(await screen.isVisible(app.pid, win.id)), 5000);
    assert.ok(app.running);
    await bus.call(item.name, item.path, `${ITEM}.Activate`, '0', '0');
    await waitFor('the window to come back', () => screen.isVisible(app.pid, win.id), 5000);
    await waitFor('the window to have the focus', async () => (await screen.focused()) === win.id, 5000);

    // The icon goes as ARGB in network byte order, the configuration's picture pixel for pixel.
    const pixmap = /^\(<\[\((\d+), (\d+), \[byte ([^\]]*)\]\)\]>,\)$/.exec(
      await bus.call(item.name, item.path, 'org.freedesktop.DBus.Properties.Get', ITEM, 'IconPixmap'));
    assert.ok(pixmap, 'one image of the icon');
    const rgba = execFileSync('convert', [join(REPO, 'config/icons/tray.png'), 'rgba:-']);
    const argb = Buffer.alloc(rgba.length);
    for (let i = 0; i < rgba.length; i += 4) argb.set([rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]], i);
    assert.deepEqual([Number(pixmap[1]), Number(pixmap[2])], [64, 64]);
    assert.ok(Buffer.from(pixmap[3].split(', ').map((b) => parseInt(b, 16))).equals(argb), 'the pixels as the picture has them');

    // The host shows the menu the item names, with the items of the other icon's menu.
    const menu = /objectpath '([^']+)'/.exec(await bus.call(item.name, item.path, 'org.freedesktop.DBus.Properties.Get', ITEM, 'Menu'))?.[1];
    assert.ok(menu, 'the item names its menu');
    const layout = await bus.call(item.name, menu, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
    const entries = [...layout.matchAll(/\((\d+), \{[^}]*'label': <'([^']*)'>/g)].map((m) => ({ id: m[1], label: m[2] }));
    assert.deepEqual(entries.map((e) => e.label), ['打开主界面', '检查更新', '退出']);
    await bus.call(item.name, menu, 'com.canonical.dbusmenu.Event', entries[2].id, "'clicked'", '<0>', '0');
    assert.equal(await app.exitCode(), 0, '退出 from the host\'s menu ends the program');
    assert.doesNotMatch(app.output.join(''), /-CRITICAL \*\*/);
  });
});
