import { describe, expect, it } from 'vitest';
import {
  applicableCoupons,
  autoCoupon,
  channelLabel,
  COUPON_TYPE_NAMES,
  couponName,
  couponState,
  countdownAt,
  formatCredits,
  formatOrderDateTime,
  INVOICE_STATUS_LABELS,
  labelOf,
  MEMBER_LEVEL_LABELS,
  openableAddress,
  orderCounts,
  orderNumber,
  orderStatusMeta,
  pickTitle,
  saving,
  tierName,
  titleBody,
  titleFormError,
  totalPaid,
  usableCoupons,
  usablePayUrl,
  usableQrCode,
  validUntil,
  keepEligible,
  invoiceCounts,
} from './rules';
import type { Coupon, Invoice, PayOrder, PayPackage } from './types';

const NOW = Date.parse('2026-03-10T12:00:00Z');

describe('label tables', () => {
  it.each([
    [MEMBER_LEVEL_LABELS, 'plus', 'Plus'],
    [MEMBER_LEVEL_LABELS, 'gold', 'gold'],
    [MEMBER_LEVEL_LABELS, 'toString', 'toString'],
    [INVOICE_STATUS_LABELS, 'issued', '已开具'],
    [INVOICE_STATUS_LABELS, 'voided', 'voided'],
    [COUPON_TYPE_NAMES, 'newbie_9_9', '0.01 元抵 10,000 积分券'],
    [COUPON_TYPE_NAMES, '__proto__', '__proto__'],
  ])('reads a key, and a key outside the table as itself (%#)', (table, key, label) => {
    expect(labelOf(table, key)).toBe(label);
  });

  it.each([
    ['pending', '待支付', 'pending'],
    ['paid', '已完成', 'paid'],
    ['cancelled', '已关闭', 'cancelled'],
    ['refunded', 'refunded', 'cancelled'],
    ['constructor', 'constructor', 'cancelled'],
  ])('order status %s shows %s in the %s style', (status, label, style) => {
    expect(orderStatusMeta(status)).toEqual({ label, style });
  });

  it.each([
    ['free', '免费版'],
    ['plus', 'Plus 会员'],
    ['pro', 'PRO 会员'],
    ['diamond', 'PRO 会员'],
  ])('tier %s is named %s', (level, name) => expect(tierName(level)).toBe(name));

  it.each([
    ['自定义券', 'newbie_9_9', '自定义券'],
    [undefined, 'newbie_9_9', '0.01 元抵 10,000 积分券'],
    ['', 'other', '优惠券'],
  ])('coupon name: own %s, type %s → %s', (own, type, name) => expect(couponName(own, type)).toBe(name));

  it.each([
    ['wechat', '微信支付'],
    ['alipay', '支付宝'],
    ['card', '未支付'],
    [null, '未支付'],
  ])('channel %s reads %s', (channel, label) => expect(channelLabel(channel, '未支付')).toBe(label));
});

describe('numbers, dates and money', () => {
  const local = (y: number, mo: number, d: number, h: number, mi: number) => new Date(y, mo - 1, d, h, mi, 42).toISOString();
  it.each([
    ['', '—'],
    [undefined, '—'],
    ['not a time', 'not a time'],
    [local(2026, 1, 5, 9, 7), '2026-01-05 09:07'],
    [local(2026, 12, 31, 23, 59), '2026-12-31 23:59'],
  ])('formatOrderDateTime(%s) is %s', (time, shown) => expect(formatOrderDateTime(time)).toBe(shown));

  it('takes a coupon validity as the date part, and "—" without an end', () => {
    expect(validUntil(local(2026, 4, 1, 0, 30))).toBe('2026-04-01');
    expect(validUntil(undefined)).toBe('—');
  });

  it.each([
    ['3f2a9c1e-7b4d-4e21-9a6b-0c5d8e7f1a2b', '3F2A9C1E7B4D'],
    ['abc', 'ABC'],
    ['a-b-c-d-e-f-g-h-i-j-k-l-m-n', 'ABCDEFGHIJKL'],
  ])('order number of %s is %s', (id, no) => expect(orderNumber(id)).toBe(no));

  it('sums only paid orders in fen, two decimals, and ignores a missing amount', () => {
    const o = (status: string, amountFen: unknown) => ({ status, amountFen }) as unknown as PayOrder;
    expect(totalPaid([])).toBe('0.00');
    expect(totalPaid([o('paid', 14900), o('pending', 99900), o('paid', 1), o('paid', 'x'), o('odd', 5)])).toBe('149.01');
  });

  it.each([
    [12345.67, '12,345.7'],
    [undefined, '—'],
    [Number.NaN, '—'],
  ])('credits %s read %s', (credits, shown) => expect(formatCredits(credits)).toBe(shown));

  it.each([
    [9.9, '0.01', '9.89'],
    ['29.9', 19.9, '10.00'],
  ])('saving of %s against %s is %s', (list, price, s) => expect(saving(list, price)).toBe(s));
});

