// The member center against replies the service should never send but might: a list with one
// element of the wrong shape, a cut or empty or HTML body, no answer at all, a refused PDF
// address, lists of 20,000 where tens are expected, a megabyte field; and the recharge tab's
// layout at 1280 × 800 in both themes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { chatShown } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { apiSignIn, storeSession } from '../support/session.ts';
import { shooter } from '../support/shots.ts';

const env = useEnv();
const shot = shooter('billing');

type Tab = '个人信息' | '积分充值' | '订单记录' | '发票管理';

/** The demo user on the chat page with the member center open on `tab`. */
async function openOn(tab: Tab, options: { viewport?: { width: number; height: number }; theme?: 'light' | 'dark'; before?: (page: Page) => Promise<void> } = {}): Promise<Page> {
  const reply = await apiSignIn(env.service);
  const { context, page } = await env.newPage();
  if (options.viewport) await page.setViewportSize(options.viewport);
  if (options.theme) await page.emulateMedia({ colorScheme: options.theme });
  await storeSession(context, reply, reply.workspaces[0]!.id);
  await options.before?.(page);
  await page.goto(`${env.app}/chat`);
  await chatShown(page);
  if (options.theme) await page.waitForFunction((t) => (document.documentElement.getAttribute('data-theme') ?? 'dark') === t, options.theme);
  await page.locator('.account-btn').click();
  await page.getByText('会员中心 / 充值').click();
  await page.getByRole('heading', { name: '会员中心' }).waitFor();
  // The first tab is built (and has asked for its coupons) before another is chosen.
  await page.locator('.bl-content > .bl-center .spinner').waitFor({ state: 'detached' });
  if (tab !== '积分充值') await page.getByRole('tab', { name: tab }).click();
  return page;
}

const fake = (path: string, body: string, times?: number) =>
  env.service.fail({ method: 'GET', path, status: 200, rawBody: body, ...(times === undefined ? {} : { times }) });

const errorScreen = (page: Page) => page.getByText('页面出错了');
const BAD_ELEMENTS = ['{}', 'null', '5', '"x"', '[]', '{"id":{}}'];
const withBad = (key: string, good: object) => `{"${key}":[${[...BAD_ELEMENTS, JSON.stringify(good)].join(',')}]}`;
const T = '2026-01-02T03:04:05Z';

describe('one bad element in a list', () => {
  const cases: { call: string; tab: Tab; key: string; good: object; shown: string }[] = [
    { call: '/api/pay/orders', tab: '订单记录', key: 'orders', good: { id: 'ord-good', title: '完好的订单', amountYuan: '29.90', amountFen: 2990, credits: 3000, status: 'paid', createdAt: T }, shown: '完好的订单' },
    { call: '/api/invoices/eligible-orders', tab: '发票管理', key: 'orders', good: { id: 'elig-good', title: '完好的可开票订单', paidAt: T, amountFen: 100, amountYuan: '1.00' }, shown: '完好的可开票订单' },
    { call: '/api/pay/packages', tab: '积分充值', key: 'packages', good: { id: 'pack_149', title: '完好的套餐', priceYuan: 149, credits: 15000, desc: '' }, shown: '完好的套餐' },
    { call: '/api/invoices/titles', tab: '发票管理', key: 'titles', good: { id: 'tt-good', titleType: 'personal', title: '完好的抬头', email: 'a@b.cn' }, shown: '完好的抬头' },
    { call: '/api/invoices', tab: '发票管理', key: 'invoices', good: { id: 'inv-good', title: '完好的发票', status: 'issued', createdAt: T, email: 'a@b.cn', amountYuan: '1.00' }, shown: '完好的发票' },
  ];
  for (const c of cases) {
    test(`${c.call} (${c.tab}): the bad elements are left out, the good one shows`, async () => {
      await fake(c.call, withBad(c.key, c.good));
      const page = await openOn(c.tab);
      await page.getByText(c.shown).first().waitFor();
      assert.equal(await errorScreen(page).count(), 0);
    });
  }

  test('/api/pay/coupons: the good coupon is still offered for its package and listed in 个人信息', async () => {
    await fake('/api/pay/coupons', withBad('coupons', { id: 'cp-good', code: 'GOODCODE', type: 'newbie_9_9', status: 'unused' }));
    const page = await openOn('积分充值');
    await page.getByRole('radio', { name: /新人体验包/ }).click();
    await page.locator('.bl-coupon-trigger', { hasText: 'GOODCODE' }).waitFor();
    await page.getByRole('tab', { name: '个人信息' }).click();
    await page.locator('.bl-figure.clickable').click();
    await page.locator('.bl-coupon', { hasText: 'GOODCODE' }).waitFor();
    assert.equal(await errorScreen(page).count(), 0);
  });
});

