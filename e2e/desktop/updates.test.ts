// Updates in the program: the update commands as the page calls them, the tray's 检查更新 with its
// boxes and its lines on standard output, and a real install that restarts into the next version.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { endDriven, launch, launchDriven, Profile, Screen, type Driven, type Launched } from './support/desktop.ts';
import { sha256File } from './support/checks.ts';
import { startStandIn } from './support/program.ts';
import {
  useUpdateRig,
  attach, callWithChannel, channelMessages, fileOf, installedCopy, launchInspectable, otherKey, rawCall, signature,
} from './support/updates.ts';
import { waitFor } from './support/webdriver.ts';

const ENDPOINT = '/api/updates/linux/1.0.0';
const MENU = { checkUpdate: 1 };
const NOT_FOUND_TEXT = '`Download request failed with status: 404 Not Found`';
const BAD_RELEASE_TEXT = '更新服务器返回的内容无效，请稍后重试';
const NO_ANSWER_TEXT = '无法连接更新服务器，请检查网络后重试';
const BAD_PACKAGE_TEXT = '更新包校验未通过（签名或版本不符），未安装';

const { rig, freshProfile, readOnlyCopy, expectRestartedAsNext, answerRelease, publish } = useUpdateRig();
const { cleanups } = rig;


describe('update commands from the page', () => {
  let profile: Profile;
  let exe: string;
  let driven: Driven;
  let original: string;
  let nextSig: string;

  before(async () => {
    profile = new Profile();
    exe = installedCopy(join(profile.root, 'app'));
    original = sha256File(exe);
    nextSig = signature(fileOf(profile, 'next.bin', rig.next));
    driven = await launchDriven(profile, exe);
  });
  after(async () => {
    await endDriven(driven);
    profile.remove();
  });

  test('check_for_update answers the offered release, null, or the failure text', async () => {
    const s = driven.session;
    assert.deepEqual(await rawCall(s, 'check_for_update'), ['ok', null], '204');
    await publish('1.0.1', new Uint8Array([1]), 'c2ln');
    const found = await rawCall(s, 'check_for_update');
    assert.deepEqual(found, ['ok', { body: '修复了一些问题', date: '2025-06-01 8:30:00.0 +00:00:00', version: '1.0.1' }]);
    const asked = await rig.service.requests(ENDPOINT);
    assert.equal(asked.at(-1)!.headers.accept, 'application/json');

    const cases: [object, unknown][] = [
      [{ manifest: { version: '1.0.0', url: 'http://x/p', signature: 's' } }, ['ok', null]],
      [{ manifest: { version: 'v1.0.2-rc.1', url: 'http://x/p', signature: 's' } },
        ['ok', { body: null, date: null, version: '1.0.2-rc.1' }]],
      // The page gets the cause in Chinese; the updater's own text goes to the log.
      [{ status: 500, manifest: { version: '9.9.9' } }, ['err', BAD_RELEASE_TEXT]],
      [{ rawManifest: '{"version":' }, ['err', BAD_RELEASE_TEXT]],
      [{ manifest: { version: '1.0.1', platforms: {} } }, ['err', BAD_RELEASE_TEXT]],
      // A record that lacks its signature, or names no web address, is the server's fault: nothing was verified.
      [{ manifest: { version: '1.0.1', url: 'http://x/p' } }, ['err', BAD_RELEASE_TEXT]],
      [{ manifest: { version: '1.0.1', platforms: { 'linux-x86_64': { url: 'http://x/p', signature: 7 } } } }, ['err', BAD_RELEASE_TEXT]],
      [{ manifest: { version: '1.0.1', url: 'ftp://x/p', signature: 's' } }, ['err', BAD_RELEASE_TEXT]],
    ];
    for (const [release, expected] of cases) {
      await answerRelease(release);
      assert.deepEqual(await rawCall(s, 'check_for_update'), expected, JSON.stringify(release));
    }
  });

  test('install_update wants a channel before it asks anything', async () => {
    await rig.service.clearRequests();
    const prefix = 'invalid args `onEvent` for command `install_update`: ';
    assert.deepEqual(await rawCall(driven.session, 'install_update'),
      ['err', `${prefix}command install_update missing required key onEvent`]);
    assert.deepEqual(await rawCall(driven.session, 'install_update', { onEvent: 7 }),
      ['err', `${prefix}invalid type: integer \`7\`, expected a string`]);
    assert.deepEqual(await rig.service.requests(ENDPOINT), []);
  });

  test('failed installs reject with their texts (the simple install with the cause in Chinese) and leave the program as it was', async () => {
    const s = driven.session;
    const tampered = Buffer.from(rig.next);
    tampered[tampered.length >> 1] ^= 0x01;
    const truncated = rig.next.subarray(0, rig.next.length >> 1);
    const wrongKey = signature(fileOf(profile, 'next-other.bin', rig.next), otherKey(profile.root));
    const olderSig = signature(fileOf(profile, 'older.bin', readFileSync(exe)), undefined, 'version:1.0.0');
    const unversioned = signature(fileOf(profile, 'next-unversioned.bin', rig.next), undefined, 'test release');
    const cases: { name: string; arrange: () => Promise<void>; plain: string; simple?: string }[] = [
      { name: 'no update', arrange: () => answerRelease({ status: 204 }), plain: '当前已是最新版本' },
      { name: 'check failing', arrange: () => answerRelease({ status: 503 }),
        plain: 'Could not fetch a valid release JSON from the remote', simple: BAD_RELEASE_TEXT },
      { name: 'download 404', arrange: () => publish('1.0.1', rig.next, nextSig, { status: 404 }), plain: NOT_FOUND_TEXT, simple: BAD_RELEASE_TEXT },
      { name: 'tampered byte', arrange: () => publish('1.0.1', tampered, nextSig), plain: 'invalid signature', simple: BAD_PACKAGE_TEXT },
      { name: 'truncated package', arrange: () => publish('1.0.1', truncated, nextSig), plain: 'invalid signature', simple: BAD_PACKAGE_TEXT },
      { name: 'wrong key', arrange: () => publish('1.0.1', rig.next, wrongKey), plain: 'the signature was made with another key', simple: BAD_PACKAGE_TEXT },
      // The package names the version it was signed as: an older signed build offered as newer
      // (a rollback by whoever answers the endpoint) and a package signed without one are refused.
      { name: 'older build offered as 9.9.9', arrange: () => publish('9.9.9', readFileSync(exe), olderSig),
        plain: 'the package is signed as version 1.0.0, not the offered 9.9.9', simple: BAD_PACKAGE_TEXT },
      { name: 'no signed version', arrange: () => publish('1.0.1', rig.next, unversioned),
        plain: 'the signature\'s trusted comment names no version', simple: BAD_PACKAGE_TEXT },
      { name: 'not a program', arrange: async () => {
        const script = fileOf(profile, 'script.sh', Buffer.from('#!/bin/sh\necho hi\n'));
        await publish('1.0.1', readFileSync(script), signature(script));
      }, plain: 'invalid updater binary format', simple: BAD_PACKAGE_TEXT },
    ];
    for (const c of cases) {
      await c.arrange();
      assert.deepEqual(await rawCall(s, 'install_update_simple'), ['err', c.simple ?? c.plain], `${c.name} (simple)`);
      assert.deepEqual(await callWithChannel(s, 'install_update', `ch-${cases.indexOf(c)}`), ['err', c.plain], c.name);
      assert.equal(sha256File(exe), original, `${c.name}: the program file is untouched`);
      assert.ok(existsSync(`/proc/${driven.pid}`), `${c.name}: the program keeps running`);
    }
  });

  test('install_update reports every piece of the download on its channel before verifying', async () => {
    const tampered = Buffer.from(rig.next);
    tampered[100] ^= 0xff;
    const piece = 1 << 20;
    await publish('1.0.1', tampered, nextSig, { chunkSizes: [piece], chunkDelayMs: 5 });
    assert.deepEqual(await callWithChannel(driven.session, 'install_update', 'progress-1'), ['err', 'invalid signature']);
    const messages = await waitFor('every progress message', async () => {
      const m = await channelMessages(driven.session);
      const sum = m.reduce((n, text) => n + (JSON.parse(text).data?.downloaded ?? 0), 0);
      return sum === tampered.length && m;
    }, 10000);
    for (const text of messages) {
      assert.match(text, /^\{"event":"Progress","data":\{"downloaded":\d+,"total":\d+\}\}$/);
      const { data } = JSON.parse(text);
      assert.equal(data.total, tampered.length, 'the announced length');
      assert.ok(data.downloaded > 0 && data.downloaded <= piece, `one piece at a time, not a running sum: ${text}`);
    }
    assert.ok(messages.length >= Math.ceil(tampered.length / piece), `${messages.length} messages`);
    assert.ok(!messages.some((m) => m.includes('Downloaded')));

    // Without a length every total is 0.
    await publish('1.0.1', tampered, nextSig, { contentLength: false, chunkSizes: [piece], chunkDelayMs: 5 });
    await callWithChannel(driven.session, 'install_update', 'progress-2');
    const unsized = await waitFor('the unsized progress messages', async () => {
      const m = await channelMessages(driven.session);
      const sum = m.reduce((n, text) => n + JSON.parse(text).data.downloaded, 0);
      return sum === tampered.length && m;
    }, 10000);
    assert.ok(unsized.every((text) => JSON.parse(text).data.total === 0));
  });

  test('the page\'s other calls are answered while an install downloads', async () => {
    const tampered = Buffer.from(rig.next);
    tampered[tampered.length - 1] ^= 0xff;
    // About 35 pieces a tenth of a second apart: a download of a few seconds.
    await publish('1.0.1', tampered, nextSig, { chunkSizes: [1 << 20], chunkDelayMs: 100 });
    await rawCall(driven.session, 'plugin:app|version');  // the bare page, holding the call function
    await driven.session.execute(`window.__install = undefined;
      window.__testCall('install_update_simple', {}).then(() => { window.__install = 'resolved'; },
        (e) => { window.__install = e instanceof Error ? e.message : String(e); });`);
    await waitFor('the download to start', async () => (await rig.service.requests('/api/update-files/' +
      `pkg-1.0.1-${createHash('sha256').update(tampered).digest('hex').slice(0, 12)}`)).length > 0 || undefined);
    assert.deepEqual(await rawCall(driven.session, 'plugin:app|version'), ['ok', '1.0.0']);
    assert.deepEqual(await rawCall(driven.session, 'check_for_update'),
      ['ok', { body: '修复了一些问题', date: '2025-06-01 8:30:00.0 +00:00:00', version: '1.0.1' }]);
    assert.equal(await driven.session.execute('return window.__install'), null, 'the install is still running');
    const ended = await waitFor('the install to end',
      async () => (await driven.session.execute<string | null>('return window.__install')) ?? undefined, 30000);
    assert.equal(ended, BAD_PACKAGE_TEXT);
  });

  test('an endpoint that cannot be reached fails the check with the network text', async () => {
    await rig.standIn.close();
    try {
      assert.deepEqual(await rawCall(driven.session, 'check_for_update'), ['err', NO_ANSWER_TEXT]);
    } finally {
      Object.assign(rig, await startStandIn());
    }
  });
});

