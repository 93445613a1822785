// The shop: credit packages, the user's coupons, orders with a real lifecycle (pending with a
// payment window, paid once, closed when the window runs out, cancelled only while pending), and
// invoices (titles, paid orders not yet invoiced, applications moving pending → processing →
// issued or rejected). Real payment providers are out of reach: the QR channel answers a `data:`
// picture and the page channel a pay page on the content origin whose button completes the payment.
// The routes are in routes/pay.ts.
import { randomBytes, randomUUID } from 'node:crypto';
import type { Level, UserRecord } from './accounts.ts';

export const ORDER_WINDOW_MS = 30 * 60 * 1000;
export const PAY_PAGE_PATH = '/pay/';
export const INVOICE_PDF_PATH = '/invoice-pdf/';

export const PAY_MSG = {
  packageNotFound: '套餐不存在',
  limitReached: '该套餐已达购买上限',
  couponNotFound: '优惠券不存在',
  couponUsed: '优惠券已使用',
  couponExpired: '优惠券已过期',
  couponNotApplicable: '优惠券不适用于此套餐',
  legacyNeedsCoupon: '旧版套餐必须使用对应优惠券购买',
  orderNotFound: '订单不存在',
  orderNotPending: '订单不是待支付状态',
  orderClosed: '订单已超时关闭，请重新下单',
  badChannel: '不支持的支付渠道',
  titleRequired: '请填写名称和接收邮箱',
  badTitleType: '抬头类型无效',
  taxNoRequired: '企业抬头必须填写纳税人识别号',
  titleNotFound: '发票抬头不存在',
  ordersRequired: '请选择要开票的订单',
  orderNotEligible: '订单不可开票',
  invoiceNotFound: '发票申请不存在',
  invoiceNotPending: '只有待处理的申请可以取消',
  pdfMissing: 'PDF 尚未生成',
} as const;

export interface PackageCouponType {
  type: string;
  priceYuan: string | number;
  name?: string;
  desc?: string;
}

export interface CatalogPackage {
  id: string;
  title: string;
  priceYuan: string | number;
  credits: number;
  bonusCredits?: number;
  bonusMonths?: number;
  desc: string;
  legacy?: boolean;
  /** How many paid orders of it one user may have. */
  limitPerUser?: number;
  couponTypes?: PackageCouponType[];
}

export const NEWBIE_COUPON = 'newbie_9_9';
export const LEGACY_COUPON = 'legacy_100';

export const DEFAULT_PACKAGES: readonly CatalogPackage[] = [
  {
    id: 'pack_9_9',
    title: '新人体验包',
    priceYuan: 9.9,
    credits: 10_000,
    desc: '新用户专享，每人限购一次',
    limitPerUser: 1,
    couponTypes: [{ type: NEWBIE_COUPON, priceYuan: '0.01', desc: '新人券专享价' }],
  },
  { id: 'pack_29_9', title: '基础包', priceYuan: 29.9, credits: 3_000, desc: '轻量使用，随用随充' },
  { id: 'pack_149', title: '标准包', priceYuan: 149, credits: 15_000, bonusCredits: 1_500, bonusMonths: 3, desc: '日常办公首选，累计满额升级 Plus' },
  { id: 'pack_299', title: '超值包', priceYuan: 299, credits: 30_000, bonusCredits: 4_500, bonusMonths: 3, desc: '团队协作更划算' },
  { id: 'pack_499', title: '高阶包', priceYuan: 499, credits: 50_000, bonusCredits: 10_000, bonusMonths: 6, desc: '重度使用，累计满额升级 PRO' },
  { id: 'pack_999', title: '旗舰包', priceYuan: 999, credits: 100_000, bonusCredits: 25_000, bonusMonths: 6, desc: '旗舰算力，优先体验新功能' },
  {
    id: 'pack_100',
    title: '旧版百元包',
    priceYuan: 100,
    credits: 10_000,
    legacy: true,
    desc: '仅限持有旧版兑换券的用户购买',
    couponTypes: [{ type: LEGACY_COUPON, priceYuan: 50, name: '旧版百元兑换券', desc: '兑换旧版百元包' }],
  },
];

export interface CouponRecord {
  id: string;
  userId: string;
  code: string;
  type: string;
  name?: string;
  status: 'unused' | 'used';
  expiresAt?: number;
  desc?: string;
}

export type OrderStatus = 'pending' | 'paid' | 'cancelled';

export interface OrderRecord {
  id: string;
  userId: string;
  packageId: string;
  title: string;
  amountFen: number;
  credits: number;
  status: OrderStatus;
  channel: 'wechat' | 'alipay' | null;
  couponId?: string;
  createdAt: number;
  paidAt?: number;
  expiresAt: number;
  /** Test control: stays pending past its window. */
  keepPending?: boolean;
  /** Key of the pay page's address, once the page channel was used. */
  payKey?: string;
}

