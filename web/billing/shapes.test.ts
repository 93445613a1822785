import { afterEach, describe, expect, it, vi } from 'vitest';
import { coupon, eligibleOrder, invoice, invoiceTitle, listUnder, orderReply, packagesReply, payOrder, payPackage } from './shapes';

afterEach(() => vi.restoreAllMocks());

const NOT_ELEMENTS: unknown[] = [{}, null, 5, 'x', [], { id: {} }, { id: '' }, { id: 7 }];

describe('element checks', () => {
  const checks = { payPackage, payOrder, coupon, invoiceTitle, eligibleOrder, invoice };
  it.each(Object.entries(checks).flatMap(([name, check]) => NOT_ELEMENTS.map((value) => [name, JSON.stringify(value), check, value] as const)))(
    '%s leaves out %s',
    (_name, _shown, check, value) => {
      expect(check(value)).toBeNull();
    },
  );

  it.each([
    ['an order', payOrder({ id: 'o', title: 5, amountFen: '1', status: null, channel: 3, couponId: '' }), { id: 'o', title: '', amountYuan: '—', amountFen: 0, status: '', channel: null, couponId: undefined, createdAt: '' }],
    ['an order with fen only', payOrder({ id: 'o', amountFen: 2990 }), { amountYuan: '29.90', amountFen: 2990 }],
    ['a title', invoiceTitle({ id: 't', isDefault: 'yes', taxNo: 9 }), { id: 't', title: '', email: '', isDefault: false, taxNo: undefined }],
    ['an invoice', invoice({ id: 'i', pdfUrl: {}, amountYuan: 3 }), { id: 'i', status: '', pdfUrl: undefined, amountYuan: 3 }],
    ['a coupon', coupon({ id: 'c', code: 5, type: 'newbie_9_9' }), { id: 'c', code: undefined, type: 'newbie_9_9', status: '' }],
    ['a package', payPackage({ id: 'p', priceYuan: '9.9', couponTypes: [null, { type: 'a' }, { type: 'b', priceYuan: 1 }] }), { id: 'p', title: '', desc: '', credits: 0, couponTypes: [{ type: 'b', priceYuan: 1, name: undefined, desc: undefined }] }],
  ])('gives %s of the wrong field types its empty values', (_name, taken, expected) => {
    expect(taken).toMatchObject(expected as object);
  });

  it('leaves out a package without a price: it could not be bought', () => {
    expect(payPackage({ id: 'p', title: '无价' })).toBeNull();
    expect(payPackage({ id: 'p', priceYuan: {} })).toBeNull();
  });
});

describe('whole replies', () => {
  it.each([
    ['packages', packagesReply, { packages: {} }],
    ['packages', packagesReply, { packages: null }],
    ['packages', packagesReply, '<html>'],
    ['orders', listUnder('orders', payOrder), { orders: 5 }],
    ['orders', listUnder('orders', payOrder), [{ id: 'o' }]],
    ['one order', orderReply, { order: { id: {} } }],
    ['one order', orderReply, {}],
  ])('a %s reply without its list or record fails: %j', async (_name, shape, reply) => {
    expect(await (shape as (r: unknown) => unknown)(reply)).toBeNull();
  });

  it('keeps the usable elements of a list and the coupon count', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(packagesReply({ packages: [null, { id: 'p', priceYuan: 1 }], couponsUnused: 'x' })).toMatchObject({ packages: [{ id: 'p' }], couponsUnused: 0 });
    expect(await listUnder('invoices', invoice)({ invoices: [[], { id: 'i' }] })).toMatchObject({ invoices: [{ id: 'i' }] });
  });
});
