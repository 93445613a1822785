// The knowledge graph inside the program: the view, mounted alone on the graph check page of the
// test build against the stand-in, draws the workspace's graph in WebKitGTK and zooms by its
// buttons and by the wheel.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createStandIn, type StandIn } from '../../stand-in/src/server.ts';
import { apiSignIn } from '../support/session.ts';
import { StandInControl } from '../support/standIn.ts';
import { standInPort } from '../support/testPort.ts';
import { Profile, Screen, type Driven, type Geometry } from './support/desktop.ts';
import { endProgram, launchWithWindow } from './support/program.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { APP_SIGN_IN } from './support/signIn.ts';

let standIn: StandIn;
let profile: Profile;
let driven: Driven;
let session: Session;
let screen: Screen;
let main: Geometry & { id: string };

before(async () => {
  standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1', control: true });
  profile = new Profile();
  screen = new Screen();
  ({ driven, session, main } = await launchWithWindow(profile, screen));
  await waitFor('the sign-in form', () => session.find(APP_SIGN_IN), 30000);
  await session.navigate('vytapp://app/checks/graph.html');
  await waitFor('the graph check page', () => session.execute<boolean>('return window.__graphChecks !== undefined'));
});
after(async () => {
  await endProgram(driven, profile, standIn);
});

/** How many pixels of the canvas show a colour (nodes are filled in their type colour). */
const pixelsOf = (hex: string) =>
  session.execute<number>(
    `const canvas = document.querySelector('.kg-canvas canvas');
    if (!canvas || canvas.width === 0) return 0;
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const want = [1, 3, 5].map((i) => parseInt(arguments[0].slice(i, i + 2), 16));
    let n = 0;
    for (let o = 0; o < data.length; o += 4) {
      if (data[o + 3] < 180) continue;
      if (Math.abs(data[o] - want[0]) + Math.abs(data[o + 1] - want[1]) + Math.abs(data[o + 2] - want[2]) <= 24) n++;
    }
    return n;`,
    hex,
  );

const ratio = () => session.execute<string>(`return document.querySelector('[title="重置缩放"]')?.textContent ?? ''`);

describe('knowledge graph in the program', () => {
  test('draws the demo graph and zooms by the buttons and the wheel', async () => {
    const login = await apiSignIn(new StandInControl(standIn.url));
    await session.execute(
      'window.__graphChecks.theme("dark"); window.__graphChecks.signIn(arguments[0], arguments[1], arguments[2], arguments[3]); window.__graphChecks.show();',
      login.token, login.user, login.workspaces, login.workspaces[0]!.id,
    );
    for (const colour of ['#2483F0', '#8b5cf6', '#22c55e']) {
      await waitFor(`nodes in ${colour}`, async () => (await pixelsOf(colour)) > 20, 30000);
    }
    await session.click(await session.find('[title="重置缩放"]'));
    await waitFor('100 %', async () => (await ratio()) === '100%');
    await session.click(await session.find('[title="放大"]'));
    await waitFor('125 %', async () => (await ratio()) === '125%');

    // The wheel over the canvas, as the user turns it (X buttons 4 and 5).
    const box = await session.execute<{ x: number; y: number; w: number; h: number }>(
      'const r = document.querySelector(".kg-canvas canvas").getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };',
    );
    // The web view fills the window.
    await screen.moveTo(main.x + box.x + box.w / 2, main.y + box.y + box.h / 2);
    for (let i = 0; i < 3; i++) await screen.click(5);
    await waitFor('zoomed out by the wheel', async () => parseInt(await ratio(), 10) < 125, 10000);
    assert.ok(parseInt(await ratio(), 10) >= 30);
    assert.ok((await pixelsOf('#2483F0')) > 20);
  });
});
