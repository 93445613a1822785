// 我的作品 in the program: a work's download goes through the save dialog while the app stays where
// it is, and deleting a works folder waits for the program's native question.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { StandIn } from '../../stand-in/src/server.ts';
import { apiSignIn } from '../support/session.ts';
import { StandInControl } from '../support/standIn.ts';
import { Profile, Screen, type Driven } from './support/desktop.ts';
import { endProgram, launchWithWindow, startStandIn } from './support/program.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { signInAsDemo } from './support/signIn.ts';

let standIn: StandIn;
let service: StandInControl;
let profile: Profile;
let driven: Driven;
let session: Session;
let screen: Screen;
let main: { id: string };
let folderId: string;


/** The one window of the program besides the main window: a dialog or a message box. */
function otherWindow(name?: string) {
  return waitFor(name ?? 'a native window', async () => {
    for (const w of (await screen.parts(driven.pid)).big) {
      if (w.id !== main.id && (name === undefined || (await screen.name(w.id)) === name)) return w;
    }
    return undefined;
  }, 20000);
}

before(async () => {
  ({ standIn, service } = await startStandIn({ works: true }));
  await service.reset();
  const reply = await apiSignIn(service);
  const res = await fetch(`${service.url}/__control/works`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      userId: reply.user.id,
      folders: ['待删目录'],
      works: [{ filename: '../../交付报告.txt', category: 'document', mimeType: 'text/plain', content: Buffer.from('交付的内容\n').toString('base64') }],
    }),
  });
  folderId = ((await res.json()) as { folders: { id: string }[] }).folders[0]!.id;
  profile = new Profile();
  screen = new Screen();
  ({ driven, session, main } = await launchWithWindow(profile, screen));

  await signInAsDemo(session, service);
  await session.click(await session.find('.account-btn'));
  await session.click(await session.findXPath('//*[@role="menuitem" and contains(normalize-space(), "我的作品")]'));
  await waitFor('the works', async () => (await session.innerTexts('.works-tile-name')).includes('../../交付报告.txt') || undefined, 15000);
});
after(async () => {
  await endProgram(driven, profile, standIn);
});

describe('works in the program', () => {
  test('下载 saves through the save dialog, and the app stays', async () => {
    const before = await session.url();
    // The hover buttons show under the pointer; the click is the button's own.
    await session.execute<null>(`document.querySelector('.works-tile [title="下载"]').click(); return null;`);
    const box = await otherWindow('保存文件');
    const target = join(profile.home, 'saved-report.txt');
    await screen.saveAs(box.id, target);
    await waitFor('the saved file', () => {
      try {
        return readFileSync(target, 'utf8') === '交付的内容\n' || undefined;
      } catch {
        return undefined;
      }
    }, 15000);
    assert.equal(await session.url(), before);
    assert.ok((await session.innerTexts('.works-tile-name')).includes('../../交付报告.txt'), 'the panel is still open');
  });

  test('deleting a folder waits for the native question: no keeps it, yes deletes it', async () => {
    const row = `[data-folder-id="${folderId}"] [title="删除目录（文件回到未分类）"]`;
    for (const [key, kept] of [['Escape', true], ['Return', false]] as const) {
      await session.execute<null>(`document.querySelector(${JSON.stringify(row)}).click(); return null;`);
      const box = await otherWindow();
      // While the question is open the folder is still there.
      assert.ok((await session.innerTexts('.works-folder-name')).includes('待删目录'));
      await screen.focus(box.id);
      await screen.key(key);
      await waitFor('the question to close', async () => !(await screen.isVisible(driven.pid, box.id)), 5000);
      if (kept) assert.ok((await session.innerTexts('.works-folder-name')).includes('待删目录'), 'no keeps the folder');
    }
    await waitFor('the folder to go', async () => !(await session.innerTexts('.works-folder-name')).includes('待删目录') || undefined, 10000);
    await waitFor('the notice', async () => (await session.innerTexts('.toast-message')).includes('目录已删除，文件已回到未分类') || undefined, 10000);
    // Only the yes reached the service: the no asked for no deletion.
    const deletes = (await service.requests(`/api/user/artifacts/folders/${folderId}`)).filter((r) => r.method === 'DELETE');
    assert.equal(deletes.length, 1);
  });
});
