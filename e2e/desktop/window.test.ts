// The main window: its geometry, and closing it with and without a notification area.
import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { launch, PRODUCT, Profile, Screen, startXvfb } from './support/desktop.ts';
import { waitFor } from './support/webdriver.ts';

const cleanups: (() => Promise<void> | void)[] = [];
afterEach(async () => {
  while (cleanups.length) await cleanups.pop()!();
});

function start(args: string[] = [], display?: string) {
  const profile = new Profile();
  const app = launch(profile, args, display);
  cleanups.push(() => profile.remove(), () => app.kill());
  return { profile, app };
}

describe('main window', () => {
  test('opens centred at 1000×680 titled with the product name, and cannot be made smaller than 360×500', async () => {
    const screen = new Screen();
    const { app } = start();
    const win = await screen.mainWindow(app);
    const display = await screen.size();
    assert.equal(await screen.name(win.id), PRODUCT);
    assert.deepEqual([win.width, win.height], [1000, 680]);
    assert.ok(Math.abs(win.x - (display.width - 1000) / 2) <= 1, `x ${win.x} on a ${display.width} wide screen`);
    assert.ok(Math.abs(win.y - (display.height - 680) / 2) <= 1, `y ${win.y} on a ${display.height} high screen`);

    const cases = [
      { ask: [100, 100], get: [360, 500] },
      { ask: [300, 900], get: [360, 900] },
      { ask: [800, 200], get: [800, 500] },
      { ask: [1200, 760], get: [1200, 760] }, // no maximum
      { ask: [360, 500], get: [360, 500] },
    ];
    for (const c of cases) {
      await screen.resize(win.id, c.ask[0], c.ask[1]);
      const got = await waitFor(`size for ${c.ask}`, async () => {
        const g = await screen.geometry(win.id);
        return g.width === c.get[0] && g.height === c.get[1] ? g : undefined;
      }, 5000).catch(async () => screen.geometry(win.id));
      assert.deepEqual([got.width, got.height], c.get, `asked ${c.ask}`);
    }
  });

  test('closing hides the window while the program and its icon stay', async () => {
    const screen = new Screen();
    const { app } = start();
    const win = await screen.mainWindow(app);
    const icon = await screen.trayIcon(app.pid);

    for (let round = 0; round < 2; round++) {
      await screen.requestClose(win.id);
      await waitFor('the window to hide', async () => !(await screen.isVisible(app.pid, win.id)), 5000);
      // The menu opens only once the program has handled the close and all before it.
      const menu = await screen.openTrayMenu(app.pid);
      assert.ok(app.running, 'the program still runs');
      assert.ok(await screen.isVisible(app.pid, icon.id), 'the icon is still shown');
      await screen.chooseMenuItem(app.pid, menu, 0); // 打开主界面
      await waitFor('the window to come back', () => screen.isVisible(app.pid, win.id), 5000);
    }
    // the same window, where it was: hiding did not make a new one
    const back = await screen.geometry(win.id);
    assert.deepEqual([back.width, back.height], [1000, 680]);
  });

  test('without a notification area to bring it back, closing the window ends the program with 0', async () => {
    const bare = await startXvfb();
    cleanups.push(() => bare.stop());
    const screen = new Screen(bare.display);
    const { profile, app } = start([], bare.display);
    const win = await screen.mainWindow(app);
    assert.ok(existsSync(profile.socketPath));
    await screen.requestClose(win.id);
    assert.equal(await app.exitCode(), 0);
    assert.ok(!existsSync(profile.socketPath), 'the instance socket is gone with the program');
  });
});

