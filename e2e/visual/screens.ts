// Screenshots of every screen and notice in both themes, and a pixel comparison of two such sets:
// run it before and after a change that must not change what users see.
//
//   npx tsx visual/screens.ts capture <out-dir> [--build <web-build-dir>]
//   npx tsx visual/screens.ts compare <before-dir> <after-dir> <diff-dir>
//
// capture serves the web application with Vite's dev server (or, with --build, a build made by
// build_web for the same stand-in port) against an in-process stand-in on E2E_STANDIN_PORT.
// A scene that needs a state no click reaches (several toasts at once) imports the page's own
// modules, which only the dev server serves; a build capture leaves it out.
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { createStandIn } from '../../stand-in/src/server.ts';
import { launchChromium } from '../support/browser.ts';
import { apiSignIn, storeSession, type LoginReply } from '../support/session.ts';
import { StandInControl } from '../support/standIn.ts';
import { serveStatic } from '../support/staticServer.ts';
import { chatShown, standInControl } from '../support/chat.ts';

const VIEWPORT = { width: 1000, height: 680 };
// One moment for the service and the page in every run: what they show of times (relative times,
// "今天", countdowns, the days of the usage charts) comes out the same. Noon in Beijing, a Saturday.
export const NOW = Date.UTC(2026, 2, 7, 4, 0);
export const TIME_ZONE = 'Asia/Shanghai';
const THEMES = ['dark', 'light'] as const;
type Theme = (typeof THEMES)[number];

// The stand-in draws a random captcha; a fixed picture keeps the sign-in shots comparable.
const FIXED_CAPTCHA = {
  captchaId: 'visual-fixed',
  svg: '<svg xmlns="http://www.w3.org/2000/svg" width="128" height="40" viewBox="0 0 128 40">'
    + '<rect width="128" height="40" fill="#eef2f7"/><path d="M14 28 L30 12 L46 28 M62 12 L62 28 L78 28 M94 12 L110 28 M110 12 L94 28" '
    + 'stroke="#1f3b6d" stroke-width="3" fill="none"/></svg>',
};

export interface Ctx {
  app: string;
  service: StandInControl;
  /** The dev server serves the page's modules by path; a build does not. */
  dev: boolean;
}

export interface Scene {
  name: string;
  /**
   * Why the scene needs the dev server (it calls into the page's own modules, which only the dev
   * server serves); a build capture and the screen check leave it out.
   */
  devOnly?: string;
  /**
   * The page's clock runs on from NOW instead of standing at it: the charts' animations and the
   * graph's timers go by Date and never end on a clock that stands.
   */
  clockRuns?: boolean;
  /** The window size when it is not the default one. */
  viewport?: { width: number; height: number };
  /**
   * What differs from run to run (the service's random ids), left blank in the shot: its box stays,
   * so nothing around it moves.
   */
  hide?: string[];
  /** Brings the page to the state to shoot; the screenshot follows. */
  run(page: Page, context: BrowserContext, ctx: Ctx): Promise<void>;
}

