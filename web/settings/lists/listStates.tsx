// How the settings screens say that a list could not be read, and that a long list is cut.
import { formatCount } from '../usage/usageFormat';
import './listStates.css';

/** What a failed read says when neither the service nor the screen has words of its own. */
export const LOAD_FAILED = '加载失败，请重试';

/** A failed read in place of (or above) its list, with a way to read it again. */
export function LoadFailed({ text, onRetry }: { text: string; onRetry?: () => void }) {
  return (
    <div className="list-failed" role="alert">
      <span className="list-failed-text">{text}</span>
      {onRetry && (
        <button type="button" className="frame-btn list-retry" onClick={onRetry}>
          重试
        </button>
      )}
    </div>
  );
}

/** The first `max` items, and how many more there are: a screen draws a stated number, never thousands. */
export function firstOf<T>(items: readonly T[], max: number): { shown: readonly T[]; more: number } {
  return items.length <= max ? { shown: items, more: 0 } : { shown: items.slice(0, max), more: items.length - max };
}

/** The line under a cut list. */
export function MoreNote({ more, what }: { more: number; what: string }) {
  if (more <= 0) return null;
  return <p className="list-more">{`还有 ${formatCount(more)} ${what}未显示`}</p>;
}
