// The member center in Chromium against the stand-in's shop, as a user clicks: a purchase with
// the coupon chosen for it through the pay page, a QR payment the service marks paid, cancelling
// and continuing orders, the countdown's states on a controlled clock, an order expiring during a
// payment, and invoices from the title to the PDF.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { chatShown, eventually, standInControl } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { apiSignIn, storeSession, type LoginReply } from '../support/session.ts';

const env = useEnv();

const control = <T = unknown>(method: string, path: string, body?: unknown) => standInControl<T>(env.service.url, method, path, body);
interface Answered { method: string; path: string; status: number | null }
const requestsTo = (path: string) => control<Answered[]>('GET', `/__control/requests?path=${encodeURIComponent(path)}`);
interface ShopOrder { id: string; status: string; userId: string; title: string }
const shopOrders = async () => (await control<{ orders: ShopOrder[] }>('GET', '/__control/pay/orders')).orders;

/** The demo user signed in on the chat page with the member center open. */
async function memberCenter(options: { bypassCSP?: boolean; clock?: number; reply?: LoginReply } = {}): Promise<{ page: Page; reply: LoginReply }> {
  const reply = options.reply ?? (await apiSignIn(env.service));
  const { context, page } = await env.newPage({ bypassCSP: options.bypassCSP });
  await storeSession(context, reply, reply.workspaces[0]!.id);
  if (options.clock !== undefined) await page.clock.install({ time: options.clock });
  await page.goto(`${env.app}/chat`);
  await chatShown(page);
  await page.locator('.account-btn').click();
  await page.getByText('会员中心 / 充值').click();
  await page.getByRole('heading', { name: '会员中心' }).waitFor();
  await page.getByRole('tab', { name: '积分充值', selected: true }).waitFor();
  return { page, reply };
}

const toasts = (page: Page, text: string) => page.locator('.toast-message', { hasText: text });
const dialog = (page: Page) => page.locator('.bl-pay-layer');
const card = (page: Page, id: string) => page.locator(`[data-order-id="${id}"]`);

async function seedOrders(reply: LoginReply, orders: Record<string, unknown>[]): Promise<string[]> {
  return (await control<{ ids: string[] }>('POST', '/__control/pay/orders', { userId: reply.user.id, orders })).ids;
}

/** Counts the notices with `text` the page shows from now on, also those already gone again. */
async function countNotices(page: Page, text: string): Promise<() => Promise<number>> {
  await page.evaluate((t) => {
    const w = window as unknown as { __notices: number };
    w.__notices = 0;
    new MutationObserver((records) => {
      for (const r of records) for (const n of Array.from(r.addedNodes)) if (n instanceof HTMLElement && (n.textContent ?? '').includes(t)) w.__notices += 1;
    }).observe(document.body, { childList: true, subtree: true });
  }, text);
  return () => page.evaluate(() => (window as unknown as { __notices: number }).__notices);
}

describe('buying credits', () => {
  test('buys the newbie package with the coupon chosen for it, pays in the framed pay page, and is told once', async () => {
    // The browser build's policy admits the pay page's frame: it is not lifted here.
    const { page } = await memberCenter();
    await page.getByRole('radio', { name: /新人体验包/ }).click();
    await page.getByText('−¥9.89').waitFor();
    await page.getByText('NEWBIE2026').waitFor();
    await page.getByRole('button', { name: '立即充值 ¥0.01' }).click();
    await dialog(page).getByText('新人体验包 · ¥0.01').waitFor();
    await dialog(page).getByRole('button', { name: /支付宝/ }).click();
    const frame = page.frameLocator('iframe[title="支付宝支付"]');
    await frame.getByRole('button', { name: '确认付款 ¥0.01' }).click();
    await frame.getByText('支付成功，可以回到应用了').waitFor();
    await toasts(page, '充值成功，10,000 积分已到账').waitFor();
    await dialog(page).waitFor({ state: 'detached' });
    await page.locator('.bl-hero-balance').getByText('18,888').waitFor();
    // The coupon is spent and the package is at its limit.
    await page.getByRole('button', { name: /立即充值/ }).waitFor();
    assert.equal(await page.getByRole('radio', { name: /新人体验包/ }).getAttribute('aria-disabled'), 'true');
    assert.equal(await toasts(page, '充值成功').count(), 1);
    const [order] = (await shopOrders()).filter((o) => o.title === '新人体验包');
    assert.equal(order!.status, 'paid');
  });

  test('pays by QR: the picture shows, the service marks it paid, one notice and one reload with the new credits', async () => {
    const { page } = await memberCenter({ clock: Date.now() });
    await page.getByRole('radio', { name: /基础包/ }).click();
    await page.getByRole('button', { name: '立即充值 ¥29.9' }).click();
    await dialog(page).getByRole('button', { name: /微信支付/ }).click();
    const qr = dialog(page).getByAltText('微信扫码支付');
    await qr.waitFor();
    assert.match((await qr.getAttribute('src'))!, /^data:image\/svg\+xml;base64,/);
    assert.ok(await qr.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0), 'the QR picture loads under the page policy');
    const [order] = (await shopOrders()).filter((o) => o.status === 'pending');
    const notices = await countNotices(page, '充值成功');
    await env.service.clearRequests();
    await control('POST', `/__control/pay/orders/${order!.id}/paid`);
    await page.clock.runFor(3_000);
    await toasts(page, '充值成功，3,000 积分已到账').waitFor();
    await page.locator('.bl-hero-balance').getByText('11,888').waitFor();
    // Further poll periods: nothing more is announced or reloaded.
    await page.clock.runFor(9_000);
    assert.equal(await notices(), 1);
    assert.equal((await requestsTo('/api/pay/orders')).length, 1);
  });

  test('a javascript: pay page is a failed start with 重试, never framed', async () => {
    const reply = await apiSignIn(env.service);
    const [id] = await seedOrders(reply, [{ status: 'pending', title: '测试包' }]);
    const { page } = await memberCenter({ reply });
    await control('POST', '/__control/fail', { method: 'POST', path: `/api/pay/orders/${id}/pay`, status: 200, rawBody: JSON.stringify({ channel: 'alipay', payUrl: 'javascript:alert(1)' }), times: 1 });
    await page.getByRole('tab', { name: '订单记录' }).click();
    await card(page, id!).getByRole('button', { name: '继续支付' }).click();
    await dialog(page).getByRole('button', { name: /支付宝/ }).click();
    await dialog(page).getByText('发起支付失败').waitFor();
    assert.equal(await page.locator('iframe').count(), 0);
  });
});