export interface TitleRecord {
  id: string;
  userId: string;
  titleType: 'company' | 'personal';
  title: string;
  taxNo?: string;
  email: string;
  phone?: string;
  isDefault: boolean;
}

export type InvoiceStatus = 'pending' | 'processing' | 'issued' | 'rejected' | 'cancelled';

export interface InvoiceRecord {
  id: string;
  userId: string;
  titleId: string;
  title: string;
  email: string;
  orderIds: string[];
  amountFen: number;
  status: InvoiceStatus;
  createdAt: number;
  invoiceNo?: string;
  rejectReason?: string;
  pdfKey?: string;
}

export const yuan = (fen: number) => (fen / 100).toFixed(2);
export const iso = (ms: number) => new Date(ms).toISOString();

export function toFen(price: string | number): number {
  const n = typeof price === 'number' ? price : Number(price);
  return Number.isFinite(n) ? Math.round(n * 100) : 0;
}

/** A tiny picture in place of a provider's QR code. */
export function qrPicture(order: OrderRecord): string {
  const cells: string[] = [];
  const seed = order.id.replace(/-/g, '');
  for (let i = 0; i < 64; i++) {
    if (parseInt(seed[i % seed.length]!, 16) % 2 === 0) cells.push(`<rect x="${(i % 8) * 3 + 4}" y="${Math.floor(i / 8) * 3 + 4}" width="3" height="3"/>`);
  }
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><rect width="32" height="32" fill="#fff"/><g fill="#111">${cells.join('')}</g></svg>`;
  return `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;
}

export class Shop {
  /** The catalog as served; a test may replace it with raw entries. */
  packages: unknown[] = DEFAULT_PACKAGES.map((p) => ({ ...p }));
  readonly coupons = new Map<string, CouponRecord>();
  readonly orders = new Map<string, OrderRecord>();
  readonly titles = new Map<string, TitleRecord>();
  readonly invoices = new Map<string, InvoiceRecord>();
  /** Origin of the content server, where the pay page and the PDFs live. */
  contentBase = '';

  clear(): void {
    this.packages = DEFAULT_PACKAGES.map((p) => ({ ...p }));
    this.coupons.clear();
    this.orders.clear();
    this.titles.clear();
    this.invoices.clear();
  }

  catalog(): CatalogPackage[] {
    return this.packages.filter((p): p is CatalogPackage => typeof p === 'object' && p !== null && typeof (p as CatalogPackage).id === 'string');
  }

  addCoupon(input: Omit<CouponRecord, 'id'> & { id?: string }): CouponRecord {
    const coupon = { ...input, id: input.id ?? `cp-${randomBytes(6).toString('hex')}` };
    this.coupons.set(coupon.id, coupon);
    return coupon;
  }

  addOrder(input: Omit<OrderRecord, 'id'> & { id?: string }): OrderRecord {
    const order = { ...input, id: input.id ?? randomUUID() };
    this.orders.set(order.id, order);
    return order;
  }

  addTitle(input: Omit<TitleRecord, 'id'>): TitleRecord {
    const title = { ...input, id: `it-${randomBytes(6).toString('hex')}` };
    this.titles.set(title.id, title);
    return title;
  }

  /** A pending order whose window has passed is closed, unless a test keeps it pending. */
  settle(order: OrderRecord, now: number): OrderRecord {
    if (order.status === 'pending' && !order.keepPending && now >= order.expiresAt) order.status = 'cancelled';
    return order;
  }

  ordersOf(userId: string, now: number): OrderRecord[] {
    return [...this.orders.values()].filter((o) => o.userId === userId).map((o) => this.settle(o, now)).sort((a, b) => b.createdAt - a.createdAt);
  }

  /** Pays a pending order once: credits added, coupon used, level raised by the total paid. */
  markPaid(order: OrderRecord, user: UserRecord | undefined, now: number): void {
    this.settle(order, now);
    if (order.status !== 'pending') return;
    order.status = 'paid';
    order.paidAt = now;
    order.channel ??= 'alipay';
    if (order.couponId) {
      const coupon = this.coupons.get(order.couponId);
      if (coupon) coupon.status = 'used';
    }
    if (!user) return;
    user.credits += order.credits;
    user.creditsMilli = Math.round(user.credits * 1000);
    const paidFen = this.ordersOf(user.id, now).reduce((sum, o) => (o.status === 'paid' ? sum + o.amountFen : sum), 0);
    const earned: Level = paidFen >= 49_900 ? 'pro' : paidFen >= 14_900 ? 'plus' : 'free';
    const rank = { free: 0, plus: 1, pro: 2 } as const;
    if (rank[earned] > rank[user.level]) user.level = earned;
  }

