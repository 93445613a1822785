// The pay and invoice calls of the service: thin wrappers over `request`, no retry and no cache.
// Every list and every order passes its shape check (`shapes.ts`) before a screen sees it.
// Every id goes into the path percent-encoded, so one holding "/", "?" or "#" stays one segment.
import { request } from '../core/api/request';
import { coupon, eligibleOrder, invoice, invoiceTitle, listUnder, orderReply, packagesReply, payOrder as orderShape } from './shapes';
import type {
  Coupon,
  EligibleOrder,
  Invoice,
  InvoiceTitle,
  PaymentInfo,
  PayChannel,
  PayOrder,
  PayPackage,
} from './types';

const seg = (id: string) => encodeURIComponent(id);

export function fetchPayPackages(): Promise<{ packages: PayPackage[]; couponsUnused: number }> {
  return request('GET', '/api/pay/packages', undefined, packagesReply);
}

export function createPayOrder(packageId: string, couponId?: string): Promise<{ order: PayOrder }> {
  return request('POST', '/api/pay/orders', couponId ? { packageId, couponId } : { packageId }, orderReply);
}

export function payOrder(orderId: string, channel: PayChannel): Promise<PaymentInfo> {
  return request('POST', `/api/pay/orders/${seg(orderId)}/pay`, { channel });
}

export function fetchPayOrder(orderId: string): Promise<{ order: PayOrder }> {
  return request('GET', `/api/pay/orders/${seg(orderId)}`, undefined, orderReply);
}

export function fetchPayOrders(): Promise<{ orders: PayOrder[] }> {
  return request('GET', '/api/pay/orders', undefined, listUnder('orders', orderShape));
}

export async function cancelPayOrder(orderId: string): Promise<void> {
  await request('POST', `/api/pay/orders/${seg(orderId)}/cancel`);
}

export function fetchCoupons(): Promise<{ coupons: Coupon[] }> {
  return request('GET', '/api/pay/coupons', undefined, listUnder('coupons', coupon));
}

export function fetchInvoiceTitles(): Promise<{ titles: InvoiceTitle[] }> {
  return request('GET', '/api/invoices/titles', undefined, listUnder('titles', invoiceTitle));
}

export interface NewInvoiceTitle {
  titleType: 'company' | 'personal';
  title: string;
  taxNo?: string;
  email: string;
  phone?: string;
}

export async function createInvoiceTitle(fields: NewInvoiceTitle): Promise<void> {
  await request('POST', '/api/invoices/titles', fields);
}

export async function deleteInvoiceTitle(titleId: string): Promise<void> {
  await request('DELETE', `/api/invoices/titles/${seg(titleId)}`);
}

export function fetchEligibleInvoiceOrders(): Promise<{ orders: EligibleOrder[] }> {
  return request('GET', '/api/invoices/eligible-orders', undefined, listUnder('orders', eligibleOrder));
}

export function fetchInvoices(): Promise<{ invoices: Invoice[] }> {
  return request('GET', '/api/invoices', undefined, listUnder('invoices', invoice));
}

export async function applyInvoice(fields: { titleId: string; orderIds: string[] }): Promise<void> {
  await request('POST', '/api/invoices', fields);
}

export async function cancelInvoice(invoiceId: string): Promise<void> {
  await request('POST', `/api/invoices/${seg(invoiceId)}/cancel`);
}

export function fetchInvoicePdf(invoiceId: string): Promise<{ url: string }> {
  return request('GET', `/api/invoices/${seg(invoiceId)}/pdf`);
}