export async function settled(page: Page) {
  // A transition still running (the remember box's fill) would be caught half-way.
  await page.waitForFunction(() => document.getAnimations().every(
    (a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity));
  await page.evaluate(async () => {
    await document.fonts.ready;
    await Promise.all(Array.from(document.images).map((img) => (img.complete ? null : img.decode().catch(() => null))));
  });
}

async function openSignIn(page: Page, ctx: Ctx, path: string) {
  await page.goto(ctx.app + path);
  await page.locator('.login-captcha-img img').waitFor();
}

async function signedIn(context: BrowserContext, ctx: Ctx, withWorkspace: boolean): Promise<LoginReply> {
  const reply = await apiSignIn(ctx.service);
  await storeSession(context, reply, withWorkspace ? reply.workspaces[0]!.id : null, NOW);
  return reply;
}

// Runs in the page: calls into one of the application's own modules.
async function inPage(page: Page, modulePath: string, body: string) {
  await page.evaluate(
    async ([path, code]) => {
      const mod: unknown = await import(/* @vite-ignore */ path);
      new Function('mod', code)(mod);
    },
    [modulePath, body] as const,
  );
}

async function chatWithBroadcast(page: Page, context: BrowserContext, ctx: Ctx, status: number, error: string) {
  await signedIn(context, ctx, true);
  await ctx.service.fail({ method: 'POST', path: '/api/client/presence', status, error, times: 1 });
  await page.goto(ctx.app + '/chat');
  await page.locator(`[data-broadcast-code="${status}"]`).waitFor();
}

/**
 * The chat page inside a stand-in for the shell that offers `release`, with the update dialog
 * asked for; `install` is what the install answers: nothing (the download goes on) or a rejection.
 * Only the update commands are answered: the rest falls back as when the shell refuses.
 */
async function updateDialog(
  page: Page, context: BrowserContext, ctx: Ctx,
  release: { version: string; body: string | null }, install?: { rejects: string } | 'pending',
  packageInstall?: 'guide' | 'saved',
) {
  await signedIn(context, ctx, true);
  // tsx names the script's functions through a helper that the page does not have.
  await context.addInitScript('globalThis.__name = (f) => f');
  await context.addInitScript(([offered, outcome, bundle]) => {
    const answer = (cmd: string): Promise<unknown> => {
      if (cmd === 'check_for_update') return Promise.resolve({ ...offered, date: '2025-06-01 8:30:00.0 +00:00:00' });
      if (cmd === 'install_update_simple') return outcome === 'pending' ? new Promise(() => {}) : Promise.reject(new Error(outcome));
      if (cmd === 'plugin:app|bundle_type') return Promise.resolve(bundle);
      if (cmd === 'download_update_package') {
        const fileName = `vyt-assistant_${offered.version}_amd64.deb`;
        return Promise.resolve({ path: `/home/user/下载/${fileName}`, folder: '/home/user/下载', fileName,
          installCommand: `sudo apt install ./${fileName}`, opened: true, openError: null });
      }
      return Promise.reject(new Error(`Command ${cmd} not found`));
    };
    Object.defineProperty(window, '__VYT_SHELL__', {
      value: Object.freeze({ platform: 'linux', version: 1, dispatch: () => {}, connect: () => answer }),
    });
  }, [release, install === undefined || install === 'pending' ? 'pending' : install.rejects, packageInstall ? 'deb' : 'bin'] as const);
  await page.goto(ctx.app + '/chat');
  await chatShown(page);
  // The shell is asked a while after the start; the arrow beside the account button then offers
  // the update, as a user meets it.
  await page.clock.fastForward(UPDATE_FIRST_CHECK_MS);
  await page.locator('.update-available-btn').click();
  const offer = page.getByRole('dialog', { name: `发现新版本 ${release.version}` });
  await offer.waitFor();
  if (install === undefined) return;
  await offer.getByRole('button', { name: '立即更新' }).click();
  const readOnlyHeading = packageInstall ? '通过系统的软件包管理器更新' : '程序所在的文件夹不可写入';
  const heading = install === 'pending' ? '正在下载更新…' : install.rejects.includes('E_READONLY_INSTALL:') ? readOnlyHeading : '更新失败';
  const shown = page.getByRole('dialog', { name: heading });
  await shown.waitFor();
  if (packageInstall === 'saved') {
    await shown.getByRole('button', { name: '下载安装包' }).click();
    await page.getByRole('dialog', { name: '安装包已下载' }).waitFor();
  }
}

async function chatPage(page: Page, context: BrowserContext, ctx: Ctx): Promise<LoginReply> {
  const reply = await signedIn(context, ctx, true);
  await page.goto(ctx.app + '/chat');
  await chatShown(page);
  return reply;
}

async function fromAccountMenu(page: Page, item: string) {
  await page.locator('.account-btn').click();
  await page.getByRole('menuitem').filter({ hasText: new RegExp(`^${item}`) }).click();
}

const kbPanel = (page: Page) => page.locator('.kb-panel');
const kbRow = (page: Page, name: string) =>
  kbPanel(page).locator('.kb-list-row, .kb-tile').filter({ has: page.locator('.kb-name-text, .kb-tile-name').getByText(name, { exact: true }) });

/** The knowledge panel of the demo's first workspace, its 文件 tab listed and loaded. */
async function knowledgePanel(page: Page, context: BrowserContext, ctx: Ctx) {
  await chatPage(page, context, ctx);
  await fromAccountMenu(page, '知识库');
  await kbRow(page, '周报.txt').waitFor();
  await kbPanel(page).locator('.kb-crumb-loading').waitFor({ state: 'detached' });
}

async function worksPanel(page: Page, context: BrowserContext, ctx: Ctx) {
  await chatPage(page, context, ctx);
  await fromAccountMenu(page, '我的作品');
  await page.locator('.works-page [data-work-id]').first().waitFor();
}

async function notificationCenter(page: Page, context: BrowserContext, ctx: Ctx) {
  await chatPage(page, context, ctx);
  await fromAccountMenu(page, '通知');
  await page.locator('.ntf-row').first().waitFor();
}

async function scheduledTasks(page: Page, context: BrowserContext, ctx: Ctx) {
  await chatPage(page, context, ctx);
  await page.getByRole('button', { name: '定时任务' }).click();
  await page.locator('.st-card').first().waitFor();
}

async function skillsPage(page: Page, context: BrowserContext, ctx: Ctx) {
  await chatPage(page, context, ctx);
  await page.getByRole('button', { name: '技能 · SKILLS' }).click();
  await page.locator('.sk-card').first().waitFor();
}

/** The settings page on `tab`, once `ready` shows in it. */
async function settingsTab(page: Page, context: BrowserContext, ctx: Ctx, tab: string, ready: string) {
  await chatPage(page, context, ctx);
  await fromAccountMenu(page, '设置');
  const frame = page.locator('.settings-frame');
  await frame.getByRole('tab', { name: tab }).click();
  await frame.getByText(ready).first().waitFor();
}

async function connectors(page: Page, context: BrowserContext, ctx: Ctx) {
  await chatPage(page, context, ctx);
  await page.getByRole('button', { name: '连接器' }).click();
  await page.getByRole('heading', { name: '连接器' }).waitFor();
  await page.locator('.secrets-platform').first().waitFor();
  // Off the tabs, where the sidebar's button was.
  await page.mouse.move(600, 30);
}

/** The member center on `tab`; orders given are the demo user's besides its paid one. */
async function memberCenter(page: Page, context: BrowserContext, ctx: Ctx, tab: string, orders: Record<string, unknown>[] = []) {
  const reply = await chatPage(page, context, ctx);
  if (orders.length > 0) await standInControl(ctx.service.url, 'POST', '/__control/pay/orders', { userId: reply.user['id'], orders });
  await page.locator('.account-btn').click();
  await page.getByText('会员中心 / 充值').click();
  await page.getByRole('heading', { name: '会员中心' }).waitFor();
  await page.getByRole('tab', { name: '积分充值', selected: true }).waitFor();
  if (tab !== '积分充值') await page.getByRole('tab', { name: tab }).click();
  await page.getByRole('tab', { name: tab, selected: true }).waitFor();
}

// A pending order with a fixed id: the QR picture the service draws follows the id.
const PENDING_ORDER = { id: '3f6c2a9e-5b1d-4e87-9c0a-7d2e4f8b1a63', status: 'pending', title: '基础包', amountFen: 2_990, credits: 3_000, packageId: 'pack_29_9', createdAt: NOW - 5 * 60_000 };

// When the page first asks the shell for an update (web/desktop/updater.ts).
const UPDATE_FIRST_CHECK_MS = 10_000;

const RELEASE_NOTES = '本次更新内容：\n\n- 对话列表加载更快\n- 修复了文件预览偶尔空白的问题\n- 设置页新增字体大小选项';

export const SCENES: Scene[] = [
  { name: 'signin', run: (page, _c, ctx) => openSignIn(page, ctx, '/login') },
  {
    name: 'signin-focus-error',
    async run(page, _c, ctx) {
      await openSignIn(page, ctx, '/login');
      await page.getByRole('button', { name: '登录', exact: true }).click();
      await page.locator('.login-error').waitFor();
      await page.getByPlaceholder('请输入账号').focus();
    },
  },
  {
    name: 'signin-remembered',
    async run(page, _c, ctx) {
      await openSignIn(page, ctx, '/login');
      await page.locator('.auth-remember').click();
      await page.locator('.auth-remember input:checked').waitFor({ state: 'attached' });
    },
  },
  {
    name: 'signin-busy',
    async run(page, _c, ctx) {
      await openSignIn(page, ctx, '/login');
      // The reply is held back long enough for the shot of the busy button.
      await ctx.service.delay({ method: 'POST', path: '/api/auth/login/account', ms: 60_000, times: 1 });
      await page.getByPlaceholder('请输入账号').fill('13800000000');
      await page.getByPlaceholder('请输入密码').fill('Demo@2026');
      await page.getByPlaceholder('请输入验证码').fill('ABCD');
      await page.getByRole('button', { name: '登录', exact: true }).click();
      await page.locator('.auth-submit .spinner').waitFor();
    },
  },
  { name: 'register', run: (page, _c, ctx) => openSignIn(page, ctx, '/register') },
  // Below the two-column width the brand column goes and the form stands alone.
  { name: 'register-narrow', viewport: { width: 640, height: 680 }, run: (page, _c, ctx) => openSignIn(page, ctx, '/register') },
  {
    name: 'register-toast',
    async run(page, _c, ctx) {
      await openSignIn(page, ctx, '/register');
      await page.getByRole('button', { name: '注册并登录' }).click();
      await page.locator('#toast-root .toast').waitFor();
    },
  },
  {
    name: 'workspace',
    async run(page, context, ctx) {
      await signedIn(context, ctx, false);
      await page.goto(ctx.app + '/workspace');
      await page.locator('.workspace-card.selected').waitFor();
    },
  },
  {
    name: 'workspace-large-font',
    async run(page, context, ctx) {
      await signedIn(context, ctx, false);
      await context.addInitScript(() => {
        localStorage.setItem('nestwise-settings', JSON.stringify({ state: { fontSize: 'large' }, version: 0 }));
      });
      await page.goto(ctx.app + '/workspace');
      await page.locator('.workspace-card.selected').waitFor();
    },
  },
  {
    name: 'chat',
    async run(page, context, ctx) {
      await signedIn(context, ctx, true);
      await page.goto(ctx.app + '/chat');
      await chatShown(page);
    },
  },
  { name: 'chat-broadcast-error', run: (p, c, ctx) => chatWithBroadcast(p, c, ctx, 500, '服务维护中，请稍后') },
  { name: 'chat-broadcast-credits', run: (p, c, ctx) => chatWithBroadcast(p, c, ctx, 452, '') },
  { name: 'chat-broadcast-warn', run: (p, c, ctx) => chatWithBroadcast(p, c, ctx, 429, '') },
  {
    // Three at once, as the service's replies bring them: two calls of the chat page's start
    // refused (one with a text too long for a line) and an error frame of the agent's.
    name: 'chat-broadcast-stack',
    async run(page, context, ctx) {
      await signedIn(context, ctx, true);
      await ctx.service.fail({ method: 'POST', path: '/api/client/presence', status: 505, times: 1,
        error: '一条很长很长的说明文字，长到一行放不下，末尾应当被省略号截断，而不是把横幅撑宽或者换行显示出来' });
      await ctx.service.fail({ method: 'GET', path: '/api/user/notifications/unread-count', status: 403, times: 1 });
      await standInControl(ctx.service.url, 'POST', '/__control/agent/script', { steps: [{ send: { type: 'error', code: 401, message: '' } }] });
      await page.goto(ctx.app + '/chat');
      await chatShown(page);
      await page.locator('[data-broadcast-code="403"]').waitFor();
      await page.getByPlaceholder(/^输入消息/).fill('你好');
      await page.keyboard.press('Enter');
      await page.locator('[data-broadcast-code="401"]').waitFor();
    },
  },
  {
    name: 'confirm',
    async run(page, context, ctx) {
      await signedIn(context, ctx, true);
      await page.goto(ctx.app + '/chat');
      await page.locator('.account-btn').click();
      await page.getByRole('menuitem', { name: '退出' }).click();
      await page.getByRole('dialog').waitFor();
    },
  },
  {
    name: 'toasts',
    devOnly: 'three kinds of toast at once come from no one action, and each closes itself after 3 to 5 s of '
      + 'the page\'s own timers: sooner than the eight looks of a scene take, and a clock stopped to hold them '
      + 'stops axe\'s timers too. One toast stands in register-toast.',
    async run(page, _c, ctx) {
      await openSignIn(page, ctx, '/login');
      await inPage(page, '/core/notices/toast.ts', `
        mod.toast.success('已保存');
        mod.toast.error('上传失败，请重试');
        mod.toast.info('有新版本可用');`);
      await page.locator('#toast-root .toast').nth(2).waitFor();
    },
  },
  {
    // The service closes the chat's socket as when the account signs in on another device.
    name: 'kicked',
    async run(page, context, ctx) {
      const reply = await chatPage(page, context, ctx);
      // The socket opens with the first message.
      await page.getByPlaceholder(/^输入消息/).fill('你好');
      await page.keyboard.press('Enter');
      const deadline = Date.now() + 15_000;
      const close = () => standInControl<{ closed: number }>(ctx.service.url, 'POST', '/__control/agent/close', { userId: reply.user['id'], code: 4002 });
      while ((await close()).closed === 0) {
        if (Date.now() > deadline) throw new Error('the chat\'s socket never opened');
        await page.waitForTimeout(100);
      }
      await page.getByRole('alertdialog').waitFor();
      await page.waitForURL(/\/login$/);
      await page.locator('.login-captcha-img img').waitFor();
    },
  },
  {
    name: 'update-offer',
    clockRuns: true,
    run: (page, context, ctx) => updateDialog(page, context, ctx, { version: '1.0.1', body: RELEASE_NOTES }),
  },
  {
    name: 'update-offer-no-notes',
    clockRuns: true,
    run: (page, context, ctx) => updateDialog(page, context, ctx, { version: '1.0.1', body: null }),
  },
  {
    // Notes past 200 px scroll inside the panel.
    name: 'update-offer-long-notes',
    clockRuns: true,
    run: (page, context, ctx) => updateDialog(page, context, ctx, {
      version: '2.0.0',
      body: Array.from({ length: 30 }, (_, i) => `- 第 ${i + 1} 项改进：一条相当长的说明文字，用来看换行和滚动是否正常`).join('\n'),
    }),
  },
  {
    name: 'update-installing',
    clockRuns: true,
    run: (page, context, ctx) => updateDialog(page, context, ctx, { version: '1.0.1', body: RELEASE_NOTES }, 'pending'),
  },
  {
    name: 'update-error',
    clockRuns: true,
    run: (page, context, ctx) => updateDialog(page, context, ctx, { version: '1.0.1', body: RELEASE_NOTES },
      { rejects: '`Download request failed with status: 404 Not Found`' }),
  },
  {
    name: 'update-readonly',
    clockRuns: true,
    run: (page, context, ctx) => updateDialog(page, context, ctx, { version: '1.0.1', body: RELEASE_NOTES },
      { rejects: 'E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）' }),
  },
  {
    // A package install: the package manager's way instead of replacing the program.
    name: 'update-package-guide',
    clockRuns: true,
    run: (page, context, ctx) => updateDialog(page, context, ctx, { version: '1.0.1', body: RELEASE_NOTES },
      { rejects: 'E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）' }, 'guide'),
  },
  {
    name: 'update-package-saved',
    clockRuns: true,
    run: (page, context, ctx) => updateDialog(page, context, ctx, { version: '1.0.1', body: RELEASE_NOTES },
      { rejects: 'E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）' }, 'saved'),
  },
  { name: 'knowledge-files', run: knowledgePanel },
  {
    name: 'knowledge-folder',
    async run(page, context, ctx) {
      await knowledgePanel(page, context, ctx);
      await kbRow(page, '产品文档').click();
      await kbRow(page, '设计稿').click();
      await kbRow(page, '界面说明.txt').waitFor();
      await kbPanel(page).locator('.kb-crumb-loading').waitFor({ state: 'detached' });
      // Off the row that came in under the pointer.
      await page.mouse.move(600, 600);
    },
  },
  {
    name: 'knowledge-tiles',
    async run(page, context, ctx) {
      await knowledgePanel(page, context, ctx);
      await kbPanel(page).getByTitle('平铺模式').click();
      await kbPanel(page).locator('.kb-tile').first().waitFor();
    },
  },
  {
    // The folders' outline, the folder moved and what lies inside it dimmed.
    name: 'knowledge-move',
    async run(page, context, ctx) {
      await knowledgePanel(page, context, ctx);
      await kbRow(page, '产品文档').click({ button: 'right' });
      await page.getByRole('menuitem', { name: '移动到…' }).click();
      await page.getByRole('dialog', { name: '移动「产品文档」' }).waitFor();
    },
  },
  {
    name: 'knowledge-trash',
    async run(page, context, ctx) {
      await knowledgePanel(page, context, ctx);
      await kbPanel(page).getByRole('tab', { name: /回收站/ }).click();
      await kbRow(page, '旧方案.txt').waitFor();
    },
  },
  {
    name: 'knowledge-graph',
    clockRuns: true,
    async run(page, context, ctx) {
      await knowledgePanel(page, context, ctx);
      // The layout runs a fixed number of ticks from the same places, one a frame, but stops early
      // past a time: on a clock that only moves when told, every run draws the same ticks.
      await page.clock.pauseAt(NOW + 60 * 60_000);
      await kbPanel(page).getByRole('tab', { name: '知识图谱' }).click();
      await page.getByText('加载知识图谱...').waitFor({ state: 'detached' });
      // The canvas takes the graph on a timer; the view then zooms to suit the number of nodes.
      const ratio = page.getByTitle('重置缩放');
      while ((await page.locator('.kg-canvas canvas').count()) === 0 || (await ratio.textContent()) === '100%') {
        await page.clock.runFor(50);
      }
      await page.clock.runFor(20_000);
    },
  },
  { name: 'works', run: worksPanel },
  {
    name: 'works-list',
    async run(page, context, ctx) {
      await worksPanel(page, context, ctx);
      await page.locator('.works-page').getByTitle('列表').click();
      await page.locator('.works-page .works-row-name').first().waitFor();
    },
  },
  { name: 'notifications', run: notificationCenter },
  {
    name: 'notification-detail',
    async run(page, context, ctx) {
      await notificationCenter(page, context, ctx);
      await page.locator('.ntf-row').nth(1).click();
      await page.locator('.ntf-detail').waitFor();
    },
  },
  { name: 'tasks', run: scheduledTasks },
  {
    name: 'tasks-edit-time',
    async run(page, context, ctx) {
      await scheduledTasks(page, context, ctx);
      await page.locator('.st-card').filter({ hasText: '每日行业简报' }).getByRole('button', { name: '修改时间' }).click();
      await page.getByRole('button', { name: '保存修改' }).waitFor();
    },
  },
  {
    name: 'tasks-templates',
    async run(page, context, ctx) {
      await scheduledTasks(page, context, ctx);
      await page.getByRole('dialog', { name: '定时任务' }).getByRole('button', { name: '新建任务' }).click();
      await page.getByRole('heading', { name: '任务模板' }).waitFor();
    },
  },
  { name: 'skills', run: skillsPage },
  {
    name: 'skills-template',
    async run(page, context, ctx) {
      await skillsPage(page, context, ctx);
      await page.locator('.sk-page').getByRole('button', { name: '新建技能' }).click();
      await page.getByText('用 skill-creator 创建技能').waitFor();
    },
  },
  { name: 'settings-general', run: (p, c, ctx) => settingsTab(p, c, ctx, '通用', '文件保存目录') },
  { name: 'settings-account', hide: ['.set-avatar-id'], run: (p, c, ctx) => settingsTab(p, c, ctx, '账户', '个人资料') },
  { name: 'settings-workspace', run: (p, c, ctx) => settingsTab(p, c, ctx, '工作空间', '默认') },
  {
    name: 'settings-usage',
    clockRuns: true,
    async run(page, context, ctx) {
      await settingsTab(page, context, ctx, '用量统计', '用量统计');
      await page.locator('.usage-chart').first().waitFor();
      await page.waitForFunction(() => {
        const charts = document.querySelectorAll('.usage-chart');
        return charts.length > 0 && Array.from(charts).every((c) => c.hasAttribute('data-drawn'));
      });
    },
  },
  { name: 'settings-about', run: (p, c, ctx) => settingsTab(p, c, ctx, '关于岚序', '开源组件声明') },
  { name: 'connectors-credentials', run: connectors },
  {
    name: 'connectors-mcp',
    async run(page, context, ctx) {
      await connectors(page, context, ctx);
      await page.getByRole('tab', { name: 'MCP 服务' }).click();
      await page.getByTestId('mcp-row').nth(1).waitFor();
      await page.mouse.move(600, 30);
    },
  },
  {
    name: 'member-profile',
    hide: ['.bl-profile-line[title="用户ID"]'],
    run: (p, c, ctx) => memberCenter(p, c, ctx, '个人信息'),
  },
  { name: 'member-recharge', run: (p, c, ctx) => memberCenter(p, c, ctx, '积分充值') },
  {
    name: 'member-orders',
    // The number of the demo's paid order comes from its random id.
    hide: [`[data-order-id]:not([data-order-id="${PENDING_ORDER.id}"]) .bl-order-foot .bl-muted`],
    async run(page, context, ctx) {
      await memberCenter(page, context, ctx, '订单记录', [PENDING_ORDER]);
      await page.locator(`[data-order-id="${PENDING_ORDER.id}"]`).waitFor();
    },
  },
  {
    name: 'member-invoices',
    // The paid order offered for an invoice, with the start of its random id.
    hide: ['.bl-eligible-main small'],
    async run(page, context, ctx) {
      await memberCenter(page, context, ctx, '发票管理');
      await page.locator('.bl-eligible-main').first().waitFor();
    },
  },
  {
    name: 'payment-channels',
    async run(page, context, ctx) {
      await memberCenter(page, context, ctx, '积分充值');
      await page.getByRole('radio', { name: /新人体验包/ }).click();
      await page.getByText('NEWBIE2026').waitFor();
      await page.getByRole('button', { name: '立即充值 ¥0.01' }).click();
      await page.locator('.bl-pay-layer').getByText('新人体验包 · ¥0.01').waitFor();
    },
  },
  {
    name: 'payment-qr',
    async run(page, context, ctx) {
      await memberCenter(page, context, ctx, '订单记录', [PENDING_ORDER]);
      // Only the pending order, whose number is fixed, under the dialog.
      await page.getByRole('tab', { name: /^待支付/ }).click();
      await page.locator('[data-order-id]').nth(1).waitFor({ state: 'detached' });
      await page.locator(`[data-order-id="${PENDING_ORDER.id}"]`).getByRole('button', { name: '继续支付' }).click();
      const dialog = page.locator('.bl-pay-layer');
      await dialog.getByRole('button', { name: /微信支付/ }).click();
      await dialog.getByAltText('微信扫码支付').waitFor();
    },
  },
];

async function capture(outDir: string, buildDir: string | undefined) {
  const port = Number(process.env.E2E_STANDIN_PORT ?? 18787);
  const apiBase = `http://127.0.0.1:${port}`;
  // The works' content server on the next port, as the test builds' page policy admits it.
  const standIn = await createStandIn({ port, contentPort: port + 1, host: '127.0.0.1', control: true, now: () => NOW });
  const service = new StandInControl(standIn.url);

  let app: string;
  let stopSite: () => Promise<void>;
  if (buildDir) {
    const site = await serveStatic(resolve(buildDir));
    app = site.url;
    stopSite = site.close;
  } else {
    // The config reads the service address when it loads.
    process.env.VYT_API_BASE = apiBase;
    const { createServer } = await import('vite');
    const webRoot = resolve(import.meta.dirname, '../../web');
    const server = await createServer({
      root: webRoot,
      configFile: join(webRoot, 'vite.config.ts'),
      logLevel: 'warn',
      server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
    });
    await server.listen();
    const addr = server.httpServer?.address();
    if (!addr || typeof addr !== 'object') throw new Error('the dev server has no address');
    app = `http://127.0.0.1:${addr.port}`;
    stopSite = () => server.close();
  }

  const ctx: Ctx = { app, service, dev: !buildDir };
  await mkdir(outDir, { recursive: true });
  // Drawn in one pass, an edge comes out the same in every run; repaints of parts of the page
  // (the captcha arriving after the form) otherwise vary its anti-aliasing from run to run.
  const browser: Browser = await launchChromium(['--disable-partial-raster']);
  try {
    for (const scene of SCENES) {
      if (scene.devOnly && !ctx.dev) {
        console.log(`skip ${scene.name} (needs the dev server)`);
        continue;
      }
      for (const theme of THEMES) await shoot(browser, scene, theme, ctx, outDir);
    }
  } finally {
    await browser.close();
    await stopSite();
    await standIn.close();
  }
}

/** The scene's clock and the fixed captcha, before its page opens. */
export async function prepareContext(context: BrowserContext, scene: Scene) {
  if (scene.clockRuns) await context.clock.install({ time: NOW });
  else await context.clock.setFixedTime(NOW);
  await context.route('**/api/auth/captcha', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(FIXED_CAPTCHA) }));
}

