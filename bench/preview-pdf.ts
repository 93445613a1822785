// The PDF preview's memory at 400 % beside 100 % on a 2x screen: a 20-page A4 PDF in the preview
// modal of the check page (test build), scrolled through from the first page to the last. Prints
// the peak of the live canvas backing store (width × height × 4 summed over the document's
// canvases, sampled every 10 ms), the renderer's peak resident memory (VmHWM), and the time from
// mounting the modal to the first drawn page.
import { readFileSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { benchBrowser } from './browser.ts';
import { numberedPdf } from '../e2e/support/pdfFiles.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { processTree } from './processTree.ts';
import { median, QUICK, runs, sized } from './stats.ts';

const RUNS = runs(5);
const PAGES = sized(20, 3);
// Quick: the same zooming (two steps) and scrolling at an eighth of the pixels.
const ZOOM = sized('400%', '140%');
const RATIO = 2;
const A4 = { width: 595, height: 842 };
const MiB = 1024 * 1024;

interface Checks {
  modal(props: Record<string, unknown>): void;
}

async function openCheckPage(browser: Browser, url: string): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1000, height: 680 }, deviceScaleFactor: RATIO });
  const page = await context.newPage();
  await page.goto(`${url}/checks/preview.html?theme=light`);
  await page.waitForFunction(() => (window as unknown as { __previewChecks?: Checks }).__previewChecks !== undefined);
  return page;
}

/** Milliseconds from mounting the modal to the first page whose canvas is finished. */
function mountAndTime(page: Page, data: string): Promise<number> {
  return page.evaluate(
    (data) =>
      new Promise<number>((resolve) => {
        const start = performance.now();
        // No named helpers in here: the bundler of this script would wrap them in a function the page lacks.
        new MutationObserver((_, observer) => {
          if (!document.querySelector('.pdf-preview-page.drawn')) return;
          observer.disconnect();
          resolve(performance.now() - start);
        }).observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
        (window as unknown as { __previewChecks: Checks }).__previewChecks.modal({ filename: 'bench.pdf', mimeType: 'application/pdf', data });
      }),
    data,
  );
}

/** The largest VmHWM (peak resident set) among Chromium's renderer processes started by this bench, in bytes. */
function rendererPeakRss(): number {
  let peak = 0;
  for (const pid of processTree(process.pid).slice(1)) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const match = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (match) peak = Math.max(peak, Number(match[1]) * 1024);
    } catch {
      // The process ended meanwhile.
    }
  }
  return peak;
}

/** Scrolls the preview's body from top to bottom a view at a time, each view drawn before the next. */
async function scrollThrough(page: Page): Promise<void> {
  for (;;) {
    await page.waitForFunction(
      () => {
        const body = document.querySelector('.pdf-preview-body')!;
        const view = body.getBoundingClientRect();
        return Array.from(document.querySelectorAll('.pdf-preview-page')).every((box) => {
          const r = box.getBoundingClientRect();
          return r.bottom <= view.top || r.top >= view.bottom || box.classList.contains('drawn');
        });
      },
      null,
      { timeout: 60_000 },
    );
    const done = await page.evaluate(() => {
      const body = document.querySelector<HTMLElement>('.pdf-preview-body')!;
      if (body.scrollTop + body.clientHeight >= body.scrollHeight - 1) return true;
      body.scrollTop += body.clientHeight;
      return false;
    });
    if (done) return;
  }
}

/** One fresh browser per measurement, so that the renderer's VmHWM belongs to this scale alone. */
async function measureAt(url: string, data: string, zoom: string) {
  const browser = await benchBrowser();
  try {
    const page = await openCheckPage(browser, url);
    const firstPage = await mountAndTime(page, data);
    while ((await page.locator('.pdf-preview-zoom').textContent()) !== zoom) await page.getByRole('button', { name: '放大' }).click();
    await page.locator('.pdf-preview-page.drawn').first().waitFor({ timeout: 60_000 });
    // Sampled every 10 ms (no named helpers in the page: the bundler of this script would wrap them).
    await page.evaluate(() => {
      const w = window as unknown as { __canvasPeak: number };
      w.__canvasPeak = 0;
      setInterval(() => {
        let sum = 0;
        for (const canvas of Array.from(document.querySelectorAll('canvas'))) sum += canvas.width * canvas.height * 4;
        w.__canvasPeak = Math.max(w.__canvasPeak, sum);
      }, 10);
    });
    await page.evaluate(() => {
      document.querySelector<HTMLElement>('.pdf-preview-body')!.scrollTop = 0;
    });
    await scrollThrough(page);
    const canvasPeak = await page.evaluate(() => (window as unknown as { __canvasPeak: number }).__canvasPeak);
    const drawnAtEnd = await page.locator('.pdf-preview-page.drawn').count();
    return { canvasPeak, rss: rendererPeakRss(), drawnAtEnd, firstPage };
  } finally {
    await browser.close();
  }
}

async function main() {
  const webDir = process.env.E2E_WEB_DIR;
  if (!webDir) throw new Error('E2E_WEB_DIR names a web build with the check pages (build_web … with-checks)');
  const site = await serveStatic(webDir);
  const data = numberedPdf(PAGES).toString('base64');
  try {
    const times: number[] = [];
    // Quick: the first page's time is the one the 100 % measurement took, on a page of its own too.
    if (!QUICK) {
      const browser = await benchBrowser();
      try {
        // Once to warm the disk and code caches.
        await mountAndTime(await openCheckPage(browser, site.url), data);
        for (let i = 0; i < RUNS; i++) {
          const page = await openCheckPage(browser, site.url);
          times.push(await mountAndTime(page, data));
          await page.context().close();
        }
      } finally {
        await browser.close();
      }
    }
    const at100 = await measureAt(site.url, data, '100%');
    if (QUICK) times.push(at100.firstPage);
    const at400 = await measureAt(site.url, data, ZOOM);
    // What drawing every page at the full device ratio (no window, no budget) would hold at 400 %.
    const eager = PAGES * A4.width * 4 * RATIO * A4.height * 4 * RATIO * 4;
    const mib = (bytes: number) => `${(bytes / MiB).toFixed(1)} MiB`;
    console.log(`PDF preview, ${PAGES} A4 pages at device pixel ratio ${RATIO}, scrolled from the first page to the last:`);
    console.log(`  100 %: live canvas peak ${mib(at100.canvasPeak)}, renderer peak RSS ${mib(at100.rss)}, pages drawn at the end ${at100.drawnAtEnd}`);
    console.log(`  ${ZOOM.replace('%', ' %')}: live canvas peak ${mib(at400.canvasPeak)}, renderer peak RSS ${mib(at400.rss)}, pages drawn at the end ${at400.drawnAtEnd}`);
    console.log(`  (every page drawn at 400 % and the full ratio would hold ${mib(eager)} of canvas)`);
    console.log(`PDF preview first drawn page, median of ${RUNS}: ${median(times).toFixed(1)} ms`);
  } finally {
    await site.close();
  }
}

await main();
