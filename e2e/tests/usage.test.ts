// The usage dashboard in Chromium against the stand-in, with the page's clock fixed on a Saturday,
// 7 March 2026: the ranges and the date picker as a user clicks them, the queries they send, the
// fallback to the plain report, a late reply for a range no longer chosen, the heatmap and charts.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { standInControl } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { shooter } from '../support/shots.ts';
import { apiSignIn } from '../support/session.ts';

interface UsageChecks {
  signIn(token: string, user: unknown, workspaceId?: string | null): void;
  theme(mode: 'light' | 'dark'): void;
  show(): void;
  hide(): void;
}

declare global {
  interface Window {
    __usageChecks: UsageChecks;
  }
}

const env = useEnv();

const RECORDS = [
  { date: '2026-03-07', model: 'deepseek-v3', provider: 'llm', inputTokens: 10_000, outputTokens: 5_000, costTotal: 0.5, count: 3 },
  { date: '2026-03-02', model: 'qwen-max', provider: 'llm', inputTokens: 20_000, outputTokens: 0, costTotal: 0.1, count: 1 },
  { date: '2026-01-10', model: '网页搜索', provider: 'tool', inputTokens: 0, outputTokens: 0, costTotal: 0.06, count: 2 },
  { date: '2025-06-01', model: 'deepseek-v3', provider: 'llm', inputTokens: 100_000, outputTokens: 0, costTotal: 1, count: 5 },
];

const control = <T = unknown>(method: string, path: string, body?: unknown) => standInControl<T>(env.service.url, method, path, body);

beforeEach(async () => {
  await control('DELETE', '/__control/delay');
  await control('POST', '/__control/usage', { phone: '13800000000', records: RECORDS });
  await env.service.clearRequests();
});

interface Logged { query: Record<string, string>; status: number | null }
const dashboardQueries = async () =>
  (await control<Logged[]>('GET', `/__control/requests?path=${encodeURIComponent('/api/user/me/usage/dashboard')}`)).map((r) => r.query);

const shoot = shooter('conn', { animations: 'disabled', fullPage: true });

/** The dashboard in a fresh profile; with `fixedClock` the page's Date stands still (charts then never animate to their end). */
// Neither a response's end nor a page's own promise has a deadline of its own: a test that would
// wait for ever fails after 20 s, saying what it waited for.
async function within<T>(work: Promise<T>, what: string, ms = 20_000): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const deadline = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`waited ${ms / 1000} s for ${what}`)), ms);
  });
  try {
    return await Promise.race([work, deadline]);
  } finally {
    clearTimeout(timer);
  }
}

async function openDashboard(theme: 'light' | 'dark' = 'light', fixedClock = true): Promise<Page> {
  const reply = await apiSignIn(env.service);
  const { page } = await env.newPage();
  if (fixedClock) await page.clock.setFixedTime(new Date(2026, 2, 7, 12, 0));
  await page.goto(`${env.app}/checks/usage.html`);
  await page.waitForFunction(() => window.__usageChecks !== undefined);
  await page.evaluate(([token, user, ws, mode]) => {
    window.__usageChecks.theme(mode as 'light' | 'dark');
    window.__usageChecks.signIn(token, user, ws as string);
    window.__usageChecks.show();
  }, [reply.token, reply.user, reply.workspaces[1]!.id, theme] as const);
  return page;
}

const card = (page: Page, section: '今日' | '累计', label: string) =>
  page.locator('.usage-cards').nth(section === '今日' ? 0 : 1).locator('.usage-card').filter({ has: page.locator('.usage-card-label', { hasText: new RegExp(`^${label}$`) }) }).locator('.usage-card-value');

async function cumulativeIs(page: Page, text: string) {
  await page.waitForFunction(
    (want) => document.querySelectorAll('.usage-cards')[1]?.querySelector('.usage-card-value')?.textContent === want,
    text,
  );
}

