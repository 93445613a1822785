// Prints what the settings screens pay for a list reply of 20,000 elements, in headless Chromium
// against the stand-in (E2E_WEB_DIR, a build pointed at it): for each screen, the time from the
// click that shows it until its list (or the part of it that it draws) is on screen, and the
// longest main-thread task meanwhile (goal: no task over 200 ms). A screen that has drawn nothing
// after BENCH_GIVE_UP_MS (30 s) is reported as such. Each screen is measured with a list of 20
// first, as the floor that the page and the machine cost without a long list.
import type { Page } from 'playwright-core';
import { benchBrowser } from './browser.ts';
import { aboutLinksReply, credentialsReply, HUGE, mcpReply, onePlatformReply, usageReply, workspacesReply } from '../e2e/support/hugeLists.ts';
import { apiSignIn, storeSession, type LoginReply } from '../e2e/support/session.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { StandInControl } from '../e2e/support/standIn.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { createStandIn } from '../stand-in/src/server.ts';
import { LONG_TASKS_FROM_START, longTasksOf } from './longTasks.ts';
import { QUICK, sized, verdict } from './stats.ts';

const webDir = process.env.E2E_WEB_DIR;
if (!webDir) throw new Error('E2E_WEB_DIR names a web build pointed at the stand-in');
const GIVE_UP = Number(process.env.BENCH_GIVE_UP_MS ?? 30_000);
const TASK_GOAL = 200;
const SMALL = 20;

const standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1', control: true });
const service = new StandInControl(standIn.url);
const site = await serveStatic(webDir);
const browser = await benchBrowser();

interface Screen {
  name: string;
  path: (ws: string) => string;
  reply: (n: number) => unknown;
  /** Signed in with no workspaces on the workspace page, rather than on the chat page. */
  workspacePage?: boolean;
  /** From the shown chat page to the click that asks for the list. */
  open(page: Page): Promise<void>;
  /** The last step: the click that shows the list. */
  show(page: Page): Promise<void>;
  drawn: string;
}

const settings = async (page: Page) => {
  await page.locator('.account-btn').click();
  await page.getByRole('menuitem').filter({ hasText: /^设置$/ }).click();
  await page.locator('.settings-frame').waitFor();
};
const connectors = async (page: Page) => {
  await page.getByRole('button', { name: '连接器' }).click();
  await page.getByRole('heading', { name: '连接器' }).waitFor();
  // Leave the platform tab, so that showing it again reads the list with the clock running.
  await page.getByRole('tab', { name: '自定义接入' }).click();
};

const SCREENS: Screen[] = [
  { name: 'MCP 服务', path: (ws) => `/api/user/workspaces/${ws}/mcp`, reply: mcpReply, open: connectors, show: (p) => p.getByRole('tab', { name: 'MCP 服务' }).click(), drawn: '[data-testid="mcp-row"]' },
  { name: '平台账号 (one platform each)', path: (ws) => `/api/user/workspaces/${ws}/credentials`, reply: credentialsReply, open: connectors, show: (p) => p.getByRole('tab', { name: '平台账号' }).click(), drawn: '[data-testid="credential-card"]' },
  { name: '平台账号 (one platform)', path: (ws) => `/api/user/workspaces/${ws}/credentials`, reply: onePlatformReply, open: connectors, show: (p) => p.getByRole('tab', { name: '平台账号' }).click(), drawn: '[data-testid="credential-card"]' },
  { name: '工作空间 tab', path: () => '/api/user/workspaces', reply: workspacesReply, open: settings, show: (p) => p.locator('.settings-frame').getByRole('tab', { name: '工作空间' }).click(), drawn: '.ws-row:has-text("空间 0")' },
  { name: '工作空间 page', path: () => '/api/user/workspaces', reply: workspacesReply, workspacePage: true, open: async () => {}, show: async () => {}, drawn: '.workspace-card' },
  { name: '用量统计', path: () => '/api/user/me/usage/dashboard', reply: usageReply, open: settings, show: (p) => p.locator('.settings-frame').getByRole('tab', { name: '用量统计' }).click(), drawn: '.usage-row:not(.head)' },
  { name: '关于', path: () => '/api/about-links', reply: aboutLinksReply, open: settings, show: (p) => p.locator('.settings-frame').getByRole('tab', { name: '关于岚序' }).click(), drawn: '.about-link:has-text("链接 0")' },
];

async function measure(screen: Screen, reply: LoginReply, n: number): Promise<string> {
  const ws = reply.workspaces[0]!.id;
  await service.clearFailures();
  const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1280, height: 800 } });
  await context.addInitScript(LONG_TASKS_FROM_START);
  await storeSession(context, screen.workspacePage ? { ...reply, workspaces: [] } : reply, screen.workspacePage ? null : ws);
  const page = await context.newPage();
  try {
    if (!screen.workspacePage) {
      await page.goto(`${site.url}/chat`);
      await page.getByRole('button', { name: '新工作任务' }).waitFor();
      await screen.open(page);
    }
    await service.fail({ method: 'GET', path: screen.path(ws), status: 200, rawBody: JSON.stringify(screen.reply(n)) });
    const from = await page.evaluate(() => performance.now());
    if (screen.workspacePage) await page.goto(`${site.url}/workspace`);
    else await screen.show(page);
    let shown = 'nothing drawn';
    try {
      await page.locator(screen.drawn).first().waitFor({ timeout: GIVE_UP });
      const at = await page.evaluate(() => new Promise<number>((done) => requestAnimationFrame(() => setTimeout(() => done(performance.now()), 0))));
      shown = `${Math.round(screen.workspacePage ? at : at - from)} ms`;
    } catch {
      shown = `nothing drawn after ${GIVE_UP / 1000} s`;
    }
    // Whatever the screen still does after drawing counts too.
    await page.waitForTimeout(sized(500, 100)).catch(() => {});
    const since = screen.workspacePage ? 0 : from;
    const tasks = (await longTasksOf(page).catch(() => [])).filter((t) => t.start + t.duration >= since);
    const longest = tasks.reduce((m, t) => Math.max(m, t.duration), 0);
    const rows = await page.locator(screen.drawn.split(' >> ')[0]!).count().catch(() => -1);
    const goal = n === sized(HUGE, 200) ? ` (${verdict(longest <= TASK_GOAL)})` : '';
    return `${screen.name.padEnd(28)} ${String(n).padStart(6)} elements: shown ${shown.padEnd(24)} longest task ${String(Math.round(longest)).padStart(5)} ms${goal}, ${rows} drawn`;
  } finally {
    await context.close();
  }
}

try {
  const reply = await apiSignIn(service);
  console.log(`Lists of ${HUGE.toLocaleString('en')} elements; goal: no main-thread task over ${TASK_GOAL} ms.`);
  console.log(`Beside each, the same screen with a list of ${SMALL}: what the machine itself costs now.`);
  // Quick: one screen for each way a screen is reached (the connectors, the settings, the workspace page).
  const ways = new Set<Screen['open']>();
  for (const screen of QUICK ? SCREENS.filter((s) => !ways.has(s.open) && ways.add(s.open)) : SCREENS) {
    if (!QUICK) console.log(await measure(screen, reply, SMALL));
    console.log(await measure(screen, reply, sized(HUGE, 200)));
  }
} finally {
  await browser.close();
  await site.close();
  await standIn.close();
}
