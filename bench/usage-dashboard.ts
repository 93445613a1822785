// Prints what the usage dashboard costs, in headless Chromium through the usage check page of a
// build with checks and its manifest (E2E_WEB_DIR), against the stand-in:
// 1. shown: from mounting to the figures, the heatmap, the trend and the table on screen, median
//    of BENCH_RUNS, with a year of activity and a trend of 100 models over 365 days beside one
//    week of one model (goal: within 1.5 x);
// 2. the chart library: the first screen's script bytes beside the chart chunk's, and that the
//    chart chunk is fetched only when a chart is first drawn;
// 3. heap: opening and closing the dashboard 30 times, after garbage collection, beside the heap
//    after the first opening and closing (goal: within 1.1 x).
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { benchBrowser } from './browser.ts';
import { apiSignIn, type LoginReply } from '../e2e/support/session.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { StandInControl } from '../e2e/support/standIn.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { createStandIn } from '../stand-in/src/server.ts';
import { heapAfterGc, heapOwnersAfterGc, type HeapOwners } from './heap.ts';
import { median, QUICK, runs, sized, verdict } from './stats.ts';

const RUNS = runs(5);
const webDir = process.env.E2E_WEB_DIR;
if (!webDir) throw new Error('E2E_WEB_DIR names a web build with the check pages and its manifest');

interface UsageChecks {
  signIn(token: string, user: unknown, workspaceId?: string | null): void;
  show(): void;
  hide(): void;
}
type UsageWindow = { __usageChecks: UsageChecks };

