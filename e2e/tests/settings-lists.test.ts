// The lists of the settings page, the connectors panel and the workspace page in Chromium against
// the stand-in, when the service fails, answers with something that is no list, or answers with
// 20,000 elements; a refused about link; the usage cards with large figures.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { chatShown } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { aboutLinksReply, credentialsReply, HUGE, mcpReply, onePlatformReply, usageReply, workspacesReply } from '../support/hugeLists.ts';
import { apiSignIn, storeSession, type LoginReply } from '../support/session.ts';
import { shooter } from '../support/shots.ts';

const env = useEnv();
const shoot = shooter('settings-lists', { animations: 'disabled' });

const BAD_REPLY = '服务返回的数据无效，请稍后重试';

interface Screen {
  name: string;
  path: (ws: string) => string;
  /** Signed in with no workspaces, on the workspace page. */
  workspacePage?: boolean;
  /** From the chat page to the screen, which reads its list on the way. */
  open(page: Page): Promise<void>;
  /** What a good list draws, once it is read. */
  drawn: string;
}

async function settingsTab(page: Page, tab: string) {
  await page.locator('.account-btn').click();
  await page.getByRole('menuitem').filter({ hasText: /^设置$/ }).click();
  await page.locator('.settings-frame').getByRole('tab', { name: tab }).click();
}

async function connectorsTab(page: Page, tab: string) {
  await page.getByRole('button', { name: '连接器' }).click();
  await page.getByRole('heading', { name: '连接器' }).waitFor();
  await page.getByRole('tab', { name: tab }).click();
}

const MCP: Screen = { name: 'MCP 服务', path: (ws) => `/api/user/workspaces/${ws}/mcp`, open: (p) => connectorsTab(p, 'MCP 服务'), drawn: '[data-testid="mcp-row"]' };
const CREDENTIALS: Screen = { name: '平台账号', path: (ws) => `/api/user/workspaces/${ws}/credentials`, open: (p) => connectorsTab(p, '平台账号'), drawn: '[data-testid="credential-card"]' };
const USAGE: Screen = { name: '用量统计', path: () => '/api/user/me/usage/dashboard', open: (p) => settingsTab(p, '用量统计'), drawn: '.usage-cards' };
const ABOUT: Screen = { name: '关于', path: () => '/api/about-links', open: (p) => settingsTab(p, '关于岚序'), drawn: '.about-link' };
const WORKSPACE_TAB: Screen = { name: '工作空间 tab', path: () => '/api/user/workspaces', open: (p) => settingsTab(p, '工作空间'), drawn: '.ws-row' };
const WORKSPACE_PAGE: Screen = { name: '工作空间 page', path: () => '/api/user/workspaces', workspacePage: true, open: async () => {}, drawn: '.workspace-card' };

/** The screen in a fresh profile of the demo user, at 1280 × 800; failures set before it opens. */
async function openScreen(screen: Screen, before: (ws: string) => Promise<unknown> = async () => {}): Promise<{ page: Page; reply: LoginReply; ws: string }> {
  const reply = await apiSignIn(env.service);
  const ws = reply.workspaces[0]!.id;
  const { context, page } = await env.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await storeSession(context, screen.workspacePage ? { ...reply, workspaces: [] } : reply, screen.workspacePage ? null : ws);
  if (screen.workspacePage) {
    await before(ws);
    await page.goto(`${env.app}/workspace`);
  } else {
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    await before(ws);
    await screen.open(page);
  }
  return { page, reply, ws };
}

/** Pictures of the screen in the light and the dark theme, for people to look at. */
async function shootBoth(page: Page, name: string) {
  for (const theme of ['light', 'dark'] as const) {
    await page.emulateMedia({ colorScheme: theme });
    await shoot(page, `${name}-${theme}`);
  }
}

/** The screen's own failure line (not a toast). */
// Neither a toast nor the broadcast bar, which a 500 raises as well.
const failure = (page: Page) => page.locator('[role="alert"]:not(.toast):not(.broadcast-banner)');

