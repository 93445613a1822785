import { afterEach, describe, expect, it, vi } from 'vitest';
import { listReply, listReplyInSlices, listSteps } from './listReply';
import { runInSlices, runWhole, SLICE_MS } from './slices';

afterEach(() => vi.restoreAllMocks());

/** A clock that moves one millisecond each time it is read, so that work between reads "takes" 1 ms. */
function tickingClock(): { now: () => number } {
  let t = 0;
  const clock = { now: () => (t += 1) };
  vi.spyOn(performance, 'now').mockImplementation(() => clock.now());
  return clock;
}

/** A give-way that records the clock at each turn. */
function recordedTurns(): { giveWay: () => Promise<void>; at: number[] } {
  const at: number[] = [];
  return {
    at,
    giveWay: async () => {
      at.push(performance.now());
    },
  };
}

describe('runInSlices', () => {
  it('lets the page go once a slice has run its time, never later, and ends as the whole run does', async () => {
    tickingClock();
    function* squares(n: number): Generator<void, number[]> {
      const out: number[] = [];
      for (let i = 0; i < n; i += 1) {
        out.push(i * i);
        yield;
      }
      return out;
    }
    const turns = recordedTurns();
    const sliced = await runInSlices(squares(200), turns.giveWay);
    expect(sliced).toEqual(runWhole(squares(200)));
    expect(turns.at.length).toBeGreaterThan(10);
    // Between two turns the clock was read at most a slice and a step apart: no slice overran.
    for (let k = 1; k < turns.at.length; k += 1) {
      expect(turns.at[k]! - turns.at[k - 1]!).toBeGreaterThan(SLICE_MS);
      expect(turns.at[k]! - turns.at[k - 1]!).toBeLessThanOrEqual(SLICE_MS + 3);
    }
  });

  it('gives way to nothing for work within one slice, and passes a failure on', async () => {
    const turns = recordedTurns();
    function* short(): Generator<void, string> {
      yield;
      return 'done';
    }
    expect(await runInSlices(short(), turns.giveWay)).toBe('done');
    expect(turns.at).toEqual([]);
    tickingClock();
    function* failing(): Generator<void, never> {
      for (let i = 0; i < 30; i += 1) yield;
      throw new Error('broken');
    }
    await expect(runInSlices(failing(), turns.giveWay)).rejects.toThrow('broken');
  });
});

describe('a list checked in slices', () => {
  it('keeps what the whole check keeps, says the same of what it left out, and lets the page go', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const check = (v: unknown) => (typeof v === 'object' && v !== null && typeof (v as { id?: unknown }).id === 'string' ? { id: (v as { id: string }).id } : null);
    const throwing = (v: unknown) => {
      if (v === 'boom') throw new Error('not a list element');
      return check(v);
    };
    // Every seventh element unusable, one that makes the check throw.
    const items = Array.from({ length: 5000 }, (_, i) => (i % 7 === 3 ? null : i === 4000 ? 'boom' : { id: `e${i}` }));
    const whole = listReply({ items }, 'items', throwing);
    const wholeWarning = warn.mock.calls[0];
    warn.mockClear();
    tickingClock();
    const turns = recordedTurns();
    const sliced = await runInSlices(listSteps({ items }, 'items', throwing), turns.giveWay);
    expect(sliced).toEqual(whole);
    expect(warn.mock.calls).toEqual([wholeWarning]);
    expect(turns.at.length).toBeGreaterThan(0);
    // No list is no list, in slices too.
    await expect(listReplyInSlices({ items: 'x' }, 'items', check)).resolves.toBeNull();
  });
});
