import { existsSync } from 'node:fs';
import { chromium, type Browser } from 'playwright-core';

// Debian's headless shell is the same engine without the browser's own windows and pages: about
// half the CPU of the full browser per test file. The full browser stands in where it is missing.
const HEADLESS_SHELL = '/usr/bin/chromium-headless-shell';
export const CHROMIUM = process.env.CHROMIUM_PATH ?? (existsSync(HEADLESS_SHELL) ? HEADLESS_SHELL : '/usr/bin/chromium');

// Debian's Chromium, headless, with nothing that reaches out of this machine.
export function launchChromium(extraArgs: readonly string[] = []): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-quic',
      '--disable-gpu',
      '--no-first-run',
      '--lang=zh-CN',
      ...extraArgs,
    ],
  });
}
