// 积分充值: package cards, the coupon that fits the chosen package, and the order that goes to the
// payment dialog. The member center holds the packages, the chosen package and the order being paid.
import { useCallback, useEffect, useState } from 'react';
import { messageOf } from '../core/api/apiError';
import { toast } from '../core/notices/toast';
import { useThemeStore } from '../core/settings/theme';
import { clipped, shownName } from '../core/display';
import { createPayOrder, fetchCoupons } from './api';
import {
  applicableCoupons,
  buyablePackage,
  autoCoupon,
  couponName,
  couponPrice,
  formatCredits,
  groupDigits,
  levelLabel,
  saving,
  usableCoupons,
  validUntil,
} from './rules';
import { LoadFailed, MoreNote, SHOWN, shownPart } from './listParts';
import type { Coupon, PayOrder, PayPackage } from './types';

type Tier = 'newbie' | 'basic' | 'standard' | 'premium' | 'elite' | 'flagship';

export const PACKAGE_TIER_BY_ID: Record<string, Tier> = {
  pack_9_9: 'newbie',
  pack_29_9: 'basic',
  pack_149: 'standard',
  pack_299: 'premium',
  pack_499: 'elite',
  pack_999: 'flagship',
  pack_50: 'basic',
  pack_100: 'standard',
  pack_200: 'premium',
};

// Each tier's colour tints its card; its text takes the nearest shade of the colour that reads on
// the card in each theme (`ink`: light, dark), and its badge's white text the nearest that reads on it.
interface TierLook { label: string; badge: string | null; accent: string; ink: readonly [string, string]; fill: string }

const TIERS: Record<Tier, TierLook> = {
  newbie: { label: '入门', badge: '限时特惠', accent: '#f97316', ink: ['#b54d05', '#f97316'], fill: '#c55405' },
  basic: { label: '基础', badge: null, accent: '#4f7cff', ink: ['#215aff', '#6f94ff'], fill: '#3569ff' },
  standard: { label: '标准', badge: '最受欢迎', accent: '#7c5cff', ink: ['#6a45ff', '#9c84ff'], fill: '#7958ff' },
  premium: { label: '超值', badge: '超值之选', accent: '#d4a017', ink: ['#8c690f', '#d4a017'], fill: '#967110' },
  elite: { label: '高阶', badge: '高阶推荐', accent: '#e11d48', ink: ['#c91a40', '#eb6582'], fill: '#e11d48' },
  flagship: { label: '旗舰', badge: '旗舰之选', accent: '#0f766e', ink: ['#0f766e', '#15a69a'], fill: '#0f766e' },
};

export const PACKAGE_TIER_BADGES: Record<Tier, string | null> = Object.fromEntries(
  Object.entries(TIERS).map(([k, v]) => [k, v.badge]),
) as Record<Tier, string | null>;

export function tierOf(pkg: PayPackage) {
  const tier = Object.prototype.hasOwnProperty.call(PACKAGE_TIER_BY_ID, pkg.id) ? PACKAGE_TIER_BY_ID[pkg.id]! : 'basic';
  const t = TIERS[tier];
  return pkg.legacy ? { ...t, label: '旧版', badge: '旧券专用' } : t;
}

export interface RechargeTabProps {
  packages: readonly PayPackage[];
  /** Why the packages could not be loaded, or null. */
  packagesError: string | null;
  onRetry: () => void;
  couponsUnused: number;
  credits: number | undefined;
  level: string;
  selectedPkg: string | null;
  onSelect: (packageId: string) => void;
  /** Hands a new order to the payment dialog. */
  onPay: (order: PayOrder) => void;
}

