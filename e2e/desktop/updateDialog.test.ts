// The page's update check and dialog in the program, on the check page of a copied program,
// against the stand-in's release endpoint with packages signed here: what the check answers, and
// what the user sees in the dialog from the offer through the install or its failure.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { inPage, openCheckPage, sha256File } from './support/checks.ts';
import { endDriven, launchDriven, Profile, type Driven } from './support/desktop.ts';
import { useUpdateRig, attach, fileOf, installedCopy, launchInspectable, otherKey, signature } from './support/updates.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { APP_SIGN_IN } from './support/signIn.ts';

const NOTES = '修复了一些问题\n新增：导出对话\n\n改进了下载速度';
const SHOWN_DATE = '2025-06-01 8:30:00.0 +00:00:00';
const INSTALLING = { title: '正在下载更新…', message: '下载完成后将自动安装并重启' };
const READ_ONLY_GUIDE = {
  title: '程序所在的文件夹不可写入',
  lines: [
    '岚序小助所在的文件夹是只读的，程序无法替换自己，所以不能自动更新。 请按下面步骤操作一次：',
    '1. 退出岚序小助（通知区域图标的菜单 → 退出）',
    '2. 用系统的软件包管理器安装 .deb 安装包，或运行安装压缩包里的 install.sh 为当前用户安装',
    '3. 从应用菜单重新打开岚序小助，再点「检查更新」',
    '（为当前用户安装的程序之后会自动更新；安装包版本的更新由软件包管理器完成）',
  ],
  buttons: ['我知道了'],
};

const { rig, freshProfile, readOnlyCopy, expectRestartedAsNext, answerRelease, publish: publishRelease } = useUpdateRig();
const { cleanups } = rig;
const publish = (version: string, bytes: Uint8Array, sig: string, serving?: object) =>
  publishRelease(version, bytes, sig, serving, NOTES);


/** The program at `exe` under a driver, on the check page once its own page has loaded. */
async function onCheckPage(profile: Profile, exe: string): Promise<Driven> {
  const driven = await launchDriven(profile, exe);
  await waitFor('the sign-in form', () => driven.session.find(APP_SIGN_IN), 30000);
  await openCheckPage(driven.session);
  return driven;
}

interface DialogView {
  title: string;
  /** The texts under the title as rendered, line breaks included: notes, messages, guide lines. */
  lines: string[];
  buttons: string[];
}

// What the user reads in the dialog: rendered text (innerText), so line breaks that do not show
// do not count.
const READ_DIALOG = `function readDialog() {
  const box = document.querySelector('[role="dialog"]');
  if (!box) return null;
  const title = document.getElementById(box.getAttribute('aria-labelledby'));
  const lines = [...box.querySelectorAll('.update-notes, .update-message, .update-guide p')].map((e) => e.innerText);
  return { title: title ? title.innerText : '', lines, buttons: [...box.querySelectorAll('button')].map((b) => b.innerText) };
}`;

const dialog = (s: Session) => s.execute<DialogView | null>(`${READ_DIALOG}; return readDialog();`);

/** Waits until the dialog shows `title`, and answers what it shows. */
function dialogTitled(s: Session, title: string, timeoutMs = 20000) {
  return waitFor(`the dialog "${title}"`, async () => {
    const view = await dialog(s);
    return view?.title === title && view;
  }, timeoutMs);
}

/**
 * Whether the dialog shows once the page has drawn twice: React has committed whatever the last
 * change of the update state asked for.
 */
async function dialogAfterFrames(s: Session) {
  return inPage<DialogView | null>(s, `${READ_DIALOG}
    for (let i = 0; i < 2; i++) await new Promise((done) => requestAnimationFrame(done));
    return readDialog();`);
}

async function press(s: Session, label: string) {
  await s.click(await s.findXPath(`//div[@role="dialog"]//button[normalize-space()="${label}"]`));
}

async function pressAndWaitClosed(s: Session, label: string) {
  await press(s, label);
  await waitFor('the dialog to close', async () => (await dialog(s)) === null, 10000);
}

