// The screen check in the program: the main screens of the visual set (e2e/visual/screens.ts),
// opened in the program's own WebKit, in both themes, at 1000×680 and 1440×900, at the largest
// 字体大小, looked over by the same in-page look as in Chromium (layoutFindings) and by axe-core's
// rules. WebKit draws native controls, fonts and scroll bars its own way, so what passes in Chromium
// is looked at again here. One program start: the scenes are opened one after another from the
// chat page, each looked at in every size and theme.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { StandIn } from '../../stand-in/src/server.ts';
import { layoutFindings } from '../support/layoutFindings.ts';
import { accepted, AXE_RUN, AXE_SOURCE, axeFindings, FindingList, type AxeViolation } from '../support/screenFindings.ts';
import { DEMO } from '../support/session.ts';
import type { StandInControl } from '../support/standIn.ts';
import { Profile, Screen, type Driven, type Geometry } from './support/desktop.ts';
import { mainScreens, resizePage } from './support/mainScreens.ts';
import { endProgram, launchWithWindow, startStandIn } from './support/program.ts';
import { SchemePortal, SessionBus } from './support/sessionBus.ts';
import { APP_SIGN_IN } from './support/signIn.ts';
import { waitFor, type Session } from './support/webdriver.ts';

const THEMES = ['dark', 'light'] as const;
const SIZES = [{ width: 1000, height: 680 }, { width: 1440, height: 900 }];
// The largest 字体大小, as the settings put it on the page.
const LARGEST_FONT = 1.15;
const LOOKS = THEMES.length * SIZES.length;

let standIn: StandIn;
let service: StandInControl;
let profile: Profile;
let driven: Driven;
let session: Session;
let screen: Screen;
let main: Geometry & { id: string };
let chatUrl: string;
const screens = mainScreens(() => session);
let bus: SessionBus;
let portal: SchemePortal;
// The desktop portal's color-scheme values.
const SCHEME = { dark: 1, light: 2 } as const;
// VYT_SCREEN_CHECK_TIMES=1 prints where the file's time goes (resizes, theme changes, axe, …).
const timing = process.env.VYT_SCREEN_CHECK_TIMES === '1';
const times = new Map<string, number>();
async function timed<T>(what: string, step: () => Promise<T>): Promise<T> {
  if (!timing) return step();
  const start = performance.now();
  try {
    return await step();
  } finally {
    times.set(what, (times.get(what) ?? 0) + performance.now() - start);
  }
}

/**
 * The theme as the desktop's portal tells it (the settings' 跟随系统, so the page and the web
 * view's own controls both follow), and the largest font.
 */
async function applyLook(theme: (typeof THEMES)[number]) {
  if (theme !== THEMES[lastTheme]) await portal.set(SCHEME[theme]);
  await waitFor(`the ${theme} theme`, () => session.execute<boolean>(
    `return (document.documentElement.getAttribute('data-theme') ?? 'dark') === arguments[0]
       && matchMedia('(prefers-color-scheme: dark)').matches === (arguments[0] === 'dark');`, theme), 10000);
  await session.execute<null>("document.documentElement.style.setProperty('--app-font-scale', String(arguments[0])); return null;", LARGEST_FONT);
}

/**
 * Two rendering steps after a change of size, theme or font (resize observers and layout effects
 * answer in the first), and no transition still running.
 */
async function settled() {
  await session.executeAsync<null>(`
    const done = arguments[arguments.length - 1];
    const step = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const calm = () => document.getAnimations().every((a) => a.playState !== 'running' || a.effect.getTiming().iterations === Infinity);
    (async () => {
      await step(); await step();
      for (let i = 0; i < 100 && !calm(); i++) await step();
      await document.fonts.ready;
      done(null);
    })();`);
}

async function runAxe(contrastOnly: boolean) {
  const violations = await session.executeAsync<AxeViolation[] | { error: string }>(
    `const only = arguments[0], done = arguments[arguments.length - 1]; ${AXE_RUN}`, contrastOnly);
  if (!Array.isArray(violations)) throw new Error(`axe failed in the program's page: ${violations.error}`);
  return axeFindings(violations);
}

// The look the window was left in: the next scene starts there, and goes through the sizes and
// themes in the order that changes one thing at a time (a resize and a theme change each take a
// good part of a second in the program).
let lastSize = 0;
let lastTheme = 0;
const turn = <T>(list: readonly T[], first: number) => [...list.slice(first), ...list.slice(0, first)];

