// 上传文件夹 inside the program: the page tells the shell that the file input it clicks wants a
// folder, the program shows a folder chooser instead of WebKit's file chooser, and the picked
// folder's files reach the page with their paths inside it. The word lasts one request: a plain
// file input after it gets the ordinary chooser.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { launchOnCheckPage, PageProfile } from './support/checks.ts';
import { endDriven, Screen, type Driven, type Geometry } from './support/desktop.ts';
import { waitFor, type Session } from './support/webdriver.ts';

const run = promisify(execFile);

let profile: PageProfile;
let driven: Driven;
let session: Session;
let screen: Screen;
let main: Geometry & { id: string };
let docs: string;

type Pick = { input: 'folder' | 'file'; files: { path: string; size: number }[] | 'cancel' };

before(async () => {
  profile = new PageProfile();
  docs = join(profile.root, 'Docs');
  mkdirSync(join(docs, 'sub'), { recursive: true });
  writeFileSync(join(docs, 'a.txt'), 'alpha\n');
  writeFileSync(join(docs, 'sub', 'b.md'), '# beta\n\ntext\n');
  screen = new Screen();
  driven = await launchOnCheckPage(profile);
  session = driven.session;
  main = await screen.mainWindow(driven.pid);
});
afterEach(async () => {
  await closeDialogs();
});
after(async () => {
  await endDriven(driven);
  profile.remove();
});

async function xdotool(...args: string[]) {
  await run('xdotool', args, { env: { ...process.env, DISPLAY: screen.display } });
}

const dialogs = async () => (await screen.parts(driven.pid)).big.filter((w) => w.id !== main.id);

/** The program's one open dialog, with its title. */
function dialog() {
  return waitFor('a dialog', async () => {
    const open = await dialogs();
    return open.length === 1 ? { ...open[0]!, title: await screen.name(open[0]!.id) } : undefined;
  }, 20000);
}

const closed = (id: string, ms: number) => waitFor('the dialog to close', async () => !(await screen.isVisible(driven.pid, id)), ms);

async function closeDialogs() {
  await waitFor('no dialog left open', async () => {
    const open = await dialogs();
    if (open.length === 0) return true;
    await screen.focus(open[0]!.id).catch(() => {});
    await xdotool('key', '--clearmodifiers', 'Escape').catch(() => {});
    return false;
  }, 20000, 200);
}

const picks = () => session.execute<Pick[]>('return window.__desktopChecks.picks');

async function clickButton(id: string) {
  await session.click(await session.find(id));
}

/** Picks `folder` in the open folder chooser as a user does by keyboard: its path typed in the location bar. */
async function pickFolder(id: string, folder: string) {
  assert.match(folder, /^[\x20-\x7e]+$/, 'a typed path is ASCII');
  await screen.focus(id);
  await xdotool('key', '--clearmodifiers', 'ctrl+l');
  await xdotool('type', '--delay', '20', `${folder}/`);
  await xdotool('key', '--clearmodifiers', 'Return');
  // The path with its slash opens the folder; Return again takes the folder shown.
  const gone = await closed(id, 3000).then(() => true, () => false);
  if (!gone) await xdotool('key', '--clearmodifiers', 'Return');
  await closed(id, 10000);
}

describe('folder input', () => {
  test('上传文件夹 shows a folder chooser and the folder files arrive with their paths inside it', async () => {
    const before = (await picks()).length;
    await clickButton('#pick-folder');
    const box = await dialog();
    assert.equal(box.title, '选择文件夹');
    await pickFolder(box.id, docs);
    const got = await waitFor('the picked files', async () => (await picks()).slice(before)[0], 20000);
    assert.equal(got.input, 'folder');
    assert.ok(Array.isArray(got.files));
    assert.deepEqual([...got.files].sort((a, b) => a.path.localeCompare(b.path)), [
      { path: 'Docs/a.txt', size: 6 },
      { path: 'Docs/sub/b.md', size: 13 },
    ]);
  });

  test('a cancelled folder chooser hands the page nothing, and the plain input after it gets the file chooser', async () => {
    const before = (await picks()).length;
    await clickButton('#pick-folder');
    const folderBox = await dialog();
    assert.equal(folderBox.title, '选择文件夹');
    await screen.focus(folderBox.id);
    await xdotool('key', '--clearmodifiers', 'Escape');
    await closed(folderBox.id, 10000);

    await clickButton('#pick-file');
    const fileBox = await dialog();
    assert.notEqual(fileBox.title, '选择文件夹');
    await screen.focus(fileBox.id);
    await xdotool('key', '--clearmodifiers', 'Escape');
    await closed(fileBox.id, 10000);
    const after = (await picks()).slice(before);
    assert.ok(after.every((p) => p.files === 'cancel'), JSON.stringify(after));
  });
});
