// The browser a bench drives. Run alone, a bench launches Chromium of its own; in the quick pass
// (bench/quick.ts) one Chromium is lent to each bench in turn, so that launching it is paid once.
import type { Browser } from 'playwright-core';
import { launchChromium } from '../e2e/support/browser.ts';

let lent: { browser: Browser; args: readonly string[] } | null = null;

/** Lends `browser` (launched with `args`) to the benches that ask for one from now on; null ends the loan. */
export function lendBrowser(browser: Browser | null, args: readonly string[] = []): void {
  lent = browser ? { browser, args } : null;
}

/**
 * Chromium for a bench, with `extraArgs` beside the usual ones. A lent browser is given when it was
 * launched with every one of them; its close() closes the bench's contexts and leaves it running
 * (the benches of one quick pass run one after another, so every open context is the bench's own).
 */
export async function benchBrowser(extraArgs: readonly string[] = []): Promise<Browser> {
  const loan = lent;
  if (!loan || !loan.browser.isConnected() || extraArgs.some((arg) => !loan.args.includes(arg))) return launchChromium(extraArgs);
  const shared = loan.browser;
  return new Proxy(shared, {
    get(target, key) {
      if (key === 'close') return () => closeContexts(target);
      const value = Reflect.get(target, key, target) as unknown;
      return typeof value === 'function' ? value.bind(target) : value;
    },
  });
}

/** Closes every context of `browser`. */
export async function closeContexts(browser: Browser): Promise<void> {
  await Promise.all(browser.contexts().map((context) => context.close().catch(() => {})));
}
