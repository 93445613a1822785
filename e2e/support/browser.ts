import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Browser, BrowserContext } from 'playwright-core';

// Required, not imported: Node reads the export names of a CommonJS package imported as a module
// out of its source, and this one's seven megabytes cost every test file a second of CPU.
const { chromium } = createRequire(import.meta.url)('playwright-core') as typeof import('playwright-core');

// Debian's headless shell is the same engine without the browser's own windows and pages: about
// half the CPU of the full browser per test file. The full browser stands in where it is missing.
const HEADLESS_SHELL = '/usr/bin/chromium-headless-shell';
export const CHROMIUM = process.env.CHROMIUM_PATH ?? (existsSync(HEADLESS_SHELL) ? HEADLESS_SHELL : '/usr/bin/chromium');

/** Switches for Debian's Chromium, headless, with nothing that reaches out of this machine. */
export const CHROMIUM_SWITCHES: readonly string[] = [
  '--no-sandbox',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
  '--disable-gpu',
  '--no-first-run',
  '--lang=zh-CN',
];

export function launchChromium(extraArgs: readonly string[] = []): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: [...CHROMIUM_SWITCHES, ...extraArgs] });
}

// Endless CSS animations (spinners, pulses, the reply's blinking cursor) are cancelled in
// test pages once they have started; finite ones (fades, slides) run as written. A spinner left
// turning redraws the page sixty times a second, a tenth of the browser tests' CPU in all, and no
// test looks at the motion: the styles, animation names and durations stay the page's own.
async function stopEndlessAnimations(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    document.addEventListener('animationstart', (event) => {
      if (!(event.target instanceof Element)) return;
      for (const animation of event.target.getAnimations({ subtree: true })) {
        if (animation.effect?.getTiming().iterations === Infinity && animation.playState === 'running') animation.cancel();
      }
    }, true);
  });
}

/** A fresh profile for a test: `browser.newContext` with endless animations stopped. */
export async function newTestContext(browser: Browser, options: Parameters<Browser['newContext']>[0] = {}): Promise<BrowserContext> {
  const context = await browser.newContext(options);
  await stopEndlessAnimations(context);
  return context;
}
