// Only the rows near the visible part of a long folder are rendered: a folder of thousands of
// entries would otherwise build thousands of rows (each with its icons) before the first frame.
import { useEffect, useState, type RefObject } from 'react';

/** Below this many rows every row is rendered. */
export const WINDOW_FROM = 200;
const OVERSCAN = 6;

export interface RowWindow {
  /** Width of the scrolling element's content, in px. */
  width: number;
  /** First and past-the-last row rendered. */
  start: number;
  end: number;
  /** Space kept above and below the rendered rows, in px. */
  before: number;
  after: number;
}

/**
 * The items of `items` that the scrolling element shows, with some around them: `perRow(width)`
 * items share a row (tiles), each row `rowHeight` px apart.
 */
export function useRowWindow(scroller: RefObject<HTMLElement | null>, items: number, rowHeight: number, perRow: (width: number) => number = () => 1): RowWindow {
  const [view, setView] = useState({ top: 0, height: 800, width: 800 });
  const windowed = items > WINDOW_FROM;

  useEffect(() => {
    const el = scroller.current;
    if (!el || !windowed) return;
    const update = () => setView({ top: el.scrollTop, height: el.clientHeight || 800, width: el.clientWidth || 800 });
    update();
    el.addEventListener('scroll', update, { passive: true });
    const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(update) : null;
    resize?.observe(el);
    return () => {
      el.removeEventListener('scroll', update);
      resize?.disconnect();
    };
  }, [scroller, windowed]);

  if (!windowed) return { width: view.width, start: 0, end: items, before: 0, after: 0 };
  const per = Math.max(1, perRow(view.width));
  const rows = Math.ceil(items / per);
  const first = Math.max(0, Math.floor(view.top / rowHeight) - OVERSCAN);
  const last = Math.min(rows, Math.ceil((view.top + view.height) / rowHeight) + OVERSCAN);
  return { width: view.width, start: first * per, end: Math.min(items, last * per), before: first * rowHeight, after: (rows - last) * rowHeight };
}
