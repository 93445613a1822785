// Prints the time from handing the viewer a PDF to its first drawn page, for a 300-page document
// beside a one-page one, through the viewer's check page of a test build. The goal is a ratio of
// about 1: the document's length must not matter.
import type { Browser } from 'playwright-core';
import { benchBrowser } from './browser.ts';
import { numberedPdf } from '../e2e/support/pdfFiles.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { median, QUICK, ratioOfPairs, runs, spread, verdict } from './stats.ts';

const RUNS = runs(9);

interface Checks {
  mount(options: Record<string, unknown>): unknown;
}

/** Milliseconds from the mount to the first page's text layer (it is added once the canvas is drawn). */
async function timeToFirstPage(browser: Browser, url: string, base64: string): Promise<number> {
  const context = await browser.newContext({ viewport: { width: 1000, height: 680 } });
  const page = await context.newPage();
  await page.goto(`${url}/checks/viewer.html`);
  await page.waitForFunction(() => (window as unknown as { __viewerChecks?: Checks }).__viewerChecks !== undefined);
  const ms = await page.evaluate(
    (data) =>
      new Promise<number>((resolve) => {
        const start = performance.now();
        // No named helpers in here: the bundler of this script would wrap them in a function the page lacks.
        new MutationObserver((_, observer) => {
          if (!document.querySelector('.qvw-pdf-page-wrapper[data-page-index="0"] .qvw-pdf-text-layer')) return;
          observer.disconnect();
          resolve(performance.now() - start);
        }).observe(document.body, { childList: true, subtree: true });
        (window as unknown as { __viewerChecks: Checks }).__viewerChecks.mount({
          file: { base64: data, name: 'bench.pdf', type: 'application/pdf' },
          plugins: ['pdf'],
        });
      }),
    base64,
  );
  await context.close();
  return ms;
}

async function main() {
  const webDir = process.env.E2E_WEB_DIR;
  if (!webDir) throw new Error('E2E_WEB_DIR names a web build with the check pages (build_web … with-checks)');
  const site = await serveStatic(webDir);
  const browser = await benchBrowser();
  const short = numberedPdf(1).toString('base64');
  const long = numberedPdf(300).toString('base64');
  try {
    // Warm the disk cache and the code cache once for each (not when quick).
    if (!QUICK) await timeToFirstPage(browser, site.url, short);
    if (!QUICK) await timeToFirstPage(browser, site.url, long);
    const shortTimes: number[] = [];
    const longTimes: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      shortTimes.push(await timeToFirstPage(browser, site.url, short));
      longTimes.push(await timeToFirstPage(browser, site.url, long));
    }
    const a = median(longTimes);
    const b = median(shortTimes);
    const ratio = ratioOfPairs(longTimes, shortTimes);
    console.log(`PDF first drawn page, median of ${RUNS}: 300 pages ${a.toFixed(1)} ms (${spread(longTimes)}), 1 page ${b.toFixed(1)} ms (${spread(shortTimes)})`);
    console.log(`PDF first drawn page, ratio 300 pages / 1 page: ${ratio.text}; goal <= 1.05 x: ${verdict(ratio.median <= 1.05)}`);
  } finally {
    await browser.close();
    await site.close();
  }
}

await main();