/** Records every view the dialog passes through from now on, however briefly it shows. */
async function recordViews(s: Session) {
  await s.execute(`${READ_DIALOG}
    if (window.__viewObserver) window.__viewObserver.disconnect();
    const views = (window.__views = []);
    const note = () => {
      const view = readDialog();
      const text = JSON.stringify(view);
      if (JSON.stringify(views.at(-1) ?? null) !== text) views.push(view);
    };
    window.__viewObserver = new MutationObserver(note);
    window.__viewObserver.observe(document.body, { childList: true, subtree: true, characterData: true });`);
}

const recordedViews = (s: Session) => s.execute<(DialogView | null)[]>('return window.__views');

describe('the update dialog on the page', () => {
  let profile: Profile;
  let exe: string;
  let original: string;
  let driven: Driven;
  let s: Session;
  let nextSig: string;

  before(async () => {
    profile = new Profile();
    exe = installedCopy(join(profile.root, 'app'));
    original = sha256File(exe);
    nextSig = signature(fileOf(profile, 'next.bin', rig.next));
    driven = await onCheckPage(profile, exe);
    s = driven.session;
  });
  after(async () => {
    await endDriven(driven);
    profile.remove();
  });
  afterEach(async () => {
    await inPage(s, 'checks.dismissUpdateDialog();');
  });

  test('nothing newer: the check answers null and the dialog stays away when asked for', async () => {
    assert.equal(await inPage(s, 'return checks.silentCheckForUpdate();'), null);
    assert.equal(await inPage(s, 'return checks.latestUpdate();'), null);
    await inPage(s, 'checks.showUpdateDialog();');
    assert.equal(await dialogAfterFrames(s), null);

    // The request stands: a later check that finds a release opens the dialog.
    await publish('1.0.1', rig.next, nextSig);
    await inPage(s, 'return checks.silentCheckForUpdate();');
    await dialogTitled(s, '发现新版本 1.0.1');
    await pressAndWaitClosed(s, '稍后');
  });

  test('a newer release: the check answers it, the dialog offers it with its notes, 稍后 closes it', async () => {
    await publish('1.0.1', rig.next, nextSig);
    const found = { version: '1.0.1', body: NOTES, date: SHOWN_DATE };
    assert.deepEqual(await inPage(s, 'return checks.silentCheckForUpdate();'), found);
    assert.deepEqual(await inPage(s, 'return checks.latestUpdate();'), found);
    assert.equal(await dialogAfterFrames(s), null, 'no dialog before the user asks');

    await inPage(s, 'checks.showUpdateDialog();');
    assert.deepEqual(await dialogTitled(s, '发现新版本 1.0.1'),
      { title: '发现新版本 1.0.1', lines: [NOTES], buttons: ['稍后', '立即更新'] });
    await pressAndWaitClosed(s, '稍后');
    assert.deepEqual(await inPage(s, 'return checks.latestUpdate();'), found, '稍后 forgets nothing');
    assert.equal(await dialogAfterFrames(s), null, 'closed until asked again');

    // A release without notes: the offer alone.
    await answerRelease({ manifest: { version: '1.0.2', url: `${rig.standIn.url}/api/update-files/x`, signature: nextSig } });
    await inPage(s, 'return checks.silentCheckForUpdate();');
    await inPage(s, 'checks.showUpdateDialog();');
    assert.deepEqual(await dialogTitled(s, '发现新版本 1.0.2'),
      { title: '发现新版本 1.0.2', lines: [], buttons: ['稍后', '立即更新'] });
    await pressAndWaitClosed(s, '稍后');
    assert.ok(existsSync(`/proc/${driven.pid}`));
  });

  test('立即更新 that fails: the installing view, then 更新失败 with the cause in Chinese; the program stays as it was', async () => {
    const tampered = Buffer.from(rig.next);
    tampered[tampered.length >> 1] ^= 0x01;
    const wrongKey = signature(fileOf(profile, 'next-other.bin', rig.next), otherKey(profile.root));
    // Pieces a little apart: the download lasts long enough to be seen.
    const slow = { chunkSizes: [1 << 20], chunkDelayMs: 20 };
    const cases: { name: string; arrange: () => Promise<void>; withdraw?: boolean; text: string }[] = [
      { name: 'tampered byte', arrange: () => publish('1.0.1', tampered, nextSig, slow), text: '更新包校验未通过（签名或版本不符），未安装' },
      { name: 'another key', arrange: () => publish('1.0.1', rig.next, wrongKey, slow),
        text: '更新包校验未通过（签名或版本不符），未安装' },
      { name: 'download 404', arrange: () => publish('1.0.1', rig.next, nextSig, { status: 404 }),
        text: '更新服务器返回的内容无效，请稍后重试' },
      { name: 'withdrawn after the check', arrange: () => publish('1.0.1', rig.next, nextSig), withdraw: true,
        text: '当前已是最新版本' },
    ];
    for (const c of cases) {
      await c.arrange();
      assert.equal((await inPage<{ version: string }>(s, 'return checks.silentCheckForUpdate();')).version, '1.0.1', c.name);
      await inPage(s, 'checks.showUpdateDialog();');
      await dialogTitled(s, '发现新版本 1.0.1');
      if (c.withdraw) await answerRelease({ status: 204 });
      await recordViews(s);
      await press(s, '立即更新');
      const failed = await dialogTitled(s, '更新失败', 60000);
      assert.deepEqual(failed, { title: '更新失败', lines: [`安装失败：${c.text}`], buttons: ['关闭'] }, c.name);
      const views = (await recordedViews(s)).map((v) => v && { title: v.title, lines: v.lines });
      assert.deepEqual(views, [{ title: INSTALLING.title, lines: [INSTALLING.message] }, { title: '更新失败', lines: [`安装失败：${c.text}`] }],
        `${c.name}: the views in order`);
      await pressAndWaitClosed(s, '关闭');
      assert.equal(sha256File(exe), original, `${c.name}: the program file is untouched`);
      assert.ok(existsSync(`/proc/${driven.pid}`), `${c.name}: the program keeps running`);
    }
  });
});

