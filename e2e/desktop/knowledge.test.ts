// The knowledge base inside the program, as a user works with it: files dragged from another
// program onto the open panel are uploaded once each and reach no chat input, and a download
// goes through the save dialog to the place chosen there.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { StandIn } from '../../stand-in/src/server.ts';
import { StandInControl } from '../support/standIn.ts';
import { Profile, Screen, type Driven, type Geometry } from './support/desktop.ts';
import { endProgram, launchWithWindow, startStandIn } from './support/program.ts';
import { DragSource, Hand, middleOf } from './support/drag.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { signInAsDemo } from './support/signIn.ts';
import { standInControl } from '../support/chat.ts';


let standIn: StandIn;
let service: StandInControl;
let profile: Profile;
let driven: Driven;
let session: Session;
let screen: Screen;
let main: Geometry & { id: string };

const control = <T>(method: string, path: string, body?: unknown) => standInControl<T>(standIn.url, method, path, body);

interface Entry { name: string; parentId: string | null; workspaceId: string; deletedAt: string | null; diskPath: string | null }
const entries = async () => (await control<{ files: Entry[] }>('GET', '/__control/knowledge/files')).files;

before(async () => {
  ({ standIn, service } = await startStandIn());
  profile = new Profile();
  screen = new Screen();
  ({ driven, session, main } = await launchWithWindow(profile, screen));
  await signInAsDemo(session, service);
  await session.click(await session.find('.account-btn'));
  await session.click(await waitFor('the menu item', () => session.findXPath('//*[@role="menuitem" and normalize-space()="知识库"]')));
  await waitFor('the knowledge panel rows', async () => (await session.innerTexts('.kb-panel .kb-list-row, .kb-panel .kb-tile')).length > 0 || undefined, 15000);
});
after(async () => {
  await endProgram(driven, profile, standIn);
});

describe('knowledge base in the program', () => {
  test('files dragged from another program onto the panel upload once each and reach no chat input', async () => {
    const folder = join(profile.home, '资料');
    mkdirSync(folder, { recursive: true });
    const files = [join(folder, '拖入一.md'), join(folder, '拖入二.txt')];
    writeFileSync(files[0]!, '# 一\n');
    writeFileSync(files[1]!, '二\n');
    const before = (await entries()).length;
    const hand = new Hand(screen);
    const { source, box } = await DragSource.start(profile.env(), screen, files, { x: Math.max(0, main.x - 260), y: main.y + 100 });
    try {
      const into = { x: main.x + Math.round(main.width * 0.5), y: main.y + Math.round(main.height * 0.55) };
      const mark = source.lines.length;
      await hand.glide(await hand.pickUp(middleOf(box), () => source.saw('begin', mark).length > 0), into);
      await hand.letGo();
      await waitFor('both uploads', async () => {
        const names = (await entries()).map((e) => e.name);
        return names.includes('拖入一.md') && names.includes('拖入二.txt') || undefined;
      }, 20000);
    } finally {
      if (hand.held) await hand.letGo();
      source.stop();
    }
    await waitFor('the rows', async () => (await session.innerTexts('.kb-panel .kb-list-row, .kb-panel .kb-tile')).some((t) => t.includes('拖入二.txt')) || undefined, 15000);
    const added = (await entries()).slice(before).map((e) => e.name).sort();
    assert.deepEqual(added, ['拖入一.md', '拖入二.txt']);
    assert.equal(readFileSync((await entries()).find((e) => e.name === '拖入一.md')!.diskPath!, 'utf8'), '# 一\n');
    assert.deepEqual(await session.innerTexts('.chat-attachment-name'), []);
  });

  test('a download goes through the save dialog to the chosen place', async () => {
    const target = join(profile.root, 'weekly.txt');
    // The row's own 下载 button.
    await session.click(await session.findXPath('//*[contains(@class,"kb-list-row") or contains(@class,"kb-tile")][.//*[normalize-space()="周报.txt"]]//*[@title="下载"]'));
    const box = await waitFor('the save dialog', async () => {
      for (const w of (await screen.parts(driven.pid)).big) {
        if (w.id !== main.id && (await screen.name(w.id)) === '保存文件') return w;
      }
      return undefined;
    }, 20000);
    await screen.saveAs(box.id, target);
    await waitFor('the saved file', async () => {
      try {
        return readFileSync(target, 'utf8') === '本周完成：知识库与作品面板。\n' || undefined;
      } catch {
        return undefined;
      }
    }, 20000);
  });
});
