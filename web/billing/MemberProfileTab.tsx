// 个人信息: the profile card coloured by level, the balance and coupon figures, the coupon list and
// the rules note.
import { useEffect, useState } from 'react';
import { messageOf } from '../core/api/apiError';
import { resolveFileUrl } from '../core/api/serviceAddress';
import { clipped, shownName } from '../core/display';
import type { User } from '../core/session/types';
import { fetchCoupons } from './api';
import { couponName, couponState, formatCredits, levelLabel, tierName, validUntil } from './rules';
import { LoadFailed, MoreNote, SHOWN, shownPart } from './listParts';
import type { Coupon } from './types';

export interface MemberProfileTabProps {
  me: User | null;
  stored: User | null;
  level: string;
  credits: number | undefined;
  couponsUnused: number;
  totalPaid: string;
  onRecharge: () => void;
}

const RULES: { title: string; lines: string[] }[] = [
  {
    title: '积分与计费',
    lines: [
      '· 1 积分 = 0.01 元人民币；充值积分永久有效，套餐赠送积分按 3/6 个月有效',
      '· 智能体对话按每轮实际消耗的 token 用量折算积分扣减，工具调用按次计费',
      '· 扣减明细可在"用量统计"中按日/模型查看，每笔变动均有流水记录',
    ],
  },
  {
    title: '会员等级',
    lines: [
      '· Free（免费）：注册默认等级，赠送 1,000 积分，用尽后需充值',
      '· Plus：累计充值满 ¥149 自动升级，每月 1 日 8:00 赠送 1,000 积分',
      '· PRO：累计充值满 ¥499 自动升级，每月 1 日 8:00 赠送 2,000 积分，优先体验新功能',
      '· 会员月度积分当月有效，次月 1 日 8:00 过期；等级只升不降',
    ],
  },
  {
    title: '优惠券',
    lines: [
      '· 优惠券不定期发放，每人每种限领数量以发放活动为准',
      '· 支付时可在确认栏勾选使用，一张订单限用一张，按券后价结算',
      '· 自发放起 30 天内有效，过期自动失效；不找零、不兑现、不可转让',
    ],
  },
  {
    title: '充值与到账',
    lines: [
      '· 支持微信、支付宝扫码支付，订单创建后 30 分钟内有效',
      '· 支付成功后积分即时自动到账，可在"订单记录"查看详情',
      '· 未支付订单可手动取消或等待超时自动关闭，不会重复扣款',
    ],
  },
];

const firstOf = (...values: (string | null | undefined)[]) => values.find((v) => typeof v === 'string' && v !== '') ?? '';

export function MemberProfileTab({ me, stored, level, credits, couponsUnused, totalPaid, onRecharge }: MemberProfileTabProps) {
  const [listOpen, setListOpen] = useState(false);
  const name = firstOf(me?.name, stored?.name);
  const avatar = resolveFileUrl(firstOf(me?.avatar, stored?.avatar));
  const contact = firstOf(me?.phone, me?.email, stored?.phone, stored?.email) || '—';
  const id = firstOf(me?.id, stored?.id) || '—';
  const tone = level === 'free' ? 'free' : level === 'plus' ? 'plus' : 'pro';
  return (
    <div className="bl-profile">
      <div className={`bl-profile-card ${tone}`}>
        <i className="bl-circle one" />
        <i className="bl-circle two" />
        {avatar ? (
          <img className="bl-avatar" src={avatar} alt="" />
        ) : (
          <span className="bl-avatar bl-avatar-letter">{name ? Array.from(name)[0] : '?'}</span>
        )}
        <div className="bl-profile-main">
          <div className="bl-profile-name">
            {name ? shownName(name) : '—'}
            <span className="bl-level-badge">{levelLabel(level)}</span>
          </div>
          <div className="bl-profile-line">{shownName(contact)}</div>
          <div className="bl-profile-line" title="用户ID">
            ID：{shownName(id)}
          </div>
        </div>
        <div className="bl-profile-tier">
          <span className="bl-emblem" aria-hidden="true">
            {tone === 'free' ? '⊕' : '♛'}
          </span>
          <b>{tierName(level)}</b>
          <small>累计充值 ¥{totalPaid}</small>
        </div>
      </div>
      <div className="bl-figures">
        <div className="bl-figure">
          <b>{formatCredits(credits)}</b>
          <span>积分余额</span>
          <button type="button" className="bl-link" onClick={onRecharge}>
            解锁额度 ›
          </button>
        </div>
        <div className="bl-figure clickable" title="点击查看优惠券列表与使用规则" onClick={() => setListOpen((o) => !o)}>
          <b>{couponsUnused}</b>
          <span>{listOpen ? '优惠券 ▾' : '优惠券 ▸'}</span>
          <button
            type="button"
            className="bl-link"
            onClick={(e) => {
              e.stopPropagation();
              onRecharge();
            }}
          >
            去使用 ›
          </button>
        </div>
      </div>
      {listOpen && <CouponList onUse={onRecharge} />}
      <div className="bl-rules">
        {RULES.map((group) => (
          <section key={group.title}>
            <h4>{group.title}</h4>
            {group.lines.map((line) => (
              <p key={line}>{line}</p>
            ))}
          </section>
        ))}
      </div>
    </div>
  );
}

export function CouponList({ onUse }: { onUse: () => void }) {
  const [coupons, setCoupons] = useState<Coupon[] | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [asked, setAsked] = useState(0);
  useEffect(() => {
    let alive = true;
    setFailed(null);
    setCoupons(null);
    fetchCoupons().then(
      (reply) => {
        if (alive) setCoupons(reply.coupons.filter((c) => !!c.code));
      },
      (err: unknown) => {
        if (alive) setFailed(messageOf(err, '优惠券加载失败'));
      },
    );
    return () => {
      alive = false;
    };
  }, [asked]);
  if (failed) return <LoadFailed what="优惠券加载失败" message={failed} onRetry={() => setAsked((n) => n + 1)} />;
  if (coupons === null) {
    return (
      <div className="bl-center">
        <span className="spinner" />
      </div>
    );
  }
  if (coupons.length === 0) return <p className="bl-empty-line">暂无可用优惠券，敬请关注不定期发放活动</p>;
  const now = Date.now();
  const { shown, more } = shownPart(coupons, SHOWN.coupons);
  return (
    <div className="bl-coupons">
      {shown.map((c) => {
        const state = couponState(c, now);
        return (
          <div key={c.id} className={state === '可用' ? 'bl-coupon' : 'bl-coupon dim'}>
            <div className="bl-coupon-head">
              <b>{shownName(couponName(c.name, c.type))}</b>
              <span>{state}</span>
            </div>
            <div className="bl-muted">
              {shownName(c.code ?? '')} 有效期至 {validUntil(c.expiresAt)}
            </div>
            <div className="bl-coupon-rules">
              <span>使用规则</span>
              {c.desc && <p>· {clipped(c.desc)}</p>}
              <p>· 充值时在确认栏选择使用，按券面规则自动结算</p>
              <p>· 有效期内完成支付方可核销，过期自动失效</p>
              <p>· 每张券限用一次，不找零、不兑现、不可转让</p>
            </div>
            {state === '可用' && (
              <button type="button" className="bl-link" onClick={onUse}>
                去使用 ›
              </button>
            )}
          </div>
        );
      })}
      <MoreNote more={more} unit="张优惠券" />
    </div>
  );
}
