// The page's long tasks from its start, as the benches that report the longest main-thread task read them.
import type { Browser, BrowserContext, Page } from 'playwright-core';

export interface LongTask { start: number; duration: number }

/** Script installed before the page's own: every long task from the start into `window.__longTasks`. */
export const LONG_TASKS_FROM_START = `(() => {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask', buffered: true });
})();`;

/** A page in a fresh 1000×680 profile whose long tasks are recorded from its start. */
export async function pageWatchingLongTasks(browser: Browser): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1000, height: 680 } });
  await context.addInitScript(LONG_TASKS_FROM_START);
  return { context, page: await context.newPage() };
}

/** The long tasks recorded so far. */
export const longTasksOf = (page: Page) => page.evaluate(() => (window as unknown as { __longTasks: LongTask[] }).__longTasks.slice());
