// Prints what the sign-in route loads (raw, gzip, brotli) and three moments from navigation, beside
// a bare page served the same way: the form in the page, the form painted (the first paint after it
// is in the page, from the page's own paint timing), and the application owning the form (what is
// typed reaches it and 登录 answers). A page with the form's markup and no script reaches the first
// two; only a started application reaches the third.
// SIGNIN_ROUTE_AGAINST names a second web build (the one before a change, say): it is measured in
// the same runs, alternated with the first, each beside a bare page of its own, and its ratios are
// printed after the first's (only the first's are judged). A change is compared on one machine
// state, not on two runs minutes apart.
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { benchBrowser } from './browser.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { createStandIn } from '../stand-in/src/server.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { judge, median, QUICK, ratioOfPairs, runs, spread, verdict } from './stats.ts';

const RUNS = runs(9);
const ACCOUNT = 'input[placeholder="请输入账号"]';

const BARE_PAGE = `<!doctype html><html lang="zh-CN"><head><meta charset="UTF-8"><title>bare</title></head>
<body><form><input placeholder="请输入账号"><input type="password" placeholder="请输入密码"><button>登录</button></form></body></html>`;

type Moments = { inPage: number; painted: number; owned: number | null };

// Runs in the page before any of its own script. Notes when the account field first exists; takes
// as painted the earliest paint or largest-contentful-paint entry at or after that; and, where the
// page has an application, fills account and password as typing would (the value set past any
// framework's tracking, then an input event) and presses 登录 every few milliseconds: only an
// application that took both values asks for the captcha next. Native submission is held back so
// that a press before the application starts cannot reload the page.
const WATCH = `(() => {
  const w = window;
  const paints = [];
  const note = (list) => { for (const e of list.getEntries()) paints.push(e.startTime); };
  try { new PerformanceObserver(note).observe({ type: 'paint', buffered: true }); } catch {}
  try { new PerformanceObserver(note).observe({ type: 'largest-contentful-paint', buffered: true }); } catch {}
  w.__paints = paints;
  addEventListener('submit', (e) => e.preventDefault(), true);
  const setValue = (input, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const probe = () => {
    if (w.__ownedAt !== undefined) return;
    const alert = document.querySelector('[role="alert"]');
    if (alert && alert.textContent.includes('请填写验证码')) { w.__ownedAt = performance.now(); return; }
    const account = document.querySelector('${ACCOUNT}');
    const password = document.querySelector('input[placeholder="请输入密码"]');
    const submit = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '登录');
    if (account && password && submit) {
      if (account.value !== 'bench') setValue(account, 'bench');
      if (password.value !== 'bench') setValue(password, 'bench');
      submit.click();
    }
    setTimeout(probe, 4);
  };
  const seen = () => {
    if (!document.querySelector('${ACCOUNT}')) return false;
    w.__formAt = performance.now();
    if (w.__probe) setTimeout(probe, 0);
    return true;
  };
  if (!seen()) new MutationObserver((_, o) => { if (seen()) o.disconnect(); }).observe(document, { childList: true, subtree: true });
})();`;

