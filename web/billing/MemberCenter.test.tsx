import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../core/session/authStore';
import type { User } from '../core/session/types';
import { MemberCenter } from './MemberCenter';
import { recordToasts, serveApi, type Answer, type ApiCall } from './test/testApi';
import type { PayOrder, PayPackage } from './types';

const NOW = Date.parse('2026-03-10T12:00:00Z');

function order(id: string, fields: Partial<PayOrder> = {}): PayOrder {
  return {
    id,
    title: `订单${id}`,
    amountYuan: '29.90',
    amountFen: 2990,
    credits: 3000,
    status: 'pending',
    channel: null,
    createdAt: new Date(NOW - 60_000).toISOString(),
    expiresAt: new Date(NOW + 30 * 60_000).toISOString(),
    ...fields,
  };
}

let orders: PayOrder[];
let packages: PayPackage[];
let me: Record<string, unknown>;
let calls: ApiCall[];
let toasts: ReturnType<typeof recordToasts>;
let hold: ((path: string) => Promise<void> | undefined) | null;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  orders = [];
  packages = [];
  me = { id: 'u1', name: '张三', level: 'plus', credits: 1234.56 };
  hold = null;
  useAuthStore.getState().setLogin('tok', { id: 'u1', name: '张三', level: 'pro' } as User, [{ id: 'w1', name: '默认空间' }]);
  calls = serveApi(async (path, method): Promise<Answer> => {
    const listed = orders;
    await hold?.(path);
    if (path === '/api/user/me') return { body: me };
    if (path === '/api/pay/packages') return { body: { packages, couponsUnused: 0 } };
    if (path === '/api/pay/orders' && method === 'POST') return { body: { order: order('new', { credits: 10000 }) } };
    if (path === '/api/pay/orders' && method === 'GET') return { body: { orders: listed } };
    if (path === '/api/pay/coupons') return { body: { coupons: [] } };
    const m = /^\/api\/pay\/orders\/([^/]+)(\/pay)?$/.exec(path);
    if (m?.[2]) return { body: { channel: 'wechat', qrCode: 'data:image/png;base64,AA' } };
    if (m) return { body: { order: orders.find((o) => o.id === decodeURIComponent(m[1]!)) } };
    return undefined;
  });
  toasts = recordToasts();
});

afterEach(() => {
  cleanup();
  toasts.stop();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  useAuthStore.getState().logout();
});

const advance = (ms: number) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms);
});
const reloads = () => calls.filter((c) => c.method === 'GET' && c.path === '/api/pay/orders').length;

async function openOn(tab: string) {
  render(<MemberCenter isOpen onClose={() => {}} />);
  await advance(0);
  fireEvent.click(screen.getByRole('tab', { name: tab }));
}

