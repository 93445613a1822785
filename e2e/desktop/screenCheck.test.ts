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
import { endProgram, launchWithWindow, startStandIn } from './support/program.ts';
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

const xpathText = (tag: string, text: string) => `//${tag}[normalize-space()=${JSON.stringify(text)}]`;
const xpathStarts = (tag: string, text: string) => `//${tag}[starts-with(normalize-space(), ${JSON.stringify(text)})]`;
const shown = (css: string) => session.execute<boolean>(
  'const e = document.querySelector(arguments[0]); return !!e && e.getClientRects().length > 0;', css);

async function waitShown(css: string, timeoutMs = 15000) {
  await waitFor(css, async () => (await shown(css)) || undefined, timeoutMs);
}
async function clickXPath(what: string, xpath: string) {
  await session.click(await waitFor(what, () => session.findXPath(xpath), 15000));
}
async function clickCss(css: string) {
  await session.click(await waitFor(css, () => session.find(css), 15000));
}
async function fromAccountMenu(item: string) {
  await clickCss('.account-btn');
  await clickXPath(`${item} in the account menu`, `//*[@role="menuitem" and starts-with(normalize-space(), ${JSON.stringify(item)})]`);
}
async function settingsTab(tab: string, ready: string) {
  await fromAccountMenu('设置');
  await clickXPath(`the ${tab} tab`, `//*[contains(@class, "settings-frame")]//*[@role="tab" and normalize-space()=${JSON.stringify(tab)}]`);
  await waitFor(ready, () => session.findXPath(`//*[contains(@class, "settings-frame")]//*[contains(normalize-space(text()), ${JSON.stringify(ready)})]`), 15000);
}
async function memberCenter(tab: string) {
  await clickCss('.account-btn');
  await clickXPath('会员中心 / 充值', xpathStarts('*[@role="menuitem"]', '会员中心'));
  await waitFor('the member center', () => session.findXPath(xpathText('h1', '会员中心') + ' | ' + xpathText('h2', '会员中心')), 15000);
  if (tab !== '积分充值') await clickXPath(tab, `//*[@role="tab" and starts-with(normalize-space(), ${JSON.stringify(tab)})]`);
  await waitFor(`${tab} selected`, () => session.findXPath(`//*[@role="tab" and @aria-selected="true" and starts-with(normalize-space(), ${JSON.stringify(tab)})]`), 15000);
}
const kbRow = (name: string) =>
  `//*[contains(@class, "kb-panel")]//*[contains(@class, "kb-list-row") or contains(@class, "kb-tile")][.//*[normalize-space()=${JSON.stringify(name)}]]`;

interface ProgramScene {
  /** The visual set's scene it stands for. */
  name: string;
  /** Brings the page, from the chat page, to the state to look at. */
  open(): Promise<void>;
}

// The visual set's main screens. The sign-in screens come first, before the program signs in.
const SCENES: ProgramScene[] = [
  { name: 'chat', open: async () => {} },
  {
    name: 'confirm',
    async open() {
      await clickCss('.account-btn');
      await clickXPath('退出', xpathText('*[@role="menuitem"]', '退出'));
      await waitShown('[role="dialog"]');
    },
  },
  {
    name: 'knowledge-files',
    async open() {
      await fromAccountMenu('知识库');
      await waitFor('周报.txt', () => session.findXPath(kbRow('周报.txt')), 15000);
      await waitFor('the folder path loaded', async () => !(await shown('.kb-crumb-loading')) || undefined);
    },
  },
  {
    name: 'knowledge-trash',
    async open() {
      await fromAccountMenu('知识库');
      await waitFor('周报.txt', () => session.findXPath(kbRow('周报.txt')), 15000);
      await clickXPath('回收站', '//*[contains(@class, "kb-panel")]//*[@role="tab" and contains(normalize-space(), "回收站")]');
      await waitFor('旧方案.txt', () => session.findXPath(kbRow('旧方案.txt')), 15000);
    },
  },
  {
    name: 'works',
    async open() {
      await fromAccountMenu('我的作品');
      await waitShown('.works-page [data-work-id]');
    },
  },
  {
    name: 'works-list',
    async open() {
      await fromAccountMenu('我的作品');
      await waitShown('.works-page [data-work-id]');
      await clickCss('.works-page [title="列表"]');
      await waitShown('.works-page .works-row-name');
    },
  },
  {
    name: 'notifications',
    async open() {
      await fromAccountMenu('通知');
      await waitShown('.ntf-row');
    },
  },
  {
    name: 'tasks',
    async open() {
      await clickXPath('定时任务', xpathText('button', '定时任务'));
      await waitShown('.st-card');
    },
  },
  {
    name: 'tasks-edit-time',
    async open() {
      await clickXPath('定时任务', xpathText('button', '定时任务'));
      await clickXPath('修改时间', '//*[contains(@class, "st-card")][contains(normalize-space(), "每日行业简报")]//button[normalize-space()="修改时间"]');
      await waitFor('保存修改', () => session.findXPath(xpathText('button', '保存修改')), 15000);
    },
  },
  {
    name: 'skills',
    async open() {
      await clickXPath('技能', xpathText('button', '技能 · SKILLS'));
      await waitShown('.sk-card');
    },
  },
  { name: 'settings-general', open: () => settingsTab('通用', '文件保存目录') },
  { name: 'settings-account', open: () => settingsTab('账户', '个人资料') },
  { name: 'settings-workspace', open: () => settingsTab('工作空间', '默认') },
  { name: 'settings-about', open: () => settingsTab('关于岚序', '开源组件声明') },
  {
    name: 'connectors-credentials',
    async open() {
      await clickXPath('连接器', xpathText('button', '连接器'));
      await waitShown('.secrets-platform');
    },
  },
  { name: 'member-recharge', open: () => memberCenter('积分充值') },
  { name: 'member-orders', open: () => memberCenter('订单记录') },
  {
    name: 'payment-channels',
    async open() {
      await memberCenter('积分充值');
      await clickXPath('新人体验包', '//*[@role="radio"][contains(normalize-space(), "新人体验包")]');
      await clickXPath('立即充值', xpathText('button', '立即充值 ¥0.01'));
      await waitShown('.bl-pay-layer');
    },
  },
];

