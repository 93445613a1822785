import assert from 'node:assert/strict';
import { beforeEach, describe, it } from 'node:test';
import { call, signIn, standInForTests } from './testing.ts';

const env = standInForTests();
let token: string;
let userId: string;

beforeEach(async () => {
  const seeded = await call(env.base, 'POST', '/__control/seed', { body: { users: [{ name: '买家', phone: '13900000003', password: 'x', credits: 100 }] } });
  userId = seeded.json.users[0].id;
  token = (await call(env.base, 'POST', '/__control/session', { body: { userId } })).json.token;
});

const api = (method: string, path: string, body?: unknown, t = token) => call(env.base, method, path, { token: t, ...(body === undefined ? {} : { body }) });
const control = (method: string, path: string, body?: unknown) => call(env.base, method, path, body === undefined ? {} : { body });

async function coupon(fields: Record<string, unknown> = {}): Promise<string> {
  const res = await control('POST', '/__control/pay/coupons', { userId, coupons: [{ code: 'C1', type: 'newbie_9_9', ...fields }] });
  assert.equal(res.status, 200, res.text);
  return res.json.ids[0];
}

async function order(packageId: string, couponId?: string) {
  const res = await api('POST', '/api/pay/orders', couponId ? { packageId, couponId } : { packageId });
  assert.equal(res.status, 200, res.text);
  return res.json.order;
}

const me = async () => (await api('GET', '/api/user/me')).json;

describe('shop: orders', () => {
  it('pays a coupon order through the pay page once: credits added once, coupon used, package limit reached', async () => {
    const couponId = await coupon();
    const created = await order('pack_9_9', couponId);
    assert.equal(created.status, 'pending');
    assert.equal(created.amountYuan, '0.01');
    assert.equal(created.couponId, couponId);
    assert.equal(Date.parse(created.expiresAt) - Date.parse(created.createdAt), 30 * 60 * 1000);

    const wechat = await api('POST', `/api/pay/orders/${created.id}/pay`, { channel: 'wechat' });
    assert.match(wechat.json.qrCode, /^data:image\/svg\+xml;base64,/);
    const alipay = await api('POST', `/api/pay/orders/${created.id}/pay`, { channel: 'alipay' });
    const payUrl = new URL(alipay.json.payUrl);
    assert.equal(payUrl.origin, env.standIn.contentUrl);

    const pageHtml = await (await fetch(payUrl)).text();
    assert.match(pageHtml, /确认付款 ¥0\.01/);
    for (let i = 0; i < 2; i++) {
      const done = await fetch(`${payUrl.href}/confirm`, { method: 'POST', redirect: 'manual' });
      assert.equal(done.status, 303);
    }
    assert.equal((await api('GET', `/api/pay/orders/${created.id}`)).json.order.status, 'paid');
    assert.equal((await me()).credits, 100 + 10_000);
    const coupons = (await api('GET', '/api/pay/coupons')).json.coupons;
    assert.equal(coupons[0].status, 'used');
    const pkgs = (await api('GET', '/api/pay/packages')).json;
    assert.equal(pkgs.packages.find((p: { id: string }) => p.id === 'pack_9_9').limitReached, true);
    assert.equal(pkgs.couponsUnused, 0);
    assert.equal((await api('POST', '/api/pay/orders', { packageId: 'pack_9_9' })).status, 400);
  });

  it('refuses coupons that are used, expired, foreign to the package, and a legacy package without its coupon', async () => {
    const cases: Array<[string, Record<string, unknown>, string, string]> = [
      ['used', { status: 'used' }, 'pack_9_9', '优惠券已使用'],
      ['expired', { expiresAt: Date.now() - 1000 }, 'pack_9_9', '优惠券已过期'],
      ['other package', {}, 'pack_149', '优惠券不适用于此套餐'],
    ];
    for (const [name, fields, packageId, error] of cases) {
      const id = await coupon(fields);
      const res = await api('POST', '/api/pay/orders', { packageId, couponId: id });
      assert.equal(res.status, 400, name);
      assert.equal(res.json.error, error, name);
    }
    const legacy = await api('POST', '/api/pay/orders', { packageId: 'pack_100' });
    assert.equal(legacy.json.error, '旧版套餐必须使用对应优惠券购买');
  });

  it('closes an order whose window ran out unless kept pending; only a pending order cancels', async () => {
    const a = await order('pack_29_9');
    await control('POST', `/__control/pay/orders/${a.id}/expiry`, { expiresAt: new Date(Date.now() - 1000).toISOString() });
    assert.equal((await api('GET', `/api/pay/orders/${a.id}`)).json.order.status, 'cancelled');
    assert.equal((await api('POST', `/api/pay/orders/${a.id}/cancel`)).status, 400);
    assert.equal((await api('POST', `/api/pay/orders/${a.id}/pay`, { channel: 'wechat' })).json.error, '订单已超时关闭，请重新下单');

    const b = await order('pack_29_9');
    await control('POST', `/__control/pay/orders/${b.id}/expiry`, { expiresAt: new Date(Date.now() - 1000).toISOString(), keepPending: true });
    assert.equal((await api('GET', `/api/pay/orders/${b.id}`)).json.order.status, 'pending');
    assert.equal((await api('POST', `/api/pay/orders/${b.id}/cancel`)).status, 200);
    assert.equal((await api('GET', '/api/pay/orders')).json.orders.find((o: { id: string }) => o.id === b.id).status, 'cancelled');
  });

  it('keeps orders to their owner and ids with odd characters to no other endpoint', async () => {
    const mine = await order('pack_29_9');
    const demo = await signIn(env.base);
    assert.equal((await api('GET', `/api/pay/orders/${mine.id}`, undefined, demo)).status, 404);
    const odd = await control('POST', '/__control/pay/orders', { userId, orders: [{ id: 'a/b?c#d', status: 'pending' }] });
    const res = await api('GET', `/api/pay/orders/${encodeURIComponent(odd.json.ids[0])}`);
    assert.equal(res.json.order.id, 'a/b?c#d');
  });
});

