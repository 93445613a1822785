// The records of the pay and invoice areas, as the service sends them.
export type Yuan = string | number;
export type PayChannel = 'wechat' | 'alipay';

export interface PackageCouponType {
  type: string;
  priceYuan: Yuan;
  name?: string;
  desc?: string;
}

export interface PayPackage {
  id: string;
  title: string;
  priceYuan: Yuan;
  credits: number;
  bonusCredits?: number;
  bonusMonths?: number;
  desc: string;
  legacy?: boolean;
  limitReached?: boolean;
  couponTypes?: PackageCouponType[];
}

export interface Coupon {
  id: string;
  code?: string;
  type: string;
  name?: string;
  status: string;
  expiresAt?: string;
  desc?: string;
}

export interface PayOrder {
  id: string;
  title: string;
  amountYuan: Yuan;
  amountFen: number;
  credits: number;
  status: string;
  channel?: string | null;
  couponId?: string;
  createdAt: string;
  paidAt?: string;
  expiresAt?: string;
}

export interface PaymentInfo {
  channel: string;
  qrCode?: string;
  payUrl?: string;
}

export interface InvoiceTitle {
  id: string;
  titleType: string;
  title: string;
  taxNo?: string;
  email: string;
  phone?: string;
  isDefault?: boolean;
}

export interface EligibleOrder {
  id: string;
  title: string;
  paidAt: string;
  amountFen: number;
  amountYuan: Yuan;
}

export interface Invoice {
  id: string;
  title: string;
  status: string;
  createdAt: string;
  email: string;
  invoiceNo?: string;
  rejectReason?: string;
  amountYuan: Yuan;
  pdfUrl?: string;
}
