// Files dragged from another program onto the window reach the page as the shell's drag-drop
// events, with their paths; the web view neither opens them nor shows the page a drop. A drag
// inside the page stays the page's own.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { endDriven, Profile, Screen, type Driven, type Geometry } from './support/desktop.ts';
import { launchWithWindow } from './support/program.ts';
import { DragSource, Hand, middleOf } from './support/drag.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { APP_SIGN_IN } from './support/signIn.ts';

let profile: Profile;
let driven: Driven;
let session: Session;
let screen: Screen;
let main: Geometry & { id: string };
let hand: Hand;

const SIGN_IN = APP_SIGN_IN;

interface DropEvent { type: 'enter' | 'over' | 'leave' | 'drop'; paths?: string[] }
interface Seen { shell: DropEvent[]; dom: { type: string; target: string }[] }

/** Starts recording what the page sees of drags: the shell's events and the browser's own. */
function record() {
  return session.execute(`window.__drags = { shell: [], dom: [] };
    if (!window.__dragsHooked) {
      window.__dragsHooked = true;
      window.addEventListener('vyt-shell-event', (e) => {
        if (e.detail && e.detail.event === 'drag-drop') window.__drags.shell.push(e.detail.payload);
      });
      for (const type of ['dragstart', 'dragenter', 'dragover', 'drop', 'dragend']) {
        document.addEventListener(type, (e) => window.__drags.dom.push({ type, target: e.target.id || e.target.nodeName }), true);
      }
    }`);
}
const seen = () => session.execute<Seen>('return window.__drags');
const types = (events: DropEvent[]) => events.map((e) => e.type);

before(async () => {
  profile = new Profile();
  screen = new Screen();
  hand = new Hand(screen);
  ({ driven, session, main } = await launchWithWindow(profile, screen));
  await waitFor('the sign-in form', () => session.find(SIGN_IN));
});
afterEach(async () => {
  if (hand.held) await hand.letGo();
});
after(async () => {
  await endDriven(driven);
  profile.remove();
});

describe('files dragged from another program', () => {
  let source: DragSource;
  let box: Geometry;
  let files: string[];

  before(async () => {
    const folder = join(profile.home, '下载 文件');
    mkdirSync(folder, { recursive: true });
    files = [join(folder, '报告 草稿.txt'), join(folder, '100% 完成#1.md')];
    for (const f of files) writeFileSync(f, 'x');
    // Beside the window, on its left.
    ({ source, box } = await DragSource.start(profile.env(), screen, files, { x: Math.max(0, main.x - 260), y: main.y + 100 }));
    assert.ok(box.x + box.width < main.x, 'the source is beside the window, not over it');
  });
  after(() => source?.stop());

  test('a drop reaches the page as one drop event with the absolute paths, and nothing else happens', async () => {
    const url = await session.url();
    await record();
    const mark = source.lines.length;
    const into = { x: main.x + 300, y: main.y + 300 };

    await hand.glide(await hand.pickUp(middleOf(box), () => source.saw('begin', mark).length > 0), into);
    await hand.hoverUntil('enter and over in the page', into, async () => {
      const t = types((await seen()).shell);
      return t[0] === 'enter' && t.includes('over');
    });
    assert.ok(!types((await seen()).shell).includes('drop'), 'nothing dropped while dragging');
    await hand.letGo();

    await waitFor('the drop in the page', async () => types((await seen()).shell).includes('drop') || undefined);
    await waitFor('the drag to end at the source', () => source.saw('end', mark).length > 0 || undefined);
    assert.deepEqual(source.saw('end', mark), ['end copy'], 'the drop was taken as a copy');
    assert.deepEqual(source.saw('failed', mark), []);

    const { shell, dom } = await seen();
    const t = types(shell);
    assert.equal(t[0], 'enter');
    assert.equal(t.at(-1), 'drop');
    assert.deepEqual(new Set(t.slice(1, -1)), new Set(['over']), `only over between: ${t.join(' ')}`);
    assert.deepEqual(shell.at(-1), { type: 'drop', paths: files });
    assert.deepEqual(dom, [], 'the page got no drag events of its own');
    assert.equal(await session.url(), url, 'the page did not navigate');
    await session.find(SIGN_IN);
  });

  test('a drag that leaves the window again ends with leave', async () => {
    await record();
    const mark = source.lines.length;
    const into = { x: main.x + 200, y: main.y + 400 };
    const away = { x: box.x + 20, y: box.y + box.height + 120 };

    await hand.glide(await hand.pickUp(middleOf(box), () => source.saw('begin', mark).length > 0), into);
    await hand.hoverUntil('enter and over in the page', into, async () => types((await seen()).shell).includes('over'));
    await hand.glide(into, away);
    await hand.hoverUntil('leave in the page', away, async () => types((await seen()).shell).includes('leave'));
    await hand.letGo();
    await waitFor('the drag to end at the source', () => source.saw('end', mark).length > 0 || undefined);

    const { shell, dom } = await seen();
    const t = types(shell);
    // Also nothing left over from the drop before: the record starts with this drag's enter.
    assert.equal(t[0], 'enter');
    assert.equal(t.at(-1), 'leave');
    assert.deepEqual(new Set(t.slice(1, -1)), new Set(['over']), `only over between: ${t.join(' ')}`);
    assert.deepEqual(dom, []);
    assert.deepEqual(source.saw('end', mark), ['end none'], 'nobody took the files');
  });
});

