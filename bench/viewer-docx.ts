// Prints, for a 300-page DOCX shown through the check page's office plug-in, the time from mounting
// to the first fitted page on screen and the longest main-thread task meanwhile.
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { benchBrowser } from './browser.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { LONG_TASKS_FROM_START, type LongTask } from './longTasks.ts';
import { median, runs, sized } from './stats.ts';

const RUNS = runs(3);
const PAGES = sized(300, 5);
const MAKE = fileURLToPath(new URL('../e2e/support/make_docx.py', import.meta.url));
const DOCX_TYPE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

interface Run {
  firstView: number;
  longestTask: number;
  tasksOver50: number;
  pages: number;
}

// Installed before the page's own scripts, beside the long-task record: the moment a fitted page
// of a shown (no longer measured) document exists.
const WATCH = `(() => {
  const seen = () => {
    if (window.__mountedAt !== undefined && window.__firstViewAt === undefined &&
        document.querySelector('.qvw-docx-document:not(.qvw-docx-measuring) .qvw-docx-page-frame > section.qvw-docx')) {
      window.__firstViewAt = performance.now();
    }
  };
  new MutationObserver(seen).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
})();`;

async function main() {
  const webDir = process.env.E2E_WEB_DIR;
  if (!webDir) throw new Error('E2E_WEB_DIR names a web build with the check pages');
  const dir = await mkdtemp(join(tmpdir(), 'bench-docx-'));
  const path = join(dir, 'long.docx');
  await promisify(execFile)('/usr/bin/python3', [MAKE, 'long', path, String(PAGES)]);
  const base64 = (await readFile(path)).toString('base64');
  const site = await serveStatic(webDir);
  const browser = await benchBrowser();
  const runs: Run[] = [];
  try {
    for (let i = 0; i < RUNS; i += 1) {
      const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1000, height: 680 } });
      await context.addInitScript(LONG_TASKS_FROM_START);
      await context.addInitScript(WATCH);
      const page = await context.newPage();
      await page.goto(`${site.url}/checks/viewer.html`);
      await page.waitForFunction(() => (window as unknown as { __viewerChecks?: unknown }).__viewerChecks !== undefined);
      await page.evaluate(
        ({ base64, type }) => {
          const w = window as unknown as { __mountedAt: number; __viewerChecks: { mount(o: unknown): unknown } };
          w.__mountedAt = performance.now();
          w.__viewerChecks.mount({ file: { base64, name: 'long.docx', type }, plugins: ['office'] });
        },
        { base64, type: DOCX_TYPE },
      );
      await page.waitForFunction(() => (window as unknown as { __firstViewAt?: number }).__firstViewAt !== undefined, undefined, {
        timeout: 180_000,
      });
      // Let the delayed fits run, then read the tasks of the whole render.
      await page.waitForTimeout(500);
      runs.push(
        await page.evaluate(() => {
          const w = window as unknown as { __mountedAt: number; __firstViewAt: number; __longTasks: LongTask[] };
          const tasks = w.__longTasks.filter((task) => task.start + task.duration >= w.__mountedAt);
          return {
            firstView: w.__firstViewAt - w.__mountedAt,
            longestTask: Math.max(0, ...tasks.map((task) => task.duration)),
            tasksOver50: tasks.length,
            pages: document.querySelectorAll('.qvw-docx-page-frame').length,
          };
        }),
      );
      await context.close();
    }
  } finally {
    await browser.close();
    await site.close();
    await rm(dir, { recursive: true, force: true });
  }
  for (const [index, run] of runs.entries()) {
    console.log(
      `docx ${run.pages} pages, run ${index + 1}: first view ${run.firstView.toFixed(0)} ms, longest main-thread task ${run.longestTask.toFixed(0)} ms (${run.tasksOver50} tasks over 50 ms)`,
    );
  }
  console.log(
    `docx ${PAGES}-page document, median of ${RUNS}: first view ${median(runs.map((r) => r.firstView)).toFixed(0)} ms, ` +
      `longest main-thread task ${median(runs.map((r) => r.longestTask)).toFixed(0)} ms`,
  );
}

await main();