export function RechargeTab({ packages, packagesError, onRetry, couponsUnused, credits, level, selectedPkg, onSelect, onPay }: RechargeTabProps) {
  const theme = useThemeStore((s) => s.theme);
  const [usable, setUsable] = useState<Coupon[]>([]);
  const [couponsFailed, setCouponsFailed] = useState(false);
  const [useCoupon, setUseCoupon] = useState(false);
  const [chosen, setChosen] = useState<string | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [creating, setCreating] = useState(false);

  const [couponsAsked, setCouponsAsked] = useState(0);
  useEffect(() => {
    let alive = true;
    const now = Date.now();
    fetchCoupons().then(
      (reply) => {
        if (!alive) return;
        setUsable(usableCoupons(reply.coupons, now));
        setCouponsFailed(false);
      },
      (err: unknown) => {
        if (!alive) return;
        console.warn('[billing] coupons not loaded:', err);
        setCouponsFailed(true);
      },
    );
    return () => {
      alive = false;
    };
  }, [couponsAsked]);
  const askCouponsAgain = useCallback(() => setCouponsAsked((n) => n + 1), []);

  const pkg = buyablePackage(packages, selectedPkg);
  const applicable = applicableCoupons(pkg, usable);
  const inForce = applicable.find((c) => c.id === chosen);
  const price = useCoupon ? couponPrice(pkg!, inForce) : undefined;
  const toPay = price ?? pkg?.priceYuan;
  const hasCouponTypes = Array.isArray(pkg?.couponTypes) && pkg.couponTypes.length > 0;

  // A new package starts without a coupon; then the first fitting one is taken at once.
  useEffect(() => {
    setUseCoupon(false);
    setChosen(null);
    setMenuOpen(false);
  }, [selectedPkg]);
  const applicableKey = applicable.map((c) => c.id).join('\n');
  useEffect(() => {
    if (applicable.length === 0) return;
    setUseCoupon(true);
    setChosen((held) => autoCoupon(applicable, held));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [applicable.length, selectedPkg, applicableKey]);

  const legacyBlocked = !!pkg?.legacy && (!useCoupon || !inForce);

  const create = async () => {
    if (!pkg) {
      toast.error('请先选择充值套餐');
      return;
    }
    if (legacyBlocked) {
      toast.error('旧版套餐必须使用对应优惠券购买');
      return;
    }
    setCreating(true);
    try {
      const reply = await createPayOrder(pkg.id, useCoupon && chosen ? chosen : undefined);
      onPay(reply.order);
    } catch (err) {
      toast.error(messageOf(err, '创建订单失败'));
    } finally {
      setCreating(false);
    }
  };

  let trigger: React.ReactNode;
  if (inForce && useCoupon && price !== undefined && pkg) {
    trigger = (
      <>
        <b className="bl-saving">−¥{saving(pkg.priceYuan, price)}</b>
        <span>{shownName(inForce.code ?? '')}</span>
      </>
    );
  } else if (applicable.length > 0) trigger = `${applicable.length} 张可用`;
  else if (couponsFailed) trigger = '加载失败，点击重试';
  else trigger = couponsUnused > 0 ? '持有的券不适用于此套餐' : '暂无可用';
  const { shown, more } = shownPart(packages, SHOWN.packages);
  const offered = shownPart(applicable, SHOWN.coupons).shown;

  // The cards scroll above the buy bar, which stays below them and never covers one.
  return (
    <div className="bl-recharge">
      <div className="bl-recharge-scroll">
        <div className="bl-hero">
          <div className="bl-hero-text">
            <h3>积分充值</h3>
            <p>1 积分 = 0.01 元 · 充值即时到账 · 对话工具按量扣减</p>
          </div>
          <div className="bl-hero-balance">
            <span>{levelLabel(level)} · 当前余额</span>
            <b>{formatCredits(credits)}</b>
            <small>积分</small>
          </div>
        </div>
        <div className="bl-section-head">
          <h4>选择充值套餐</h4>
          <span className="bl-muted">累计充值满 ¥149 升级 Plus · 满 ¥499 升级 PRO</span>
        </div>
        {packagesError && <LoadFailed what="充值套餐加载失败" message={packagesError} onRetry={onRetry} />}
        <div className="bl-packages">
          {shown.map((p) => {
            const t = tierOf(p);
            const selected = p.id === selectedPkg;
            const cls = ['bl-package', selected && 'selected', p.legacy && 'legacy', p.limitReached && 'limit'].filter(Boolean).join(' ');
            return (
              <div
                key={p.id}
                className={cls}
                role="radio"
                aria-checked={selected}
                aria-disabled={p.limitReached ? true : undefined}
                tabIndex={p.limitReached ? -1 : 0}
                style={{ '--tier': t.accent, '--tier-ink': t.ink[theme === 'dark' ? 1 : 0], '--tier-fill': t.fill } as React.CSSProperties}
                onClick={() => {
                  if (!p.limitReached) onSelect(p.id);
                }}
                onKeyDown={(e) => {
                  if ((e.key === 'Enter' || e.key === ' ') && !p.limitReached) onSelect(p.id);
                }}
              >
                {t.badge && <span className="bl-package-badge">{t.badge}</span>}
                {selected && <span className="bl-package-check">✓</span>}
                <div className="bl-package-title">
                  {shownName(p.title)}
                  <span className="bl-package-tier">{t.label}</span>
                </div>
                <div className="bl-package-price">¥{String(p.priceYuan)}</div>
                <div className="bl-package-credits">{groupDigits(p.credits)} 积分</div>
                {!!p.bonusCredits && (
                  <div className="bl-package-bonus">
                    含赠送 {groupDigits(p.bonusCredits)} · {p.bonusMonths ?? 0} 个月有效
                  </div>
                )}
                <div className="bl-package-desc">{clipped(p.desc)}</div>
                {selected && <div className="bl-package-chosen">已选择</div>}
              </div>
            );
          })}
        </div>
        <MoreNote more={more} unit="个套餐" />
      </div>
      {(!packagesError || packages.length > 0) && (
        <div className={pkg ? 'bl-buybar' : 'bl-buybar faded'}>
          <div className="bl-buybar-info">
            {!pkg ? (
              <span className="bl-muted">请选择上方充值套餐</span>
            ) : (
              <>
                <div>
                  已选 {shownName(pkg.title)} · {groupDigits(pkg.credits)} 积分
                  {price !== undefined && <s className="bl-list-price">¥{String(pkg.priceYuan)}</s>}
                </div>
                {hasCouponTypes && (
                  <div className="bl-coupon-select">
                    <button
                      type="button"
                      className="bl-coupon-trigger"
                      disabled={applicable.length === 0 && !couponsFailed}
                      aria-expanded={menuOpen}
                      onClick={() => (applicable.length === 0 ? askCouponsAgain() : setMenuOpen((o) => !o))}
                    >
                      优惠券 {trigger}
                      <span className={menuOpen ? 'bl-arrow open' : 'bl-arrow'}>▾</span>
                    </button>
                    {menuOpen && (
                      <div className="bl-coupon-menu" role="listbox">
                        {!pkg.legacy && (
                          <button
                            type="button"
                            role="option"
                            aria-selected={!useCoupon}
                            className={!useCoupon ? 'bl-coupon-none marked' : 'bl-coupon-none'}
                            onClick={() => {
                              setUseCoupon(false);
                              setChosen(null);
                              setMenuOpen(false);
                            }}
                          >
                            <b>不使用优惠券</b>
                            <span>按套餐原价支付 ¥{String(pkg.priceYuan)}</span>
                          </button>
                        )}
                        {offered.map((c) => {
                          const entry = pkg.couponTypes!.find((t) => t.type === c.type)!;
                          const marked = useCoupon && inForce?.id === c.id;
                          return (
                            <button
                              key={c.id}
                              type="button"
                              role="option"
                              aria-selected={marked}
                              className={marked ? 'bl-ticket marked' : 'bl-ticket'}
                              onClick={() => {
                                setUseCoupon(true);
                                setChosen(c.id);
                                setMenuOpen(false);
                              }}
                            >
                              <span className="bl-ticket-price">
                                <b>¥{String(entry.priceYuan)}</b>
                                <small>券后价</small>
                              </span>
                              <span className="bl-ticket-body">
                                <b>{shownName(couponName(entry.name, c.type))}</b>
                                <small>
                                  {shownName(c.code ?? '')} · 有效期至 {validUntil(c.expiresAt)}
                                </small>
                                {entry.desc && <small>{clipped(entry.desc)}</small>}
                              </span>
                            </button>
                          );
                        })}
                      </div>
                    )}
                  </div>
                )}
              </>
            )}
          </div>
          <button
            type="button"
            className="frame-btn primary bl-buy"
            disabled={!pkg || creating || legacyBlocked}
            onClick={() => void create()}
          >
            {creating ? '创建订单中…' : pkg ? `立即充值 ¥${String(toPay)}` : '立即充值'}
          </button>
        </div>
      )}
    </div>
  );
}
