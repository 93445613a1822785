// What every billing list shares: the failed load with 重试 (a failure never passes for an empty
// list) and the cap on what is drawn, with a note of how many more there are.

/** How many elements each list draws; the service sends tens, a list of thousands stalls the page. */
export const SHOWN = { packages: 60, orders: 100, titles: 50, eligible: 100, invoices: 100, coupons: 50 } as const;

/** The first `max` elements and how many are left undrawn. */
export function shownPart<T>(list: readonly T[], max: number): { shown: readonly T[]; more: number } {
  return list.length <= max ? { shown: list, more: 0 } : { shown: list.slice(0, max), more: list.length - max };
}

/** "另有 N <unit>未显示" under a capped list. */
export function MoreNote({ more, unit }: { more: number; unit: string }) {
  if (more <= 0) return null;
  return <p className="bl-more">另有 {more} {unit}未显示</p>;
}

/** A load that failed: what it was, why (already a text users can read), and 重试. */
export function LoadFailed({ what, message, onRetry }: { what: string; message: string; onRetry: () => void }) {
  return (
    <div className="bl-load-failed" role="alert">
      <b>{what}</b>
      <span className="bl-muted">{message}</span>
      <button type="button" className="frame-btn" onClick={onRetry}>
        重试
      </button>
    </div>
  );
}
