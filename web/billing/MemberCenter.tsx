// 会员中心: the full-window panel with the profile, recharge, orders, invoices, account and usage
// tabs. It owns the one reload of its data and the order being paid, so the payment dialog lives
// above every reload of the tabs.
import { Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { fetchMe } from '../core/api/account';
import { messageOf } from '../core/api/apiError';
import { FrameContent, FrameTabs, FullWindowFrame } from '../core/frame/FullWindowFrame';
import { useAuthStore } from '../core/session/authStore';
import type { User } from '../core/session/types';
import { AccountSettingsForm, UsageDashboard } from '../settings';
import { fetchPayOrders, fetchPayPackages } from './api';
import { InvoiceManager } from './InvoiceManager';
import { MemberProfileTab } from './MemberProfileTab';
import { OrderList } from './OrderList';
import { PaymentDialog } from './PaymentDialog';
import { RechargeTab } from './RechargeTab';
import { buyablePackage, totalPaid } from './rules';
import type { PayOrder, PayPackage } from './types';
import './billing.css';

export type MemberTab = 'profile' | 'account' | 'recharge' | 'orders' | 'invoices' | 'usage';

const TABS: { key: MemberTab; label: string }[] = [
  { key: 'profile', label: '个人信息' },
  { key: 'account', label: '账号设置' },
  { key: 'recharge', label: '积分充值' },
  { key: 'orders', label: '订单记录' },
  { key: 'invoices', label: '发票管理' },
  { key: 'usage', label: '用量统计' },
];

export interface MemberCenterProps {
  isOpen: boolean;
  onClose: () => void;
}

export function MemberCenter({ isOpen, onClose }: MemberCenterProps) {
  const stored = useAuthStore((s) => s.user);
  const [tab, setTab] = useState<MemberTab>('recharge');
  const [me, setMe] = useState<User | null>(null);
  const [packages, setPackages] = useState<PayPackage[]>([]);
  const [couponsUnused, setCouponsUnused] = useState(0);
  const [orders, setOrders] = useState<PayOrder[]>([]);
  // Why the latest load of a list failed; the tab shows it with 重试 instead of an empty list.
  const [packagesError, setPackagesError] = useState<string | null>(null);
  const [ordersError, setOrdersError] = useState<string | null>(null);
  const [expanded, setExpanded] = useState<string | null>(null);
  const [selectedPkg, setSelectedPkg] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [paying, setPaying] = useState<PayOrder | null>(null);
  const generation = useRef(0);
  const expiredReloaded = useRef(new Set<string>());
  const announced = useRef(new Set<string>());

  // Only the latest reload's replies are taken: an older one answering late changes nothing.
  const reload = useCallback(async () => {
    const mine = ++generation.current;
    setLoading(true);
    const [meR, pkgR, ordR] = await Promise.allSettled([fetchMe(), fetchPayPackages(), fetchPayOrders()]);
    if (mine !== generation.current) return;
    if (meR.status === 'fulfilled' && meR.value && typeof meR.value === 'object') setMe(meR.value);
    if (pkgR.status === 'fulfilled') {
      setPackages(pkgR.value.packages);
      // A package bought up to its limit (a once-only one after its order) cannot stay chosen.
      setSelectedPkg((held) => buyablePackage(pkgR.value.packages, held)?.id ?? null);
      setCouponsUnused(pkgR.value.couponsUnused);
      setPackagesError(null);
    } else setPackagesError(messageOf(pkgR.reason, '充值套餐加载失败'));
    if (ordR.status === 'fulfilled') {
      setOrders(ordR.value.orders);
      setOrdersError(null);
    } else setOrdersError(messageOf(ordR.reason, '订单记录加载失败'));
    setLoading(false);
  }, []);

  useEffect(() => {
    if (!isOpen) return;
    expiredReloaded.current.clear();
    void reload();
  }, [isOpen, reload]);

  const onChanged = useCallback(() => void reload(), [reload]);
  // An order that stays pending past its window would expire again on every rebuild: once per id.
  const onExpire = useCallback(
    (orderId: string) => {
      if (expiredReloaded.current.has(orderId)) return;
      expiredReloaded.current.add(orderId);
      void reload();
    },
    [reload],
  );
  const endPayment = useCallback(() => {
    setPaying(null);
    void reload();
  }, [reload]);
  const claimAnnouncement = useCallback((orderId: string) => {
    if (announced.current.has(orderId)) return false;
    announced.current.add(orderId);
    return true;
  }, []);
  const toRecharge = useCallback(() => setTab('recharge'), []);
  const retry = useCallback(() => void reload(), [reload]);

  if (!isOpen) return null;

  const level = me?.level || stored?.level || 'free';
  const credits = typeof me?.credits === 'number' ? me.credits : undefined;

  let content: React.ReactNode = null;
  if (loading) {
    content = (
      <div className="bl-center tall">
        <span className="spinner" />
      </div>
    );
  } else if (tab === 'profile') {
    content = (
      <MemberProfileTab
        me={me}
        stored={stored}
        level={level}
        credits={credits}
        couponsUnused={couponsUnused}
        totalPaid={ordersError && orders.length === 0 ? '—' : totalPaid(orders)}
        onRecharge={toRecharge}
      />
    );
  } else if (tab === 'account') {
    content = (
      <Suspense fallback={null}>
        <AccountSettingsForm onSaved={onChanged} />
      </Suspense>
    );
  } else if (tab === 'recharge') {
    content = (
      <RechargeTab
        packages={packages}
        packagesError={packagesError}
        onRetry={retry}
        couponsUnused={couponsUnused}
        credits={credits}
        level={level}
        selectedPkg={selectedPkg}
        onSelect={setSelectedPkg}
        onPay={setPaying}
      />
    );
  } else if (tab === 'orders') {
    content = (
      <OrderList
        orders={orders}
        ordersError={ordersError}
        onRetry={retry}
        expandedOrder={expanded}
        onExpand={setExpanded}
        onChanged={onChanged}
        onPay={setPaying}
        onExpire={onExpire}
      />
    );
  } else if (tab === 'invoices') {
    content = <InvoiceManager />;
  } else {
    // Mounted while its tab shows, so each visit loads afresh.
    content = (
      <Suspense fallback={null}>
        <UsageDashboard />
      </Suspense>
    );
  }

  return (
    <FullWindowFrame title="会员中心" onClose={onClose} isFullscreen={false} insetIgnoresFullscreen className="member-center">
      <FrameTabs tabs={TABS} current={tab} onSelect={setTab} />
      <FrameContent className="bl-content">{content}</FrameContent>
      {paying && (
        <PaymentDialog key={paying.id} order={paying} onClose={endPayment} onPaid={endPayment} claimAnnouncement={claimAnnouncement} />
      )}
    </FullWindowFrame>
  );
}