describe('a list that cannot be read says so, with 重试, and is never shown as empty', () => {
  // The usage dashboard falls back to the plain report: both fail here.
  const failBoth = (status: number, body: { error?: string; rawBody?: string }) => async (ws: string, screen: Screen) => {
    await env.service.fail({ method: 'GET', path: screen.path(ws), status, ...body, times: 1 });
    if (screen === USAGE) await env.service.fail({ method: 'GET', path: '/api/user/me/usage', status, ...body, times: 1 });
  };
  const cases: [string, (ws: string, screen: Screen) => Promise<void>, string][] = [
    ['a 500 with the service\'s message', failBoth(500, { error: '服务繁忙，请稍后再试' }), '服务繁忙，请稍后再试'],
    ['a 500 without one', failBoth(500, { rawBody: '<html>oops</html>' }), '请求失败 (500)'],
    ['a reply that is no list', failBoth(200, { rawBody: '{"items":"none","workspaces":"none"}' }), BAD_REPLY],
  ];
  for (const screen of [MCP, CREDENTIALS, USAGE, WORKSPACE_PAGE, WORKSPACE_TAB]) {
    for (const [what, fail, text] of cases) {
      // The usage dashboard's reply is an object with lists in it, read as far as it goes.
      if (screen === USAGE && text === BAD_REPLY) continue;
      test(`${screen.name}: ${what}`, async () => {
        const { page } = await openScreen(screen, (ws) => fail(ws, screen));
        await failure(page).filter({ hasText: text }).waitFor();
        // No empty list beside the failure.
        assert.equal(await page.getByText(/还没有|暂无/).count(), 0, 'an empty list is shown');
        await shootBoth(page, `failed-${screen.name}-${cases.findIndex((c) => c[2] === text)}`);
        await failure(page).getByRole('button', { name: '重试' }).click();
        await page.locator(screen.drawn).first().waitFor();
        await failure(page).waitFor({ state: 'detached' });
        await page.context().close();
      });
    }
  }

  test('关于: a failed read says so above the built-in links, and 重试 brings the published ones', async () => {
    for (const [fail, text] of [
      [{ status: 500, error: '服务繁忙，请稍后再试' }, '服务繁忙，请稍后再试'],
      [{ status: 200, rawBody: '{"not":"a list"}' }, BAD_REPLY],
    ] as const) {
      const { page } = await openScreen(ABOUT, (ws) => env.service.fail({ method: 'GET', path: ABOUT.path(ws), ...fail, times: 1 }));
      await failure(page).filter({ hasText: text }).waitFor();
      assert.equal(await page.locator('.about-link').count(), 7, 'the built-in links stay usable');
      await failure(page).getByRole('button', { name: '重试' }).click();
      await failure(page).waitFor({ state: 'detached' });
      assert.equal(await page.locator('.about-link').count(), 7);
      await page.context().close();
    }
  });

  test('a failed reload of the usage figures keeps them and says so', async () => {
    const { page } = await openScreen(USAGE);
    await page.locator('.usage-cards').first().waitFor();
    await env.service.fail({ method: 'GET', path: '/api/user/me/usage/dashboard', status: 500, times: 1 });
    await env.service.fail({ method: 'GET', path: '/api/user/me/usage', status: 503, error: '统计服务维护中', times: 1 });
    await page.getByRole('button', { name: '刷新用量统计' }).click();
    await failure(page).filter({ hasText: '统计服务维护中' }).waitFor();
    assert.equal(await page.locator('.usage-cards').count(), 2, 'the figures stay');
    await page.context().close();
  });

  test('a failed usage log of an account says so instead of 暂无记录', async () => {
    const { page } = await openScreen(CREDENTIALS);
    const card = page.getByTestId('credential-card').first();
    await card.waitFor();
    await page.route('**/usages', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"记录服务繁忙"}' }), { times: 1 });
    await card.getByRole('button', { name: '使用记录' }).click();
    await failure(page).filter({ hasText: '记录服务繁忙' }).waitFor();
    assert.equal(await page.getByText('暂无记录').count(), 0);
    await failure(page).getByRole('button', { name: '重试' }).click();
    await failure(page).waitFor({ state: 'detached' });
    await page.context().close();
  });
});

