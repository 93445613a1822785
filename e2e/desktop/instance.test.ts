// One instance per user: later starts hand over to the running one and end.
import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { launch, Profile, Screen, type Launched } from './support/desktop.ts';
import { waitFor } from './support/webdriver.ts';

const cleanups: (() => Promise<void> | void)[] = [];
afterEach(async () => {
  while (cleanups.length) await cleanups.pop()!();
});

function started(profile: Profile, args: string[] = []): Launched {
  const app = launch(profile, args);
  cleanups.push(() => app.kill());
  return app;
}

function freshProfile() {
  const profile = new Profile();
  cleanups.push(() => profile.remove());
  return profile;
}

describe('single instance', () => {
  test('a second start ends with 0 before showing anything and brings the hidden first window to the front', async () => {
    const screen = new Screen();
    const profile = freshProfile();
    const first = started(profile);
    const win = await screen.mainWindow(first);
    await screen.trayIcon(first.pid);
    await screen.requestClose(win.id);
    await waitFor('the window to hide', async () => !(await screen.isVisible(first.pid, win.id)), 5000);

    // Arguments of the second start (a file, say) are ignored: nothing is opened.
    const second = started(profile, ['/tmp/报告.pdf', '--autostart']);
    const seen = new Set<string>();
    const watch = setInterval(async () => {
      for (const id of await screen.windowsOf(second.pid)) seen.add(id);
    }, 20);
    const code = await second.exitCode();
    clearInterval(watch);
    assert.equal(code, 0);
    assert.equal(seen.size, 0, 'the second start showed no window and no icon');

    await waitFor('the first window to come back', () => screen.isVisible(first.pid, win.id), 5000);
    await waitFor('the first window to have the focus', async () => (await screen.focused()) === win.id, 5000);
    assert.equal((await screen.parts(first.pid)).all.filter((w) => w.width <= 64).length, 1, 'one icon');
    assert.deepEqual(profile.opened(), []);
    assert.ok(first.running);
  });

  test('a start with --autostart opens the window as any start does', async () => {
    const screen = new Screen();
    const app = started(freshProfile(), ['--autostart']);
    const win = await screen.mainWindow(app);
    assert.deepEqual([win.width, win.height], [1000, 680]);
    await screen.trayIcon(app.pid);
  });

  test('the socket a killed instance left behind does not stop the next start', async () => {
    const screen = new Screen();
    const profile = freshProfile();
    const crashed = started(profile);
    await screen.mainWindow(crashed);
    await crashed.kill();
    assert.ok(existsSync(profile.socketPath), 'the killed instance left its socket file');
    assert.equal(profile.mode(profile.socketPath), 0o600);

    const next = started(profile);
    await screen.mainWindow(next);
    assert.ok(next.running);
    // and the new instance answers later starts
    const third = started(profile);
    assert.equal(await third.exitCode(), 0);
  });

  test('of three starts at the same moment exactly one keeps running; the others end with 0', async () => {
    const screen = new Screen();
    const profile = freshProfile();
    const apps = [started(profile), started(profile), started(profile)];
    await waitFor('two starts to end', () => apps.filter((a) => !a.running).length === 2 || undefined, 20000);
    const [runner] = apps.filter((a) => a.running);
    for (const a of apps.filter((x) => !x.running)) assert.equal(await a.exitCode(), 0);
    await screen.mainWindow(runner);
    // The runner still handles events after the other starts ended: its menu opens.
    await screen.closeMenu(runner.pid, await screen.openTrayMenu(runner.pid));
    assert.ok(runner.running);
    assert.equal((await screen.parts(runner.pid)).big.length, 1, 'one main window');
  });
});
