// The notification center in Chromium against the stand-in, as a user clicks: the account menu's
// 通知 with its unread count, tabs and badges, paging as the list scrolls, a notice's detail with
// its links, marking read, and the cursor, stuck pages and late pages as the service may answer.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { chatAsUser, chatShown, eventually, standInControl } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { apiSignIn, storeSession } from '../support/session.ts';

const env = useEnv();
beforeEach(async () => {
  await control('DELETE', '/__control/delay');
});

const control = <T = unknown>(method: string, path: string, body?: unknown) => standInControl<T>(env.service.url, method, path, body);

interface Answered { method: string; path: string; query: Record<string, string>; status: number | null; body: unknown }
const requestsTo = (path: string) => control<Answered[]>('GET', `/__control/requests?path=${encodeURIComponent(path)}`);
const listCalls = async () => (await requestsTo('/api/user/notifications')).filter((r) => r.method === 'GET');

/** A user of their own with no notices yet, signed in on the chat page. */
async function freshUser(): Promise<{ page: Page; userId: string }> {
  const seeded = await env.service.seed({ users: [{ name: '读者', phone: '13900000011', password: 'Reader@2026' }] });
  const reply = await apiSignIn(env.service, '13900000011', 'Reader@2026');
  const { context, page } = await env.newPage();
  await storeSession(context, reply, reply.workspaces[0]!.id);
  await page.goto(`${env.app}/chat`);
  await chatShown(page);
  return { page, userId: seeded.users[0]!.id };
}

async function openCenter(page: Page): Promise<void> {
  await page.locator('.account-btn').click();
  await page.getByRole('menuitem', { name: /通知/ }).click();
  await page.getByRole('heading', { name: '通知中心' }).waitFor();
}

const tab = (page: Page, name: string) => page.getByRole('tab', { name: new RegExp(`^${name}`) });
const rows = (page: Page) => page.locator('.ntf-row');

describe('reading notices', () => {
  test('the demo\'s notices by tab with unread badges, a detail with its link, and marking read', async () => {
    const { page } = await chatAsUser(env);
    // Three unread among the demo's notices: the menu shows the count.
    await page.locator('.account-btn').click();
    assert.equal(await page.getByRole('menuitem', { name: /通知/ }).locator('.account-unread-pill').textContent(), '3');
    await page.getByRole('menuitem', { name: /通知/ }).click();
    await rows(page).first().waitFor();
    assert.equal(await rows(page).count(), 5);
    // The unread update notice counts under 全部 only.
    assert.equal(await tab(page, '全部').locator('.ntf-tab-badge').textContent(), '3');
    assert.equal(await tab(page, '积分通知').locator('.ntf-tab-badge').textContent(), '1');
    assert.equal(await tab(page, '系统通知').locator('.ntf-tab-badge').textContent(), '1');
    assert.equal(await tab(page, '其他').locator('.ntf-tab-badge').count(), 0);
    await tab(page, '其他').click();
    assert.deepEqual(await rows(page).locator('.ntf-row-title').allTextContents(), ['邀请好友得积分']);
    await page.getByText('没有更多了').waitFor();

    // The system notice: its link ends before the full-width bracket, and opens a new tab.
    await tab(page, '系统通知').click();
    await rows(page).first().click();
    await page.getByRole('heading', { name: '消息详情' }).waitFor();
    const link = page.locator('.ntf-detail-content a');
    assert.equal(await link.textContent(), 'https://example.com/notice/maintenance');
    await page.context().route('https://example.com/**', (route) => route.fulfill({ body: 'ok' }));
    const [popup] = await Promise.all([page.context().waitForEvent('page'), link.click()]);
    assert.equal(popup.url(), 'https://example.com/notice/maintenance');
    assert.equal(await popup.evaluate(() => window.opener), null);
    assert.ok(page.url().endsWith('/chat'));
    await eventually(async () => (await requestsTo('/api/user/notifications/mark-read')).length === 1, 'the mark call');
    const marked = (await requestsTo('/api/user/notifications/mark-read'))[0]!.body as { ids: string[] };
    assert.equal(marked.ids.length, 1);

    await page.getByRole('button', { name: '返回' }).click();
    assert.equal(await tab(page, '系统通知').locator('.ntf-tab-badge').count(), 0);
    // A read notice opened again sends nothing.
    await rows(page).first().click();
    await page.getByRole('button', { name: '返回' }).click();
    assert.equal((await requestsTo('/api/user/notifications/mark-read')).length, 1);

    // 全部已读 on 积分通知 sends that tab's ids; on 全部, the key all.
    await tab(page, '积分通知').click();
    await page.getByRole('button', { name: '全部已读' }).click();
    await tab(page, '全部').click();
    await page.getByRole('button', { name: '全部已读' }).click();
    assert.ok(await page.getByRole('button', { name: '全部已读' }).isDisabled());
    await eventually(async () => (await requestsTo('/api/user/notifications/mark-read')).length === 3, 'three mark calls');
    const bodies = (await requestsTo('/api/user/notifications/mark-read')).map((r) => r.body as Record<string, unknown>);
    assert.equal((bodies[1]!['ids'] as string[]).length, 1);
    assert.deepEqual(bodies[2], { all: true });

    // Closing refreshes the count on the menu.
    await page.getByRole('button', { name: '关闭' }).click();
    await page.locator('.account-btn').click();
    await eventually(async () => (await page.getByRole('menuitem', { name: /通知/ }).locator('.account-unread-pill').count()) === 0, 'the count gone');
  });

  test('a notice with HTML stays text, and an empty one reads （无内容）', async () => {
    const { page, userId } = await freshUser();
    await control('POST', '/__control/notifications', {
      userId,
      notices: [
        { type: 'system', title: '<b>粗体</b>', content: '<img src=x onerror="document.title=\'pwned\'"> 见 https://a.cn/<i>' },
        { type: 'credits', title: '空通知', content: '', createdAt: '2020-01-01T00:00:00Z' },
      ],
    });
    await openCenter(page);
    assert.equal(await rows(page).first().locator('.ntf-row-title').textContent(), '<b>粗体</b>');
    await rows(page).first().click();
    assert.equal(await page.locator('.ntf-detail img, .ntf-detail b, .ntf-detail i').count(), 0);
    assert.equal(await page.locator('.ntf-detail-content a').textContent(), 'https://a.cn/<i');
    assert.notEqual(await page.title(), 'pwned');
    await page.getByRole('button', { name: '返回' }).click();
    await rows(page).nth(1).click();
    await page.getByText('（无内容）').waitFor();
  });
});