describe(`a list of ${HUGE.toLocaleString('en')} elements draws a stated number and counts the rest`, () => {
  const huge: [Screen, () => unknown, string, number, string][] = [
    [MCP, mcpReply, '[data-testid="mcp-row"]', 100, '个 MCP 服务未显示'],
    [CREDENTIALS, onePlatformReply, '[data-testid="credential-card"]', 100, '个账号未显示'],
    [CREDENTIALS, credentialsReply, '.secrets-platform', 50, '个平台未显示'],
    [WORKSPACE_TAB, workspacesReply, '.ws-row', 100, '个工作空间未显示'],
    [WORKSPACE_PAGE, workspacesReply, '.workspace-card', 100, '个工作空间未显示'],
    [USAGE, usageReply, '.usage-row:not(.head)', 100, '项未显示'],
    [ABOUT, aboutLinksReply, '.about-link', 50, '个链接未显示'],
  ];
  for (const [screen, reply, rows, shown, note] of huge) {
    test(`${screen.name}: ${rows}`, async () => {
      const body = JSON.stringify(reply());
      const { page } = await openScreen(screen, (ws) => env.service.fail({ method: 'GET', path: screen.path(ws), status: 200, rawBody: body }));
      const more = page.getByText(new RegExp(`^还有 [\\d,]+ ${note}$`));
      await more.waitFor({ timeout: 60_000 });
      assert.equal(await page.locator(rows).count(), shown);
      await shootBoth(page, `huge-${screen.name}-${shown}`);
      const text = await page.locator(rows).first().innerText();
      assert.ok(!text.includes('\u202e'), 'a reordering control reached the screen');
      assert.ok(text.length < 2000, `a row of ${text.length} characters`);
      await page.context().close();
    });
  }
});

describe('about links', () => {
  test('a refused address says why it did not open', async () => {
    const { page } = await openScreen(ABOUT, async (w) => {
      await env.service.fail({ method: 'GET', path: ABOUT.path(w), status: 200, rawBody: JSON.stringify([
        { id: 1, label: '脚本', url: 'javascript:alert(1)', sort: 1 },
        { id: 2, label: '文件', url: 'file:///etc/passwd', sort: 2 },
      ]) });
    });
    await page.locator('.about-link').filter({ hasText: '脚本' }).waitFor();
    const said = page.locator('.toast').filter({ hasText: '无法打开此链接：只支持 http、https、mailto 或 tel 地址' });
    await page.locator('.about-link').filter({ hasText: '脚本' }).click();
    await said.first().waitFor();
    await page.locator('.about-link').filter({ hasText: '文件' }).click();
    await page.waitForFunction(() => document.querySelectorAll('.toast').length >= 2);
    assert.equal(await said.count(), 2);
    assert.equal(page.context().pages().length, 1, 'nothing opened');
    await page.context().close();
  });
});

describe('usage cards', () => {
  test('large figures fit their cards whole, in both themes', async () => {
    const big = { inputTokens: 9.99e14, outputTokens: 123_456_789_012, totalTokens: 1e15, costTotal: 1e15, count: 98_765_432_109 };
    const reply = JSON.stringify({ today: { ...big, costTotal: 1562.33 }, cumulative: big, activity: [], trend: [], byCategory: [] });
    for (const theme of ['light', 'dark'] as const) {
      const { page } = await openScreen(USAGE, async () => {
        await env.service.fail({ method: 'GET', path: USAGE.path(''), status: 200, rawBody: reply });
      });
      await page.emulateMedia({ colorScheme: theme });
      await page.locator('.usage-card-value').first().waitFor();
      const cards = await page.locator('.usage-card-value').evaluateAll((els) =>
        els.map((el) => ({ text: el.textContent ?? '', scroll: el.scrollWidth, client: el.clientWidth })),
      );
      assert.equal(cards.length, 10);
      for (const c of cards) assert.ok(c.scroll <= c.client, `"${c.text}" is cut: ${c.scroll} > ${c.client}`);
      assert.equal(cards[3]!.text, '15.6 万积分');
      await shoot(page, `usage-large-figures-${theme}`);
      await page.context().close();
    }
  });
});
