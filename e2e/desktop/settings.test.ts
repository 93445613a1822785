// The settings page inside the program, what only the program can show: 开机启动 writes and
// removes the autostart entry and shows the entry's state after a restart, an unwritable autostart
// folder ends in the program's message box, 选择 picks the save folder in GTK's dialog and a file
// the agent delivers lands there, a save folder a script wrote is never written to, the update
// check against the stand-in's release endpoint, and an about link through the opener.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { StandIn } from '../../stand-in/src/server.ts';
import { DEMO } from '../support/session.ts';
import { StandInControl } from '../support/standIn.ts';
import { PageProfile } from './support/checks.ts';
import { endDriven, IDENTIFIER, PRODUCT, Screen, SHELL_EXE, type Driven, type Geometry } from './support/desktop.ts';
import { endProgram, launchWithWindow, startStandIn } from './support/program.ts';
import { releaseControls } from './support/updates.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { standInControl } from '../support/chat.ts';
import { APP_SIGN_IN } from './support/signIn.ts';
import { xdotool as xdotoolOn } from './support/xHelper.ts';


let standIn: StandIn;
let service: StandInControl;
let profile: PageProfile;
let driven: Driven;
let session: Session;
let screen: Screen;
let main: Geometry & { id: string };
const { answerRelease } = releaseControls(() => standIn.url);

const INPUT = 'textarea[placeholder^="输入消息"]';
const ENTER = '\uE007';

const control = <T>(method: string, path: string, body?: unknown) => standInControl<T>(standIn.url, method, path, body);

async function xdotool(...args: string[]) {
  await xdotoolOn(screen.display, ...args);
}

const byText = (tag: string, text: string) => session.findXPath(`//${tag}[normalize-space()=${JSON.stringify(text)}]`);
const clickText = async (tag: string, text: string) => session.click(await waitFor(text, () => byText(tag, text), 15000));

/** Starts the program on this profile and brings it to the chat page, signing in when asked. */
async function start() {
  ({ driven, session, main } = await launchWithWindow(profile, screen));
  const where = await waitFor('the sign-in form or the chat page', async () => {
    if (await session.execute<boolean>('return !!document.querySelector(\'#root:not([data-prerendered]) input[placeholder="请输入账号"]\')')) return 'sign-in';
    if (await session.execute<boolean>('return !!document.querySelector(\'textarea[placeholder^="输入消息"]\')')) return 'chat';
    return undefined;
  }, 20000);
  if (where === 'sign-in') {
    await waitFor('the captcha image', () => session.find('.login-captcha-img img'));
    await session.type(await session.find(APP_SIGN_IN), DEMO.account);
    await session.type(await session.find('input[placeholder="请输入密码"]'), DEMO.password);
    await session.type(await session.find('input[placeholder="请输入验证码"]'), (await service.latestCaptcha()).code);
    await clickText('button', '登录');
    await session.click(await waitFor('the enter button', () => session.findXPath('//button[normalize-space()="进入空间" and not(@disabled)]'), 15000));
  }
  await waitFor('the chat page', () => session.findXPath('//button[normalize-space()="新工作任务"]'), 15000);
}

async function openSettings(tab = '通用') {
  await session.click(await session.find('.account-btn'));
  await session.click(await waitFor('the menu item', () => session.findXPath('//button[@role="menuitem"][normalize-space()="设置"]')));
  await waitFor('the settings page', () => session.find('.settings-frame'));
  await session.click(await session.findXPath(`//button[@role="tab"][normalize-space()=${JSON.stringify(tab)}]`));
}

async function closeSettings() {
  await session.click(await session.find('.settings-frame .settings-close'));
}

const toggle = () => session.find('button[aria-label="开机启动"]');
const pressed = () => session.execute<string | null>('return document.querySelector(\'button[aria-label="开机启动"]\')?.getAttribute("aria-pressed") ?? null');
const autostartDir = () => join(profile.configHome, 'autostart');
const entry = () => join(autostartDir(), `${IDENTIFIER}.desktop`);

/** The program and arguments an entry's Exec line starts (quoted as desktop entries quote). */
function execOf(text: string): string[] {
  const line = text.split('\n').find((l) => l.startsWith('Exec='));
  assert.ok(line, `an Exec line in:\n${text}`);
  const words = line.slice(5).match(/"(?:[^"\\]|\\.)*"|\S+/g) ?? [];
  return words.map((w) => (w.startsWith('"') ? w.slice(1, -1).replace(/\\(.)/g, '$1') : w).replace(/%%/g, '%'));
}

