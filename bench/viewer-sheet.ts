// Prints, for a 100,000-row workbook shown through the preview engine's check page, the time to
// the first drawn window of the sheet, the time until the whole workbook is read, and the longest
// task on the page's main thread meanwhile (the goal: no task long enough to freeze the page).
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { launchChromium } from '../e2e/support/browser.ts';
import { makeRowsWorkbook, scratchDir } from '../e2e/support/officeFiles.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { median } from './stats.ts';

const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const ROWS = Number(process.env.BENCH_SHEET_ROWS ?? 100_000);

// Records long tasks and the moment the sheet's first table exists, from the page's start.
const WATCH = `(() => {
  window.__longest = 0;
  // Entries reach the observer a little after their task; only those that start after the mount count.
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (window.__mountedAt !== undefined && entry.startTime >= window.__mountedAt) {
        window.__longest = Math.max(window.__longest, entry.duration);
      }
    }
  }).observe({ type: 'longtask', buffered: true });
  const seen = () => {
    if (window.__mountedAt !== undefined && document.querySelector('table.qvw-workbook-table')) {
      window.__firstViewAt = performance.now();
      return true;
    }
    return false;
  };
  new MutationObserver((_, observer) => { if (seen()) observer.disconnect(); })
    .observe(document, { childList: true, subtree: true });
})();`;

interface Run {
  firstView: number;
  loaded: number;
  longest: number;
}

async function once(browser: Browser, url: string, base64: string): Promise<Run> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(WATCH);
  const page = await context.newPage();
  await page.goto(`${url}/checks/viewer.html`);
  await page.waitForFunction(() => (window as { __viewerChecks?: unknown }).__viewerChecks !== undefined);
  // Only the tasks of the showing count, not those of the page's own start.
  await page.evaluate((base64) => {
    const w = window as unknown as { __viewerChecks: { mount(options: unknown): void }; __mountedAt?: number; __longest: number };
    w.__longest = 0;
    w.__mountedAt = performance.now();
    w.__viewerChecks.mount({ file: { base64, name: 'rows.xlsx' }, plugins: ['office'] });
  }, base64);
  await page.waitForFunction(
    () => (window as unknown as { __viewerChecks: { events: Array<{ type: string }> } }).__viewerChecks.events.some((event) => event.type === 'load'),
    undefined,
    { timeout: 300_000, polling: 20 },
  );
  const loadedAt = await page.evaluate(() => performance.now());
  // Long tasks are reported a little after they end: wait for two frames.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const result = await page.evaluate((loadedAt) => {
    const w = window as unknown as { __mountedAt: number; __firstViewAt?: number; __longest: number };
    return { firstView: (w.__firstViewAt ?? Number.NaN) - w.__mountedAt, loaded: loadedAt - w.__mountedAt, longest: w.__longest };
  }, loadedAt);
  await context.close();
  return result;
}

async function main() {
  const webDir = process.env.E2E_WEB_DIR;
  if (!webDir) throw new Error('E2E_WEB_DIR names a web build with the check pages');
  const scratch = await scratchDir('bench-sheet-');
  const app = await serveStatic(webDir);
  const browser = await launchChromium();
  try {
    const path = await makeRowsWorkbook(join(scratch.dir, 'rows.xlsx'), ROWS);
    const bytes = await readFile(path);
    const base64 = bytes.toString('base64');
    const runs: Run[] = [];
    for (let i = 0; i < RUNS; i += 1) runs.push(await once(browser, app.url, base64));
    const f = (n: number) => `${n.toFixed(0)} ms`;
    console.log(
      `${ROWS.toLocaleString('en')}-row sheet (${(bytes.length / 1024 / 1024).toFixed(1)} MiB xlsx), median of ${RUNS}: ` +
        `first view ${f(median(runs.map((r) => r.firstView)))}, whole workbook read ${f(median(runs.map((r) => r.loaded)))}, ` +
        `longest main-thread task ${f(median(runs.map((r) => r.longest)))} (worst ${f(Math.max(...runs.map((r) => r.longest)))})`,
    );
  } finally {
    await browser.close();
    await app.close();
    await scratch.remove();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
