// Takes one pending order to payment: the channel, the service's QR code or pay page, and a poll of
// the order until the service reports it paid or closed. The member center holds the order, so a
// reload behind the dialog neither closes it nor stops the poll.
import { useCallback, useEffect, useRef, useState } from 'react';
import { messageOf } from '../core/api/apiError';
import { copyTextToClipboard } from '../core/clipboard';
import { shownName } from '../core/display';
import { FrameDialog } from '../core/frame/FrameDialog';
import { toast } from '../core/notices/toast';
import { openUrl } from '../desktop/share';
import { isDesktopShell } from '../desktop/shell';
import { fetchPayOrder, payOrder } from './api';
import { useOrderCountdown } from './countdown';
import { groupDigits, usablePayUrl, usableQrCode } from './rules';
import type { PaymentInfo, PayChannel, PayOrder } from './types';

export const POLL_MS = 3000;

export interface PaymentDialogProps {
  order: PayOrder;
  onClose: () => void;
  onPaid: () => void;
  /** True the first time it is asked for an order id: the announcement happens once per order. */
  claimAnnouncement: (orderId: string) => boolean;
}

export function WeChatMark() {
  return (
    <svg width="22" height="22" viewBox="0 0 24 24" aria-hidden="true">
      <ellipse cx="9.5" cy="10" rx="7.5" ry="6.2" fill="currentColor" />
      <ellipse cx="15.5" cy="14.5" rx="6.5" ry="5.3" fill="currentColor" opacity="0.8" />
    </svg>
  );
}

