// The notification-area icon: its menu, its clicks, and 退出.
import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { launch, Profile, Screen } from './support/desktop.ts';
import { sleep, waitFor } from './support/webdriver.ts';

const MENU = { show: 0, checkUpdate: 1, quit: 2 };

const cleanups: (() => Promise<void> | void)[] = [];
afterEach(async () => {
  while (cleanups.length) await cleanups.pop()!();
});

async function startHidden() {
  const screen = new Screen();
  const profile = new Profile();
  const app = launch(profile);
  cleanups.push(() => profile.remove(), () => app.kill());
  const win = await screen.mainWindow(app.pid);
  const icon = await screen.trayIcon(app.pid);
  await screen.requestClose(win.id);
  await waitFor('the window to hide', async () => !(await screen.isVisible(app.pid, win.id)), 5000);
  return { screen, profile, app, win, icon };
}

describe('notification-area icon', () => {
  test('a left click reveals the window when the button is released, not when it is pressed', async () => {
    const { screen, app, win, icon } = await startHidden();
    await screen.moveTo(icon.x + icon.width / 2, icon.y + icon.height / 2);
    await screen.press(1);
    await sleep(400);
    assert.equal(await screen.isVisible(app.pid, win.id), false, 'pressing alone does nothing');
    await screen.release(1);
    await waitFor('the window after the release', () => screen.isVisible(app.pid, win.id), 5000);
    await waitFor('the window to have the focus', async () => (await screen.focused()) === win.id, 5000);
  });

  test('right and middle clicks do not reveal the window', async () => {
    const { screen, app, win, icon } = await startHidden();
    for (const button of [3, 2]) {
      await screen.moveTo(icon.x + icon.width / 2, icon.y + icon.height / 2);
      await screen.click(button);
      await sleep(400);
      await screen.key('Escape'); // closes the menu a right click opened
      await sleep(200);
      assert.equal(await screen.isVisible(app.pid, win.id), false, `button ${button}`);
    }
  });

  test('the menu: 打开主界面 reveals, 检查更新 leaves the window alone, 退出 ends the program with 0', async () => {
    const { screen, profile, app, win } = await startHidden();
    await screen.chooseTrayItem(app.pid, MENU.checkUpdate);
    await sleep(400);
    assert.equal(await screen.isVisible(app.pid, win.id), false);
    assert.ok(app.running);

    await screen.chooseTrayItem(app.pid, MENU.show);
    await waitFor('the window', () => screen.isVisible(app.pid, win.id), 5000);
    await waitFor('the window to have the focus', async () => (await screen.focused()) === win.id, 5000);
    // with the window already in front, choosing it again changes nothing
    await screen.chooseTrayItem(app.pid, MENU.show);
    await sleep(300);
    assert.ok(await screen.isVisible(app.pid, win.id));

    await screen.requestClose(win.id);
    await waitFor('the window to hide', async () => !(await screen.isVisible(app.pid, win.id)), 5000);
    await screen.chooseTrayItem(app.pid, MENU.quit);
    assert.equal(await app.exitCode(), 0, 'quits with 0 while the window is hidden');
    assert.ok(!existsSync(profile.socketPath), 'the instance socket is removed');
  });

  test('退出 ends the program with 0 while the window is shown too', async () => {
    const screen = new Screen();
    const profile = new Profile();
    const app = launch(profile);
    cleanups.push(() => profile.remove(), () => app.kill());
    await screen.mainWindow(app.pid);
    await screen.chooseTrayItem(app.pid, MENU.quit);
    assert.equal(await app.exitCode(), 0);
  });
});
