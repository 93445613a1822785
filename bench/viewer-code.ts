// Prints the longest main-thread task (long-task observer) while a 600,000-character code file opens
// in the viewer and is searched, through the viewer check page of a production build with checks.
import type { Page } from 'playwright-core';
import { benchBrowser } from './browser.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { longTasksOf, pageWatchingLongTasks } from './longTasks.ts';
import { median, QUICK, runs, sized } from './stats.ts';

const RUNS = runs(5);
const CHARACTERS = sized(600_000, 20_000);

/** A JavaScript file of exactly `length` characters, with a word to search for on every line. */
function codeFile(length: number): string {
  const line = 'export function handler(event) { return compute(event.payload, "needle", 42); }\n';
  return line.repeat(Math.ceil(length / line.length)).slice(0, length);
}

interface Run {
  longest: number;
  longestOpen: number;
  longestSearch: number;
  openMs: number;
  searchMs: number;
}

async function settle(page: Page): Promise<void> {
  // Two frames and an idle turn, so that the last task has ended and been reported.
  await page.evaluate(
    () =>
      new Promise<void>((resolve) =>
        requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))),
      ),
  );
}

async function once(page: Page, url: string, base64: string): Promise<Run> {
  await page.goto(url);
  await page.waitForFunction(() => (window as { __viewerChecks?: unknown }).__viewerChecks !== undefined);
  const openStart = await page.evaluate(() => performance.now());
  await page.evaluate(
    (data) =>
      (window as unknown as { __viewerChecks: { mount(options: unknown): void } }).__viewerChecks.mount({
        file: { base64: data, name: 'big.js', type: 'text/javascript' },
        toolbar: { search: true },
      }),
    base64,
  );
  await page.locator('.qvw-code-container').waitFor();
  await settle(page);
  const openEnd = await page.evaluate(() => performance.now());
  const searchStart = openEnd;
  await search(page, 'needle');
  await settle(page);
  const searchEnd = await page.evaluate(() => performance.now());
  const tasks = await longTasksOf(page);
  const longestIn = (from: number, to: number) =>
    tasks.filter((t) => t.start >= from && t.start < to).reduce((max, t) => Math.max(max, t.duration), 0);
  return {
    longest: longestIn(openStart, Infinity),
    longestOpen: longestIn(openStart, openEnd),
    longestSearch: longestIn(searchStart, Infinity),
    openMs: openEnd - openStart,
    searchMs: searchEnd - searchStart,
  };
}

/** Types the query into the viewer toolbar's search field and waits for its count. */
async function search(page: Page, query: string): Promise<void> {
  await page.locator('.qvw-toolbar-search input').fill(query);
  await page.waitForFunction(() => (document.querySelector('.qvw-toolbar-search-count')?.textContent ?? '') !== '');
}

async function main() {
  const webDir = process.env.VIEWER_WEB_DIR;
  if (!webDir) throw new Error('VIEWER_WEB_DIR names a production web build with the check pages');
  const site = await serveStatic(webDir);
  const browser = await benchBrowser();
  try {
    const { context, page } = await pageWatchingLongTasks(browser);
    const base64 = Buffer.from(codeFile(CHARACTERS)).toString('base64');
    const url = `${site.url}/checks/viewer.html`;
    if (!QUICK) await once(page, url, base64); // warm the disk cache and the library chunks' compile cache
    const runs: Run[] = [];
    for (let i = 0; i < RUNS; i++) runs.push(await once(page, url, base64));
    const longest = runs.map((r) => r.longest);
    console.log(
      `600,000-character code file, open and search, ${RUNS} runs: longest main-thread task median ` +
        `${median(longest).toFixed(0)} ms, worst ${Math.max(...longest).toFixed(0)} ms ` +
        `(opening ${median(runs.map((r) => r.longestOpen)).toFixed(0)} ms, searching ${median(runs.map((r) => r.longestSearch)).toFixed(0)} ms); ` +
        `open ${median(runs.map((r) => r.openMs)).toFixed(0)} ms, search ${median(runs.map((r) => r.searchMs)).toFixed(0)} ms (medians)`,
    );
    await context.close();
  } finally {
    await browser.close();
    await site.close();
  }
}

await main();