async function shoot(browser: Browser, scene: Scene, theme: Theme, ctx: Ctx, outDir: string) {
  await ctx.service.reset();
  await ctx.service.clearFailures();
  // The theme setting defaults to following the system, so the colour scheme picks it.
  const context = await browser.newContext({ locale: 'zh-CN', timezoneId: TIME_ZONE, viewport: scene.viewport ?? VIEWPORT, colorScheme: theme });
  try {
    await prepareContext(context, scene);
    const page = await context.newPage();
    await scene.run(page, context, ctx);
    await page.waitForFunction((t) => (document.documentElement.getAttribute('data-theme') ?? 'dark') === t, theme);
    await settled(page);
    // Finite animations are run to their end; the caret is hidden.
    const file = join(outDir, `${scene.name}-${theme}.png`);
    const style = scene.hide ? `${scene.hide.join(', ')} { visibility: hidden !important; }` : undefined;
    await page.screenshot({ path: file, animations: 'disabled', caret: 'hide', style });
    console.log(`shot ${file}`);
  } finally {
    await context.close();
  }
}

// Compares in Chromium's canvas, so the tool needs no image library of its own.
async function compare(beforeDir: string, afterDir: string, diffDir: string) {
  const names = (await readdir(beforeDir)).filter((f) => f.endsWith('.png')).sort();
  const afterNames = new Set((await readdir(afterDir)).filter((f) => f.endsWith('.png')));
  await mkdir(diffDir, { recursive: true });
  const browser = await launchChromium();
  const page = await browser.newPage();
  // tsx keeps function names through a helper that the page does not have.
  await page.addInitScript('globalThis.__name = (f) => f');
  await page.goto('about:blank');
  let differing = 0;
  try {
    for (const name of names) {
      if (!afterNames.has(name)) {
        console.log(`missing  ${name}`);
        differing++;
        continue;
      }
      const a = (await readFile(join(beforeDir, name))).toString('base64');
      const b = (await readFile(join(afterDir, name))).toString('base64');
      const result = await page.evaluate(diffInPage, [a, b] as const);
      if (result.size) {
        console.log(`size     ${name}: ${result.size}`);
        differing++;
      } else if (result.pixels === 0) {
        console.log(`same     ${name}`);
      } else {
        differing++;
        const box = result.box!;
        console.log(`differ   ${name}: ${result.pixels} pixels in x ${box[0]}-${box[2]}, y ${box[1]}-${box[3]}, max channel delta ${result.maxDelta}`);
        await writeFile(join(diffDir, name), Buffer.from(result.diff!, 'base64'));
      }
    }
  } finally {
    await browser.close();
  }
  console.log(`${names.length - differing} same, ${differing} differ`);
  return differing;
}