const dialogs = () => screen.dialogsOf(driven.pid, main.id);

/** A folder chooser answered by keyboard: a typed path (ASCII), or Escape. */
async function answerFolderChooser(answer: { type: string } | 'cancel') {
  const box = await screen.windowTitled(driven.pid, '选择文件保存目录');
  await screen.focus(box.id);
  if (answer === 'cancel') {
    // An Escape may first close a completion popup of the chooser's own.
    await waitFor('the chooser to close', async () => {
      if (!(await screen.isVisible(driven.pid, box.id))) return true;
      await screen.focus(box.id).catch(() => {});
      await xdotool('key', '--clearmodifiers', 'Escape').catch(() => {});
      return false;
    }, 10000, 1000);
    return;
  } else {
    assert.match(answer.type, /^[\x20-\x7e]+$/, 'a typed path is ASCII');
    // The chooser may open on its recent files, where a typed folder is not taken: home first.
    await xdotool('key', '--clearmodifiers', 'alt+Home');
    await xdotool('key', '--clearmodifiers', 'ctrl+l');
    await xdotool('type', '--delay', '20', answer.type);
    // GTK may first complete or open the typed folder; a Return in it takes the folder shown.
    await xdotool('key', '--clearmodifiers', 'Return');
    await waitFor('the chooser to take the folder', async () => {
      if (!(await screen.isVisible(driven.pid, box.id))) return true;
      await screen.focus(box.id).catch(() => {});
      await xdotool('key', '--clearmodifiers', 'Return').catch(() => {});
      return false;
    }, 10000, 1000);
    return;
  }
  await waitFor('the chooser to close', async () => !(await screen.isVisible(driven.pid, box.id)), 10000);
}

const closeDialogs = () => screen.closeDialogs(driven.pid, main.id);

/** The agent delivers `name` with `text` as its content in the next reply, to be saved without asking. */
async function deliver(name: string, text: string) {
  await control('POST', '/__control/agent/script', {
    steps: [
      { send: { type: 'agent_start' } },
      { send: { type: 'message_start' } },
      { text: '文件已生成。' },
      { send: { type: 'file_download', filename: name, content: Buffer.from(text).toString('base64'), saveTo: 'default' } },
      { send: { type: 'agent_end' } },
    ],
  });
  // The input comes with a chunk of its own: after a reload it can follow the page's buttons.
  const input = await waitFor('the message input', () => session.find(INPUT), 15000);
  await session.type(input, `请生成 ${name}` + ENTER);
}

const saveDir = () => session.execute<string>('return JSON.parse(localStorage.getItem("nestwise-settings") || "{}").state?.saveDir ?? ""');

before(async () => {
  ({ standIn, service } = await startStandIn());
  profile = new PageProfile();
  screen = new Screen();
  await start();
});
afterEach(async () => {
  await closeDialogs();
});
after(async () => {
  await endProgram(driven, profile, standIn);
});

describe('开机启动', () => {
  test('on writes the entry that starts the program at login, off removes it; after a restart the switch shows the entry', async () => {
    await openSettings('通用');
    assert.equal(await pressed(), 'false');
    await session.click(await toggle());
    await waitFor('the autostart entry', () => existsSync(entry()), 10000);
    assert.deepEqual(execOf(readFileSync(entry(), 'utf8')), [realpathSync(SHELL_EXE), '--autostart']);
    await waitFor('the switch on', async () => (await pressed()) === 'true');

    await session.click(await toggle());
    await waitFor('the entry removed', () => !existsSync(entry()), 10000);
    await waitFor('the switch off', async () => (await pressed()) === 'false');

    // On, then the entry goes behind the program's back: after a restart the switch says off.
    await session.click(await toggle());
    await waitFor('the autostart entry', () => existsSync(entry()), 10000);
    rmSync(entry());
    await endDriven(driven);
    await start();
    await openSettings('通用');
    await waitFor('the switch to show the missing entry', async () => (await pressed()) === 'false', 10000);
    // And the other way: an entry written elsewhere shows as on after the next restart.
    writeFileSync(entry(), '[Desktop Entry]\nType=Application\nExec=true\n');
    await endDriven(driven);
    await start();
    await openSettings('通用');
    await waitFor('the switch to show the entry', async () => (await pressed()) === 'true', 10000);
    rmSync(entry());
    await session.click(await toggle());
    await waitFor('the switch off', async () => (await pressed()) === 'false');
    await closeSettings();
  });

  test('an autostart folder that cannot be written shows the program\'s message box and keeps the switch off', async () => {
    rmSync(autostartDir(), { recursive: true, force: true });
    // A file where the folder should be: no entry can be made below it.
    writeFileSync(autostartDir(), 'not a folder');
    try {
      await openSettings('通用');
      assert.equal(await pressed(), 'false');
      await session.click(await toggle());
      const box = await waitFor('a message box', async () => (await dialogs())[0], 10000);
      assert.equal(await screen.name(box.id), PRODUCT);
      await screen.focus(box.id);
      await screen.key('Return');
      await waitFor('the box to close', async () => !(await screen.isVisible(driven.pid, box.id)), 5000);
      assert.equal(await pressed(), 'false');
      await closeSettings();
    } finally {
      rmSync(autostartDir(), { force: true });
    }
  });
});

