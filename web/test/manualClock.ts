// A clock that moves only when a test moves it, for code that takes its timers as a parameter.
// Real I/O (sockets) keeps running on the real event loop meanwhile.
import { WAIT_DEADLINE_MS } from './deadline';

interface Timer {
  id: number;
  due: number;
  fn: () => void;
  every: number | null;
}

export interface ManualClock {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  now(): number;
  /** Moves time forward, running every timer that falls due on the way, in order. */
  advance(ms: number): void;
  /** Delays from now of the pending one-shot timers, soonest first. */
  pendingTimeouts(): number[];
}

export function createManualClock(start = 1_700_000_000_000): ManualClock {
  let now = start;
  let nextId = 1;
  const timers = new Map<number, Timer>();
  const add = (fn: () => void, ms: number, every: number | null) => {
    const id = nextId++;
    timers.set(id, { id, due: now + Math.max(0, ms), fn, every });
    return id;
  };
  const clear = (handle: unknown) => {
    if (typeof handle === 'number') timers.delete(handle);
  };
  return {
    setTimeout: (fn, ms) => add(fn, ms, null),
    setInterval: (fn, ms) => add(fn, ms, Math.max(1, ms)),
    clearTimeout: clear,
    clearInterval: clear,
    now: () => now,
    advance(ms) {
      const end = now + ms;
      for (;;) {
        let next: Timer | undefined;
        for (const t of timers.values()) if (t.due <= end && (!next || t.due < next.due || (t.due === next.due && t.id < next.id))) next = t;
        if (!next) break;
        now = next.due;
        if (next.every === null) timers.delete(next.id);
        else next.due += next.every;
        next.fn();
      }
      now = end;
    },
    pendingTimeouts() {
      return [...timers.values()].filter((t) => t.every === null).map((t) => t.due - now).sort((a, b) => a - b);
    },
  };
}

/** Polls a condition on the real clock until it holds; fails after the deadline. */
export async function waitUntil(condition: () => boolean, what = 'condition', deadlineMs = WAIT_DEADLINE_MS): Promise<void> {
  const end = Date.now() + deadlineMs;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}
