// Order countdowns. One shared one-second tick drives every countdown on screen, and a countdown
// re-renders only when its text or its expired flag changes.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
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

const badgeText = (v: CountdownValue) => (v.expired ? '已关闭' : `剩余 ${v.text}`);
type BadgeState = 'none' | 'normal' | 'urgent' | 'expired';
const stateOf = (v: CountdownValue): BadgeState => (!v.text ? 'none' : v.expired ? 'expired' : v.urgent ? 'urgent' : 'normal');

/**
 * The badge on a pending order's card; `onExpire` runs the first time it sees the window run out.
 * A list holds hundreds of these: the tick writes the digits straight into the badge's text and
 * React renders the badge again only when its state (normal, urgent, closed) changes.
 */
export function OrderCountdown({ expiresAt, onExpire }: { expiresAt?: string | null; onExpire: () => void }) {
  const target = countdownTarget(expiresAt);
  const [state, setState] = useState<BadgeState>(() => stateOf(countdownAt(target, Date.now())));
  const textRef = useRef<HTMLSpanElement>(null);
  const fired = useRef(false);
  const onExpireRef = useRef(onExpire);
  useLayoutEffect(() => {
    onExpireRef.current = onExpire;
  });
  useLayoutEffect(() => {
    const apply = (now: number) => {
      const value = countdownAt(target, now);
      const el = textRef.current;
      if (el && value.text) {
        const text = badgeText(value);
        if (el.textContent !== text) el.textContent = text;
      }
      setState((prev) => (prev === stateOf(value) ? prev : stateOf(value)));
    };
    apply(Date.now());
    if (target === null) return undefined;
    return subscribeTick(apply);
  }, [target, state]);
  useEffect(() => {
    if (state === 'expired' && !fired.current) {
      fired.current = true;
      onExpireRef.current();
    }
  }, [state]);
  if (state === 'none') return null;
  const cls = state === 'expired' ? 'bl-countdown expired' : state === 'urgent' ? 'bl-countdown urgent' : 'bl-countdown';
  return (
    <span className={cls} title={state === 'expired' ? '支付窗口已过，订单将自动关闭' : '剩余支付时间'}>
      <ClockIcon />
      <span ref={textRef} />
    </span>
  );
}
