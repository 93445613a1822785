// The shop's routes: packages, coupons, orders, payments and invoices, and the content origin's pay
// page and invoice files. The records and the state are in ../pay.ts.
import { randomBytes } from 'node:crypto';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { HttpError, ok, sendError, type Reply } from '../http.ts';
import type { Context, Route } from '../router.ts';
import type { Store } from '../store.ts';
import type { UserRecord } from '../accounts.ts';
import { type CatalogPackage, INVOICE_PDF_PATH, type InvoiceRecord, iso, MINIMAL_PDF, ORDER_WINDOW_MS, type OrderRecord, PAY_MSG, PAY_PAGE_PATH, payPage, publicCoupon, publicTitle, qrPicture, text, toFen, yuan } from '../pay.ts';

function userOf(ctx: Context): UserRecord {
  return ctx.user!;
}

function ownOrder(ctx: Context): OrderRecord {
  const order = ctx.store.shop.orders.get(ctx.params['id']!);
  if (!order || order.userId !== userOf(ctx).id) throw new HttpError(404, PAY_MSG.orderNotFound);
  return ctx.store.shop.settle(order, ctx.store.now());
}

function packagesReply(ctx: Context): Reply {
  const { shop } = ctx.store;
  const user = userOf(ctx);
  const now = ctx.store.now();
  const orders = shop.ordersOf(user.id, now);
  const packages = shop.packages.map((raw) => {
    const p = raw as CatalogPackage;
    if (typeof raw !== 'object' || raw === null || typeof p.limitPerUser !== 'number') return raw;
    const { limitPerUser, ...rest } = p;
    const bought = orders.filter((o) => o.packageId === p.id && o.status === 'paid').length;
    return bought >= limitPerUser ? { ...rest, limitReached: true } : rest;
  });
  const couponsUnused = [...shop.coupons.values()].filter(
    (c) => c.userId === user.id && c.status === 'unused' && (c.expiresAt === undefined || c.expiresAt > now),
  ).length;
  return ok({ packages, couponsUnused });
}

function createOrder(ctx: Context): Reply {
  const { shop } = ctx.store;
  const user = userOf(ctx);
  const body = ctx.json();
  const now = ctx.store.now();
  const packageId = body['packageId'];
  const pkg = typeof packageId === 'string' ? shop.catalog().find((p) => p.id === packageId) : undefined;
  if (!pkg) throw new HttpError(400, PAY_MSG.packageNotFound);
  if (typeof pkg.limitPerUser === 'number') {
    const bought = shop.ordersOf(user.id, now).filter((o) => o.packageId === pkg.id && o.status === 'paid').length;
    if (bought >= pkg.limitPerUser) throw new HttpError(400, PAY_MSG.limitReached);
  }
  let amountFen = toFen(pkg.priceYuan);
  let couponId: string | undefined;
  const wanted = body['couponId'];
  if (wanted !== undefined && wanted !== null) {
    const coupon = typeof wanted === 'string' ? shop.coupons.get(wanted) : undefined;
    if (!coupon || coupon.userId !== user.id) throw new HttpError(400, PAY_MSG.couponNotFound);
    if (coupon.status !== 'unused') throw new HttpError(400, PAY_MSG.couponUsed);
    if (coupon.expiresAt !== undefined && coupon.expiresAt <= now) throw new HttpError(400, PAY_MSG.couponExpired);
    const entry = pkg.couponTypes?.find((t) => t.type === coupon.type);
    if (!entry) throw new HttpError(400, PAY_MSG.couponNotApplicable);
    amountFen = toFen(entry.priceYuan);
    couponId = coupon.id;
  } else if (pkg.legacy) {
    throw new HttpError(400, PAY_MSG.legacyNeedsCoupon);
  }
  const order = shop.addOrder({
    userId: user.id,
    packageId: pkg.id,
    title: pkg.title,
    amountFen,
    credits: pkg.credits + (pkg.bonusCredits ?? 0),
    status: 'pending',
    channel: null,
    ...(couponId ? { couponId } : {}),
    createdAt: now,
    expiresAt: now + ORDER_WINDOW_MS,
  });
  return ok({ order: shop.publicOrder(order) });
}

