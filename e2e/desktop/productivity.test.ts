// The notification center and the skills page inside the program: a notice's link goes to the
// system opener, and a skill's export goes through the save dialog into the chosen file.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { unzipSync } from 'fflate';
import type { StandIn } from '../../stand-in/src/server.ts';
import { StandInControl } from '../support/standIn.ts';
import { Profile, Screen, type Driven, type Geometry } from './support/desktop.ts';
import { endProgram, launchWithWindow, startStandIn } from './support/program.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { signInAsDemo } from './support/signIn.ts';
import { xdotool as xdotoolOn } from './support/xHelper.ts';

let standIn: StandIn;
let service: StandInControl;
let profile: Profile;
let driven: Driven;
let session: Session;
let screen: Screen;
let main: Geometry & { id: string };

const byText = (tag: string, text: string) => session.findXPath(`//${tag}[normalize-space()=${JSON.stringify(text)}]`);

before(async () => {
  ({ standIn, service } = await startStandIn());
  profile = new Profile();
  screen = new Screen();
  ({ driven, session, main } = await launchWithWindow(profile, screen));
  await signInAsDemo(session, service);
});
after(async () => {
  await endProgram(driven, profile, standIn);
});

describe('notices and skills in the program', () => {
  test('a notice\'s link goes to the system opener and the page stays', async () => {
    await session.click(await session.find('.account-btn'));
    await session.click(await waitFor('the 通知 entry', () => session.findXPath('//button[@role="menuitem"][.//span[normalize-space()="通知"]]')));
    await session.click(await waitFor('the system notice', () => session.findXPath('//button[contains(@class,"ntf-row")][.//span[normalize-space()="系统维护通知"]]'), 10000));
    const before = await session.url();
    await session.click(await waitFor('the link', () => session.find('.ntf-detail-content a')));
    await waitFor('the opener', () => profile.opened().length === 1 || undefined, 10000);
    await waitFor('the opener calls to end', () => !profile.openerRunning(), 5000);
    assert.deepEqual(profile.opened(), ['https://example.com/notice/maintenance']);
    assert.equal(await session.url(), before);
    await session.click(await session.find('.settings-close[title="关闭"]'));
  });

  test('a skill\'s export is saved through the save dialog as a real ZIP', async () => {
    await session.click(await byText('button', '技能 · SKILLS'));
    await session.click(await waitFor('the export button', () => session.find('.sk-card[data-skill-dir="weekly-report"] button[title="导出 ZIP"]'), 10000));
    const box = await waitFor('the save dialog', async () => {
      for (const w of (await screen.parts(driven.pid)).big) {
        if (w.id !== main.id && (await screen.name(w.id)) === '保存文件') return w;
      }
      return undefined;
    }, 20000);
    const folder = join(profile.root, 'exports');
    mkdirSync(folder);
    const chosen = join(folder, 'weekly.zip');
    const xdotool = (...args: string[]) => xdotoolOn(screen.display, ...args);
    await screen.focus(box.id);
    await xdotool('key', '--clearmodifiers', 'ctrl+a');
    await xdotool('type', '--delay', '20', chosen);
    await xdotool('key', '--clearmodifiers', 'Return');
    await waitFor('the saved file', () => (existsSync(chosen) && readFileSync(chosen).length > 0) || undefined, 15000);
    await waitFor('the saved notice', () => session.findXPath('//*[contains(text(), "已保存：weekly.zip")]'), 10000);
    const files = unzipSync(new Uint8Array(readFileSync(chosen)));
    assert.deepEqual(Object.keys(files).sort(), ['weekly-report/SKILL.md', 'weekly-report/templates/weekly.md']);
  });
});
