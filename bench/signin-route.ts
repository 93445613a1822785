// Prints what the sign-in route loads (raw, gzip, brotli) and the time from navigation to the
// sign-in form being shown, beside a bare page served the same way.
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { launchChromium } from '../e2e/support/browser.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { createStandIn } from '../stand-in/src/server.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { median, ratioOfPairs, runs, spread, verdict } from './stats.ts';

const RUNS = runs(9);
const FORM = 'input[placeholder="请输入账号"]';

const BARE_PAGE = `<!doctype html><html lang="zh-CN"><head><meta charset="UTF-8"><title>bare</title></head>
<body><form><input placeholder="请输入账号"></form></body></html>`;

// Records, inside the page, the moment the form's first field exists.
const WATCH = `(() => {
  const seen = () => { if (document.querySelector('${FORM}')) { window.__formShownAt = performance.now(); return true; } return false; };
  if (!seen()) new MutationObserver((_, o) => { if (seen()) o.disconnect(); }).observe(document, { childList: true, subtree: true });
})();`;

async function timeToForm(browser: Browser, url: string): Promise<number> {
  const context = await browser.newContext();
  await context.addInitScript(WATCH);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => (window as unknown as { __formShownAt?: number }).__formShownAt !== undefined);
  const t = await page.evaluate(() => (window as unknown as { __formShownAt: number }).__formShownAt);
  await context.close();
  return t;
}

async function loadedBytes(browser: Browser, url: string) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const origin = new URL(url).origin;
  const bodies: { url: string; body: Buffer }[] = [];
  page.on('response', async (r) => {
    if (new URL(r.url()).origin === origin) bodies.push({ url: r.url(), body: await r.body() });
  });
  await page.goto(url);
  await page.waitForSelector(FORM);
  await page.waitForLoadState('networkidle');
  await context.close();
  const sum = (f: (b: Buffer) => number) => bodies.reduce((n, { body }) => n + f(body), 0);
  return {
    files: bodies.length,
    raw: sum((b) => b.length),
    gzip: sum((b) => gzipSync(b, { level: 9 }).length),
    brotli: sum((b) => brotliCompressSync(b, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length),
  };
}

const kib = (n: number) => `${(n / 1024).toFixed(1)} KiB`;

async function main() {
  const webDir = process.env.E2E_WEB_DIR;
  if (!webDir) throw new Error('E2E_WEB_DIR names a web build pointed at the stand-in');
  const standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1' });
  const app = await serveStatic(webDir);
  const bareDir = await mkdtemp(join(tmpdir(), 'bare-'));
  await writeFile(join(bareDir, 'index.html'), BARE_PAGE);
  const bare = await serveStatic(bareDir);
  const browser = await launchChromium();
  try {
    const size = await loadedBytes(browser, app.url + '/login');
    console.log(`sign-in route loads ${size.files} files: raw ${kib(size.raw)}, gzip ${kib(size.gzip)}, brotli ${kib(size.brotli)} (goal <= 100 KiB brotli of script: see first-screen)`);
    await timeToForm(browser, app.url + '/login'); // warm the disk cache of both servers once
    await timeToForm(browser, bare.url + '/');
    const appTimes: number[] = [], bareTimes: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      appTimes.push(await timeToForm(browser, app.url + '/login'));
      bareTimes.push(await timeToForm(browser, bare.url + '/'));
    }
    const a = median(appTimes), b = median(bareTimes);
    const ratio = ratioOfPairs(appTimes, bareTimes);
    console.log(`navigation to sign-in form, median of ${RUNS}: app ${a.toFixed(1)} ms (${spread(appTimes)}), bare page ${b.toFixed(1)} ms (${spread(bareTimes)})`);
    console.log(`navigation ratio app / bare page: ${ratio.text}; goal <= 3 x: ${verdict(ratio.median <= 3)}`);
  } finally {
    await browser.close();
    await app.close();
    await bare.close();
    await standIn.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