async function moments(browser: Browser, url: string, probe: boolean): Promise<Moments> {
  const context = await browser.newContext();
  if (probe) await context.addInitScript(() => { (window as unknown as { __probe: boolean }).__probe = true; });
  await context.addInitScript(WATCH);
  const page = await context.newPage();
  await page.goto(url);
  type W = { __formAt?: number; __ownedAt?: number; __paints: number[] };
  await page.waitForFunction(() => (window as unknown as W).__formAt !== undefined, null, { timeout: 30_000 });
  // The paint after the form, or the application's answer, may still be ahead.
  await page.waitForFunction((probing) => {
    const w = window as unknown as W;
    return w.__paints.some((t) => t >= w.__formAt!) && (!probing || w.__ownedAt !== undefined);
  }, probe, { timeout: 30_000 });
  const found = await page.evaluate(() => {
    const w = window as unknown as W;
    return { inPage: w.__formAt!, painted: Math.min(...w.__paints.filter((t) => t >= w.__formAt!)), owned: w.__ownedAt ?? null };
  });
  await context.close();
  return found;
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
  await page.waitForSelector(ACCOUNT);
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

type Series = { apps: Moments[]; bares: Moments[] };

const col = (list: Moments[], key: 'inPage' | 'painted') => list.map((m) => m[key]);

/** The three ratios to the bare page, each with its goal. */
function ratios({ apps, bares }: Series): [string, { median: number; text: string }, number][] {
  return [
    ['form in the page', ratioOfPairs(col(apps, 'inPage'), col(bares, 'inPage')), 1.5],
    ['form painted', ratioOfPairs(col(apps, 'painted'), col(bares, 'painted')), 3],
    ['app owning the form', ratioOfPairs(apps.map((m) => m.owned!), col(bares, 'inPage')), 4],
  ];
}

async function main() {
  const webDir = process.env.E2E_WEB_DIR;
  if (!webDir) throw new Error('E2E_WEB_DIR names a web build pointed at the stand-in');
  const againstDir = process.env.SIGNIN_ROUTE_AGAINST || null;
  const standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1' });
  const app = await serveStatic(webDir);
  const against = againstDir ? await serveStatic(againstDir) : null;
  const bareDir = await mkdtemp(join(tmpdir(), 'bare-'));
  await writeFile(join(bareDir, 'index.html'), BARE_PAGE);
  const bare = await serveStatic(bareDir);
  const browser = await benchBrowser();
  try {
    const size = await loadedBytes(browser, app.url + '/login');
    console.log(`sign-in route loads ${size.files} files: raw ${kib(size.raw)}, gzip ${kib(size.gzip)}, brotli ${kib(size.brotli)} (goal <= 40 KiB brotli of script: see first-screen)`);
    // Warms the disk cache of every server once (not when quick).
    if (!QUICK) {
      await moments(browser, app.url + '/login', true);
      if (against) await moments(browser, against.url + '/login', true);
      await moments(browser, bare.url + '/', false);
    }
    const sites = [app, ...(against ? [against] : [])];
    const series: Series[] = sites.map(() => ({ apps: [], bares: [] }));
    for (let i = 0; i < RUNS; i++) {
      // Each build goes first in every other run.
      for (let k = 0; k < sites.length; k++) {
        const j = (i + k) % sites.length;
        series[j].apps.push(await moments(browser, sites[j].url + '/login', true));
        series[j].bares.push(await moments(browser, bare.url + '/', false));
      }
    }
    const { apps, bares } = series[0];
    const owned = apps.map((m) => m.owned!);
    const line = (what: string, a: number[], b: number[]) =>
      console.log(`${what}, median of ${RUNS}: app ${median(a).toFixed(1)} ms (${spread(a)}), bare page ${median(b).toFixed(1)} ms (${spread(b)})`);
    line('form in the page', col(apps, 'inPage'), col(bares, 'inPage'));
    line('form painted', col(apps, 'painted'), col(bares, 'painted'));
    console.log(`app owning the form (typing reaches it, 登录 answers), median of ${RUNS}: ${median(owned).toFixed(1)} ms (${spread(owned)}); measured against the bare page's form in the page`);
    for (const [what, ratio, goal] of ratios(series[0])) {
      console.log(`${what}, app / bare page: ${ratio.text}; goal <= ${goal} x: ${verdict(ratio.median <= goal)}`);
      judge(ratio.median <= goal);
    }
    if (series[1]) {
      const other = series[1].apps.map((m) => m.owned!);
      console.log(`the build against it (${againstDir}), in the same runs: app owning the form ${median(other).toFixed(1)} ms (${spread(other)})`);
      for (const [what, ratio] of ratios(series[1])) console.log(`${what}, build against it / bare page: ${ratio.text}`);
    }
  } finally {
    await browser.close();
    await app.close();
    await against?.close();
    await bare.close();
    await standIn.close();
    await rm(bareDir, { recursive: true, force: true });
  }
}

await main();