describe('an install folder that cannot be written', () => {
  test('install_update_simple rejects with the read-only text, install_update with the system text', async (t) => {
    // A read-only file system stops everyone, root too.
    const copy = readOnlyCopy(t, 'no tmpfs can be mounted here; the native installer tests cover a folder the user cannot write');
    if (!copy) return;
    const { profile, folder, exe } = copy;
    await publish('1.0.1', rig.next, signature(fileOf(profile, 'next.bin', rig.next)));
    const driven = await launchDriven(profile, exe);
    cleanups.push(() => endDriven(driven));
    assert.deepEqual(await rawCall(driven.session, 'install_update_simple'),
      ['err', 'E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）']);
    assert.deepEqual(await callWithChannel(driven.session, 'install_update'),
      ['err', `the program's folder is read-only: ${folder}: Read-only file system (os error 30)`]);
  });
});

const updaterLinesOf = (text: string) => text.split('\n').filter((l) => l.startsWith('[updater] '));

/** The lines of standard output that begin with "[updater] ", as written so far, from the `from`th on. */
function updaterLines(app: Launched, from = 0): string[] {
  return updaterLinesOf(app.output.join('')).slice(from);
}

/** How many whole "[updater] " lines the program has written: where a test's own lines begin. */
function updaterMark(app: Launched): number {
  const text = app.output.join('');
  return updaterLinesOf(text.slice(0, text.lastIndexOf('\n') + 1)).length;
}

