// GTK's own texts in the program's dialogs (the file chooser's 名称, 主文件夹, 大小) follow the
// user's locale, so that a Chinese user sees them in Chinese beside the page's 取消 and 保存; a user
// whose locale names no language (C, POSIX) sees them in Chinese as well. The
// test command makes zh_CN.UTF-8 on a machine without a Chinese locale, as the demo does
// (scripts/lib.sh, make_chinese_locale).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { launchOnCheckPage, PageProfile, startInPage } from './support/checks.ts';
import { endDriven, PRODUCT, Screen, type Driven } from './support/desktop.ts';
import { waitFor } from './support/webdriver.ts';

const run = promisify(execFile);
const LOCALE = 'zh_CN.UTF-8';
const A11Y_TEXTS = fileURLToPath(new URL('./tools/a11y-texts.py', import.meta.url));

/**
 * A profile whose environment sets LANG as given, and no LC_ALL or LC_MESSAGES; with a session bus
 * of its own, over which the test reads what GTK's dialogs show (the accessibility bus).
 */
class LocaleProfile extends PageProfile {
  readonly lang: string;
  bus = '';

  constructor(lang: string) {
    super();
    this.lang = lang;
  }

  override env(display?: string): NodeJS.ProcessEnv {
    const env: NodeJS.ProcessEnv = { ...super.env(display), LANG: this.lang };
    delete env.NO_AT_BRIDGE;
    if (this.bus) env.DBUS_SESSION_BUS_ADDRESS = this.bus;
    return env;
  }
}

/** The texts of the program's windows other than the main one, by window title. */
async function dialogTexts(profile: LocaleProfile, pid: number): Promise<Record<string, string[]>> {
  const { stdout } = await run('/usr/bin/python3', [A11Y_TEXTS, String(pid), PRODUCT], { env: profile.env(), timeout: 30000 });
  return JSON.parse(stdout) as Record<string, string[]>;
}

const MONTH_WORDS = /\b(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]*\b/;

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
    let bus: { pid: number } | undefined;

    before(async () => {
      profile = new LocaleProfile(lang);
      if (lang === 'C') {
        const { stdout } = await run('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1'], { env: profile.env() });
        const [address, pid] = stdout.trim().split('\n');
        profile.bus = address!;
        bus = { pid: Number(pid) };
      }
      screen = new Screen();
      driven = await launchOnCheckPage(profile);
    });
    // The page's save of a small file, and the chooser it opens.
    async function openSaveDialog() {
      const main = await screen.mainWindow(driven.pid);
      const saving = await startInPage(driven.session, 'return checks.saveBlob(new Blob([\'x\']), \'a.txt\');');
      const box = await waitFor('the save dialog', async () => {
        for (const w of (await screen.parts(driven.pid)).big) {
          if (w.id !== main.id && (await screen.name(w.id)) === '保存文件') return w;
        }
        return undefined;
      }, 20000);
      return { main, saving, box };
    }
    after(async () => {
      await endDriven(driven);
      if (bus) process.kill(bus.pid);
      profile.remove();
    });

    test('the save dialog takes GTK\'s texts from its Chinese catalogue', async () => {
      const env = profile.env();
      assert.equal(env.LANG, lang);
      assert.ok(!('LC_ALL' in env) && !('LC_MESSAGES' in env));
      const { main, saving, box } = await openSaveDialog();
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

    // The C library's texts in GTK's dialogs (a file's error) are converted to the character set,
    // and the chooser's dates follow the time locale: both Chinese, never question marks or
    // English month names beside Chinese words (a Chinese locale of the user's own is left as it was).
    if (lang === 'C') test('the chooser shows the system\'s error and its dates in Chinese', async () => {
      const old = join(profile.folders.downloads, 'old-report.txt');
      writeFileSync(old, 'kept from last year');
      const then = new Date(new Date().getFullYear() - 1, 4, 9, 12);
      utimesSync(old, then, then);
      const { main, saving, box } = await openSaveDialog();
      try {
        const year = String(then.getFullYear());
        const dated = await waitFor('the file listed with its date', async () => {
          const shown = (await dialogTexts(profile, driven.pid))['保存文件'] ?? [];
          return shown.includes('old-report.txt') && shown.some((text) => text.includes(year)) ? shown.filter((text) => text.includes(year)) : undefined;
        }, 20000);
        for (const date of dated) {
          assert.doesNotMatch(date, MONTH_WORDS, `the chooser's date: ${date}`);
          assert.match(date, /5\s*月/, `the chooser's date: ${date}`);
        }
        // A name in a folder that does not exist: GTK reports the system's "no such file".
        await screen.saveAs(box.id, '/nonexistent-vyt-folder/a.txt');
        let windows: Record<string, string[]> = {};
        const error = await waitFor('the chooser\'s error', async () => {
          windows = await dialogTexts(profile, driven.pid);
          return Object.values(windows).flat().find((text) => text.includes('nonexistent-vyt-folder') && /[：:]/.test(text));
        }, 20000).catch(() => assert.fail(`no error among ${JSON.stringify(windows)}`));
        assert.doesNotMatch(error, /\?/, `the chooser's error: ${error}`);
        assert.match(error, /没有那个文件或目录/, `the chooser's error: ${error}`);
      } finally {
        await screen.closeDialogs(driven.pid, main.id);
      }
      assert.deepEqual(await saving.settled(), { ok: true, value: false });
    });
  });
}
