// Order countdowns. One shared one-second tick drives every countdown on screen, and a countdown
// re-renders only when its text or its expired flag changes.
import { useEffect, useRef, useState } from 'react';
import { countdownAt, countdownTarget, type CountdownValue } from './rules';

const listeners = new Set<(now: number) => void>();
let timer: ReturnType<typeof setInterval> | null = null;

function subscribeTick(listener: (now: number) => void): () => void {
  listeners.add(listener);
  timer ??= setInterval(() => {
    const now = Date.now();
    for (const l of [...listeners]) l(now);
  }, 1000);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && timer !== null) {
      clearInterval(timer);
      timer = null;
    }
  };
}

export function useOrderCountdown(expiresAt: string | null | undefined, active: boolean): CountdownValue {
  const target = countdownTarget(expiresAt);
  const [value, setValue] = useState(() => countdownAt(target, Date.now()));
  useEffect(() => {
    setValue((prev) => same(prev, countdownAt(target, Date.now())));
    if (!active || target === null) return undefined;
    return subscribeTick((now) => setValue((prev) => same(prev, countdownAt(target, now))));
  }, [target, active]);
  return value;
}

function same(prev: CountdownValue, next: CountdownValue): CountdownValue {
  return prev.text === next.text && prev.expired === next.expired ? prev : next;
}

function ClockIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <circle cx="12" cy="12" r="9" />
      <path d="M12 7v5l3 2" />
    </svg>
  );
}

/** The badge on a pending order's card; `onExpire` runs the first time it sees the window run out. */
export function OrderCountdown({ expiresAt, onExpire }: { expiresAt?: string | null; onExpire: () => void }) {
  const value = useOrderCountdown(expiresAt, true);
  const fired = useRef(false);
  const onExpireRef = useRef(onExpire);
  onExpireRef.current = onExpire;
  useEffect(() => {
    if (value.expired && !fired.current) {
      fired.current = true;
      onExpireRef.current();
    }
  }, [value.expired]);
  if (!value.text) return null;
  const cls = value.expired ? 'bl-countdown expired' : value.urgent ? 'bl-countdown urgent' : 'bl-countdown';
  return (
    <span className={cls} title={value.expired ? '支付窗口已过，订单将自动关闭' : '剩余支付时间'}>
      <ClockIcon />
      {value.expired ? '已关闭' : `剩余 ${value.text}`}
    </span>
  );
}
