// What the task and skill lists show in place of their cards: the first load, a load that failed
// with a way to try again, an empty list with what to do next, and the note under a list cut short.
import { useEffect, useState, type ReactNode } from 'react';

export function ListLoading() {
  return (
    <div className="prod-state">
      <span className="prod-spinner" aria-label="加载中" />
    </div>
  );
}

/** A list that could not be read: the reason and 重试, never an empty list. */
export function ListFailed({ title, message, onRetry }: { title: string; message: string; onRetry: () => void }) {
  return (
    <div className="prod-state prod-failed" role="alert">
      <strong>{title}</strong>
      <span>{message}</span>
      <button type="button" className="frame-btn" onClick={onRetry}>
        重试
      </button>
    </div>
  );
}

export function ListEmpty({ className, icon, title, text, children }: { className: string; icon: ReactNode; title: string; text: string; children: ReactNode }) {
  return (
    <div className={`prod-state ${className}`}>
      {icon}
      <strong>{title}</strong>
      <span>{text}</span>
      {children}
    </div>
  );
}

/** Cards a list draws at most; a longer list draws these and says how many more there are. */
export const SHOWN_CARDS = 100;

export function ListMore({ hidden, unit }: { hidden: number; unit: string }) {
  if (hidden <= 0) return null;
  return (
    <div className="prod-more" role="note">
      另有 {hidden} {unit}未显示
    </div>
  );
}

/** Cards drawn in the first task of a list, and in each next task until all shown are. */
export const CARDS_PER_TASK = 20;

/**
 * How many of `count` cards to draw now: CARDS_PER_TASK at first, as many more in each next task.
 * A hundred cards in one task held the page for a few hundred milliseconds. The count only grows
 * (an edit that redraws the list keeps every card) until `round` changes, which starts over.
 */
export function useCardsDrawn(count: number, round: unknown): number {
  const [drawn, setDrawn] = useState({ round, count: CARDS_PER_TASK });
  if (drawn.round !== round) setDrawn({ round, count: CARDS_PER_TASK });
  const now = drawn.round === round ? drawn.count : CARDS_PER_TASK;
  const more = now < count;
  useEffect(() => {
    if (!more) return;
    const timer = setTimeout(() => setDrawn((d) => (d.round === round ? { round, count: d.count + CARDS_PER_TASK } : d)), 0);
    return () => clearTimeout(timer);
  }, [more, round, now]);
  return Math.min(count, now);
}
