// What the pay and invoice replies are taken as. Every element of a list passes one of these as it
// enters: one without an id, or not a record at all, is left out; a field of the wrong type gets
// its empty value, so no screen meets a number where it reads text.
import { listReply, listReplyInSlices } from '../core/api/listReply';
import { isFiniteNumber, isId, isRecord } from '../core/session/valueGuards';
import type { Coupon, EligibleOrder, Invoice, InvoiceTitle, PackageCouponType, PayOrder, PayPackage, Yuan } from './types';

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const optionalText = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);
const count = (value: unknown): number => (isFiniteNumber(value) ? value : 0);
const optionalCount = (value: unknown): number | undefined => (isFiniteNumber(value) ? value : undefined);
const yuanOf = (value: unknown): Yuan | null => (typeof value === 'string' || isFiniteNumber(value) ? value : null);
/** An amount to show: the yuan given, else the fen as yuan, else a dash. */
const shownYuan = (yuan: unknown, fen: number): Yuan => yuanOf(yuan) ?? (fen !== 0 ? (fen / 100).toFixed(2) : '—');

function couponType(value: unknown): PackageCouponType | null {
  if (!isRecord(value) || !isId(value.type)) return null;
  const priceYuan = yuanOf(value.priceYuan);
  if (priceYuan === null) return null;
  return { type: value.type, priceYuan, name: optionalText(value.name), desc: optionalText(value.desc) };
}

/** A package needs its id and a price: without a price it cannot be bought. */
export function payPackage(value: unknown): PayPackage | null {
  if (!isRecord(value) || !isId(value.id)) return null;
  const priceYuan = yuanOf(value.priceYuan);
  if (priceYuan === null) return null;
  const types = Array.isArray(value.couponTypes)
    ? value.couponTypes.map(couponType).filter((t): t is PackageCouponType => t !== null)
    : undefined;
  return {
    id: value.id,
    title: text(value.title),
    priceYuan,
    credits: count(value.credits),
    bonusCredits: optionalCount(value.bonusCredits),
    bonusMonths: optionalCount(value.bonusMonths),
    desc: text(value.desc),
    legacy: value.legacy === true,
    limitReached: value.limitReached === true,
    couponTypes: types,
  };
}

export function payOrder(value: unknown): PayOrder | null {
  if (!isRecord(value) || !isId(value.id)) return null;
  const amountFen = count(value.amountFen);
  return {
    id: value.id,
    title: text(value.title),
    amountYuan: shownYuan(value.amountYuan, amountFen),
    amountFen,
    credits: count(value.credits),
    status: text(value.status),
    channel: optionalText(value.channel) ?? null,
    couponId: isId(value.couponId) ? value.couponId : undefined,
    createdAt: text(value.createdAt),
    paidAt: optionalText(value.paidAt),
    expiresAt: optionalText(value.expiresAt),
  };
}

export function coupon(value: unknown): Coupon | null {
  if (!isRecord(value) || !isId(value.id)) return null;
  return {
    id: value.id,
    code: optionalText(value.code),
    type: text(value.type),
    name: optionalText(value.name),
    status: text(value.status),
    expiresAt: optionalText(value.expiresAt),
    desc: optionalText(value.desc),
  };
}

export function invoiceTitle(value: unknown): InvoiceTitle | null {
  if (!isRecord(value) || !isId(value.id)) return null;
  return {
    id: value.id,
    titleType: text(value.titleType),
    title: text(value.title),
    taxNo: optionalText(value.taxNo),
    email: text(value.email),
    phone: optionalText(value.phone),
    isDefault: value.isDefault === true,
  };
}

export function eligibleOrder(value: unknown): EligibleOrder | null {
  if (!isRecord(value) || !isId(value.id)) return null;
  const amountFen = count(value.amountFen);
  return { id: value.id, title: text(value.title), paidAt: text(value.paidAt), amountFen, amountYuan: shownYuan(value.amountYuan, amountFen) };
}

export function invoice(value: unknown): Invoice | null {
  if (!isRecord(value) || !isId(value.id)) return null;
  return {
    id: value.id,
    title: text(value.title),
    status: text(value.status),
    createdAt: text(value.createdAt),
    email: text(value.email),
    invoiceNo: optionalText(value.invoiceNo),
    rejectReason: optionalText(value.rejectReason),
    amountYuan: shownYuan(value.amountYuan, 0),
    pdfUrl: optionalText(value.pdfUrl),
  };
}

// ---- whole replies: null fails the call ----

export function packagesReply(reply: unknown): { packages: PayPackage[]; couponsUnused: number } | null {
  const packages = listReply(reply, 'packages', payPackage);
  if (packages === null) return null;
  return { packages, couponsUnused: isRecord(reply) ? count(reply.couponsUnused) : 0 };
}

export function orderReply(reply: unknown): { order: PayOrder } | null {
  const order = isRecord(reply) ? payOrder(reply.order) : null;
  return order && { order };
}

/**
 * `{ key: [...] }` with each element through `element`, checked in slices that let the page go
 * between them: a list of 20,000 orders or titles was checked in one long task.
 */
export function listUnder<K extends string, T>(key: K, element: (value: unknown) => T | null) {
  return async (reply: unknown): Promise<Record<K, T[]> | null> => {
    const list = await listReplyInSlices(reply, key, element);
    return list && ({ [key]: list } as Record<K, T[]>);
  };
}