export function PaymentDialog({ order, onClose, onPaid, claimAnnouncement }: PaymentDialogProps) {
  const [channel, setChannel] = useState<PayChannel | null>(null);
  const [info, setInfo] = useState<PaymentInfo | null>(null);
  const [error, setError] = useState('');
  const [closed, setClosed] = useState(false);
  const [checking, setChecking] = useState(false);
  // The system browser with the pay page, in the program: asked, opened, or none could be opened.
  const [browser, setBrowser] = useState<'opening' | 'opened' | 'failed'>('opening');
  const alive = useRef(true);
  const startSeq = useRef(0);
  const inShell = isDesktopShell();
  const countdown = useOrderCountdown(order.expiresAt, !closed);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const announce = useCallback(
    (paid: PayOrder) => {
      if (!claimAnnouncement(order.id)) return;
      toast.success(`充值成功，${groupDigits(paid.credits)} 积分已到账`);
      onPaid();
    },
    [claimAnnouncement, onPaid, order.id],
  );

  // The answer of the last opening counts; the dialog tells a failure itself, with the address.
  const openSeq = useRef(0);
  const openPayPage = useCallback((url: string) => {
    const seq = ++openSeq.current;
    setBrowser('opening');
    void openUrl(url, { quiet: true }).then((outcome) => {
      if (alive.current && seq === openSeq.current) setBrowser(outcome === 'opened' ? 'opened' : 'failed');
    });
  }, []);

  const start = useCallback(
    async (next: PayChannel) => {
      const seq = ++startSeq.current;
      setError('');
      setChannel(next);
      setInfo(null);
      try {
        const reply = await payOrder(order.id, next);
        if (!alive.current || seq !== startSeq.current) return;
        const payUrl = reply?.payUrl;
        if (payUrl !== undefined && payUrl !== '' && reply.channel === 'alipay') {
          const safe = usablePayUrl(payUrl, window.location.origin);
          // An address that is no web page, or one on our own origin, is neither framed nor opened.
          if (!safe) {
            setError('发起支付失败');
            return;
          }
          if (inShell) openPayPage(safe);
          setInfo({ ...reply, payUrl: safe });
          return;
        }
        setInfo(reply ?? { channel: next });
      } catch (err) {
        if (alive.current && seq === startSeq.current) setError(messageOf(err, '发起支付失败'));
      }
    },
    [order.id, inShell, openPayPage],
  );

  useEffect(() => {
    if (!channel || closed) return undefined;
    const id = setInterval(() => {
      fetchPayOrder(order.id).then(
        (reply) => {
          if (!alive.current) return;
          const status = reply?.order?.status;
          if (status === 'paid') announce(reply.order);
          else if (status === 'cancelled') setClosed(true);
        },
        () => undefined,
      );
    }, POLL_MS);
    return () => clearInterval(id);
  }, [channel, closed, order.id, announce]);

  const check = async () => {
    setChecking(true);
    try {
      const reply = await fetchPayOrder(order.id);
      const status = reply?.order?.status;
      if (status === 'paid') announce(reply.order);
      else if (status === 'pending') toast.success('支付确认中，请稍候几秒后重试');
      else toast.error('订单未完成支付');
    } catch {
      toast.error('查询失败，请稍候重试');
    } finally {
      if (alive.current) setChecking(false);
    }
  };

  let body;
  if (!channel) {
    body = (
      <div className="bl-pay-start">
        <div className="bl-pay-channels">
          <button type="button" className="bl-pay-channel wechat" onClick={() => void start('wechat')}>
            <WeChatMark />
            微信支付
          </button>
          <button type="button" className="bl-pay-channel alipay" onClick={() => void start('alipay')}>
            <img src="/alipay.svg" width={22} height={22} alt="" />
            支付宝
          </button>
        </div>
        <p className="bl-muted">订单已创建（30 分钟内有效），点击渠道完成支付</p>
      </div>
    );
  } else if (error) {
    body = (
      <div className="bl-pay-error">
        <p className="bl-danger">{error}</p>
        <button type="button" className="frame-btn" onClick={() => void start(channel)}>
          重试
        </button>
      </div>
    );
  } else if (!info) {
    body = (
      <div className="bl-center">
        <span className="spinner" />
      </div>
    );
  } else if (closed) {
    body = (
      <div className="bl-pay-closed">
        <p>订单已过期关闭，请返回重新下单</p>
        <button type="button" className="frame-btn primary" onClick={onClose}>
          知道了
        </button>
      </div>
    );
  } else {
    const qr = info.channel === 'wechat' ? usableQrCode(info.qrCode) : null;
    const page = info.channel === 'alipay' && info.payUrl ? info.payUrl : null;
    const waiting = countdown.text && !countdown.expired ? `（剩余 ${countdown.text}）` : '（订单即将关闭）';
    body = (
      <div className="bl-pay-area">
        {qr && (
          <>
            <img className="bl-pay-qr" src={qr} width={200} height={200} alt="微信扫码支付" />
            <p className="bl-muted">请使用微信「扫一扫」扫码支付 ¥{String(order.amountYuan)}</p>
          </>
        )}
        {page && !inShell && (
          <>
            <iframe
              className="bl-pay-frame"
              src={page}
              title="支付宝支付"
              width={270}
              height={270}
              sandbox="allow-scripts allow-forms allow-same-origin allow-popups"
            />
            <p className="bl-muted">请在支付宝页面完成支付</p>
          </>
        )}
        {page && inShell && (
          <div className="bl-pay-opened">
            {browser === 'opening' && <p>正在打开系统浏览器…</p>}
            {browser === 'opened' && <p>已在系统浏览器中打开支付宝支付页面，请在浏览器中完成支付</p>}
            {browser === 'failed' && (
              <>
                <p className="bl-danger">无法打开系统浏览器，请复制下面的地址到浏览器中完成支付</p>
                {/* The whole address, wrapped, to select or copy: a one-line field cut it. */}
                <textarea
                  className="bl-pay-address"
                  readOnly
                  rows={3}
                  value={page}
                  aria-label="支付页面地址"
                  onFocus={(e) => e.currentTarget.select()}
                />
                <button
                  type="button"
                  className="frame-btn"
                  onClick={() => void copyTextToClipboard(page).then((written) => (written ? toast.success('已复制') : toast.error('复制失败')))}
                >
                  复制地址
                </button>
              </>
            )}
            <button type="button" className="frame-btn" onClick={() => openPayPage(page)}>
              重新打开支付页面
            </button>
          </div>
        )}
        <p className="bl-pay-status">
          <span className="bl-pulse" />
          等待支付确认…{waiting}
        </p>
        <button type="button" className="frame-btn primary" disabled={checking} onClick={() => void check()}>
          {checking ? '确认中…' : '我已完成支付'}
        </button>
      </div>
    );
  }

  return (
    <FrameDialog title={`${shownName(order.title)} · ¥${String(order.amountYuan)}`} onClose={onClose} maxWidth={480} className="bl-pay-layer">
      <div className="bl-pay">{body}</div>
    </FrameDialog>
  );
}