describe('a load that fails', () => {
  const BAD = '服务返回的数据无效，请稍后重试';
  const NET = '网络连接失败，请检查网络后重试';
  // `reply` null: the request gets no answer. `empty` is the text a failure must not pass for.
  const cases: { call: string; tab: Tab; reply: string | null; says: string; empty: string; after: string; times?: number }[] = [
    { call: '/api/pay/orders', tab: '订单记录', reply: '{"orders":[', says: BAD, empty: '暂无订单', after: '标准包' },
    { call: '/api/pay/orders', tab: '订单记录', reply: '{"orders":{}}', says: BAD, empty: '暂无订单', after: '标准包' },
    { call: '/api/pay/orders', tab: '订单记录', reply: null, says: NET, empty: '暂无订单', after: '标准包' },
    { call: '/api/pay/packages', tab: '积分充值', reply: '<html><body>502</body></html>', says: BAD, empty: '请选择上方充值套餐', after: '新人体验包' },
    { call: '/api/pay/packages', tab: '积分充值', reply: '{"packages":null}', says: BAD, empty: '请选择上方充值套餐', after: '新人体验包' },
    { call: '/api/invoices/titles', tab: '发票管理', reply: '', says: BAD, empty: '还没有发票抬头', after: '演示科技有限公司' },
    { call: '/api/invoices', tab: '发票管理', reply: '{"invoices":5}', says: BAD, empty: '还没有发票申请', after: '我的发票' },
    { call: '/api/invoices/eligible-orders', tab: '发票管理', reply: null, says: NET, empty: '暂无可开票订单', after: '演示科技有限公司' },
    // The recharge tab shown first asks for the coupons too.
    { call: '/api/pay/coupons', tab: '个人信息', reply: 'x', says: BAD, empty: '暂无可用优惠券', after: 'NEWBIE2026', times: 2 },
  ];
  for (const c of cases) {
    test(`${c.call} answering ${c.reply === null ? 'nothing' : JSON.stringify(c.reply.slice(0, 20))} (${c.tab}) says so with 重试, then loads`, async () => {
      if (c.reply !== null) await fake(c.call, c.reply, c.times ?? 1);
      const noAnswer = new RegExp(`${c.call.replace(/[/]/g, '\\/')}$`);
      const page = await openOn(c.tab, { before: async (p) => { if (c.reply === null) await p.route(noAnswer, (r) => r.abort('connectionfailed')); } });
      if (c.tab === '个人信息') await page.locator('.bl-figure.clickable').click();
      const failed = page.locator('.bl-load-failed', { hasText: c.says });
      await failed.waitFor();
      assert.equal(await page.getByText(c.empty).count(), 0, `not shown as "${c.empty}"`);
      const text = await page.locator('.member-center').innerText();
      assert.doesNotMatch(text, /Failed to fetch|Unexpected|JSON|Error/);
      if (c.reply === null) await page.unroute(noAnswer);
      await failed.getByRole('button', { name: '重试' }).click();
      await page.getByText(c.after).first().waitFor();
      assert.equal(await page.locator('.bl-load-failed').count(), 0);
    });
  }
});

describe('the invoice PDF', () => {
  const issued = JSON.stringify({ invoices: [{ id: 'inv-pdf', title: '已开具的发票', status: 'issued', createdAt: T, email: 'a@b.cn', amountYuan: '1.00', pdfUrl: 'x' }] });
  const cases: { url: string | null; says: string }[] = [
    { url: 'file:///etc/passwd', says: 'PDF 地址无效，无法打开' },
    { url: 'javascript:alert(1)', says: 'PDF 地址无效，无法打开' },
    { url: null, says: 'PDF 尚未生成' },
  ];
  for (const c of cases) {
    test(`an address ${c.url ?? '(none)'} is refused with "${c.says}" and nothing opens`, async () => {
      await fake('/api/invoices', issued);
      await fake('/api/invoices/inv-pdf/pdf', JSON.stringify(c.url === null ? {} : { url: c.url }));
      const page = await openOn('发票管理');
      let opened = 0;
      page.context().on('page', () => (opened += 1));
      await page.getByRole('button', { name: '下载 PDF' }).click();
      await page.locator('.toast-message', { hasText: c.says }).waitFor();
      assert.equal(opened, 0);
    });
  }
});