/** Every finding of the page as it stands, in every size and theme. */
async function check(scene: string): Promise<{ failing: FindingList; lesser: FindingList }> {
  const failing = new FindingList();
  const lesser = new FindingList();
  const injected = await session.execute<boolean>('return typeof window.axe === "object";');
  if (!injected) await timed('inject axe', () => session.execute<null>(`${AXE_SOURCE}\n;return null;`));
  let first = true;
  for (const size of turn(SIZES, lastSize)) {
    await timed('resize', () => resizePage(session, screen, main.id, size));
    lastSize = SIZES.indexOf(size);
    for (const theme of turn(THEMES, lastTheme)) {
      const look = `${theme} ${size.width}x${size.height} large`;
      await timed('theme', () => applyLook(theme));
      lastTheme = THEMES.indexOf(theme);
      await timed('settle', () => settled());
      const found = await timed('layout', () => session.execute<ReturnType<typeof layoutFindings>>(
        `globalThis.__name = globalThis.__name || ((f) => f); return (${layoutFindings.toString()})();`));
      for (const f of found) if (!accepted(scene, f)) failing.note(f, look);
      // Names, labels and roles do not change with the look: their rules run once.
      const axe = await timed(first ? 'axe all' : 'axe contrast', () => runAxe(!first));
      first = false;
      for (const f of axe.failing) if (!accepted(scene, f)) failing.note(f, look);
      for (const f of axe.lesser) lesser.note(f, look);
    }
  }
  return { failing, lesser };
}

async function openChat() {
  await session.navigate(chatUrl);
  await waitFor('the chat page', () => session.findXPath(screens.xpathText('button', '新工作任务')), 20000);
}

before(async () => {
  ({ standIn, service } = await startStandIn({ works: true }));
  await service.reset();
  profile = new Profile();
  screen = new Screen();
  bus = await SessionBus.start(profile.root);
  profile.sessionBus = bus.address;
  portal = await SchemePortal.start(bus, SCHEME.dark);
  ({ driven, session, main } = await launchWithWindow(profile, screen));
  await waitFor('the sign-in form', () => session.find(APP_SIGN_IN), 30000);
  await screens.waitShown('.login-captcha-img img');
});
after(async () => {
  if (timing) console.log([...times].map(([k, v]) => `${k}: ${Math.round(v)} ms`).join('\n'));
  await endProgram(driven, profile, standIn);
  await portal?.stop();
  await bus?.stop();
});

describe('every main screen in the program: nothing cut, squeezed, covered or past the window; axe passes', () => {
  const report = (t: { diagnostic(s: string): void }, name: string, r: { failing: FindingList; lesser: FindingList }) => {
    if (r.lesser.size > 0) t.diagnostic(`axe's lesser findings:\n${r.lesser.listed(LOOKS)}`);
    assert.equal(r.failing.size, 0, `${name} in the program:\n${r.failing.listed(LOOKS)}`);
  };

  test('signin', async (t) => {
    report(t, 'signin', await check('signin'));
  });

  test('signin-focus-error', async (t) => {
    await screens.clickXPath('登录', screens.xpathText('button', '登录'));
    await screens.waitShown('.login-error');
    await session.click(await session.find(APP_SIGN_IN));
    report(t, 'signin-focus-error', await check('signin-focus-error'));
  });

  test('workspace', async (t) => {
    await session.type(await session.find(APP_SIGN_IN), DEMO.account);
    await session.type(await session.find('input[placeholder="请输入密码"]'), DEMO.password);
    await session.type(await session.find('input[placeholder="请输入验证码"]'), (await service.latestCaptcha()).code);
    await screens.clickXPath('登录', screens.xpathText('button', '登录'));
    await screens.waitShown('.workspace-card.selected', 20000);
    report(t, 'workspace', await check('workspace'));
    await screens.clickXPath('进入空间', '//button[normalize-space()="进入空间" and not(@disabled)]');
    await waitFor('the chat page', () => session.findXPath(screens.xpathText('button', '新工作任务')), 20000);
    chatUrl = await session.execute<string>('return new URL("/chat", location.href).href;');
  });

  for (const scene of screens.scenes) {
    test(scene.name, async (t) => {
      assert.ok(chatUrl, 'signed in');
      await timed('chat', () => openChat());
      await timed('open', () => scene.open());
      report(t, scene.name, await check(scene.name));
    });
  }
});