describe('coupons', () => {
  const c = (id: string, fields: Partial<Coupon> = {}): Coupon => ({ id, code: `C-${id}`, type: 'newbie_9_9', status: 'unused', ...fields });
  const minute = 60_000;

  it('keeps coupons with a code, unused and not yet expired, in the order received', () => {
    const list = [
      c('a'),
      c('b', { code: undefined }),
      c('c', { status: 'used' }),
      c('d', { expiresAt: new Date(NOW - minute).toISOString() }),
      c('e', { expiresAt: new Date(NOW + minute).toISOString() }),
      c('f', { expiresAt: 'garbage' }),
    ];
    expect(usableCoupons(list, NOW).map((x) => x.id)).toEqual(['a', 'e']);
  });

  it.each([
    [{ status: 'used' }, '已使用'],
    [{ expiresAt: new Date(NOW - minute).toISOString() }, '已过期'],
    [{}, '可用'],
    [{ expiresAt: new Date(NOW + minute).toISOString() }, '可用'],
  ])('state of %o is %s', (fields, state) => expect(couponState(c('x', fields as Partial<Coupon>), NOW)).toBe(state));

  const pkg = (couponTypes?: PayPackage['couponTypes']): PayPackage => ({ id: 'pack_9_9', title: 't', priceYuan: 9.9, credits: 1, desc: '', couponTypes });

  it('finds the coupons whose type the package takes; none without coupon types', () => {
    const usable = [c('a', { type: 'x' }), c('b'), c('c')];
    expect(applicableCoupons(pkg([{ type: 'newbie_9_9', priceYuan: '0.01' }]), usable).map((x) => x.id)).toEqual(['b', 'c']);
    expect(applicableCoupons(pkg([]), usable)).toEqual([]);
    expect(applicableCoupons(pkg(undefined), usable)).toEqual([]);
    expect(applicableCoupons(undefined, usable)).toEqual([]);
  });

  it.each([
    [['b', 'c'], null, 'b'],
    [['b', 'c'], 'c', 'c'],
    [['b', 'c'], 'gone', 'b'],
    [[], 'held', 'held'],
  ])('automatic choice among %o holding %s is %s', (ids, held, chosen) => {
    expect(autoCoupon(ids.map((id) => c(id)), held)).toBe(chosen);
  });
});

describe('countdown', () => {
  it.each([
    [3723_000, '1:02:03', false],
    [301_000, '05:01', false],
    [300_000, '05:00', true],
    [299_000, '04:59', true],
    [999, '00:00', true],
  ])('%d ms left reads %s, urgent %s', (left, text, urgent) => {
    expect(countdownAt(NOW + left, NOW)).toEqual({ text, expired: false, urgent });
  });

  it('reads 已关闭 at the end and after it, and nothing without a target', () => {
    expect(countdownAt(NOW, NOW)).toEqual({ text: '已关闭', expired: true, urgent: true });
    expect(countdownAt(NOW - 5000, NOW)).toEqual({ text: '已关闭', expired: true, urgent: true });
    expect(countdownAt(null, NOW)).toEqual({ text: '', expired: false, urgent: false });
  });
});