describe('an install folder that cannot be written', () => {
  test('立即更新 shows the guide to moving the program, and every later opening shows it again', async (t) => {
    // A read-only file system stops everyone, root too.
    const copy = readOnlyCopy(t, 'no tmpfs can be mounted here; the dialog\'s own tests cover the guide for a read-only answer');
    if (!copy) return;
    const { profile, exe } = copy;
    await publish('1.0.1', rig.next, signature(fileOf(profile, 'next.bin', rig.next)));
    const driven = await onCheckPage(profile, exe);
    cleanups.push(() => endDriven(driven));
    const s = driven.session;

    await inPage(s, 'return checks.silentCheckForUpdate();');
    await inPage(s, 'checks.showUpdateDialog();');
    await dialogTitled(s, '发现新版本 1.0.1');
    await press(s, '立即更新');
    assert.deepEqual(await dialogTitled(s, READ_ONLY_GUIDE.title), READ_ONLY_GUIDE);
    await pressAndWaitClosed(s, '我知道了');

    await inPage(s, 'checks.showUpdateDialog();');
    assert.deepEqual(await dialogTitled(s, READ_ONLY_GUIDE.title), READ_ONLY_GUIDE, 'the later opening');
    await pressAndWaitClosed(s, '我知道了');
    assert.ok(existsSync(`/proc/${driven.pid}`));
  });
});

describe('a real install from the dialog', () => {
  test('立即更新 shows the installing view, replaces the program, and it restarts as a new process at the next version', async () => {
    const profile = freshProfile();
    const exe = installedCopy(join(profile.root, 'app'));
    // Pieces a little apart: the installing view lasts long enough to be read.
    await publish('1.0.1', rig.next, signature(fileOf(profile, 'next.bin', rig.next)), { chunkSizes: [1 << 20], chunkDelayMs: 50 });
    const { app, address } = await launchInspectable(profile, exe);
    cleanups.push(() => app.kill());
    const first = await attach(profile, address);
    cleanups.push(() => first.driver.stop());
    const s = first.session;
    await waitFor('the sign-in form', () => s.find(APP_SIGN_IN), 30000);
    await openCheckPage(s);

    await inPage(s, 'return checks.silentCheckForUpdate();');
    await inPage(s, 'checks.showUpdateDialog();');
    await dialogTitled(s, '发现新版本 1.0.1');
    await press(s, '立即更新');
    assert.deepEqual(await dialogTitled(s, INSTALLING.title),
      { title: INSTALLING.title, lines: [INSTALLING.message], buttons: [] });
    await expectRestartedAsNext(app, exe, first, profile, address);
  });
});