describe('lists far longer than a page', () => {
  const N = 20_000;
  const many = (make: (i: number) => object) => Array.from({ length: N }, (_, i) => make(i));
  const cases: { call: string; tab: Tab; body: object; rows: string; note: string }[] = [
    {
      call: '/api/pay/orders',
      tab: '订单记录',
      body: { orders: many((i) => ({ id: `ord-${i}`, title: `订单${i}`, amountYuan: '1.00', amountFen: 100, credits: 1, status: i % 2 ? 'paid' : 'pending', createdAt: T, expiresAt: '2099-01-01T00:00:00Z' })) },
      rows: '.bl-order-card',
      note: '订单',
    },
    { call: '/api/pay/packages', tab: '积分充值', body: { packages: many((i) => ({ id: `pk-${i}`, title: `套餐${i}`, priceYuan: 1, credits: 1, desc: '' })), couponsUnused: 0 }, rows: '.bl-package', note: '套餐' },
    { call: '/api/invoices/titles', tab: '发票管理', body: { titles: many((i) => ({ id: `tt-${i}`, titleType: 'personal', title: `抬头${i}`, email: 'a@b.cn' })) }, rows: '.bl-title-card', note: '抬头' },
    { call: '/api/invoices/eligible-orders', tab: '发票管理', body: { orders: many((i) => ({ id: `el-${i}`, title: `可开票${i}`, paidAt: T, amountFen: 100, amountYuan: '1.00' })) }, rows: '.bl-eligible', note: '订单' },
    { call: '/api/invoices', tab: '发票管理', body: { invoices: many((i) => ({ id: `in-${i}`, title: `发票${i}`, status: 'pending', createdAt: T, email: 'a@b.cn', amountYuan: '1.00' })) }, rows: '.bl-invoice', note: '发票' },
  ];
  for (const c of cases) {
    test(`${c.call} with ${N} elements (${c.tab}) draws a stated part and says how many more`, async () => {
      await fake(c.call, JSON.stringify(c.body));
      const page = await openOn(c.tab);
      const note = page.locator('.bl-more', { hasText: c.note });
      await note.waitFor();
      const drawn = await page.locator(c.rows).count();
      assert.ok(drawn > 0 && drawn <= 200, `${drawn} drawn`);
      assert.ok((await note.innerText()).replace(/,/g, '').includes(`${N - drawn}`), await note.innerText());
    });
  }

  test('a megabyte field is cut on the package card and the invoice record', async () => {
    const huge = '长'.repeat(1024 * 1024);
    await fake('/api/pay/packages', JSON.stringify({ packages: [{ id: 'pack_149', title: `大套餐${huge}`, priceYuan: 1, credits: 1, desc: huge }], couponsUnused: 0 }));
    await fake('/api/invoices', JSON.stringify({ invoices: [{ id: 'in-big', title: `大发票${huge}`, status: 'pending', createdAt: T, email: huge, amountYuan: '1.00', rejectReason: huge }] }));
    const page = await openOn('积分充值');
    const card = page.locator('.bl-package');
    await card.waitFor();
    assert.ok((await card.innerText()).length < 10_000);
    await page.getByRole('tab', { name: '发票管理' }).click();
    const record = page.locator('.bl-invoice');
    await record.waitFor();
    assert.ok((await record.innerText()).length < 10_000);
  });
});

describe('the recharge tab at 1280 × 800', () => {
  for (const theme of ['light', 'dark'] as const) {
    test(`${theme}: the bottom bar covers no package card scrolled into view`, async () => {
      const page = await openOn('积分充值', { viewport: { width: 1280, height: 800 }, theme });
      await page.getByText('仅限持有旧版兑换券的用户购买').waitFor();
      await shot(page, `recharge-${theme}`);
      const cards = page.locator('.bl-package');
      const n = await cards.count();
      assert.ok(n >= 7);
      for (let i = 0; i < n; i += 1) {
        const card = cards.nth(i);
        const hit = await card.evaluate((el) => {
          // Scrolled just into view from below, as scrolling down the list brings it.
          el.scrollIntoView({ block: 'end' });
          const r = el.getBoundingClientRect();
          // The card's lowest line of text, a little inside its border.
          const top = document.elementFromPoint(r.left + r.width / 2, r.bottom - 12);
          return top !== null && el.contains(top);
        });
        assert.ok(hit, `card ${i} is covered`);
      }
      await shot(page, `recharge-${theme}-end`);
    });

    test(`${theme}: a long package title keeps the cards inside the window`, async () => {
      const long = `超长套餐名称${'ABCDEFGHIJ'.repeat(30)}`;
      await fake('/api/pay/packages', JSON.stringify({ packages: [
        { id: 'pack_29_9', title: '基础包', priceYuan: 29.9, credits: 3000, desc: '' },
        { id: 'pack_149', title: long, priceYuan: 149, credits: 15000, desc: '' },
        { id: 'pack_299', title: '超值包', priceYuan: 299, credits: 30000, desc: '' },
      ], couponsUnused: 0 }));
      const page = await openOn('积分充值', { viewport: { width: 1280, height: 800 }, theme });
      await page.locator('.bl-package').nth(2).waitFor();
      await shot(page, `recharge-${theme}-long-title`);
      const content = (await page.locator('.bl-content').boundingBox())!;
      for (const box of await page.locator('.bl-package').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON() as { right: number }))) {
        assert.ok(box.right <= Math.min(1280, content.x + content.width) + 0.5, `a card ends at ${box.right}`);
      }
      assert.equal(await page.locator('.bl-content').evaluate((el) => el.scrollWidth <= el.clientWidth), true);
    });
  }
});
