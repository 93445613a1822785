// Control routes of the shop: replace the catalog (raw entries, for odd replies), give a user
// coupons, orders (in bulk) and titles, mark an order paid or cancelled, move its payment window or
// keep it pending past it, and move an invoice application on.
import { HttpError, ok, type Reply } from './http.ts';
import { ORDER_WINDOW_MS, type InvoiceStatus, type OrderStatus } from './pay.ts';
import type { Context, Route } from './router.ts';
import type { JsonObject } from './rules.ts';

function bad(message: string): HttpError {
  return new HttpError(400, message);
}

function bodyOf(ctx: Context): JsonObject {
  return ctx.body.length === 0 ? {} : ctx.json();
}

function userIdOf(ctx: Context, body: JsonObject): string {
  const id = body['userId'];
  if (typeof id !== 'string' || !ctx.store.users.has(id)) throw new HttpError(404, '用户不存在');
  return id;
}

function time(value: unknown, key: string): number | undefined {
  if (value === undefined || value === null) return undefined;
  const ms = typeof value === 'number' ? value : typeof value === 'string' ? Date.parse(value) : NaN;
  if (!Number.isFinite(ms)) throw bad(`${key} 必须是时间`);
  return ms;
}

function list(body: JsonObject, key: string): JsonObject[] {
  const value = body[key];
  if (!Array.isArray(value) || value.some((v) => v === null || typeof v !== 'object')) throw bad(`${key} 必须是对象数组`);
  return value as JsonObject[];
}

function order(ctx: Context) {
  const found = ctx.store.shop.orders.get(ctx.params['id']!);
  if (!found) throw new HttpError(404, '订单不存在');
  return found;
}

function addCoupons(ctx: Context): Reply {
  const body = bodyOf(ctx);
  const userId = userIdOf(ctx, body);
  const ids = list(body, 'coupons').map((c) => {
    const coupon = ctx.store.shop.addCoupon({
      userId,
      code: typeof c['code'] === 'string' ? c['code'] : '',
      type: typeof c['type'] === 'string' ? c['type'] : 'newbie_9_9',
      ...(typeof c['name'] === 'string' ? { name: c['name'] } : {}),
      status: c['status'] === 'used' ? 'used' : 'unused',
      ...(time(c['expiresAt'], 'expiresAt') !== undefined ? { expiresAt: time(c['expiresAt'], 'expiresAt')! } : {}),
      ...(typeof c['desc'] === 'string' ? { desc: c['desc'] } : {}),
      ...(typeof c['id'] === 'string' ? { id: c['id'] } : {}),
    });
    return coupon.id;
  });
  return ok({ ids });
}

const ORDER_STATUSES: readonly string[] = ['pending', 'paid', 'cancelled'];

/** Orders as given, or `count` of them (every `pendingEvery`-th pending) for the benches. */
function addOrders(ctx: Context): Reply {
  const body = bodyOf(ctx);
  const userId = userIdOf(ctx, body);
  const { shop } = ctx.store;
  const now = ctx.store.now();
  const count = body['count'];
  const given =
    typeof count === 'number' && Number.isInteger(count) && count > 0 && count <= 20_000
      ? Array.from({ length: count }, (_, i): JsonObject => ({
          title: `订单 ${i + 1}`,
          status: typeof body['pendingEvery'] === 'number' && i % (body['pendingEvery'] as number) === 0 ? 'pending' : 'paid',
          amountFen: 990 + i,
          createdAt: now - i * 1000,
        }))
      : list(body, 'orders');
  const ids = given.map((o) => {
    const status = typeof o['status'] === 'string' && ORDER_STATUSES.includes(o['status']) ? (o['status'] as OrderStatus) : 'pending';
    const createdAt = time(o['createdAt'], 'createdAt') ?? now;
    const amountFen = typeof o['amountFen'] === 'number' ? Math.round(o['amountFen']) : 14_900;
    const record = shop.addOrder({
      userId,
      packageId: typeof o['packageId'] === 'string' ? o['packageId'] : 'pack_149',
      title: typeof o['title'] === 'string' ? o['title'] : '标准包',
      amountFen,
      credits: typeof o['credits'] === 'number' ? o['credits'] : 16_500,
      status,
      channel: o['channel'] === 'wechat' || o['channel'] === 'alipay' ? o['channel'] : status === 'paid' ? 'wechat' : null,
      ...(typeof o['couponId'] === 'string' ? { couponId: o['couponId'] } : {}),
      createdAt,
      ...(status === 'paid' ? { paidAt: time(o['paidAt'], 'paidAt') ?? createdAt + 60_000 } : {}),
      expiresAt: time(o['expiresAt'], 'expiresAt') ?? createdAt + ORDER_WINDOW_MS,
      ...(o['keepPending'] === true ? { keepPending: true } : {}),
      ...(typeof o['id'] === 'string' ? { id: o['id'] } : {}),
    });
    return record.id;
  });
  return ok({ ids });
}

