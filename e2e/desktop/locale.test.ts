// GTK's own texts in the program's dialogs (the file chooser's 名称, 主文件夹, 大小) follow the
// user's locale, so that a Chinese user sees them in Chinese beside the page's 取消 and 保存; a user
// whose locale names no language (C, POSIX) sees them in Chinese as well. The
// test command makes zh_CN.UTF-8 on a machine without a Chinese locale, as the demo does
// (scripts/lib.sh, make_chinese_locale).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { launchOnCheckPage, PageProfile, startInPage } from './support/checks.ts';
import { endDriven, Screen, type Driven } from './support/desktop.ts';
import { waitFor } from './support/webdriver.ts';

const run = promisify(execFile);
const LOCALE = 'zh_CN.UTF-8';

/** A profile whose environment sets LANG as given, and no LC_ALL or LC_MESSAGES. */
class LocaleProfile extends PageProfile {
  readonly lang: string;

  constructor(lang: string) {
    super();
    this.lang = lang;
  }

  override env(display?: string): NodeJS.ProcessEnv {
    return { ...super.env(display), LANG: this.lang };
  }
}

before(async () => {
  const { stdout } = await run('locale', ['-a']);
  assert.ok(/^zh_CN\.utf-?8$/im.test(stdout), `the machine has no ${LOCALE} (scripts/test.sh makes it with make_chinese_locale)`);
});

/** The message catalogues the program has opened (gettext maps each it reads). */
function catalogues(pid: number): string[] {
  const maps = readFileSync(`/proc/${pid}/maps`, 'utf8');
  return [...new Set([...maps.matchAll(/\s(\/\S+\.mo)$/gm)].map((m) => m[1]))];
}

// The interface is Chinese only: a locale that names no language gets GTK's Chinese texts too.
for (const [what, lang] of [
  ['the Chinese locale', LOCALE],
  ['the C locale (no language chosen)', 'C'],
] as const) {
  describe(`in ${what}`, () => {
    let profile: LocaleProfile;
    let driven: Driven;
    let screen: Screen;

    before(async () => {
      profile = new LocaleProfile(lang);
      screen = new Screen();
      driven = await launchOnCheckPage(profile);
    });
    after(async () => {
      await endDriven(driven);
      profile.remove();
    });

    test('the save dialog takes GTK\'s texts from its Chinese catalogue', async () => {
      const env = profile.env();
      assert.equal(env.LANG, lang);
      assert.ok(!('LC_ALL' in env) && !('LC_MESSAGES' in env));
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
  });
}
