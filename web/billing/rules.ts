// What the billing screens share: label tables, the one date-time format, money sums, coupon
// matching, the countdown's value, order rules and the checks on what a payment reply points at.
import { clipped, shownName } from '../core/display';
import type { Coupon, EligibleOrder, Invoice, PayOrder, PayPackage, Yuan } from './types';

export const MEMBER_LEVEL_LABELS: Record<string, string> = { free: 'Free', plus: 'Plus', pro: 'PRO' };
export const COUPON_TYPE_NAMES: Record<string, string> = { newbie_9_9: '0.01 元抵 10,000 积分券' };
export const INVOICE_STATUS_LABELS: Record<string, string> = {
  pending: '待处理',
  processing: '处理中',
  issued: '已开具',
  rejected: '已驳回',
  cancelled: '已取消',
};

export type OrderStyle = 'pending' | 'paid' | 'cancelled';
export const ORDER_STATUS_META: Record<OrderStyle, { label: string; style: OrderStyle }> = {
  pending: { label: '待支付', style: 'pending' },
  paid: { label: '已完成', style: 'paid' },
  cancelled: { label: '已关闭', style: 'cancelled' },
};

const own = (table: Record<string, string>, key: string): string | undefined =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;

/** A key outside a table reads as itself. */
export function labelOf(table: Record<string, string>, key: string): string {
  return own(table, key) ?? key;
}

/** A status outside the three shows its own text in the closed style. */
export function orderStatusMeta(status: string): { label: string; style: OrderStyle } {
  return status === 'pending' || status === 'paid' || status === 'cancelled'
    ? ORDER_STATUS_META[status]
    : { label: status, style: 'cancelled' };
}

/** The level badge's text: a level outside the table shows as the service sent it, cut when long. */
export function levelLabel(level: string): string {
  return shownName(labelOf(MEMBER_LEVEL_LABELS, level), 40);
}

export function tierName(level: string): string {
  if (level === 'free') return '免费版';
  if (level === 'plus') return 'Plus 会员';
  return 'PRO 会员';
}

/** The chosen package while the user may still buy it; one at its limit counts as none chosen. */
export function buyablePackage(packages: readonly PayPackage[], id: string | null): PayPackage | undefined {
  return id === null ? undefined : packages.find((p) => p.id === id && !p.limitReached);
}

export function couponName(own1: string | undefined, type: string): string {
  return own1 || own(COUPON_TYPE_NAMES, type) || '优惠券';
}

const pad = (n: number) => String(n).padStart(2, '0');