describe('paging', () => {
  test('pages load one after another while the sentinel shows, then as the list scrolls, each cursor exact', async () => {
    const { page, userId } = await freshUser();
    // Cursors written with an offset: the "+" must reach the service as itself.
    const base = Date.UTC(2026, 0, 10, 12);
    const notices = Array.from({ length: 45 }, (_, i) => {
      const t = new Date(base - i * 60_000 + 8 * 3600_000).toISOString().replace('Z', '+08:00');
      return { type: i % 2 ? 'credits' : 'system', title: `第${i + 1}条`, content: '内容', createdAt: t };
    });
    await control('POST', '/__control/notifications', { userId, pageSize: 4, notices });
    await openCenter(page);
    // Four rows do not fill the list: further pages follow until the sentinel is out of view.
    await eventually(async () => (await rows(page).count()) > 4, 'a second page');
    const before = await rows(page).count();
    assert.ok(before < 45, `${before} rows before scrolling`);
    await page.locator('.ntf-list-area').evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
    await eventually(async () => (await rows(page).count()) > before, 'a page on scrolling');
    await eventually(async () => {
      await page.locator('.ntf-list-area').evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
      return page.getByText('没有更多了').isVisible();
    }, 'the last page');
    // Only the rows in view are drawn: the last ones now, the first ones back at the top.
    assert.equal(await rows(page).last().locator('.ntf-row-title').textContent(), '第45条');
    await page.locator('.ntf-list-area').evaluate((el) => el.scrollTo({ top: 0 }));
    await eventually(async () => (await rows(page).first().locator('.ntf-row-title').textContent()) === '第1条', 'the first row drawn');
    // Every page asked for once, each older than the last row before it.
    const calls = await listCalls();
    assert.ok(calls.every((c) => c.status === 200), JSON.stringify(calls.map((c) => c.status)));
    assert.deepEqual(calls.map((c) => c.query['before'] ?? null), [null, ...[3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43].map((i) => notices[i]!.createdAt)]);
  });

  test('a page that adds no row and leaves the cursor ends paging until the next opening; a reply that is no list shows the error', async () => {
    const { page } = await freshUser();
    // The service claims more, yet answers the same page again.
    const same = { notifications: [{ id: 'x', type: 'system', title: '唯一的一条', content: '', createdAt: '2026-01-01T00:00:00+08:00', read: true }], hasMore: true };
    await env.service.fail({ method: 'GET', path: '/api/user/notifications', status: 200, rawBody: JSON.stringify(same), times: 2 });
    await openCenter(page);
    await page.getByText('没有更多了').waitFor();
    assert.equal((await listCalls()).length, 2);
    assert.equal((await listCalls())[1]!.query['before'], '2026-01-01T00:00:00+08:00');
    assert.equal(await rows(page).count(), 1);
    // Nothing more is asked while it stays open.
    await page.locator('.ntf-list-area').evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
    await page.getByRole('tab', { name: /^系统通知/ }).click();
    await page.getByRole('tab', { name: /^全部/ }).click();
    await page.getByText('没有更多了').waitFor();
    assert.equal((await listCalls()).length, 2);

    // A reply that is not a list: the error in place of the rows.
    await page.getByRole('button', { name: '关闭' }).click();
    await env.service.fail({ method: 'GET', path: '/api/user/notifications', status: 200, rawBody: JSON.stringify({ notifications: 'none' }), times: 1 });
    await openCenter(page);
    await page.getByText('服务返回的数据无效，请稍后重试').waitFor();
    assert.equal(await rows(page).count(), 0);
  });

  test('a page asked for before the latest opening is dropped', async () => {
    const { page, userId } = await freshUser();
    await control('POST', '/__control/notifications', { userId, notices: [{ title: '当前的' }] });
    // The first opening's page is held and then fails; taken, its error would stay over the
    // second opening's rows.
    await control('POST', '/__control/delay', { method: 'GET', path: '/api/user/notifications', ms: 3000, times: 1 });
    await env.service.fail({ method: 'GET', path: '/api/user/notifications', status: 500, error: '旧的请求失败', times: 1 });
    await openCenter(page);
    await page.getByText('加载中...').waitFor();
    await page.getByRole('button', { name: '关闭' }).click();
    await openCenter(page);
    await eventually(async () => (await listCalls()).filter((c) => c.status !== null).length === 2, 'both pages answered');
    await page.getByText('当前的').waitFor();
    assert.deepEqual(await rows(page).locator('.ntf-row-title').allTextContents(), ['当前的']);
    assert.equal(await page.locator('.ntf-error').count(), 0);
  });
});