describe('shop: invoices', () => {
  it('needs a tax number for a company title, invoices paid orders once, and moves an application to an issued PDF', async () => {
    assert.equal((await api('POST', '/api/invoices/titles', { titleType: 'company', title: '公司', email: 'a@b.c' })).status, 400);
    assert.equal((await api('POST', '/api/invoices/titles', { titleType: 'personal', title: '张三', email: 'a@b.c' })).status, 200);
    const titles = (await api('GET', '/api/invoices/titles')).json.titles;
    assert.equal(titles[0].isDefault, true);

    const paid = await control('POST', '/__control/pay/orders', { userId, orders: [{ status: 'paid', amountFen: 2990 }, { status: 'paid', amountFen: 14900 }, { status: 'pending' }] });
    const eligible = (await api('GET', '/api/invoices/eligible-orders')).json.orders;
    assert.deepEqual(new Set(eligible.map((o: { id: string }) => o.id)), new Set(paid.json.ids.slice(0, 2)));

    assert.equal((await api('POST', '/api/invoices', { titleId: titles[0].id, orderIds: [paid.json.ids[2]] })).status, 400);
    const applied = await api('POST', '/api/invoices', { titleId: titles[0].id, orderIds: paid.json.ids.slice(0, 2) });
    assert.equal(applied.status, 200);
    assert.equal((await api('GET', '/api/invoices/eligible-orders')).json.orders.length, 0);
    const id = applied.json.id;
    assert.equal((await api('GET', `/api/invoices/${id}/pdf`)).status, 404);

    await control('POST', `/__control/pay/invoices/${id}/advance`);
    const processing = (await api('GET', '/api/invoices')).json.invoices[0];
    assert.equal(processing.status, 'processing');
    assert.equal(processing.amountYuan, '178.90');
    assert.equal((await api('POST', `/api/invoices/${id}/cancel`)).status, 400);
    await control('POST', `/__control/pay/invoices/${id}/advance`);
    const pdf = await api('GET', `/api/invoices/${id}/pdf`);
    const file = await fetch(pdf.json.url);
    assert.equal(file.headers.get('content-type'), 'application/pdf');
    assert.match(await file.text(), /^%PDF-/);
  });
});

describe('shop: the demo seed', () => {
  it('gives the demo user the catalog, a newbie coupon that fits the newbie package, a paid order and a title', async () => {
    const demo = await signIn(env.base);
    const pkgs = (await api('GET', '/api/pay/packages', undefined, demo)).json;
    assert.ok(pkgs.packages.length >= 6);
    assert.equal(pkgs.couponsUnused, 1);
    const orders = (await api('GET', '/api/pay/orders', undefined, demo)).json.orders;
    assert.deepEqual(orders.map((o: { status: string }) => o.status), ['paid']);
    assert.equal((await api('GET', '/api/invoices/titles', undefined, demo)).json.titles.length, 1);
    const c = (await api('GET', '/api/pay/coupons', undefined, demo)).json.coupons[0];
    const created = await api('POST', '/api/pay/orders', { packageId: 'pack_9_9', couponId: c.id }, demo);
    assert.equal(created.json.order.amountYuan, '0.01');
  });
});
