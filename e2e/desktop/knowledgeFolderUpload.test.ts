// 上传文件夹 in the program as a user does it: the program's own folder chooser opens, the folder
// picked there reaches the page as its files with their paths inside it, and the knowledge base
// gets the folder's tree. Under WebDriver, WebKit answers file choosers itself and never asks the
// program, so the picking runs in a program started plainly and is driven through the X display;
// a driven run before it signs in and measures where the page draws what is clicked.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { StandIn } from '../../stand-in/src/server.ts';
import { StandInControl } from '../support/standIn.ts';
import { endDriven, launch, launchDriven, Profile, Screen, type Geometry, type Launched } from './support/desktop.ts';
import { startStandIn } from './support/program.ts';
import { middleOf } from './support/drag.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { signInAsDemo } from './support/signIn.ts';
import { xdotool as xdotoolOn } from './support/xHelper.ts';


let standIn: StandIn;
let service: StandInControl;
let profile: Profile;
let screen: Screen;
let plain: Launched | null = null;

interface Entry { id: string; name: string; type?: string; parentId: string | null; deletedAt: string | null }
async function entries(): Promise<Entry[]> {
  const res = await fetch(`${standIn.url}/__control/knowledge/files`);
  if (!res.ok) throw new Error(`knowledge files: ${res.status}`);
  return ((await res.json()) as { files: Entry[] }).files;
}

const xdotool = (...args: string[]) => xdotoolOn(screen.display, ...args);
async function clickAt(p: { x: number; y: number }) {
  await xdotool('mousemove', '--sync', String(p.x), String(p.y));
  await xdotool('click', '1');
}

