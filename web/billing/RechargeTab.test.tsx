import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RechargeTab } from './RechargeTab';
import { serveApi, type ApiCall } from './test/testApi';
import type { Coupon, PayOrder, PayPackage } from './types';

const newbie: PayPackage = {
  id: 'pack_9_9',
  title: '新人体验包',
  priceYuan: 9.9,
  credits: 10000,
  desc: '新人专享',
  couponTypes: [{ type: 'newbie_9_9', priceYuan: 0.01 }],
};
const legacy: PayPackage = { id: 'pack_100', title: '旧版包', priceYuan: '100', credits: 1, desc: '', legacy: true, couponTypes: [{ type: 'legacy', priceYuan: 50 }] };
const plain: PayPackage = { id: 'pack_unknown', title: '普通包', priceYuan: '29.9', credits: 3000, desc: '', bonusCredits: 0 };
const limited: PayPackage = { ...plain, id: 'pack_149', title: '限购包', limitReached: true };

let coupons: Coupon[];
let calls: ApiCall[];

beforeEach(() => {
  coupons = [{ id: 'c1', code: 'NEW1', type: 'newbie_9_9', status: 'unused' }];
  calls = serveApi((path, method) => {
    if (path === '/api/pay/coupons') return { body: { coupons } };
    if (path === '/api/pay/orders' && method === 'POST') return { body: { order: { id: 'o1', status: 'pending' } } };
    return undefined;
  });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function Harness({ packages, couponsUnused = 1, onPay }: { packages: PayPackage[]; couponsUnused?: number; onPay: (o: PayOrder) => void }) {
  const [selected, setSelected] = useState<string | null>(null);
  return <RechargeTab packages={packages} packagesError={null} onRetry={() => {}} couponsUnused={couponsUnused} credits={100} level="free" selectedPkg={selected} onSelect={setSelected} onPay={onPay} />;
}

const card = (title: string) => screen.getByText(title).closest('[role="radio"]') as HTMLElement;
const created = () => calls.filter((c) => c.method === 'POST' && c.path === '/api/pay/orders').map((c) => c.body);

describe('the recharge tab', () => {
  it('chooses the fitting coupon at once, shows the saving and creates the order with it; 不使用优惠券 pays the list price', async () => {
    const onPay = vi.fn();
    render(<Harness packages={[newbie, plain]} onPay={onPay} />);
    fireEvent.click(card('新人体验包'));
    await screen.findByText('−¥9.89');
    expect(screen.getByText('NEW1')).toBeInTheDocument();
    expect(screen.getByText('¥9.9', { selector: 's' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '立即充值 ¥0.01' }));
    await waitFor(() => expect(onPay).toHaveBeenCalledWith(expect.objectContaining({ id: 'o1', status: 'pending' })));
    expect(created()).toEqual([{ packageId: 'pack_9_9', couponId: 'c1' }]);

    fireEvent.click(screen.getByRole('button', { name: /优惠券/ }));
    fireEvent.click(screen.getByRole('option', { name: /不使用优惠券/ }));
    fireEvent.click(screen.getByRole('button', { name: '立即充值 ¥9.9' }));
    await waitFor(() => expect(created()).toHaveLength(2));
    expect(created()[1]).toEqual({ packageId: 'pack_9_9' });
  });

  it.each([
    ['a used coupon', { status: 'used' }, '持有的券不适用于此套餐'],
    ['an expired coupon', { expiresAt: '2000-01-01T00:00:00Z' }, '持有的券不适用于此套餐'],
    ['a coupon without a code', { code: undefined }, '持有的券不适用于此套餐'],
  ])('never offers %s', async (_name, fields, trigger) => {
    coupons = [{ ...coupons[0]!, ...(fields as Partial<Coupon>) }];
    render(<Harness packages={[newbie]} onPay={() => {}} />);
    fireEvent.click(card('新人体验包'));
    await waitFor(() => expect(calls.some((c) => c.path === '/api/pay/coupons')).toBe(true));
    expect(screen.getByRole('button', { name: new RegExp(trigger) })).toBeDisabled();
    expect(screen.getByRole('button', { name: '立即充值 ¥9.9' })).toBeEnabled();
  });

  it.each([
    ['a failed call', { status: 500, body: {} }],
    ['a reply without a list', { body: { coupons: 5 } }],
  ])('says the coupons failed to load after %s, not that none fit, and asks again on a click', async (_name, failure) => {
    let failing = true;
    calls = serveApi((path) => (path === '/api/pay/coupons' ? (failing ? failure : { body: { coupons } }) : undefined));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    render(<Harness packages={[newbie]} onPay={() => {}} />);
    fireEvent.click(card('新人体验包'));
    const trigger = await screen.findByRole('button', { name: /加载失败，点击重试/ });
    expect(screen.queryByText(/持有的券不适用于此套餐|暂无可用/)).toBeNull();
    failing = false;
    fireEvent.click(trigger);
    await screen.findByText('−¥9.89');
  });

  it('keeps a legacy package without its coupon from being bought, and a package at its limit from being chosen', async () => {
    render(<Harness packages={[legacy, limited, plain]} couponsUnused={0} onPay={() => {}} />);
    fireEvent.click(card('限购包'));
    expect(screen.getByText('请选择上方充值套餐')).toBeInTheDocument();
    fireEvent.click(card('旧版包'));
    expect(screen.getByText('旧券专用')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /暂无可用/ })).toBeDisabled();
    expect(screen.getByRole('button', { name: '立即充值 ¥100' })).toBeDisabled();
    // An id outside the tier table is a basic package; no bonus line for a zero bonus.
    fireEvent.click(card('普通包'));
    expect(card('普通包')).toHaveTextContent('基础');
    expect(card('普通包')).not.toHaveTextContent('含赠送');
    expect(screen.queryByRole('button', { name: /优惠券/ })).toBeNull();
  });
});