describe('文件保存目录', () => {
  test('选择 picks a folder in GTK\'s dialog and a delivered file is saved there; a cancelled dialog changes nothing; 恢复默认', async () => {
    const picked = join(profile.root, 'picked-saves');
    mkdirSync(picked);
    await openSettings('通用');
    await clickText('button', '选择');
    await answerFolderChooser({ type: picked });
    await waitFor('the folder stored', async () => (await saveDir()) === picked, 10000);
    await waitFor('the folder shown', () => session.findXPath(`//span[@class="set-dir-path"][@title=${JSON.stringify(picked)}]`));
    await clickText('button', '选择');
    await answerFolderChooser('cancel');
    assert.equal(await saveDir(), picked);
    await closeSettings();

    await deliver('report.txt', '交付的内容');
    // The name is made first and the content written after: wait for the content.
    const saved = join(picked, 'report.txt');
    await waitFor('the delivered file in the picked folder', () => existsSync(saved) && readFileSync(saved, 'utf8') === '交付的内容', 20000);

    await openSettings('通用');
    await clickText('button', '恢复默认');
    await waitFor('the default again', async () => (await saveDir()) === '');
    await closeSettings();
  });

  test('a save folder a script wrote into storage is never written to: the file goes to Downloads', async () => {
    const planted = join(profile.home, 'planted');
    mkdirSync(planted);
    await session.reload(`
      const stored = JSON.parse(localStorage.getItem('nestwise-settings') || '{"state":{},"version":0}');
      stored.state.saveDir = arguments[0];
      localStorage.setItem('nestwise-settings', JSON.stringify(stored));`, planted);
    await waitFor('the chat page again', () => session.findXPath('//button[normalize-space()="新工作任务"]'), 15000);
    assert.equal(await saveDir(), planted);
    await deliver('planted.txt', '不该写到那里');
    await waitFor('the file in Downloads', () => existsSync(join(profile.folders.downloads, 'planted.txt')), 20000);
    assert.deepEqual(readdirSync(planted), []);
    await session.execute(`
      const stored = JSON.parse(localStorage.getItem('nestwise-settings'));
      stored.state.saveDir = '';
      localStorage.setItem('nestwise-settings', JSON.stringify(stored));`);
  });
});

describe('关于岚序', () => {
  test('检查更新 asks the release endpoint: nothing, then a release with its notes', async () => {
    await answerRelease({ status: 204 });
    await openSettings('关于岚序');
    await clickText('button', '检查更新');
    await waitFor('the notice', () => session.findXPath('//p[normalize-space()="当前没有可用的更新。"]'), 20000);
    await clickText('button', '确定');
    await answerRelease({
      manifest: {
        version: '1.0.1',
        notes: '修复了一些问题',
        pub_date: '2025-06-01T08:30:00Z',
        platforms: { 'linux-x86_64': { url: `${standIn.url}/api/update-files/none`, signature: 'x' } },
      },
    });
    await clickText('button', '检查更新');
    await waitFor('the version line', () => byText('div', '新版本 1.0.1'), 20000);
    await waitFor('the notes', () => byText('p', '修复了一些问题'));
    await waitFor('the install button', () => byText('button', '立即更新'));
    await closeSettings();
  });

  test('an about link opens through the system opener', async () => {
    await openSettings('关于岚序');
    await clickText('span', '用户协议');
    const host = new URL(standIn.url).host;
    await waitFor('the opener called', () => profile.opened().includes(`https://${host}/docs/terms`), 10000);
    await closeSettings();
  });
});
