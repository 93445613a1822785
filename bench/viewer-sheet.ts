// Prints, for a 100,000-row workbook shown through the preview engine's check page, the time to
// the first drawn window of the sheet, the time until the whole workbook is read, and the longest
// task on the page's main thread meanwhile; then pages through all its rows with the window's
// "down" button, a frame drawn after each page, and prints the longest task while paging. The
// goal: no task of 50 ms or more (a long task as the browser counts it) in either.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { benchBrowser } from './browser.ts';
import { makeRowsWorkbook, scratchDir } from '../e2e/support/officeFiles.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { median, QUICK, runs, spread, verdict } from './stats.ts';

const RUNS = runs(3);
const ROWS = QUICK ? 500 : Number(process.env.BENCH_SHEET_ROWS ?? 100_000);

// Records long tasks and the moment the sheet's first table exists, from the page's start.
const WATCH = `(() => {
  window.__longest = 0;
  window.__pagingLongest = 0;
  // Entries reach the observer a little after their task; only those that start after the mount
  // count, and apart those that start once the paging began.
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (window.__pagingFrom !== undefined && entry.startTime >= window.__pagingFrom) {
        window.__pagingLongest = Math.max(window.__pagingLongest, entry.duration);
      } else if (window.__mountedAt !== undefined && entry.startTime >= window.__mountedAt) {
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

// Presses "down" until the last window, waiting each time for the new window's first row and a
// frame drawn with it.
const PAGE_THROUGH = `(async () => {
  const firstRow = () => document.querySelector('table.qvw-workbook-table tr > *')?.getAttribute('data-cell') ?? '';
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  await frame();
  window.__pagingFrom = performance.now();
  let pages = 0;
  for (;;) {
    const down = document.querySelector('button[data-move="down"]');
    if (!down || down.disabled) break;
    const before = firstRow();
    down.click();
    while (firstRow() === before) await new Promise((resolve) => requestAnimationFrame(resolve));
    await frame();
    pages += 1;
  }
  return { pages, ms: performance.now() - window.__pagingFrom };
})()`;

interface Run {
  firstView: number;
  loaded: number;
  /** The longest long task (50 ms or more) while opening; 0 for none. */
  longest: number;
  pages: number;
  pagingMs: number;
  /** The longest long task while paging; 0 for none. */
  pagingLongest: number;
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
  // Paging: each press, then the new window's first row in the page, then a frame drawn with it.
  // A string, so that the bundler of this script adds no helper the page lacks.
  const paging = (await page.evaluate(PAGE_THROUGH)) as { pages: number; ms: number };
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const pagingLongest = await page.evaluate(() => (window as unknown as { __pagingLongest: number }).__pagingLongest);
  await context.close();
  return { ...result, pages: paging.pages, pagingMs: paging.ms, pagingLongest };
}

async function main() {
  const webDir = process.env.E2E_WEB_DIR;
  if (!webDir) throw new Error('E2E_WEB_DIR names a web build with the check pages');
  const scratch = await scratchDir('bench-sheet-');
  const app = await serveStatic(webDir);
  const browser = await benchBrowser();
  try {
    const path = await makeRowsWorkbook(join(scratch.dir, 'rows.xlsx'), ROWS);
    const bytes = await readFile(path);
    const base64 = bytes.toString('base64');
    const runs: Run[] = [];
    for (let i = 0; i < RUNS; i += 1) runs.push(await once(browser, app.url, base64));
    const f = (n: number) => `${n.toFixed(0)} ms`;
    // A long task is one of 50 ms or more; a run without any has none, not a task of 0 ms.
    const task = (n: number) => (n > 0 ? f(n) : 'none');
    const longest = (xs: number[]) => `${task(median(xs))} (worst ${task(Math.max(...xs))})`;
    console.log(
      `${ROWS.toLocaleString('en')}-row sheet (${(bytes.length / 1024 / 1024).toFixed(1)} MiB xlsx), median of ${RUNS}: ` +
        `first view ${f(median(runs.map((r) => r.firstView)))}, whole workbook read ${f(median(runs.map((r) => r.loaded)))} (${spread(runs.map((r) => r.loaded), 0)} ms)`,
    );
    console.log(`  opening: longest main-thread task ${longest(runs.map((r) => r.longest))}; goal: none of 50 ms or more: ${verdict(runs.every((r) => r.longest === 0))}`);
    console.log(
      `  paging through all rows (${runs[0].pages} pages, a frame drawn after each, ${f(median(runs.map((r) => r.pagingMs)))}): ` +
        `longest main-thread task ${longest(runs.map((r) => r.pagingLongest))}; goal: none of 50 ms or more: ${verdict(runs.every((r) => r.pagingLongest === 0))}`,
    );
  } finally {
    await browser.close();
    await app.close();
    await scratch.remove();
  }
}

await main();
