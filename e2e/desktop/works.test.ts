// 我的作品 in the program: a work's download goes through the save dialog while the app stays where
// it is, and deleting a works folder waits for the program's native question.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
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


const run = promisify(execFile);

type Rgb = [number, number, number];

/** WCAG's relative luminance and contrast ratio. */
function luminance([r, g, b]: Rgb): number {
  const lin = (c: number) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

/**
 * The colours WebKit drew inside an element, read from a picture of the page: the commonest one
 * (the control's face) and the one that stands out most from it (its text).
 */
async function drawnColours(selector: string): Promise<{ face: Rgb; text: Rgb }> {
  const box = await session.execute<{ x: number; y: number; w: number; h: number; vw: number; vh: number }>(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect(), s = devicePixelRatio;
     return { x: Math.round(r.left * s), y: Math.round(r.top * s), w: Math.round(r.width * s), h: Math.round(r.height * s),
       vw: Math.round(innerWidth * s), vh: Math.round(innerHeight * s) };`,
    selector,
  );
  const dir = mkdtempSync(join(tmpdir(), 'vyt-shot-'));
  try {
    // The window as the X server holds it (what was drawn on the screen); the page fills its
    // bottom right, below and beside whatever the window draws around it.
    const shot = join(dir, 'page.png');
    await run('import', ['-window', main.id, shot]);
    const win = await screen.geometry(main.id);
    box.x += win.width - box.vw;
    box.y += win.height - box.vh;
    if (process.env.VYT_SHOTS_DIR) writeFileSync(join(process.env.VYT_SHOTS_DIR, `works-sort-${Date.now()}.png`), readFileSync(shot));
    // Inside the border and left of the drop-down arrow: the face and the label.
    const inset = 3;
    const crop = `${Math.floor(box.w * 0.7) - inset}x${box.h - 2 * inset}+${box.x + inset}+${box.y + inset}`;
    const { stdout } = await run('convert', [shot, '-crop', crop, '+repage', '-depth', '8', '-format', '%c', 'histogram:info:-']);
    const counts = [...stdout.matchAll(/^\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)/gm)].map((m) => ({
      n: Number(m[1]),
      rgb: [Number(m[2]), Number(m[3]), Number(m[4])] as Rgb,
    }));
    assert.ok(counts.length > 1, `colours inside ${selector}`);
    const face = counts.reduce((a, b) => (b.n > a.n ? b : a)).rgb;
    const text = counts.map((c) => c.rgb).reduce((a, b) => (contrast(b, face) > contrast(a, face) ? b : a));
    return { face, text };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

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
  test('the sort box is drawn for the applied theme: a dark face under light text in the dark theme, and the reverse', async () => {
    const system = await session.execute<string | null>('return document.documentElement.getAttribute("data-theme");');
    try {
      for (const theme of ['dark', 'light'] as const) {
        // The attribute is how the page applies a theme (dark has none), whatever the desktop prefers.
        await session.execute<null>(
          `if (arguments[0] === 'dark') document.documentElement.removeAttribute('data-theme');
           else document.documentElement.setAttribute('data-theme', arguments[0]);
           return null;`,
          theme,
        );
        const { face, text } = await waitFor(`the sort box drawn in the ${theme} theme`, async () => {
          const drawn = await drawnColours('.works-sort');
          return (theme === 'dark' ? luminance(drawn.face) < 0.1 : luminance(drawn.face) > 0.6) ? drawn : undefined;
        }, 10000).catch(async () => drawnColours('.works-sort'));
        assert.equal(await session.execute<string>('return document.querySelector(".works-sort").selectedOptions[0].textContent;'), '最新优先');
        if (theme === 'dark') assert.ok(luminance(face) < 0.1, `a dark face in the dark theme, not rgb(${face})`);
        else assert.ok(luminance(face) > 0.6, `a light face in the light theme, not rgb(${face})`);
        assert.ok(contrast(face, text) >= 4.5, `最新优先 readable in the ${theme} theme: rgb(${text}) on rgb(${face}) is ${contrast(face, text).toFixed(2)}:1`);
      }
    } finally {
      await session.execute<null>(
        'if (arguments[0] === null) document.documentElement.removeAttribute("data-theme"); else document.documentElement.setAttribute("data-theme", arguments[0]); return null;',
        system,
      );
    }
  });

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