/** Sizes the window so that the page gets `size`: the program's window holds nothing but the page. */
async function resizePage(size: { width: number; height: number }) {
  await waitFor(`the page at ${size.width}x${size.height}`, async () => {
    const now = await session.execute<[number, number]>('return [innerWidth, innerHeight];');
    if (now[0] === size.width && now[1] === size.height) return true;
    const win = await screen.geometry(main.id);
    await screen.resize(main.id, win.width + size.width - now[0], win.height + size.height - now[1]);
    return undefined;
  }, 10000, 200);
}

/** The theme applied as the settings apply it (dark carries no attribute), and the largest font. */
async function applyLook(theme: (typeof THEMES)[number]) {
  await session.execute<null>(
    `const root = document.documentElement;
     if (arguments[0] === 'dark') root.removeAttribute('data-theme'); else root.setAttribute('data-theme', arguments[0]);
     root.style.setProperty('--app-font-scale', String(arguments[1]));
     return null;`,
    theme, LARGEST_FONT,
  );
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

/** Every finding of the page as it stands, in every size and theme. */
async function check(scene: string): Promise<{ failing: FindingList; lesser: FindingList }> {
  const failing = new FindingList();
  const lesser = new FindingList();
  const injected = await session.execute<boolean>('return typeof window.axe === "object";');
  if (!injected) await session.execute<null>(`${AXE_SOURCE}\n;return null;`);
  let first = true;
  for (const size of SIZES) {
    await resizePage(size);
    for (const theme of THEMES) {
      const look = `${theme} ${size.width}x${size.height} large`;
      await applyLook(theme);
      await settled();
      const found = await session.execute<ReturnType<typeof layoutFindings>>(
        `globalThis.__name = globalThis.__name || ((f) => f); return (${layoutFindings.toString()})();`);
      for (const f of found) if (!accepted(scene, f)) failing.note(f, look);
      // Names, labels and roles do not change with the look: their rules run once.
      const axe = await runAxe(!first);
      first = false;
      for (const f of axe.failing) if (!accepted(scene, f)) failing.note(f, look);
      for (const f of axe.lesser) lesser.note(f, look);
    }
  }
  return { failing, lesser };
}

async function openChat() {
  await session.navigate(chatUrl);
  await waitFor('the chat page', () => session.findXPath(xpathText('button', '新工作任务')), 20000);
}

before(async () => {
  ({ standIn, service } = await startStandIn({ works: true }));
  await service.reset();
  profile = new Profile();
  screen = new Screen();
  ({ driven, session, main } = await launchWithWindow(profile, screen));
  await waitFor('the sign-in form', () => session.find(APP_SIGN_IN), 30000);
  await waitShown('.login-captcha-img img');
});
after(async () => {
  await endProgram(driven, profile, standIn);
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
    await clickXPath('登录', xpathText('button', '登录'));
    await waitShown('.login-error');
    await session.click(await session.find(APP_SIGN_IN));
    report(t, 'signin-focus-error', await check('signin-focus-error'));
  });

  test('workspace', async (t) => {
    await session.type(await session.find(APP_SIGN_IN), DEMO.account);
    await session.type(await session.find('input[placeholder="请输入密码"]'), DEMO.password);
    await session.type(await session.find('input[placeholder="请输入验证码"]'), (await service.latestCaptcha()).code);
    await clickXPath('登录', xpathText('button', '登录'));
    await waitShown('.workspace-card.selected', 20000);
    report(t, 'workspace', await check('workspace'));
    await clickXPath('进入空间', '//button[normalize-space()="进入空间" and not(@disabled)]');
    await waitFor('the chat page', () => session.findXPath(xpathText('button', '新工作任务')), 20000);
    chatUrl = await session.execute<string>('return new URL("/chat", location.href).href;');
  });

  for (const scene of SCENES) {
    test(scene.name, async (t) => {
      assert.ok(chatUrl, 'signed in');
      await openChat();
      await scene.open();
      report(t, scene.name, await check(scene.name));
    });
  }
});