describe('orders', () => {
  test('cancels a pending order after the question, and declining leaves it', async () => {
    const reply = await apiSignIn(env.service);
    const [id] = await seedOrders(reply, [{ status: 'pending', title: '待取消包', amountFen: 2990 }]);
    const { page } = await memberCenter({ reply });
    await page.getByRole('tab', { name: '订单记录' }).click();
    await page.getByRole('tab', { name: '全部 2' }).waitFor();
    await card(page, id!).getByRole('button', { name: '取消' }).click();
    await page.getByText('确定取消订单「待取消包」（¥29.90）吗？').waitFor();
    await page.locator('.confirm-cancel').click();
    await page.getByText('确定取消订单「待取消包」（¥29.90）吗？').waitFor({ state: 'detached' });
    assert.equal((await requestsTo(`/api/pay/orders/${id}/cancel`)).length, 0);
    await card(page, id!).getByRole('button', { name: '取消' }).click();
    await page.getByRole('button', { name: '确认' }).click();
    await toasts(page, '订单已取消').waitFor();
    await card(page, id!).locator('.bl-pill', { hasText: '已关闭' }).waitFor();
    assert.equal((await shopOrders()).find((o) => o.id === id)!.status, 'cancelled');
  });

  test('continuing an order paid meanwhile tells so and opens no dialog; one closed meanwhile says it closed', async () => {
    const reply = await apiSignIn(env.service);
    const [paid, closed] = await seedOrders(reply, [
      { status: 'pending', title: '已付包', credits: 3000 },
      { status: 'pending', title: '已关包' },
    ]);
    const { page } = await memberCenter({ reply });
    await page.getByRole('tab', { name: '订单记录' }).click();
    await card(page, closed!).waitFor();
    await control('POST', `/__control/pay/orders/${closed}/cancelled`);
    await card(page, closed!).getByRole('button', { name: '继续支付' }).click();
    await toasts(page, '订单已超时关闭，请重新下单').waitFor();
    await card(page, closed!).locator('.bl-pill', { hasText: '已关闭' }).waitFor();
    await control('POST', `/__control/pay/orders/${paid}/paid`);
    await card(page, paid!).getByRole('button', { name: '继续支付' }).click();
    await toasts(page, '该订单已支付成功，3,000 积分已到账').waitFor();
    await card(page, paid!).locator('.bl-pill', { hasText: '已完成' }).waitFor();
    assert.equal(await dialog(page).count(), 0);
  });

  test('the countdown runs normal, urgent, then closed on a controlled clock; an order kept pending past it reloads once', async () => {
    const start = Date.now();
    const reply = await apiSignIn(env.service);
    const [id] = await seedOrders(reply, [{ status: 'pending', title: '倒计时包', expiresAt: new Date(start + 6 * 60_000).toISOString(), keepPending: true }]);
    const { page } = await memberCenter({ clock: start, reply });
    await page.getByRole('tab', { name: '订单记录' }).click();
    const badge = card(page, id!).locator('.bl-countdown');
    await badge.filter({ hasText: /剩余 05:\d\d/ }).waitFor();
    assert.equal(await badge.getAttribute('class'), 'bl-countdown');
    await page.clock.runFor(70_000);
    await badge.filter({ hasText: /剩余 0[34]:\d\d/ }).waitFor();
    assert.equal(await badge.getAttribute('class'), 'bl-countdown urgent');
    await env.service.clearRequests();
    await page.clock.runFor(5 * 60_000);
    await badge.filter({ hasText: '已关闭' }).waitFor();
    await eventually(async () => (await requestsTo('/api/pay/orders')).length === 1, 'one reload on expiry');
    // The service still says pending: the rebuilt card expires again at once, without a reload.
    await card(page, id!).locator('.bl-countdown', { hasText: '已关闭' }).waitFor();
    await page.clock.runFor(10_000);
    assert.equal((await requestsTo('/api/pay/orders')).length, 1);
    assert.equal(await card(page, id!).locator('.bl-countdown').getAttribute('title'), '支付窗口已过，订单将自动关闭');
  });

  test('another order expiring during a payment keeps the dialog and its poll', async () => {
    const start = Date.now();
    const reply = await apiSignIn(env.service);
    const [paying, soon] = await seedOrders(reply, [
      { status: 'pending', title: '正在付款包', credits: 5000 },
      { status: 'pending', title: '快到期包', expiresAt: new Date(start + 20_000).toISOString() },
    ]);
    const { page } = await memberCenter({ clock: start, reply });
    await page.getByRole('tab', { name: '订单记录' }).click();
    await card(page, paying!).getByRole('button', { name: '继续支付' }).click();
    await dialog(page).getByRole('button', { name: /微信支付/ }).click();
    await dialog(page).getByAltText('微信扫码支付').waitFor();
    await env.service.clearRequests();
    await page.clock.runFor(21_000);
    await eventually(async () => (await requestsTo('/api/pay/orders')).length >= 1, 'the reload on expiry');
    await card(page, soon!).waitFor();
    assert.equal(await dialog(page).getByAltText('微信扫码支付').count(), 1);
    await control('POST', `/__control/pay/orders/${paying}/paid`);
    await page.clock.runFor(3_000);
    await toasts(page, '充值成功，5,000 积分已到账').waitFor();
    await dialog(page).waitFor({ state: 'detached' });
  });
});