function startPayment(ctx: Context): Reply {
  const { shop } = ctx.store;
  const order = ownOrder(ctx);
  const channel = ctx.json()['channel'];
  if (channel !== 'wechat' && channel !== 'alipay') throw new HttpError(400, PAY_MSG.badChannel);
  if (order.status === 'cancelled') throw new HttpError(400, PAY_MSG.orderClosed);
  if (order.status !== 'pending') throw new HttpError(400, PAY_MSG.orderNotPending);
  order.channel = channel;
  if (channel === 'wechat') return ok({ channel, qrCode: qrPicture(order) });
  order.payKey ??= randomBytes(16).toString('hex');
  return ok({ channel, payUrl: `${shop.contentBase}${PAY_PAGE_PATH}${order.payKey}` });
}

function cancelOrder(ctx: Context): Reply {
  const order = ownOrder(ctx);
  if (order.status !== 'pending') throw new HttpError(400, PAY_MSG.orderNotPending);
  order.status = 'cancelled';
  return ok({ ok: true });
}

function createTitle(ctx: Context): Reply {
  const { shop } = ctx.store;
  const user = userOf(ctx);
  const body = ctx.json();
  const titleType = body['titleType'];
  if (titleType !== 'company' && titleType !== 'personal') throw new HttpError(400, PAY_MSG.badTitleType);
  const title = text(body, 'title');
  const email = text(body, 'email');
  if (!title || !email || title.length > 100 || email.length > 254) throw new HttpError(400, PAY_MSG.titleRequired);
  const taxNo = text(body, 'taxNo').toUpperCase();
  if (titleType === 'company' && !taxNo) throw new HttpError(400, PAY_MSG.taxNoRequired);
  const phone = text(body, 'phone');
  const first = ![...shop.titles.values()].some((t) => t.userId === user.id);
  const record = shop.addTitle({
    userId: user.id,
    titleType,
    title,
    ...(taxNo ? { taxNo: taxNo.slice(0, 40) } : {}),
    email,
    ...(phone ? { phone: phone.slice(0, 30) } : {}),
    isDefault: first,
  });
  return ok({ id: record.id });
}

function applyInvoice(ctx: Context): Reply {
  const { shop } = ctx.store;
  const user = userOf(ctx);
  const body = ctx.json();
  const title = typeof body['titleId'] === 'string' ? shop.titles.get(body['titleId']) : undefined;
  if (!title || title.userId !== user.id) throw new HttpError(400, PAY_MSG.titleNotFound);
  const ids = body['orderIds'];
  if (!Array.isArray(ids) || ids.length === 0 || ids.length > 1000) throw new HttpError(400, PAY_MSG.ordersRequired);
  const eligible = new Map(shop.eligibleOrders(user.id, ctx.store.now()).map((o) => [o.id, o]));
  const unique = [...new Set(ids)];
  const orders = unique.map((id) => (typeof id === 'string' ? eligible.get(id) : undefined));
  if (orders.some((o) => !o)) throw new HttpError(400, PAY_MSG.orderNotEligible);
  const invoice: InvoiceRecord = {
    id: `inv-${randomBytes(6).toString('hex')}`,
    userId: user.id,
    titleId: title.id,
    title: title.title,
    email: title.email,
    orderIds: unique as string[],
    amountFen: orders.reduce((sum, o) => sum + o!.amountFen, 0),
    status: 'pending',
    createdAt: ctx.store.now(),
  };
  shop.invoices.set(invoice.id, invoice);
  return ok({ id: invoice.id });
}

function ownInvoice(ctx: Context): InvoiceRecord {
  const inv = ctx.store.shop.invoices.get(ctx.params['id']!);
  if (!inv || inv.userId !== userOf(ctx).id) throw new HttpError(404, PAY_MSG.invoiceNotFound);
  return inv;
}