describe('the member center', () => {
  it('opens on 积分充值, shows the level of me over the stored user and the paid total', async () => {
    orders = [order('a', { status: 'paid', amountFen: 14900 }), order('b', { amountFen: 100 })];
    render(<MemberCenter isOpen onClose={() => {}} />);
    await advance(0);
    expect(screen.getByRole('tab', { name: '积分充值' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('Plus · 当前余额')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('tab', { name: '个人信息' }));
    expect(screen.getByText('Plus 会员')).toBeInTheDocument();
    expect(screen.getByText('累计充值 ¥149.00')).toBeInTheDocument();
    expect(screen.getByText('1,234.6')).toBeInTheDocument();
  });

  it.each([
    ['enterprise', 'enterprise'],
    ['PRO', 'PRO'],
    ['pro', 'PRO'],
  ])('shows the level %s in its badge as %s with the tier PRO 会员 and the cool card', async (level, badge) => {
    me = { id: 'u1', name: '张三', level, credits: 5 };
    await openOn('个人信息');
    expect(document.querySelector('.bl-level-badge')).toHaveTextContent(new RegExp(`^${badge}$`));
    expect(screen.getByText('PRO 会员')).toBeInTheDocument();
    expect(document.querySelector('.bl-profile-card')).toHaveClass('pro');
    fireEvent.click(screen.getByRole('tab', { name: '积分充值' }));
    expect(screen.getByText(`${badge} · 当前余额`)).toBeInTheDocument();
  });

  it('lets go of a once-only package once it is bought, and sends nothing for it', async () => {
    const once: PayPackage = { id: 'pack_9_9', title: '新人体验包', priceYuan: 9.9, credits: 10000, desc: '每人限购一次' };
    packages = [once, { id: 'pack_29_9', title: '基础包', priceYuan: 29.9, credits: 3000, desc: '' }];
    await openOn('积分充值');
    fireEvent.click(screen.getByText('新人体验包').closest('[role="radio"]')!);
    fireEvent.click(screen.getByRole('button', { name: '立即充值 ¥9.9' }));
    await advance(0);
    fireEvent.click(screen.getByRole('button', { name: /微信支付/ }));
    await advance(0);
    // Paid: the dialog closes and the reload marks the package as bought up.
    orders = [order('new', { status: 'paid', credits: 10000 })];
    packages = [{ ...once, limitReached: true }, packages[1]!];
    await advance(3000);
    expect(screen.queryByAltText('微信扫码支付')).toBeNull();
    expect(screen.getByText('请选择上方充值套餐')).toBeInTheDocument();
    const buy = screen.getByRole('button', { name: '立即充值' });
    expect(buy).toBeDisabled();
    fireEvent.click(buy);
    await advance(0);
    expect(calls.filter((c) => c.method === 'POST' && c.path === '/api/pay/orders')).toHaveLength(1);
    expect(screen.getByText('新人体验包').closest('[role="radio"]')).not.toHaveAttribute('aria-checked', 'true');
  });

  it('keeps the payment dialog and its poll through a reload caused by another order expiring', async () => {
    orders = [order('paying'), order('soon', { expiresAt: new Date(NOW + 2000).toISOString() })];
    await openOn('订单记录');
    const card = document.querySelector('[data-order-id="paying"]') as HTMLElement;
    fireEvent.click(within(card).getByRole('button', { name: '继续支付' }));
    await advance(0);
    fireEvent.click(screen.getByRole('button', { name: /微信支付/ }));
    await advance(0);
    const before = reloads();
    await advance(2000);
    expect(reloads()).toBe(before + 1);
    expect(screen.getByAltText('微信扫码支付')).toBeInTheDocument();
    orders = [order('paying', { status: 'paid' }), order('soon', { status: 'cancelled' })];
    await advance(1000);
    expect(screen.queryByAltText('微信扫码支付')).toBeNull();
    expect(toasts.shown.filter((t) => t.message === '充值成功，3,000 积分已到账')).toHaveLength(1);
    expect(reloads()).toBe(before + 2);
  });

  it('reloads once for an order that stays pending past its window, not on every rebuild', async () => {
    orders = [order('stuck', { expiresAt: new Date(NOW - 1000).toISOString() })];
    await openOn('订单记录');
    await advance(5000);
    expect(reloads()).toBe(2);
    expect(document.querySelector('[data-order-id="stuck"]')).toHaveTextContent('已关闭');
  });

  it('takes only the latest reload’s replies', async () => {
    orders = [order('old')];
    let release: () => void = () => {};
    hold = (path) => (path === '/api/pay/orders' ? new Promise<void>((r) => (release = r)) : undefined);
    const view = render(<MemberCenter isOpen onClose={() => {}} />);
    await advance(0);
    // Closed and opened again while the first reload's order list is still on its way.
    hold = null;
    orders = [order('new')];
    view.rerender(<MemberCenter isOpen={false} onClose={() => {}} />);
    view.rerender(<MemberCenter isOpen onClose={() => {}} />);
    await advance(0);
    fireEvent.click(screen.getByRole('tab', { name: '订单记录' }));
    expect(document.querySelector('[data-order-id="new"]')).not.toBeNull();
    release();
    await advance(0);
    expect(document.querySelector('[data-order-id="new"]')).not.toBeNull();
    expect(document.querySelector('[data-order-id="old"]')).toBeNull();
  });

  it('shows an order status outside the three with its raw text, counted under 全部 only', async () => {
    orders = [order('odd', { status: 'refunded' }), order('p')];
    await openOn('订单记录');
    expect(screen.getByRole('tab', { name: '全部 2' })).toBeInTheDocument();
    expect(screen.getByRole('tab', { name: '待支付 1' })).toBeInTheDocument();
    expect(screen.getByRole('tab', { name: '已关闭' })).toBeInTheDocument();
    const odd = document.querySelector('[data-order-id="odd"]') as HTMLElement;
    expect(odd).toHaveClass('cancelled');
    expect(odd).toHaveTextContent('refunded');
  });

  it('puts odd ids into the path as one segment', async () => {
    orders = [order('a/b?c#d')];
    await openOn('订单记录');
    fireEvent.click(screen.getByRole('button', { name: '继续支付' }));
    await advance(0);
    expect(calls.map((c) => c.path)).toContain('/api/pay/orders/a%2Fb%3Fc%23d');
    expect(screen.getByRole('button', { name: /微信支付/ })).toBeInTheDocument();
  });

  it.each([
    ['/api/user/me', 'PRO · 当前余额', '全部 2'],
    ['/api/pay/packages', 'Plus · 当前余额', '全部 2'],
    ['/api/pay/orders', 'Plus · 当前余额', '全部'],
  ])('when %s fails, the other loads still show (%s, %s)', async (failing, level, all) => {
    orders = [order('a', { status: 'paid' }), order('b')];
    hold = (path) => (path === failing ? Promise.reject(new TypeError('Failed to fetch')) : undefined);
    await openOn('订单记录');
    expect(screen.getByRole('tab', { name: all })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('tab', { name: '积分充值' }));
    expect(screen.getByText(level)).toBeInTheDocument();
  });
});