describe('invoices', () => {
  test('adds a title, ticks all, applies, cancels, and opens the PDF of an issued one', async () => {
    const reply = await apiSignIn(env.service);
    await seedOrders(reply, [{ status: 'paid', title: '基础包', amountFen: 2990 }]);
    const { page } = await memberCenter({ reply });
    await page.getByRole('tab', { name: '发票管理' }).click();
    await page.getByText('演示科技有限公司').first().waitFor();

    await page.getByRole('button', { name: /添加抬头/ }).click();
    await page.getByLabel('个人').check();
    await page.getByPlaceholder('请输入姓名').fill('李四');
    await page.getByPlaceholder('用于接收 PDF 发票').fill('lisi@example.com');
    await page.getByRole('button', { name: '保存抬头' }).click();
    await toasts(page, '发票抬头已保存').waitFor();
    await page.getByText('无需税号 · lisi@example.com').waitFor();

    await page.getByRole('checkbox', { name: '全选' }).check();
    await page.locator('.bl-receipt-amount', { hasText: '¥178.90' }).waitFor();
    await page.getByRole('button', { name: '提交开票申请' }).click();
    await toasts(page, '开票申请已提交，财务处理后会发送邮件').waitFor();
    await page.getByText('1 条记录').waitFor();
    await page.getByText('暂无可开票订单').waitFor();
    await page.locator('.bl-invoice').getByRole('button', { name: '取消' }).click();
    await toasts(page, '申请已取消').waitFor();
    await page.locator('.bl-inv-status', { hasText: '已取消' }).waitFor();

    // Applied again and issued by the finance side: the PDF opens in a new window.
    await page.getByRole('checkbox', { name: '全选' }).check();
    await page.getByRole('button', { name: '提交开票申请' }).click();
    await page.getByText('2 条记录').waitFor();
    const { invoices } = await control<{ invoices: { id: string; status: string }[] }>('GET', '/__control/pay/invoices');
    const pending = invoices.find((i) => i.status === 'pending')!;
    await control('POST', `/__control/pay/invoices/${pending.id}/advance`, { status: 'issued' });
    await page.getByRole('tab', { name: '订单记录' }).click();
    await page.getByRole('tab', { name: '发票管理' }).click();
    const popup = page.context().waitForEvent('page');
    // The new window's own request names the file: its address may not be set yet when the
    // window appears, and a browser without a PDF viewer takes the file as a download.
    const asked = page.context().waitForEvent('request', (r) => r.isNavigationRequest() && /\/invoice-pdf\//.test(r.url()));
    await page.getByRole('button', { name: '下载 PDF' }).click();
    await popup;
    assert.match((await asked).url(), /\/invoice-pdf\/[0-9a-f]+\.pdf$/);
  });
});
