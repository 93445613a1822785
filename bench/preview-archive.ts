// Prints the time to list a 10,000-entry archive in the preview modal (headless Chromium, the
// preview check page of a build with the check pages): a ZIP (the bounded ZIP reader on the page),
// a tar.gz (libarchive.js in its worker) and a 7z (7-Zip in our worker), each from the mount until
// the heading counts every file, with a fresh page per run (so each includes starting the worker).
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { benchBrowser } from './browser.ts';
import { archiveWorkspace } from '../e2e/support/archiveFiles.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { median, QUICK, runs } from './stats.ts';

const RUNS = runs(5);
const ENTRIES = QUICK ? 100 : Number(process.env.BENCH_ARCHIVE_ENTRIES ?? 10_000);

async function once(browser: Browser, url: string, name: string, base64: string): Promise<number> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(`${url}/checks/preview.html`);
  await page.waitForFunction(() => (window as { __previewChecks?: unknown }).__previewChecks !== undefined);
  await page.evaluate(
    ({ name, base64 }) => {
      const w = window as unknown as { __previewChecks: { modal(props: unknown): void }; __mountedAt: number };
      w.__mountedAt = performance.now();
      w.__previewChecks.modal({ filename: name, mimeType: '', previewBlob: { base64, name } });
    },
    { name, base64 },
  );
  const heading = `压缩包内容 · ${ENTRIES} 个文件`;
  await page.waitForFunction((heading) => document.querySelector('.archive-preview-heading')?.textContent === heading, heading, {
    timeout: 300_000,
    polling: 10,
  });
  const elapsed = await page.evaluate(() => performance.now() - (window as unknown as { __mountedAt: number }).__mountedAt);
  await context.close();
  return elapsed;
}

async function main() {
  const webDir = process.env.E2E_WEB_DIR;
  if (!webDir) throw new Error('E2E_WEB_DIR names a web build with the check pages');
  const files = archiveWorkspace();
  const app = await serveStatic(webDir);
  const browser = await benchBrowser();
  try {
    const tree: Record<string, string> = {};
    for (let index = 0; index < ENTRIES; index += 1) tree[`folder-${index % 100}/file-${index}.txt`] = `entry ${index}\n`;
    const root = files.tree('many', tree);
    const folders = Array.from({ length: Math.min(100, ENTRIES) }, (_, index) => `folder-${index}`);
    files.run('zip', ['-qr', join(files.dir, 'many.zip'), ...folders], root);
    files.run('tar', ['czf', join(files.dir, 'many.tar.gz'), ...folders], root);
    files.run('7z', ['a', '-bd', join(files.dir, 'many.7z'), ...folders], root);
    for (const name of ['many.zip', 'many.tar.gz', 'many.7z']) {
      const bytes = files.read(name);
      const base64 = bytes.toString('base64');
      const times: number[] = [];
      for (let run = 0; run < RUNS; run += 1) times.push(await once(browser, app.url, name, base64));
      console.log(
        `preview-archive ${name}: ${ENTRIES} entries, ${(bytes.length / 1024).toFixed(0)} KiB, listed in ${median(times).toFixed(0)} ms ` +
          `(median of ${RUNS}; runs ${times.map((time) => time.toFixed(0)).join(', ')})`,
      );
    }
  } finally {
    await browser.close();
    await app.close();
    files.close();
  }
}

await main();