/** YYYY-MM-DD HH:mm in local time; "—" without a time, the text itself (cut) when it is no time. */
export function formatOrderDateTime(time: string | null | undefined): string {
  if (!time) return '—';
  const ms = Date.parse(time);
  if (Number.isNaN(ms)) return clipped(time, 40);
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** The date part shown for a coupon's validity. */
export function validUntil(expiresAt: string | undefined): string {
  return expiresAt ? formatOrderDateTime(expiresAt).slice(0, 10) : '—';
}

const fenOf = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** Fen summed and shown as yuan with two decimals. */
export function fenToYuan(fen: number): string {
  return (fen / 100).toFixed(2);
}

export function totalPaid(orders: readonly PayOrder[]): string {
  return fenToYuan(orders.reduce((sum, o) => (o.status === 'paid' ? sum + fenOf(o.amountFen) : sum), 0));
}

export function sumFen(orders: readonly { amountFen: number }[]): number {
  return orders.reduce((sum, o) => sum + fenOf(o.amountFen), 0);
}

/** Credits for the zh-CN locale with at most one decimal; "—" when unknown. */
// Made once: a formatter per call costs more than the rest of an order card.
const CREDITS = new Intl.NumberFormat('zh-CN', { maximumFractionDigits: 1 });
const GROUPED = new Intl.NumberFormat('zh-CN');

export function formatCredits(credits: number | null | undefined): string {
  if (typeof credits !== 'number' || !Number.isFinite(credits)) return '—';
  return CREDITS.format(credits);
}

export function groupDigits(n: number | null | undefined): string {
  return typeof n === 'number' && Number.isFinite(n) ? GROUPED.format(n) : '0';
}

/** The order number: the id without hyphens, its first 12 characters, upper case. */
export function orderNumber(id: string): string {
  return id.replace(/-/g, '').slice(0, 12).toUpperCase();
}

export function channelLabel(channel: unknown, none: string): string {
  if (channel === 'wechat') return '微信支付';
  if (channel === 'alipay') return '支付宝';
  return none;
}

// ---- coupons ----

/** Coupons that can still be spent, judged at `now`. */
export function usableCoupons(coupons: readonly Coupon[], now: number): Coupon[] {
  return coupons.filter((c) => {
    if (!c.code || c.status !== 'unused') return false;
    if (!c.expiresAt) return true;
    const end = Date.parse(c.expiresAt);
    return !Number.isNaN(end) && end > now;
  });
}

export type CouponState = '已使用' | '已过期' | '可用';

export function couponState(coupon: Coupon, now: number): CouponState {
  if (coupon.status === 'used') return '已使用';
  if (coupon.status === 'unused' && coupon.expiresAt) {
    const end = Date.parse(coupon.expiresAt);
    if (!Number.isNaN(end) && end < now) return '已过期';
  }
  return '可用';
}

export function applicableCoupons(pkg: PayPackage | undefined, usable: readonly Coupon[]): Coupon[] {
  const types = pkg?.couponTypes;
  if (!Array.isArray(types) || types.length === 0) return [];
  return usable.filter((c) => types.some((t) => t.type === c.type));
}

/** The coupon chosen after the package or the applicable list changed: the one held when it still fits, else the first. */
export function autoCoupon(applicable: readonly Coupon[], chosen: string | null): string | null {
  if (applicable.length === 0) return chosen;
  return applicable.some((c) => c.id === chosen) ? chosen : applicable[0]!.id;
}

export function couponPrice(pkg: PayPackage, coupon: Coupon | undefined): Yuan | undefined {
  if (!coupon) return undefined;
  return pkg.couponTypes?.find((t) => t.type === coupon.type)?.priceYuan;
}

/** The page's own arithmetic: list price minus coupon price, two decimals. */
export function saving(listPrice: Yuan, price: Yuan): string {
  return (Number(listPrice) - Number(price)).toFixed(2);
}

// ---- countdown ----

export interface CountdownValue {
  text: string;
  expired: boolean;
  urgent: boolean;
}

export const NO_COUNTDOWN: CountdownValue = { text: '', expired: false, urgent: false };
export const URGENT_MS = 300_000;

export function countdownTarget(expiresAt: string | null | undefined): number | null {
  if (!expiresAt) return null;
  const ms = Date.parse(expiresAt);
  return Number.isNaN(ms) ? null : ms;
}

export function countdownAt(target: number | null, now: number): CountdownValue {
  if (target === null) return NO_COUNTDOWN;
  const remaining = target - now;
  if (remaining <= 0) return { text: '已关闭', expired: true, urgent: true };
  const s = Math.floor(remaining / 1000);
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  const seconds = s % 60;
  const text = hours > 0 ? `${hours}:${pad(minutes)}:${pad(seconds)}` : `${pad(minutes)}:${pad(seconds)}`;
  return { text, expired: false, urgent: remaining <= URGENT_MS };
}

// ---- orders ----

export type OrderFilter = 'all' | 'pending' | 'paid' | 'cancelled';

export function orderCounts(orders: readonly PayOrder[]): Record<OrderFilter, number> {
  const counts = { all: orders.length, pending: 0, paid: 0, cancelled: 0 };
  for (const o of orders) if (o.status === 'pending' || o.status === 'paid' || o.status === 'cancelled') counts[o.status] += 1;
  return counts;
}

export function filterOrders(orders: readonly PayOrder[], filter: OrderFilter): readonly PayOrder[] {
  return filter === 'all' ? orders : orders.filter((o) => o.status === filter);
}

// ---- invoices ----

export interface TitleForm {
  titleType: 'company' | 'personal';
  title: string;
  taxNo: string;
  email: string;
  phone: string;
}

/** The error toast a new title gets before anything is sent, else null. */
export function titleFormError(form: TitleForm): string | null {
  if (form.title.trim() === '' || form.email.trim() === '') return '请填写名称和接收邮箱';
  if (form.titleType === 'company' && form.taxNo.trim() === '') return '企业抬头必须填写纳税人识别号';
  return null;
}

export function titleBody(form: TitleForm) {
  const taxNo = form.taxNo.trim();
  const phone = form.phone.trim();
  return {
    titleType: form.titleType,
    title: form.title.trim(),
    ...(taxNo ? { taxNo } : {}),
    email: form.email.trim(),
    ...(phone ? { phone } : {}),
  };
}

/** The title kept after a load: the one held when still there, else the default, else the first. */
export function pickTitle(titles: readonly { id: string; isDefault?: boolean }[], held: string | null): string | null {
  if (held && titles.some((t) => t.id === held)) return held;
  return (titles.find((t) => t.isDefault) ?? titles[0])?.id ?? null;
}

export function keepEligible(selected: readonly string[], eligible: readonly EligibleOrder[]): string[] {
  const ids = new Set(eligible.map((o) => o.id));
  return selected.filter((id) => ids.has(id));
}

export function invoiceCounts(invoices: readonly Invoice[]): { inProgress: number; issued: number } {
  let inProgress = 0;
  let issued = 0;
  for (const i of invoices) {
    if (i.status === 'pending' || i.status === 'processing') inProgress += 1;
    else if (i.status === 'issued') issued += 1;
  }
  return { inProgress, issued };
}

// ---- what a payment reply points at ----

/**
 * The pay page's address when it may be shown or opened: http or https, on another origin than the
 * page's own (a framed page with scripts and same-origin rights on our origin could reach the app).
 */
export function usablePayUrl(payUrl: string | undefined, appOrigin: string): string | null {
  if (!payUrl) return null;
  let url: URL;
  try {
    url = new URL(payUrl);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (url.origin === appOrigin) return null;
  return url.href;
}

/** A QR code is shown only as a picture: a data image or an http(s) address. */
export function usableQrCode(qrCode: string | undefined): string | null {
  if (!qrCode) return null;
  if (/^data:image\/(png|jpeg|gif|webp|svg\+xml);/i.test(qrCode)) return qrCode;
  return /^https?:\/\//i.test(qrCode) ? qrCode : null;
}

/** Addresses the system opener takes. */
export function openableAddress(url: unknown): url is string {
  return typeof url === 'string' && /^(?:https?|mailto|tel):/i.test(url);
}
