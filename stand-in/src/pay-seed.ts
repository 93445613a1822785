// The demo's shop: the catalog is the default one; the demo user holds a newbie coupon, one paid
// order and a company invoice title, so a purchase tried as a new user would goes through.
import { NEWBIE_COUPON } from './pay.ts';
import type { Store } from './store.ts';

const DAY = 24 * 60 * 60 * 1000;

export function seedDemoShop(store: Store, userId: string): void {
  const now = store.now();
  const { shop } = store;
  shop.addCoupon({
    userId,
    code: 'NEWBIE2026',
    type: NEWBIE_COUPON,
    name: '新人专享券',
    status: 'unused',
    expiresAt: now + 30 * DAY,
    desc: '仅限新人体验包使用',
  });
  const paidAt = now - 3 * DAY;
  shop.addOrder({
    userId,
    packageId: 'pack_149',
    title: '标准包',
    amountFen: 14_900,
    credits: 16_500,
    status: 'paid',
    channel: 'wechat',
    createdAt: paidAt - 60_000,
    paidAt,
    expiresAt: paidAt - 60_000 + 30 * 60 * 1000,
  });
  shop.addTitle({
    userId,
    titleType: 'company',
    title: '演示科技有限公司',
    taxNo: '91310000MA1FL0DEMO',
    email: 'finance@example.com',
    isDefault: true,
  });
}