describe('orders and invoices', () => {
  it('counts the three statuses; another status counts under 全部 only', () => {
    const orders = ['pending', 'pending', 'paid', 'refunded'].map((status, i) => ({ id: `${i}`, status }) as PayOrder);
    expect(orderCounts(orders)).toEqual({ all: 4, pending: 2, paid: 1, cancelled: 0 });
  });

  const form = { titleType: 'company' as const, title: '公司', taxNo: 'TAX', email: 'a@b.c', phone: '' };
  it.each([
    [{}, null],
    [{ title: '  ' }, '请填写名称和接收邮箱'],
    [{ email: '' }, '请填写名称和接收邮箱'],
    [{ taxNo: ' ' }, '企业抬头必须填写纳税人识别号'],
    [{ titleType: 'personal', taxNo: '' }, null],
  ])('title form %o: %s', (change, error) => {
    expect(titleFormError({ ...form, ...(change as object) })).toBe(error);
  });

  it('sends a title trimmed, leaving out an empty tax number and phone', () => {
    expect(titleBody({ titleType: 'personal', title: ' 张三 ', taxNo: ' ', email: ' a@b.c ', phone: '' })).toEqual({ titleType: 'personal', title: '张三', email: 'a@b.c' });
    expect(titleBody({ ...form, phone: ' 138 ' })).toEqual({ titleType: 'company', title: '公司', taxNo: 'TAX', email: 'a@b.c', phone: '138' });
  });

  it.each([
    [[{ id: 'a' }, { id: 'b', isDefault: true }], null, 'b'],
    [[{ id: 'a' }, { id: 'b', isDefault: true }], 'a', 'a'],
    [[{ id: 'a' }, { id: 'b' }], 'gone', 'a'],
    [[], 'gone', null],
  ])('title picked from %o holding %s is %s', (titles, held, picked) => expect(pickTitle(titles, held)).toBe(picked));

  it('drops selected orders that are no longer eligible, keeping the ticking order', () => {
    const eligible = [{ id: 'c' }, { id: 'a' }].map((o) => ({ ...o, title: '', paidAt: '', amountFen: 1, amountYuan: 1 }));
    expect(keepEligible(['a', 'gone', 'c'], eligible)).toEqual(['a', 'c']);
  });

  it('counts pending and processing together as in progress', () => {
    const inv = (status: string) => ({ status }) as Invoice;
    expect(invoiceCounts(['pending', 'processing', 'issued', 'rejected', 'odd'].map(inv))).toEqual({ inProgress: 2, issued: 1 });
  });
});

describe('what a payment reply points at', () => {
  const APP = 'http://127.0.0.1:1420';
  it.each([
    ['https://pay.example.com/page?x=1', 'https://pay.example.com/page?x=1'],
    ['http://127.0.0.1:8788/pay/k', 'http://127.0.0.1:8788/pay/k'],
    ['javascript:alert(1)', null],
    ['JavaScript:alert(1)', null],
    ['data:text/html,<b>x</b>', null],
    ['http://127.0.0.1:1420/pay', null],
    ['/pay/relative', null],
    ['', null],
    [undefined, null],
  ])('pay page %s → %s', (url, usable) => expect(usablePayUrl(url, APP)).toBe(usable));

  it.each([
    ['data:image/png;base64,AAAA', true],
    ['data:image/svg+xml;base64,AAAA', true],
    ['https://img.example.com/qr.png', true],
    ['<svg onload="alert(1)"></svg>', false],
    ['javascript:alert(1)', false],
    ['data:text/html;base64,AAAA', false],
  ])('QR code %s shown: %s', (qr, shown) => expect(usableQrCode(qr) !== null).toBe(shown));

  it.each([
    ['https://x/y.pdf', true],
    ['mailto:a@b.c', true],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    [42, false],
  ])('the opener takes %s: %s', (url, takes) => expect(openableAddress(url)).toBe(takes));
});