function localDay(offset: number): string {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

function records(days: number, models: number) {
  const out = [];
  for (let back = 0; back < days; back++) {
    for (let m = 0; m < models; m++) {
      out.push({ date: localDay(-back), model: `model-${m}`, provider: 'llm', inputTokens: 1000 + ((back * 31 + m * 17) % 5000), outputTokens: 300, costTotal: 0.02, count: 1 + (m % 3) });
    }
  }
  return out;
}

const standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1', control: true });
const service = new StandInControl(standIn.url);
const site = await serveStatic(webDir);
const browser = await benchBrowser();

async function control(method: string, path: string, body?: unknown): Promise<void> {
  const res = await fetch(standIn.url + path, { method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status}`);
}

async function openPage(reply: LoginReply): Promise<{ context: BrowserContext; page: Page; scripts: string[] }> {
  const context = await browser.newContext({ viewport: { width: 1000, height: 680 } });
  const page = await context.newPage();
  const scripts: string[] = [];
  page.on('request', (r) => {
    if (r.resourceType() === 'script') scripts.push(new URL(r.url()).pathname);
  });
  await page.goto(`${site.url}/checks/usage.html`);
  await page.waitForFunction(() => (window as unknown as UsageWindow).__usageChecks !== undefined);
  await page.evaluate(([token, user]) => (window as unknown as UsageWindow).__usageChecks.signIn(token, user), [reply.token, reply.user] as const);
  return { context, page, scripts };
}

/**
 * Mounts the dashboard and waits for everything the data draws; answers the milliseconds from
 * mounting, and from the dashboard reply's last byte (the page's own part).
 */
async function showOnce(page: Page, withTrend: boolean): Promise<{ total: number; page: number }> {
  return page.evaluate(async (withTrend) => {
    performance.clearResourceTimings();
    const t0 = performance.now();
    (window as unknown as UsageWindow).__usageChecks.show();
    // Polled each frame (no named helpers in here: the bundler would wrap them).
    while (
      !(
        document.querySelector('.usage-heatmap-cell') !== null &&
        document.querySelector('.usage-row:not(.head)') !== null &&
        (!withTrend || document.querySelector('.usage-more .usage-chart') !== null)
      )
    ) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    // The frame that shows it.
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const shown = performance.now();
    const reply = performance.getEntriesByType('resource').filter((e) => e.name.includes('/usage/dashboard')).pop() as PerformanceResourceTiming | undefined;
    return { total: shown - t0, page: shown - (reply?.responseEnd ?? t0) };
  }, withTrend);
}

async function hide(page: Page): Promise<void> {
  await page.evaluate(() => (window as unknown as UsageWindow).__usageChecks.hide());
  await page.waitForFunction(() => document.querySelector('.usage-dashboard') === null);
}

async function timeShown(reply: LoginReply, label: string, days: number, models: number): Promise<{ total: number; page: number }> {
  await control('POST', '/__control/usage', { phone: '13800000000', records: records(days, models) });
  const { context, page } = await openPage(reply);
  // One showing first, so the chart library is loaded before the clock runs (not when quick).
  if (!QUICK) {
    await showOnce(page, true);
    await page.locator('.usage-more .usage-chart[data-drawn]').waitFor();
    await hide(page);
  }
  const totals: number[] = [];
  const pages: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const t = await showOnce(page, true);
    totals.push(t.total);
    pages.push(t.page);
    await hide(page);
  }
  await context.close();
  const m = { total: median(totals), page: median(pages) };
  console.log(`shown: ${label}, median of ${RUNS}: ${m.total.toFixed(0)} ms from mounting, of which the page's part after the reply ${m.page.toFixed(0)} ms`);
  return m;
}

/** Prints the sizes; answers the chart chunk's file. */
async function chunkSizes(): Promise<string> {
  const manifest = JSON.parse(await readFile(join(webDir!, '.vite', 'manifest.json'), 'utf8')) as Record<string, { file: string; isEntry?: boolean; imports?: string[] }>;
  const entry = Object.keys(manifest).find((k) => manifest[k]!.isEntry && k.endsWith('index.html'))!;
  const eager = new Set<string>();
  const visit = (key: string) => {
    const chunk = manifest[key]!;
    if (eager.has(chunk.file)) return;
    eager.add(chunk.file);
    for (const k of chunk.imports ?? []) visit(k);
  };
  visit(entry);
  const size = async (file: string) => (await readFile(join(webDir!, file))).length;
  let first = 0;
  for (const file of eager) if (file.endsWith('.js')) first += await size(file);
  const chart = Object.entries(manifest).find(([key]) => /node_modules\/echarts\/index\.js$/.test(key));
  const chartBytes = chart ? await size(chart[1].file) : 0;
  console.log(`scripts: first screen ${(first / 1024).toFixed(0)} KiB; chart library chunk ${(chartBytes / 1024).toFixed(0)} KiB (${chart?.[1].file ?? 'not found'})`);
  return chart?.[1].file ?? '';
}

try {
  const reply = await apiSignIn(service);
  const chartFile = await chunkSizes();

  // The chart chunk arrives with the first chart, not with the page or the dashboard's heatmap
  // (the plain report has no trend, so the first view draws no chart).
  await control('POST', '/__control/usage', { phone: '13800000000', records: records(7, 1), dashboard: false });
  {
    const { context, page, scripts } = await openPage(reply);
    const loaded = () => chartFile !== '' && scripts.some((s) => s.endsWith(chartFile));
    await showOnce(page, false);
    const withHeatmap = loaded();
    await page.getByRole('button', { name: '每周' }).click();
    await page.locator('.usage-chart[data-drawn]').waitFor();
    console.log(`chart library: with the page and the heatmap ${withHeatmap ? 'LOADED' : 'not loaded'}; with the first chart ${loaded() ? 'loaded' : 'NOT loaded'} (${verdict(!withHeatmap && loaded())})`);
    await context.close();
    await control('POST', '/__control/usage', { dashboard: true });
  }

  const week = await timeShown(reply, 'one week of one model', 7, 1);
  const models = sized(100, 5);
  const year = await timeShown(reply, `a year of ${models} models (${(365 * models).toLocaleString('en')} day-and-model points)`, 365, models);
  console.log(`shown: year / week, the page's part = ${(year.page / week.page).toFixed(2)} x (bound 1.5 x: ${verdict(year.page / week.page <= 1.5)}); from mounting, with the stand-in's reply = ${(year.total / week.total).toFixed(2)} x`);

  // Heap over 30 openings with a year of data, after a first opening that loads the code and fills
  // the library's one-time caches.
  const { context, page } = await openPage(reply);
  const openAndClose = async () => {
    await showOnce(page, true);
    await page.locator('.usage-more .usage-chart[data-drawn]').waitFor();
    await page.getByRole('button', { name: '每周' }).click();
    await page.locator('.usage-chart[data-drawn]').first().waitFor();
    await hide(page);
  };
  await openAndClose();
  const first = await heapAfterGc(page, context);
  // Heap snapshots take a minute of a busy machine: the quick pass reads the totals alone.
  const firstOwners = QUICK ? null : await heapOwnersAfterGc(page, context);
  const heaps: number[] = [];
  let lastOwners: HeapOwners | undefined;
  // Sixty openings, the heap every ten (quick: three, each one).
  const every = sized(10, 1);
  for (let i = 1; i <= sized(6, 3) * every; i++) {
    await openAndClose();
    if (i % every === 0) heaps.push(await heapAfterGc(page, context));
    if (i === 3 * every && !QUICK) lastOwners = await heapOwnersAfterGc(page, context);
  }
  const last = heaps[2]!;
  const mib = (n: number) => (n / 1048576).toFixed(1);
  const kib = (n: number) => (n / 1024).toFixed(0);
  console.log(`heap: after the first opening ${mib(first)} MiB, after 30 more ${mib(last)} MiB: ${(last / first).toFixed(2)} x (bound 1.1 x: ${verdict(last / first <= 1.1)}); every 10 openings: ${heaps.map(mib).join(', ')} MiB`);
  // Where the growth is, from heap snapshots at the same two moments: a leak of ours shows as the
  // page's objects growing; V8's compiled code grows as the dashboard's functions are optimised.
  const grew = (key: keyof HeapOwners) => kib(lastOwners![key] - firstOwners![key]);
  if (firstOwners) console.log(`heap growth by owner over those 30 openings: V8's compiled code ${grew('compiledCode')} KiB, the engine's own records ${grew('engine')} KiB, the page's objects ${grew('pageObjects')} KiB (${mib(firstOwners.pageObjects)} -> ${mib(lastOwners!.pageObjects)} MiB: ${(lastOwners!.pageObjects / firstOwners.pageObjects).toFixed(2)} x)`);
  await context.close();
} finally {
  await browser.close();
  await site.close();
  await standIn.close();
}
