// The tray's 检查更新 in a program the system's package manager installed, signed out: the box says
// at once that the package manager updates the program and shows the release notes, and
// 下载安装包 saves the verified package, hands it to the system's installer and names the command
// that installs it (sudo where the user has it, else su).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmodSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { launch, PRODUCT, Profile, Screen, type Launched } from './support/desktop.ts';
import { SessionBus } from './support/sessionBus.ts';
import { installedCopy, signature, useUpdateRig } from './support/updates.ts';
import { waitFor } from './support/webdriver.ts';

const run = promisify(execFile);
const A11Y_TEXTS = fileURLToPath(new URL('./tools/a11y-texts.py', import.meta.url));
const MENU = { checkUpdate: 1 };
const NOTES = ['修复了登录问题', '会话更快'];

const { rig, answerRelease, putFile } = useUpdateRig();

/**
 * A user whose PATH is the profile's own folder (the fake xdg-open, and sudo only once a test puts
 * one there), with a session bus of its own over which the test reads what the boxes show.
 */
class PackageUserProfile extends Profile {
  bus = '';
  override env(display?: string): NodeJS.ProcessEnv {
    const env: NodeJS.ProcessEnv = { ...super.env(display), PATH: this.bin, DBUS_SESSION_BUS_ADDRESS: this.bus };
    delete env.NO_AT_BRIDGE;
    return env;
  }
}

/** The texts of the program's box titled `title` (the screen shows it), once one holds `holding`. */
async function boxTexts(profile: Profile, pid: number, title: string, holding: string): Promise<string> {
  let seen = '';
  try {
    return await waitFor(`the box ${title} with ${holding}`, async () => {
      const { stdout } = await run('/usr/bin/python3', [A11Y_TEXTS, String(pid), PRODUCT], { env: profile.env(), timeout: 30000 });
      seen = stdout;
      // A message box is named by its kind (信息) over the accessibility bus, not by its title.
      return Object.values(JSON.parse(stdout) as Record<string, string[]>).map((texts) => texts.join('\n'))
        .find((text) => text.includes(holding));
    }, 30000, 500);
  } catch (error) {
    throw new Error(`${(error as Error).message}; the windows showed ${seen || 'nothing'}`);
  }
}

/** A Debian package as the program checks one: an ar archive whose first member is debian-binary. */
function debianPackage(): Buffer {
  const head = '!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n';
  return Buffer.concat([Buffer.from(head), Buffer.alloc(2000, 7)]);
}

function updaterLines(app: Launched): string[] {
  return app.output.join('').split('\n').filter((l) => l.startsWith('[updater] '));
}

describe('the tray\'s 检查更新 in a package install', () => {
  test('signed out: the package manager\'s box with the notes, then the verified package handed over with its command', async () => {
    const profile = new PackageUserProfile();
    rig.cleanups.push(() => profile.remove());
    const bus = await SessionBus.start(profile.root);
    rig.cleanups.push(() => bus.stop());
    profile.bus = bus.address;

    // A copy of the program marked as the package's, as the .deb installs it.
    const folder = join(profile.root, 'app');
    const exe = installedCopy(folder);
    writeFileSync(join(folder, 'bundle-type'), 'deb\n');
    const packageFile = join(profile.root, 'next.deb');
    writeFileSync(packageFile, debianPackage());
    await putFile('next.deb', readFileSync(packageFile));
    await answerRelease({ manifest: {
      version: '1.0.1',
      notes: NOTES.join('\n'),
      platforms: { 'linux-x86_64-deb': { url: `${rig.standIn.url}/api/update-files/next.deb`, signature: signature(packageFile) } },
    } });

    const app = launch(profile, [], undefined, exe);
    rig.cleanups.push(() => app.kill());
    const screen = new Screen();
    await screen.mainWindow(app);
    const downloads = join(profile.home, 'Downloads');

    for (const [sudo, fileName, command] of [
      [false, 'next.deb', "su -c 'apt install ./next.deb'"],
      [true, 'next(1).deb', "sudo apt install './next(1).deb'"],
    ] as const) {
      if (sudo) {
        writeFileSync(join(profile.bin, 'sudo'), '#!/bin/sh\nexit 1\n');
        chmodSync(join(profile.bin, 'sudo'), 0o755);
      }
      await screen.chooseTrayItem(app.pid, MENU.checkUpdate);
      const offer = await boxTexts(profile, app.pid, '发现新版本', '由系统的软件包管理器安装').catch((error: Error) => {
        throw new Error(`${error.message}\n${app.output.join('')}`);
      });
      for (const text of ['发现新版本 1.0.1', ...NOTES, '下载安装包', '取消']) assert.ok(offer.includes(text), `the offer shows ${text}:\n${offer}`);
      assert.ok(!offer.includes('立即更新'), 'no install the program cannot do');
      // Return presses the default button, 下载安装包.
      await screen.answerBox(app.pid, await screen.windowTitled(app.pid, '发现新版本'), 'Return');

      const path = join(downloads, fileName);
      const saved = await boxTexts(profile, app.pid, '安装包已下载', command);
      for (const text of ['已把安装包交给系统的软件安装程序', `安装包保存在：${path}`, `进入「${downloads}」`]) {
        assert.ok(saved.includes(text), `the box shows ${text}:\n${saved}`);
      }
      assert.deepEqual(readFileSync(path), readFileSync(packageFile));
      await waitFor('the opener to have run', () => !profile.openerRunning() || undefined, 10000);
      assert.equal(profile.opened().at(-1), path);
      await screen.answerBox(app.pid, await screen.windowTitled(app.pid, '安装包已下载'), 'Return');
    }

    assert.deepEqual(readdirSync(downloads).sort(), ['next(1).deb', 'next.deb']);
    assert.deepEqual(readFileSync(exe), readFileSync(installedCopy(join(profile.root, 'again'))), 'the program file is as it was');
    assert.deepEqual(updaterLines(app).filter((l) => !l.startsWith('[updater] the request')), [
      '[updater] 发现新版本 1.0.1，弹确认框', '[updater] 用户确认下载安装包', `[updater] 安装包已保存：${join(downloads, 'next.deb')}`,
      '[updater] 发现新版本 1.0.1，弹确认框', '[updater] 用户确认下载安装包', `[updater] 安装包已保存：${join(downloads, 'next(1).deb')}`,
    ]);
    assert.ok(app.running);
  });
});
