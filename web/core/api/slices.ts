// Work over a long list written once as a generator that yields now and then, run either whole
// (tests, small lists) or in slices with the page let go between them, so that checking a reply of
// tens of thousands of elements never holds the page in one task. The result is the same either way.
import { nextTask } from './yieldingJson';

/** How long one slice may run before the work gives way. */
export const SLICE_MS = 8;

/** The steps' result, run in one go. */
export function runWhole<T>(steps: Generator<void, T>): T {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/** The steps' result, run in slices of about SLICE_MS with the page let go between them. */
export async function runInSlices<T>(steps: Generator<void, T>, giveWay: () => Promise<void> = nextTask): Promise<T> {
  let ends = performance.now() + SLICE_MS;
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
    if (performance.now() > ends) {
      await giveWay();
      ends = performance.now() + SLICE_MS;
    }
  }
}

/** Elements handled between two looks at the clock. */
export const STEP_EVERY = 64;
