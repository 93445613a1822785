// The program's command line: --help and --version answer without a display and without the
// running instance; an option it does not know ends it with status 2.
import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, Profile, REPO, Screen, SHELL_EXE } from './support/desktop.ts';
import { waitFor } from './support/webdriver.ts';

const PRODUCT: { name: string; version: string } = JSON.parse(readFileSync(join(REPO, 'config/app.json'), 'utf8')).product;

const cleanups: (() => Promise<void> | void)[] = [];
afterEach(async () => {
  while (cleanups.length) await cleanups.pop()!();
});

/** One start of the program to its end (at most 15 s), with what it wrote apart. */
function runOnce(env: NodeJS.ProcessEnv, args: string[]): Promise<{ code: number | null; stdout: string; stderr: string }> {
  return new Promise((resolve, reject) => {
    const child = spawn(SHELL_EXE, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d: Buffer) => (stdout += d.toString()));
    child.stderr.on('data', (d: Buffer) => (stderr += d.toString()));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${args.join(' ')} did not end within 15 s`));
    }, 15000);
    child.on('close', (code) => {
      clearTimeout(timer);
      resolve({ code, stdout, stderr });
    });
  });
}

/** What --help, --version and an unknown option answer, the same with or without a running instance. */
async function checkAnswers(env: NodeJS.ProcessEnv) {
  for (const help of ['--help', '-h']) {
    const shown = await runOnce(env, [help]);
    assert.equal(shown.code, 0, `${help}: ${shown.stderr}`);
    assert.match(shown.stdout, /^用法：vyt-assistant \[选项\]\n/, help);
    for (const option of ['--help', '--version', '--autostart']) assert.ok(shown.stdout.includes(option), `${help} names ${option}`);
  }
  const version = await runOnce(env, ['--version']);
  assert.equal(version.code, 0, version.stderr);
  assert.equal(version.stdout, `${PRODUCT.name} ${PRODUCT.version}\n`);
  for (const args of [['--bogus'], ['--help', '--bogus'], ['--autostart', '-x']]) {
    const refused = await runOnce(env, args);
    assert.equal(refused.code, 2, args.join(' '));
    assert.equal(refused.stdout, '', args.join(' '));
    assert.match(refused.stderr, new RegExp(`未知的选项 ${args[args.length - 1]}\\n`), args.join(' '));
  }
}

describe('the command line', () => {
  test('--help and --version print and end with 0 without a display; an unknown option ends with 2', async () => {
    const profile = new Profile();
    cleanups.push(() => profile.remove());
    const env = { ...profile.env() };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    await checkAnswers(env);
    // Without a display a plain start still fails as before: the options did not hide that.
    const plain = await runOnce(env, []);
    assert.equal(plain.code, 1);
    assert.match(plain.stderr, /cannot open the display/);
  });

  test('with an instance running they answer themselves and hand nothing over', async () => {
    const screen = new Screen();
    const profile = new Profile();
    cleanups.push(() => profile.remove());
    const first = launch(profile);
    cleanups.push(() => first.kill());
    const win = await screen.mainWindow(first);
    await screen.trayIcon(first.pid);
    await screen.requestClose(win.id);
    await waitFor('the window to hide', async () => !(await screen.isVisible(first.pid, win.id)), 5000);

    await checkAnswers(profile.env());
    // A handed-over start would have brought the hidden window back; a plain start still does.
    assert.equal(await screen.isVisible(first.pid, win.id), false, 'the window stayed hidden');
    const plain = await runOnce(profile.env(), []);
    assert.equal(plain.code, 0);
    await waitFor('the window to come back on a plain start', () => screen.isVisible(first.pid, win.id), 5000);
    assert.ok(first.running);
  });
});