interface DiffResult {
  size?: string;
  pixels: number;
  maxDelta: number;
  box?: [number, number, number, number];
  diff?: string;
}

async function diffInPage([a, b]: readonly [string, string]): Promise<DiffResult> {
  const load = async (data: string) => {
    const img = new Image();
    img.src = `data:image/png;base64,${data}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const g = canvas.getContext('2d')!;
    g.drawImage(img, 0, 0);
    return { canvas, data: g.getImageData(0, 0, canvas.width, canvas.height) };
  };
  const [x, y] = await Promise.all([load(a), load(b)]);
  const { width, height } = x.data;
  if (width !== y.data.width || height !== y.data.height) {
    return { size: `${width}x${height} against ${y.data.width}x${y.data.height}`, pixels: 0, maxDelta: 0 };
  }
  // The diff picture: the before shot faded, differing pixels in red.
  const out = new ImageData(width, height);
  let pixels = 0;
  let maxDelta = 0;
  const box: [number, number, number, number] = [width, height, -1, -1];
  for (let i = 0; i < x.data.data.length; i += 4) {
    let delta = 0;
    for (let c = 0; c < 4; c++) delta = Math.max(delta, Math.abs(x.data.data[i + c]! - y.data.data[i + c]!));
    const p = i / 4;
    if (delta > 0) {
      pixels++;
      maxDelta = Math.max(maxDelta, delta);
      const px = p % width;
      const py = Math.floor(p / width);
      box[0] = Math.min(box[0], px);
      box[1] = Math.min(box[1], py);
      box[2] = Math.max(box[2], px);
      box[3] = Math.max(box[3], py);
      out.data.set([255, 0, 0, 255], i);
    } else {
      const grey = (x.data.data[i]! + x.data.data[i + 1]! + x.data.data[i + 2]!) / 3;
      const faded = 200 + grey / 5;
      out.data.set([faded, faded, faded, 255], i);
    }
  }
  if (pixels === 0) return { pixels, maxDelta };
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  canvas.getContext('2d')!.putImageData(out, 0, 0);
  return { pixels, maxDelta, box, diff: canvas.toDataURL('image/png').split(',')[1] };
}

async function main() {
  const [command, ...rest] = process.argv.slice(2);
  if (command === 'capture' && rest[0]) {
    const at = rest.indexOf('--build');
    await capture(resolve(rest[0]), at >= 0 ? rest[at + 1] : undefined);
  } else if (command === 'compare' && rest.length === 3) {
    const differing = await compare(resolve(rest[0]!), resolve(rest[1]!), resolve(rest[2]!));
    process.exitCode = differing === 0 ? 0 : 1;
  } else {
    console.error('usage: screens.ts capture <out-dir> [--build <web-build-dir>] | compare <before> <after> <diff-dir>');
    process.exitCode = 2;
  }
}

// Run as a script; the tests import the scenes.
if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) await main();