describe('the tray\'s 检查更新', () => {
  // One program for these tests: none of them installs anything, each reads only the lines
  // written since it began, and a box a failed test left open is closed before the next begins.
  // A start is a good part of a test's work.
  let profile: Profile;
  let exe: string;
  let app: Launched;
  let screen: Screen;
  let main: { id: string };
  let mark = 0;
  before(async () => {
    profile = new Profile();
    exe = installedCopy(join(profile.root, 'app'));
    app = launch(profile, [], undefined, exe);
    screen = new Screen();
    main = await screen.mainWindow(app);
  });
  after(async () => {
    await app?.kill();
    profile?.remove();
  });
  beforeEach(async () => {
    await screen.closeDialogs(app.pid, main.id);
    mark = updaterMark(app);
  });
  const lines = () => updaterLines(app, mark);

  /** Answers the box titled `title` once it shows. */
  async function answerTitled(title: string, key: 'Return' | 'Escape') {
    await screen.answerBox(app.pid, await screen.windowTitled(app.pid, title), key);
  }

  test('nothing to install: one box, no line; a cancelled offer: its two lines and nothing else', async () => {
    await screen.chooseTrayItem(app.pid, MENU.checkUpdate);
    await answerTitled('检查更新', 'Return');

    await publish('1.0.1', rig.next, 'c2ln');
    await screen.chooseTrayItem(app.pid, MENU.checkUpdate);
    // Escape closes the confirmation without 立即更新: a cancel.
    await answerTitled('发现新版本', 'Escape');
    await waitFor('the cancel line', () => lines().includes('[updater] 用户取消更新'), 5000);
    // A later flow's box shows that the program has handled everything before it.
    await answerRelease({ status: 204 });
    await screen.chooseTrayItem(app.pid, MENU.checkUpdate);
    await answerTitled('检查更新', 'Return');
    assert.deepEqual(lines(), ['[updater] 发现新版本 1.0.1，弹确认框', '[updater] 用户取消更新']);
    assert.ok(app.running);
  });

  test('an endpoint that cannot be reached: the 检查更新 box, and the updater\'s own text only in the log', async () => {
    await rig.standIn.close();
    try {
      await screen.chooseTrayItem(app.pid, MENU.checkUpdate);
      const shown = await screen.windowTitled(app.pid, '检查更新');
      const logged = await waitFor('the log line', () => lines().find((l) => l.startsWith('[updater] 检查更新失败：')), 10000);
      assert.match(logged, /^\[updater\] 检查更新失败：the request to http:\/\/127\.0\.0\.1:\d+\/api\/updates\/linux\/1\.0\.0 failed: /);
      await screen.answerBox(app.pid, shown, 'Return');
      // The page's own checks may also meet the closed stand-in and log their failure (update
      // commands log the raw text); of the tray's flow, only this line.
      assert.deepEqual(lines().filter((l) => !/^\[updater\] the request to /.test(l)), [logged]);
      assert.ok(app.running);
    } finally {
      Object.assign(rig, await startStandIn());
    }
  });

  test('立即更新 with a download that fails: the lines up to the failure and a waited 更新失败 box', async () => {
    const original = sha256File(exe);
    await publish('1.0.1', rig.next, 'c2ln', { status: 404 });
    await screen.chooseTrayItem(app.pid, MENU.checkUpdate);
    // Return presses the default button, 立即更新.
    await answerTitled('发现新版本', 'Return');
    await answerTitled('更新失败', 'Return');
    assert.deepEqual(lines(), [
      '[updater] 发现新版本 1.0.1，弹确认框',
      '[updater] 用户确认更新，开始下载安装',
      '[updater] 检测到更新，下载安装中',
      `[updater] 下载更新失败：${NOT_FOUND_TEXT}`,
    ]);
    assert.equal(sha256File(exe), original);
    assert.ok(app.running);
  });

  test('立即更新 of an older build offered as newer: refused with 下载更新失败 and the reason, nothing installed', async () => {
    const original = sha256File(exe);
    await publish('9.9.9', readFileSync(exe), signature(fileOf(profile, 'older.bin', readFileSync(exe)), undefined, 'version:1.0.0'));
    await screen.chooseTrayItem(app.pid, MENU.checkUpdate);
    await answerTitled('发现新版本', 'Return');
    await answerTitled('更新失败', 'Return');
    assert.deepEqual(lines(), [
      '[updater] 发现新版本 9.9.9，弹确认框',
      '[updater] 用户确认更新，开始下载安装',
      '[updater] 检测到更新，下载安装中',
      '[updater] 下载更新失败：the package is signed as version 1.0.0, not the offered 9.9.9',
    ]);
    assert.equal(sha256File(exe), original);
    assert.ok(app.running);
  });
});