  eligibleOrders(userId: string, now: number): OrderRecord[] {
    const invoiced = new Set<string>();
    for (const inv of this.invoices.values()) {
      if (inv.userId === userId && inv.status !== 'cancelled' && inv.status !== 'rejected') for (const id of inv.orderIds) invoiced.add(id);
    }
    return this.ordersOf(userId, now).filter((o) => o.status === 'paid' && o.amountFen > 0 && !invoiced.has(o.id));
  }

  /** Moves an application one step on (pending → processing → issued), or to the state asked. */
  advance(invoice: InvoiceRecord, to?: InvoiceStatus, rejectReason?: string): void {
    const next = to ?? (invoice.status === 'pending' ? 'processing' : 'issued');
    invoice.status = next;
    if (next === 'issued') {
      invoice.invoiceNo ??= `${Date.now()}`.slice(-8).padStart(8, '0') + randomBytes(2).toString('hex').toUpperCase();
      invoice.pdfKey ??= randomBytes(12).toString('hex');
    }
    if (next === 'rejected') invoice.rejectReason = rejectReason ?? '抬头信息与税务登记不符';
  }

  publicOrder(order: OrderRecord): Record<string, unknown> {
    return {
      id: order.id,
      title: order.title,
      amountYuan: yuan(order.amountFen),
      amountFen: order.amountFen,
      credits: order.credits,
      status: order.status,
      channel: order.channel,
      ...(order.couponId ? { couponId: order.couponId } : {}),
      createdAt: iso(order.createdAt),
      ...(order.paidAt !== undefined ? { paidAt: iso(order.paidAt) } : {}),
      expiresAt: iso(order.expiresAt),
    };
  }

  publicInvoice(inv: InvoiceRecord): Record<string, unknown> {
    return {
      id: inv.id,
      title: inv.title,
      status: inv.status,
      createdAt: iso(inv.createdAt),
      email: inv.email,
      ...(inv.invoiceNo ? { invoiceNo: inv.invoiceNo } : {}),
      ...(inv.rejectReason && inv.status === 'rejected' ? { rejectReason: inv.rejectReason } : {}),
      amountYuan: yuan(inv.amountFen),
      ...(inv.pdfKey && inv.status === 'issued' ? { pdfUrl: `${this.contentBase}${INVOICE_PDF_PATH}${inv.pdfKey}.pdf` } : {}),
    };
  }
}

export function publicCoupon(c: CouponRecord): Record<string, unknown> {
  return {
    id: c.id,
    ...(c.code ? { code: c.code } : {}),
    type: c.type,
    ...(c.name ? { name: c.name } : {}),
    status: c.status,
    ...(c.expiresAt !== undefined ? { expiresAt: iso(c.expiresAt) } : {}),
    ...(c.desc ? { desc: c.desc } : {}),
  };
}

export function text(body: Record<string, unknown>, key: string): string {
  const v = body[key];
  return typeof v === 'string' ? v.trim() : '';
}

export function publicTitle(t: TitleRecord): Record<string, unknown> {
  const { userId: _userId, ...rest } = t;
  return rest;
}

// ---- the pay page and the PDFs, on the content origin ----

const escapeHtml = (s: string) => s.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

export function payPage(order: OrderRecord, now: number): string {
  const state =
    order.status === 'paid'
      ? '<p class="done">支付成功，可以回到应用了</p>'
      : order.status === 'cancelled' || (now >= order.expiresAt && !order.keepPending)
        ? '<p class="closed">订单已关闭</p>'
        : `<form method="post" action="${PAY_PAGE_PATH}${order.payKey}/confirm"><button type="submit">确认付款 ¥${(order.amountFen / 100).toFixed(2)}</button></form>`;
  return `<!doctype html><html lang="zh-CN"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>收银台</title><style>body{font-family:sans-serif;margin:0;padding:16px;text-align:center;color:#1f2937;background:#f5f7fb}
h1{font-size:16px;margin:4px 0 8px}p{margin:6px 0;font-size:13px}.amount{font-size:26px;font-weight:700;color:#1677ff}
button{margin-top:10px;padding:10px 22px;font-size:15px;color:#fff;background:#1677ff;border:0;border-radius:8px;cursor:pointer}
.done{color:#16a34a;font-weight:600}.closed{color:#dc2626}</style></head><body>
<h1>收银台（演示）</h1><p>${escapeHtml(order.title)}</p><p class="amount">¥${(order.amountFen / 100).toFixed(2)}</p>${state}</body></html>`;
}

export const MINIMAL_PDF = Buffer.from(
  '%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n' +
    '3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 144]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n',
);
