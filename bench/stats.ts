// Figures the benches print.

/** The middle value; the mean of the two middle ones for an even count. */
export function median(values: readonly number[]): number {
  const s = [...values].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

/** The lowest and highest value, as "lo–hi" with the given digits. */
export function spread(values: readonly number[], digits = 1): string {
  return `${Math.min(...values).toFixed(digits)}–${Math.max(...values).toFixed(digits)}`;
}

/** Ratios of runs taken side by side (a[i] beside b[i]): their median and spread, as "1.23 x (1.10–1.40 over N runs)". */
export function ratioOfPairs(a: readonly number[], b: readonly number[]): { median: number; text: string } {
  const ratios = a.map((x, i) => x / b[i]);
  const m = median(ratios);
  return { median: m, text: `${m.toFixed(2)} x (${spread(ratios, 2)} over ${ratios.length} runs)` };
}

/** "met" or "NOT MET" beside a bound. */
export const verdict = (ok: boolean) => (ok ? 'met' : 'NOT MET');

/**
 * BENCH_QUICK=1: a bench runs once at its smallest sizes, so the test command sees that it still
 * starts and finishes; its figures are printed but not judged.
 */
export const QUICK = process.env.BENCH_QUICK === '1';

/** Runs of a bench that takes a median: one when quick, else BENCH_RUNS or the bench's default. */
export function runs(fallback: number): number {
  return QUICK ? 1 : Number(process.env.BENCH_RUNS ?? fallback);
}

/** The full size, or the small one when quick. */
export function sized<T>(full: T, quick: T): T {
  return QUICK ? quick : full;
}

/** A goal not met fails the run, unless quick. */
export function judge(met: boolean): void {
  if (!met && !QUICK) process.exitCode = 1;
}