describe('a drag inside the page', () => {
  test('stays the page\'s own: the browser\'s drag events, none of the shell\'s', async () => {
    await session.execute(`const box = document.createElement('div');
      box.id = 'test-drag';
      box.style.cssText = 'position:fixed;top:40px;left:40px;z-index:99999;display:flex;gap:200px;background:#fff;padding:20px';
      box.innerHTML = '<div id="drag-me" draggable="true" style="width:80px;height:80px;background:#36c">拖我</div>' +
        '<div id="drop-here" style="width:160px;height:160px;background:#c63">放这里</div>';
      document.body.appendChild(box);
      const zone = document.getElementById('drop-here');
      // It carries a file URI too, as a file link would: the shell must still leave it to the page.
      document.getElementById('drag-me').addEventListener('dragstart', (e) => {
        e.dataTransfer.setData('text/plain', 'in-page');
        e.dataTransfer.setData('text/uri-list', 'file:///tmp/in-page.txt');
      });
      zone.addEventListener('dragover', (e) => e.preventDefault());
      zone.addEventListener('drop', (e) => { e.preventDefault(); window.__inPageDrop = [...e.dataTransfer.types].map((t) => t + '=' + e.dataTransfer.getData(t)); });`);
    await record();
    const url = await session.url();
    const rect = (id: string) => session.execute<Geometry>(`const r = document.getElementById(arguments[0]).getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height };`, id);
    const from = await rect('drag-me');
    const to = await rect('drop-here');
    // The web view fills the undecorated window.
    const at = (r: Geometry) => ({ x: main.x + r.x + r.width / 2, y: main.y + r.y + r.height / 2 });

    await hand.glide(await hand.pickUp(at(from), async () => (await seen()).dom.some((e) => e.type === 'dragstart')), at(to));
    await hand.hoverUntil('the page to see the drag over its zone', at(to), async () =>
      (await seen()).dom.some((e) => e.type === 'dragover' && e.target === 'drop-here'));
    await hand.letGo();
    await waitFor('the page\'s own drop', async () => (await seen()).dom.some((e) => e.type === 'dragend') || undefined);

    const { shell, dom } = await seen();
    assert.deepEqual(shell, [], 'the shell said nothing about it');
    assert.deepEqual(dom.filter((e) => e.type === 'drop').map((e) => e.target), ['drop-here']);
    const data = await session.execute<string[]>('return window.__inPageDrop');
    assert.ok(data.some((d) => d.includes('file:///tmp/in-page.txt')), `the page's own data arrived: ${data.join(', ')}`);
    assert.equal(await session.url(), url);
  });
});
