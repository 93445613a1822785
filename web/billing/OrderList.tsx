// 订单记录: order cards by status, each pending one with its countdown, 继续支付 and 取消. Cards are
// memoised so the shared countdown tick re-renders only the badges whose text changed.
import { memo, useState } from 'react';
import { messageOf } from '../core/api/apiError';
import { clipped, shownName } from '../core/display';
import { confirmDialog } from '../core/notices/confirm';
import { toast } from '../core/notices/toast';
import { cancelPayOrder, fetchPayOrder } from './api';
import { OrderCountdown } from './countdown';
import {
  channelLabel,
  filterOrders,
  formatOrderDateTime,
  groupDigits,
  ORDER_STATUS_META,
  orderCounts,
  orderNumber,
  orderStatusMeta,
  type OrderFilter,
} from './rules';
import { LoadFailed, MoreNote, SHOWN, shownPart } from './listParts';
import type { PayOrder } from './types';

export interface OrderListProps {
  orders: readonly PayOrder[];
  /** Why the orders could not be loaded, or null. */
  ordersError: string | null;
  onRetry: () => void;
  expandedOrder: string | null;
  onExpand: (orderId: string | null) => void;
  onChanged: () => void;
  /** Opens the member center's payment dialog for the order. */
  onPay: (order: PayOrder) => void;
  /** An order's payment window ran out on screen. */
  onExpire: (orderId: string) => void;
}

const FILTERS: { key: OrderFilter; label: string }[] = [
  { key: 'all', label: '全部' },
  { key: 'pending', label: ORDER_STATUS_META.pending.label },
  { key: 'paid', label: ORDER_STATUS_META.paid.label },
  { key: 'cancelled', label: ORDER_STATUS_META.cancelled.label },
];

export function OrderList({ orders, ordersError, onRetry, expandedOrder, onExpand, onChanged, onPay, onExpire }: OrderListProps) {
  const [filter, setFilter] = useState<OrderFilter>('all');
  const [cancelling, setCancelling] = useState<string | null>(null);
  const counts = orderCounts(orders);
  const { shown, more } = shownPart(filterOrders(orders, filter), SHOWN.orders);

  const resume = async (order: PayOrder) => {
    let current: PayOrder = order;
    try {
      const reply = await fetchPayOrder(order.id);
      if (reply?.order) current = reply.order;
    } catch {
      onPay(order);
      return;
    }
    if (current.status === 'paid') {
      toast.success(`该订单已支付成功，${groupDigits(current.credits)} 积分已到账`);
      onChanged();
    } else if (current.status === 'cancelled') {
      toast.error('订单已超时关闭，请重新下单');
      onChanged();
    } else onPay(current);
  };

  const cancel = async (order: PayOrder) => {
    if (!(await confirmDialog(`确定取消订单「${shownName(order.title)}」（¥${String(order.amountYuan)}）吗？`))) return;
    setCancelling(order.id);
    try {
      await cancelPayOrder(order.id);
      toast.success('订单已取消');
      onChanged();
    } catch (err) {
      toast.error(messageOf(err, '取消失败'));
    } finally {
      setCancelling(null);
    }
  };

  return (
    <div className="bl-orders">
      <div className="bl-filters" role="tablist">
        {FILTERS.map((f) => (
          <button
            key={f.key}
            type="button"
            role="tab"
            aria-selected={filter === f.key}
            className={filter === f.key ? 'bl-filter active' : 'bl-filter'}
            onClick={() => setFilter(f.key)}
          >
            {f.label}
            {counts[f.key] > 0 && <span className="bl-filter-count">{counts[f.key]}</span>}
          </button>
        ))}
      </div>
      {ordersError && <LoadFailed what="订单记录加载失败" message={ordersError} onRetry={onRetry} />}
      {shown.length === 0 ? (
        !ordersError && (
          <div className="bl-empty">
            <svg width="36" height="36" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.5" aria-hidden="true">
              <rect x="3" y="5" width="18" height="14" rx="2" />
              <path d="M3 10h18" />
            </svg>
            <p>{filter === 'all' ? '暂无订单' : `暂无${FILTERS.find((f) => f.key === filter)!.label}订单`}</p>
          </div>
        )
      ) : (
        <div className="bl-order-cards">
          {shown.map((o) => (
            <OrderCard
              key={o.id}
              order={o}
              open={o.id === expandedOrder}
              cancelling={cancelling === o.id}
              onExpand={onExpand}
              onResume={resume}
              onCancel={cancel}
              onExpire={onExpire}
            />
          ))}
        </div>
      )}
      <MoreNote more={more} unit="条订单" />
    </div>
  );
}