export const payRoutes: Route[] = [
  { method: 'GET', pattern: '/api/pay/packages', auth: true, handle: packagesReply },
  {
    method: 'GET',
    pattern: '/api/pay/coupons',
    auth: true,
    handle: (ctx) => ok({ coupons: [...ctx.store.shop.coupons.values()].filter((c) => c.userId === userOf(ctx).id).map(publicCoupon) }),
  },
  { method: 'POST', pattern: '/api/pay/orders', auth: true, handle: createOrder },
  {
    method: 'GET',
    pattern: '/api/pay/orders',
    auth: true,
    handle: (ctx) => ok({ orders: ctx.store.shop.ordersOf(userOf(ctx).id, ctx.store.now()).map((o) => ctx.store.shop.publicOrder(o)) }),
  },
  { method: 'GET', pattern: '/api/pay/orders/:id', auth: true, handle: (ctx) => ok({ order: ctx.store.shop.publicOrder(ownOrder(ctx)) }) },
  { method: 'POST', pattern: '/api/pay/orders/:id/pay', auth: true, handle: startPayment },
  { method: 'POST', pattern: '/api/pay/orders/:id/cancel', auth: true, handle: cancelOrder },
  {
    method: 'GET',
    pattern: '/api/invoices/titles',
    auth: true,
    handle: (ctx) => ok({ titles: [...ctx.store.shop.titles.values()].filter((t) => t.userId === userOf(ctx).id).map(publicTitle) }),
  },
  { method: 'POST', pattern: '/api/invoices/titles', auth: true, handle: createTitle },
  {
    method: 'DELETE',
    pattern: '/api/invoices/titles/:id',
    auth: true,
    handle: (ctx) => {
      const { shop } = ctx.store;
      const title = shop.titles.get(ctx.params['id']!);
      if (!title || title.userId !== userOf(ctx).id) throw new HttpError(404, PAY_MSG.titleNotFound);
      shop.titles.delete(title.id);
      return ok({ ok: true });
    },
  },
  {
    method: 'GET',
    pattern: '/api/invoices/eligible-orders',
    auth: true,
    handle: (ctx) =>
      ok({
        orders: ctx.store.shop.eligibleOrders(userOf(ctx).id, ctx.store.now()).map((o) => ({
          id: o.id,
          title: o.title,
          paidAt: iso(o.paidAt ?? o.createdAt),
          amountFen: o.amountFen,
          amountYuan: yuan(o.amountFen),
        })),
      }),
  },
  {
    method: 'GET',
    pattern: '/api/invoices',
    auth: true,
    handle: (ctx) =>
      ok({
        invoices: [...ctx.store.shop.invoices.values()]
          .filter((i) => i.userId === userOf(ctx).id)
          .sort((a, b) => b.createdAt - a.createdAt)
          .map((i) => ctx.store.shop.publicInvoice(i)),
      }),
  },
  { method: 'POST', pattern: '/api/invoices', auth: true, handle: applyInvoice },
  {
    method: 'POST',
    pattern: '/api/invoices/:id/cancel',
    auth: true,
    handle: (ctx) => {
      const inv = ownInvoice(ctx);
      if (inv.status !== 'pending') throw new HttpError(400, PAY_MSG.invoiceNotPending);
      inv.status = 'cancelled';
      return ok({ ok: true });
    },
  },
  {
    method: 'GET',
    pattern: '/api/invoices/:id/pdf',
    auth: true,
    handle: (ctx) => {
      const inv = ownInvoice(ctx);
      if (inv.status !== 'issued' || !inv.pdfKey) throw new HttpError(404, PAY_MSG.pdfMissing);
      return ok({ url: `${ctx.store.shop.contentBase}${INVOICE_PDF_PATH}${inv.pdfKey}.pdf` });
    },
  },
];

/** Answers the pay pages and the invoice PDFs; false when the path is neither. */
export function servePayContent(store: Store, req: IncomingMessage, res: ServerResponse): boolean {
  const path = (req.url ?? '').split('?')[0]!;
  const { shop } = store;
  if (path.startsWith(INVOICE_PDF_PATH)) {
    req.resume();
    const key = path.slice(INVOICE_PDF_PATH.length).replace(/\.pdf$/, '');
    const inv = [...shop.invoices.values()].find((i) => i.pdfKey === key && i.status === 'issued');
    if (!inv) sendError(res, 404, PAY_MSG.pdfMissing);
    else res.writeHead(200, { 'Content-Type': 'application/pdf', 'Content-Length': MINIMAL_PDF.length }).end(MINIMAL_PDF);
    return true;
  }
  if (!path.startsWith(PAY_PAGE_PATH)) return false;
  req.resume();
  const [key, action] = path.slice(PAY_PAGE_PATH.length).split('/');
  const order = [...shop.orders.values()].find((o) => o.payKey !== undefined && o.payKey === key);
  if (!order) {
    sendError(res, 404, PAY_MSG.orderNotFound);
    return true;
  }
  if (action === 'confirm' && req.method === 'POST') {
    shop.markPaid(order, store.users.get(order.userId), store.now());
    res.writeHead(303, { Location: `${PAY_PAGE_PATH}${order.payKey}` }).end();
    return true;
  }
  if (action !== undefined || (req.method !== 'GET' && req.method !== 'HEAD')) {
    sendError(res, 404, PAY_MSG.orderNotFound);
    return true;
  }
  const html = Buffer.from(payPage(shop.settle(order, store.now()), store.now()));
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': html.length, 'Cache-Control': 'no-store' }).end(html);
  return true;
}