/** The page's rectangle of an element, in the page's pixels. */
async function rectOf(session: Session, css: string): Promise<Geometry> {
  return session.execute<Geometry>(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };`,
    css,
  );
}

/** Where the account button, the menu's 知识库 and the panel's 上传文件夹 are drawn, for a window of this size. */
interface Layout { size: { width: number; height: number }; account: Geometry; menuItem: Geometry; folderButton: Geometry }

async function signInAndMeasure(): Promise<Layout> {
  const driven = await launchDriven(profile);
  try {
    const { session } = driven;
    const main = await screen.mainWindow(driven.pid);
    await signInAsDemo(session, service);
    const accountRect = await rectOf(session, '.account-btn');
    await session.click(await session.find('.account-btn'));
    const item = await waitFor('the menu item', () => session.findXPath('//*[@role="menuitem" and normalize-space()="知识库"]'));
    const menuItem = await session.execute<Geometry>(
      `const r = arguments[0].getBoundingClientRect();
       return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };`,
      item,
    );
    await session.click(item);
    await waitFor('the panel toolbar', () => session.find('.kb-panel .kb-tool-folder'), 15000);
    const folderButton = await rectOf(session, '.kb-panel .kb-tool-folder');
    return { size: { width: main.width, height: main.height }, account: accountRect, menuItem, folderButton };
  } finally {
    await endDriven(driven);
  }
}

before(async () => {
  ({ standIn, service } = await startStandIn());
  profile = new Profile();
  screen = new Screen();
});
after(async () => {
  await plain?.kill();
  profile.remove();
  await standIn.close();
});

describe('上传文件夹 in the program', () => {
  test('the program\'s folder chooser picks a folder and its files arrive with their paths inside it', async () => {
    const layout = await signInAndMeasure();
    // A folder with files and two subfolders, each with a file of its own.
    const picked = join(profile.root, 'Docs');
    mkdirSync(join(picked, 'sub'), { recursive: true });
    mkdirSync(join(picked, '图片'), { recursive: true });
    writeFileSync(join(picked, '笔记.md'), '# 笔记\n');
    writeFileSync(join(picked, 'sub', 'b.txt'), 'b\n');
    writeFileSync(join(picked, '图片', 'c.txt'), 'c\n');
    await service.clearRequests();

    // Started as a user starts it: the stored session opens the chat page.
    plain = launch(profile);
    const main = await screen.mainWindow(plain);
    if (main.width !== layout.size.width || main.height !== layout.size.height) {
      await screen.resize(main.id, layout.size.width, layout.size.height);
    }
    const at = (g: Geometry) => middleOf({ ...g, x: main.x + g.x, y: main.y + g.y });
    await waitFor('the chat page to ask for its conversations', async () => (await service.requests('/api/conversations')).length > 0 || undefined, 30000);

    // The menu cannot be seen from here: open it and choose 知识库 until the panel asks for its files.
    await waitFor('the knowledge panel to open', async () => {
      if ((await service.requests('/api/knowledge/files')).length > 0) return true;
      await clickAt(at(layout.account));
      await new Promise((resolve) => setTimeout(resolve, 400));
      await clickAt(at(layout.menuItem));
      return undefined;
    }, 30000, 1500);

    const title = '选择文件夹';
    const chooser = await waitFor('the program\'s folder chooser', async () => {
      for (const w of (await screen.parts(plain!.pid)).big) {
        if (w.id !== main.id && (await screen.name(w.id)) === title) return w;
      }
      await clickAt(at(layout.folderButton));
      return undefined;
    }, 30000, 2000);
    const box = await screen.geometry(chooser.id);
    await screen.focus(chooser.id);
    // The chooser may open on its recent files, where a typed folder is not taken: home first.
    await xdotool('key', '--clearmodifiers', 'alt+Home');
    await xdotool('key', '--clearmodifiers', 'ctrl+l');
    await xdotool('type', '--delay', '20', `${picked}/`);
    // GTK takes a typed folder at once only after it has read the folder; a Return before that
    // (a busy machine) left the chooser open with the folder's list showing under the path, and the
    // clicks on 选择 below took many seconds to get through. Docs holds two folders, so GTK shows that
    // list once it has read Docs (one folder would be completed inline instead): Return waits for it.
    const known = new Set([main.id, chooser.id]);
    await waitFor('the list of what the folder holds', async () => {
      for (const w of (await screen.parts(plain!.pid)).big) if (!known.has(w.id)) return w;
      return undefined;
    }, 15000);
    // Return takes the typed folder; should it open the folder instead, 选择, the rightmost button
    // at the foot of the dialog, takes the folder shown.
    await xdotool('key', '--clearmodifiers', 'Return');
    await new Promise((resolve) => setTimeout(resolve, 700));
    await waitFor('the chooser to take the folder', async () => {
      if (!(await screen.isVisible(plain!.pid, chooser.id))) return true;
      await clickAt({ x: box.x + box.width - 40, y: box.y + box.height - 22 });
      return undefined;
    }, 10000, 1000);

    // The tree the page made from the paths: Docs holding 笔记.md, sub and 图片, sub holding b.txt
    // and 图片 c.txt.
    const live = await waitFor('the folder\'s tree in the knowledge base', async () => {
      const present = (await entries()).filter((e) => !e.deletedAt);
      const docs = present.find((e) => e.name === 'Docs' && e.parentId === null);
      const sub = docs && present.find((e) => e.name === 'sub' && e.parentId === docs.id);
      const pictures = docs && present.find((e) => e.name === '图片' && e.parentId === docs.id);
      const note = docs && present.find((e) => e.name === '笔记.md' && e.parentId === docs.id);
      const b = sub && present.find((e) => e.name === 'b.txt' && e.parentId === sub.id);
      const c = pictures && present.find((e) => e.name === 'c.txt' && e.parentId === pictures.id);
      return docs && sub && pictures && note && b && c ? present : undefined;
    }, 30000);
    // Nothing of the folder landed anywhere else.
    assert.equal(live.filter((e) => ['Docs', 'sub', '图片', '笔记.md', 'b.txt', 'c.txt'].includes(e.name)).length, 6);
  });
});
