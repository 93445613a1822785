// GTK's own texts in the program's dialogs (the file chooser's 名称, 主文件夹, 大小) follow the
// user's locale, so that a Chinese user sees them in Chinese beside the page's 取消 and 保存. The
// test command makes zh_CN.UTF-8 on a machine without a Chinese locale, as the demo does
// (scripts/lib.sh, make_chinese_locale).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { launchOnCheckPage, PageProfile, startInPage } from './support/checks.ts';
import { endDriven, Screen, type Driven } from './support/desktop.ts';
import { waitFor } from './support/webdriver.ts';

const run = promisify(execFile);
const LOCALE = 'zh_CN.UTF-8';

class ChineseProfile extends PageProfile {
  override env(display?: string): NodeJS.ProcessEnv {
    return { ...super.env(display), LANG: LOCALE };
  }
}

let profile: ChineseProfile;
let driven: Driven;
let screen: Screen;

before(async () => {
  const { stdout } = await run('locale', ['-a']);
  assert.ok(/^zh_CN\.utf-?8$/im.test(stdout), `the machine has no ${LOCALE} (scripts/test.sh makes it with make_chinese_locale)`);
  profile = new ChineseProfile();
  screen = new Screen();
  driven = await launchOnCheckPage(profile);
});
after(async () => {
  await endDriven(driven);
  profile.remove();
});

/** The message catalogues the program has opened (gettext maps each it reads). */
function catalogues(pid: number): string[] {
  const maps = readFileSync(`/proc/${pid}/maps`, 'utf8');
  return [...new Set([...maps.matchAll(/\s(\/\S+\.mo)$/gm)].map((m) => m[1]))];
}

test('in the Chinese locale the save dialog takes GTK\'s texts from its Chinese catalogue', async () => {
  const main = await screen.mainWindow(driven.pid);
  const saving = await startInPage(driven.session, 'return checks.saveBlob(new Blob([\'x\']), \'a.txt\');');
  const box = await waitFor('the save dialog', async () => {
    for (const w of (await screen.parts(driven.pid)).big) {
      if (w.id !== main.id && (await screen.name(w.id)) === '保存文件') return w;
    }
    return undefined;
  }, 20000);
  try {
    assert.ok(catalogues(driven.pid).some((path) => /\/zh_CN\/LC_MESSAGES\/gtk30\.mo$/.test(path)),
      `GTK's Chinese texts are in use: ${catalogues(driven.pid).join(', ') || 'no catalogue open'}`);
  } finally {
    await screen.focus(box.id);
    await screen.key('Escape');
    await waitFor('the dialog to close', async () => !(await screen.isVisible(driven.pid, box.id)), 10000);
  }
  assert.deepEqual(await saving.settled(), { ok: true, value: false });
});