describe('a real install', () => {
  for (const how of ['install_update_simple', 'the tray'] as const) {
    test(`through ${how}: the program file becomes the next version, which runs as a new process`, async () => {
      const profile = freshProfile();
      const exe = installedCopy(join(profile.root, 'app'));
      await publish('1.0.1', rig.next, signature(fileOf(profile, 'next.bin', rig.next)), { chunkSizes: [1 << 20], chunkDelayMs: 1 });
      const { app, address } = await launchInspectable(profile, exe);
      cleanups.push(() => app.kill());
      const first = await attach(profile, address);
      cleanups.push(() => first.driver.stop());
      assert.deepEqual(await rawCall(first.session, 'plugin:app|version'), ['ok', '1.0.0']);

      if (how === 'install_update_simple') {
        // It never answers: the program ends and starts anew.
        void rawCall(first.session, 'install_update_simple').catch(() => {});
      } else {
        const screen = new Screen();
        await screen.chooseTrayItem(app.pid, MENU.checkUpdate);
        const confirm = await waitFor('the confirmation', async () => {
          for (const w of (await screen.parts(app.pid)).big) if ((await screen.name(w.id)) === '发现新版本') return w;
          return undefined;
        }, 20000);
        await screen.focus(confirm.id);
        await screen.key('Return');
      }
      await expectRestartedAsNext(app, exe, first, profile, address);
      // It is the instance now: a later start hands over to it and ends.
      const later = launch(profile);
      cleanups.push(() => later.kill());
      assert.equal(await later.exitCode(), 0);
      if (how === 'the tray') {
        assert.deepEqual(updaterLines(app), [
          '[updater] 发现新版本 1.0.1，弹确认框',
          '[updater] 用户确认更新，开始下载安装',
          '[updater] 检测到更新，下载安装中',
          '[updater] 下载安装完成，重启',
        ]);
      }
    });
  }
});