function setExpiry(ctx: Context): Reply {
  const found = order(ctx);
  const body = bodyOf(ctx);
  const at = time(body['expiresAt'], 'expiresAt');
  if (at === undefined) throw bad('expiresAt 必须是时间');
  found.expiresAt = at;
  if (body['keepPending'] !== undefined) found.keepPending = body['keepPending'] === true;
  return ok({ order: ctx.store.shop.publicOrder(found) });
}

const INVOICE_STEPS: readonly string[] = ['processing', 'issued', 'rejected'];

function advanceInvoice(ctx: Context): Reply {
  const inv = ctx.store.shop.invoices.get(ctx.params['id']!);
  if (!inv) throw new HttpError(404, '发票申请不存在');
  const body = bodyOf(ctx);
  const to = body['status'];
  if (to !== undefined && (typeof to !== 'string' || !INVOICE_STEPS.includes(to))) throw bad('status 必须是 processing、issued 或 rejected');
  const reason = body['rejectReason'];
  ctx.store.shop.advance(inv, to as InvoiceStatus | undefined, typeof reason === 'string' ? reason : undefined);
  return ok({ invoice: ctx.store.shop.publicInvoice(inv) });
}

export const payControlRoutes: Route[] = [
  {
    method: 'PUT',
    pattern: '/__control/pay/packages',
    handle: (ctx) => {
      ctx.store.shop.packages = list(bodyOf(ctx), 'packages');
      return ok({ ok: true });
    },
  },
  { method: 'POST', pattern: '/__control/pay/coupons', handle: addCoupons },
  { method: 'POST', pattern: '/__control/pay/orders', handle: addOrders },
  {
    method: 'GET',
    pattern: '/__control/pay/orders',
    handle: (ctx) => ok({ orders: [...ctx.store.shop.orders.values()].map((o) => ({ ...ctx.store.shop.publicOrder(o), userId: o.userId })) }),
  },
  {
    method: 'POST',
    pattern: '/__control/pay/orders/:id/paid',
    handle: (ctx) => {
      const found = order(ctx);
      found.keepPending = true; // paid whatever its window says
      ctx.store.shop.markPaid(found, ctx.store.users.get(found.userId), ctx.store.now());
      found.keepPending = false;
      return ok({ order: ctx.store.shop.publicOrder(found) });
    },
  },
  {
    method: 'POST',
    pattern: '/__control/pay/orders/:id/cancelled',
    handle: (ctx) => {
      const found = order(ctx);
      if (found.status === 'pending') found.status = 'cancelled';
      return ok({ order: ctx.store.shop.publicOrder(found) });
    },
  },
  { method: 'POST', pattern: '/__control/pay/orders/:id/expiry', handle: setExpiry },
  {
    method: 'GET',
    pattern: '/__control/pay/invoices',
    handle: (ctx) => ok({ invoices: [...ctx.store.shop.invoices.values()].map((i) => ({ ...ctx.store.shop.publicInvoice(i), orderIds: i.orderIds })) }),
  },
  { method: 'POST', pattern: '/__control/pay/invoices/:id/advance', handle: advanceInvoice },
];