describe('usage dashboard', () => {
  test('first showing asks once for the whole account and shows the figures, the year heatmap and the consumers', async () => {
    const page = await openDashboard();
    await cumulativeIs(page, '13.5 万');
    assert.deepEqual(await dashboardQueries(), [{}], 'one call, no query, no workspace');
    assert.equal(await card(page, '累计', '累计积分').textContent(), '166 积分');
    assert.equal(await card(page, '累计', '累计请求').textContent(), '11');
    // The heatmap: 53 weeks, the largest day darkest, every day with its tooltip.
    assert.equal(await page.locator('.usage-heatmap-column').count(), 53);
    assert.equal(await page.locator('.usage-heatmap-column').last().locator('.usage-heatmap-cell').count(), 6, 'Monday to Saturday');
    const top = page.locator('.usage-heatmap-cell[data-date="2025-06-01"]');
    assert.equal(await top.getAttribute('data-level'), '3');
    assert.equal(await top.getAttribute('title'), '6月1日：10 万 token（5 次）');
    assert.equal(await page.locator('.usage-heatmap-cell[data-date="2026-03-04"]').getAttribute('title'), '3月4日：无使用');
    // The consumers: the merged language models, then the tool, by credits.
    const rows = page.locator('.usage-row:not(.head)');
    assert.deepEqual(await rows.allInnerTexts().then((t) => t.map((r) => r.split(/\s+/).join(' '))), ['对话/任务 9 13.5 万 160 积分', '网页搜索 2 — 6.0 积分']);
    // The input hint shows while the pointer is over its badge.
    await page.locator('.usage-card-hint').first().hover();
    await page.getByRole('tooltip', { name: '含系统提示+工具定义+历史上下文，缓存命中按低价计费' }).first().waitFor();
    await shoot(page, 'usage-light');
    await page.context().close();
  });

  test('the range chips ask for their dates', async () => {
    const page = await openDashboard('dark');
    await cumulativeIs(page, '13.5 万');
    await page.getByRole('button', { name: '近7日', exact: true }).first().click();
    await cumulativeIs(page, '3.5 万');
    // The trend appears with the 7-day range (its points lie in the interval).
    await page.getByText('各模型每日 Token 消耗（万），点击图例可切换显示').waitFor();
    await page.getByRole('button', { name: '今年' }).click();
    await cumulativeIs(page, '3.5 万');
    await page.getByRole('button', { name: '近30日', exact: true }).first().click();
    await page.getByRole('button', { name: '全部' }).click();
    await cumulativeIs(page, '13.5 万');
    assert.deepEqual(await dashboardQueries(), [
      {},
      { start: '2026-03-01', end: '2026-03-07' },
      { start: '2026-01-01', end: '2026-03-07' },
      { start: '2026-02-06', end: '2026-03-07' },
      {},
    ]);
    await page.context().close();
  });

  test('the trend and the weekly and cumulative charts draw, in either theme', async () => {
    const day = (n: number) => {
      const d = new Date();
      d.setDate(d.getDate() + n);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    };
    const models = ['deepseek-v3', 'qwen-max', 'glm-4-plus', 'kimi-k2', 'doubao-pro', 'minimax', 'ernie-4.0', 'qwen-vl'];
    const records = Array.from({ length: 60 }, (_, i) => i).flatMap((back) =>
      models.map((model, m) => ({ date: day(-back), model, provider: 'llm', inputTokens: (8 - m) * 1000 + back * 50, outputTokens: 500, costTotal: 0.01, count: 1 })),
    );
    await control('POST', '/__control/usage', { phone: '13800000000', records });
    for (const theme of ['dark', 'light'] as const) {
      const page = await openDashboard(theme, false);
      // Six models and 其他 in the 7-day trend.
      await page.locator('.usage-more .usage-chart[data-drawn]').waitFor();
      await shoot(page, `usage-${theme}-trend`);
      await page.getByRole('button', { name: '近30日' }).last().click();
      await page.getByRole('button', { name: '每周' }).click();
      assert.equal(await page.locator('.usage-heatmap').count(), 0);
      await page.locator('.usage-chart[data-drawn]').first().waitFor();
      await page.getByRole('button', { name: '累计', exact: true }).click();
      await page.locator('.usage-chart[data-drawn]').first().waitFor();
      await shoot(page, `usage-${theme}-cumulative`);
      await page.context().close();
    }
  });

  test('the date picker: first day at once, an earlier second day swaps, later days cannot be picked, × returns to 全部', async () => {
    const page = await openDashboard();
    await cumulativeIs(page, '13.5 万');
    const pill = page.getByTitle('自定义日期区间');
    await pill.click();
    await page.getByText('2026 年 3 月').waitFor();
    assert.equal(await page.locator('[data-day="2026-03-08"]').isDisabled(), true);
    assert.equal(await page.locator('[data-day="2026-03-07"]').isDisabled(), false);
    await page.locator('[data-day="2026-03-05"]').click();
    await page.getByText('请选择结束日期').waitFor();
    await page.locator('[data-day="2026-03-02"]').click();
    await page.getByText('2026-03-02 ~ 2026-03-05').waitFor();
    await cumulativeIs(page, '2 万');
    assert.equal(await pill.textContent(), '3/2 - 3/5');
    // The 全部 chip is the marked one while a custom interval applies.
    assert.equal(await page.getByRole('button', { name: '全部' }).getAttribute('aria-pressed'), 'true');
    // A press outside closes the popover; it opens again on the start's month.
    await page.locator('.usage-header h3').click();
    assert.equal(await page.getByText('2026-03-02 ~ 2026-03-05').count(), 0);
    await pill.click();
    await page.getByRole('button', { name: '上一月' }).click();
    await page.getByText('2026 年 2 月').waitFor();
    await page.locator('[data-day="2026-02-20"]').click(); // both set: a new interval begins
    await page.locator('[data-day="2026-02-20"]').click(); // the same day twice: one day
    await page.getByText('2026-02-20 ~ 2026-02-20').waitFor();
    await page.locator('.usage-header h3').click();
    // 近30日 clears the custom dates.
    await page.getByRole('button', { name: '近30日', exact: true }).first().click();
    await page.getByText('自定义区间').waitFor();
    await cumulativeIs(page, '3.5 万');
    // × on a custom interval returns to 全部.
    await pill.click();
    await page.locator('[data-day="2026-03-07"]').click();
    await cumulativeIs(page, '1.5 万');
    await page.getByRole('button', { name: '清空' }).click();
    await cumulativeIs(page, '13.5 万');
    assert.deepEqual(await dashboardQueries(), [
      {},
      { start: '2026-03-05' },
      { start: '2026-03-02', end: '2026-03-05' },
      { start: '2026-02-20' },
      { start: '2026-02-20', end: '2026-02-20' },
      { start: '2026-02-06', end: '2026-03-07' },
      { start: '2026-03-07' },
      {},
    ]);
    await page.context().close();
  });

  test('without the dashboard endpoint the figures come from the plain report, since 2000 and with the tool listed', async () => {
    await control('POST', '/__control/usage', { dashboard: false });
    const page = await openDashboard();
    await cumulativeIs(page, '13.5 万');
    const plain = await control<Logged[]>('GET', `/__control/requests?path=${encodeURIComponent('/api/user/me/usage')}`);
    assert.deepEqual(plain.map((r) => r.query), [{ start: '2026-03-07' }, { start: '2000-01-01' }], 'today, then everything, one after another');
    assert.deepEqual(await page.locator('.usage-row:not(.head) .usage-row-label').allInnerTexts(), ['对话/任务', '网页搜索']);
    assert.equal(await page.getByText('Token 趋势').count(), 0);
    await page.context().close();
  });

  test('a reply for a range no longer chosen is dropped', async () => {
    const page = await openDashboard();
    await cumulativeIs(page, '13.5 万');
    await env.service.delay({ method: 'GET', path: '/api/user/me/usage/dashboard', ms: 1500, times: 1 });
    // The late body is read a second time, from a copy, by the page itself: whole once that read
    // ends. The driver's own end of the request is no witness: Chromium reported it now and then as
    // aborted (net::ERR_ABORTED) on a loaded machine, and a wait on the response's end then hung.
    await page.evaluate(() => {
      const pageFetch = window.fetch;
      window.fetch = async (...args: Parameters<typeof fetch>) => {
        const res = await pageFetch(...args);
        if (res.url.includes('/usage/dashboard?start=2026-03-01')) {
          void res.clone().text().then(() => document.documentElement.setAttribute('data-late-read', 'whole'));
        }
        return res;
      };
    });
    await page.getByRole('button', { name: '近7日', exact: true }).first().click();
    await page.getByRole('button', { name: '今年' }).click();
    // 今年 and 近7日 differ only by the tool, which has no tokens: the credits tell them apart.
    await page.waitForFunction(() => document.querySelectorAll('.usage-cards')[1]?.querySelectorAll('.usage-card-value')[3]?.textContent === '66.0 积分');
    await within(page.waitForFunction(() => document.documentElement.getAttribute('data-late-read') === 'whole', undefined, { timeout: 0 }), 'the late reply to arrive whole');
    await within(page.evaluate(() => new Promise((resolve) => setTimeout(() => setTimeout(resolve, 0), 0))), 'two turns of the page\'s event loop');
    assert.equal(await card(page, '累计', '累计积分').textContent(), '66.0 积分');
    assert.equal(await page.getByRole('button', { name: '今年' }).getAttribute('aria-pressed'), 'true');
    await page.context().close();
  });

  test('when nothing can be loaded the error shows in place of the figures', async () => {
    await env.service.fail({ method: 'GET', path: '/api/user/me/usage/dashboard', status: 500 });
    await env.service.fail({ method: 'GET', path: '/api/user/me/usage', status: 503, error: '统计服务维护中' });
    const page = await openDashboard();
    await page.getByRole('alert').filter({ hasText: '统计服务维护中' }).waitFor();
    await page.context().close();
  });
});