interface OrderCardProps {
  order: PayOrder;
  open: boolean;
  cancelling: boolean;
  onExpand: (orderId: string | null) => void;
  onResume: (order: PayOrder) => void;
  onCancel: (order: PayOrder) => void;
  onExpire: (orderId: string) => void;
}

const OrderCard = memo(
  function OrderCard({ order, open, cancelling, onExpand, onResume, onCancel, onExpire }: OrderCardProps) {
    const meta = orderStatusMeta(order.status);
    const pending = order.status === 'pending';
    const cls = `bl-order-card ${meta.style}${open ? ' open' : ''}`;
    return (
      <div className={cls} data-order-id={order.id} onClick={() => onExpand(open ? null : order.id)}>
        <div className="bl-order-top">
          <span className="bl-order-title">{shownName(order.title)}</span>
          {order.couponId && <span className="bl-tag">券支付</span>}
          <span className={`bl-pill ${meta.style}`}>
            <i />
            {meta.label}
          </span>
        </div>
        <div className="bl-order-credits">
          <span aria-hidden="true">🪙</span>到账 {groupDigits(order.credits)} 积分
        </div>
        {pending && <OrderCountdown expiresAt={order.expiresAt} onExpire={() => onExpire(order.id)} />}
        <div className="bl-order-foot">
          <span className="bl-muted">
            NO.{orderNumber(order.id)} · {channelLabel(order.channel, '未支付')} · {formatOrderDateTime(order.paidAt || order.createdAt)}
          </span>
          <span className="bl-order-actions">
            {pending && (
              <>
                <button
                  type="button"
                  className="frame-btn primary"
                  onClick={(e) => {
                    e.stopPropagation();
                    onResume(order);
                  }}
                >
                  继续支付
                </button>
                <button
                  type="button"
                  className="frame-btn"
                  disabled={cancelling}
                  onClick={(e) => {
                    e.stopPropagation();
                    onCancel(order);
                  }}
                >
                  {cancelling ? '取消中…' : '取消'}
                </button>
              </>
            )}
            <b className="bl-order-amount">¥{String(order.amountYuan)}</b>
            <span className={open ? 'bl-arrow open' : 'bl-arrow'}>▾</span>
          </span>
        </div>
        {open && (
          <dl className="bl-order-detail">
            <dt>订单编号</dt>
            <dd>{clipped(order.id, 200)}</dd>
            <dt>支付渠道</dt>
            <dd>{channelLabel(order.channel, '—')}</dd>
            {order.couponId && (
              <>
                <dt>优惠券</dt>
                <dd>已使用（按券后价结算）</dd>
              </>
            )}
            <dt>创建时间</dt>
            <dd>{formatOrderDateTime(order.createdAt)}</dd>
            {order.paidAt && (
              <>
                <dt>支付时间</dt>
                <dd>{formatOrderDateTime(order.paidAt)}</dd>
              </>
            )}
          </dl>
        )}
      </div>
    );
  },
  // The handlers change with every render of the list; what a card shows does not depend on them.
  (a, b) => a.order === b.order && a.open === b.open && a.cancelling === b.cancelling,
);
