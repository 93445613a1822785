// The knowledge panel driven through the built application against the stand-in, in headless
// Chromium (E2E_WEB_DIR: a build pointed at the stand-in's port):
// 1. opening a folder of 2,000 entries, and the reload after renaming one of them, in a workspace
//    of 20,000 entries beside one of 2,000: the client indexes the children once per load, so the
//    bigger workspace should cost at most 1.3 x;
// 2. a 200 MiB document downloaded, previewed (the pause notice) and saved from that notice: the
//    page's peak heap beside the file's size (bound: about two copies).
import type { BrowserContext, Page } from 'playwright-core';
import { benchBrowser } from './browser.ts';
import { apiSignIn, storeSession, type LoginReply } from '../e2e/support/session.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { StandInControl } from '../e2e/support/standIn.ts';
import { createStandIn } from '../stand-in/src/server.ts';
import { median, QUICK, ratioOfPairs, runs, sized, verdict } from './stats.ts';

const RUNS = runs(5);
const FOLDER = sized(2_000, 50);
const BIG = sized(20_000, 200);
const MIB = 1024 * 1024;

const webDir = process.env.E2E_WEB_DIR;
if (!webDir) throw new Error('E2E_WEB_DIR names a web build pointed at the stand-in');

const standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1', control: true });
const site = await serveStatic(webDir);
const browser = await benchBrowser(['--enable-precise-memory-info', '--js-flags=--expose-gc']);
const service = new StandInControl(standIn.url);

async function control<T>(method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(service.url + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return (await res.json()) as T;
}

/** A page on the chat with the knowledge panel open in workspace `ws`. */
async function panelIn(reply: LoginReply, ws: string): Promise<{ page: Page; context: BrowserContext }> {
  const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1000, height: 680 } });
  await storeSession(context, reply, ws);
  const page = await context.newPage();
  await page.goto(`${site.url}/chat`);
  await page.getByRole('button', { name: '新工作任务' }).waitFor();
  await page.locator('.account-btn').click();
  await page.getByRole('menuitem', { name: '知识库' }).click();
  await page.locator('.kb-list-row').first().waitFor();
  return { page, context };
}

// The in-page timers are written as text: the bench's compiler would wrap named functions in a
// helper that the page does not have.
const UNTIL = `(done, start, resolve) => {
  const poll = () => { if (done()) { document.body.getBoundingClientRect(); resolve(performance.now() - start); } else setTimeout(poll, 0); };
  setTimeout(poll, 0);
}`;

/** Click on the folder to its rows laid out, in the page's own clock. */
function openFolder(page: Page, name: string, rows: number): Promise<number> {
  return page.evaluate(`new Promise((resolve) => {
    const row = Array.from(document.querySelectorAll('.kb-list-row')).find((r) => r.querySelector('.kb-name-text')?.textContent === ${JSON.stringify(name)});
    const start = performance.now();
    row.click();
    // The folder's rows are in: the visible ones drawn, the list as high as all of them.
    (${UNTIL})(() => document.querySelectorAll('.kb-list-row').length > 0 && document.querySelector('.kb-entries').scrollHeight >= ${rows} * 58, start, resolve);
  })`) as Promise<number>;
}

/**
 * Enter in the rename dialog to the renamed row shown after the reload: the whole, and the part
 * from the list's reply on (the page's own work, without the service's time to send the list).
 */
async function renameAndReload(page: Page, from: string, to: string): Promise<{ total: number; fromReply: number }> {
  const row = page.locator('.kb-list-row').filter({ has: page.locator('.kb-name-text').getByText(from, { exact: true }) });
  await row.click({ button: 'right' });
  await page.getByRole('menuitem', { name: '重命名' }).click();
  await page.getByLabel('名称').fill(to.replace(/\.txt$/, ''));
  await page.evaluate('performance.clearResourceTimings()');
  const [total, fromReply] = (await page.evaluate(`new Promise((resolve) => {
    const input = document.querySelector('input[aria-label="名称"]');
    const start = performance.now();
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    (${UNTIL})(() => Array.from(document.querySelectorAll('.kb-name-text')).some((e) => e.textContent === ${JSON.stringify(to)}), start, (total) => {
      const lists = performance.getEntriesByType('resource').filter((e) => e.name.includes('/api/knowledge/files?workspaceId='));
      const replied = lists.length ? lists[lists.length - 1].responseEnd : NaN;
      resolve([total, start + total - replied]);
    });
  })`)) as [number, number];
  return { total, fromReply };
}

async function tree(): Promise<void> {
  await service.reset();
  const reply = await apiSignIn(service);
  const [small, big] = reply.workspaces.map((w) => w.id);
  if (!big) throw new Error('the demo user needs two workspaces');
  // The same 2,000-entry folder in both; the big workspace has 18,000 entries more elsewhere.
  for (const ws of [small, big]) await control('POST', '/__control/knowledge/tree', { workspaceId: ws, size: FOLDER + 1, fanout: FOLDER });
  const count = async (ws: string) => (await control<{ files: unknown[] }>('GET', `/__control/knowledge/files?workspaceId=${ws}`)).files.length;
  await control('POST', '/__control/knowledge/tree', { workspaceId: big, size: BIG - (await count(big)), fanout: 4 });
  const sizes = { small: await count(small), big: await count(big) };

  const open = { small: [] as number[], big: [] as number[] };
  const reload = { small: [] as number[], big: [] as number[] };
  const client = { small: [] as number[], big: [] as number[] };
  for (let i = QUICK ? 1 : 0; i < RUNS + 1; i++) {
    for (const [key, ws] of [['small', small], ['big', big]] as const) {
      const { page, context } = await panelIn(reply, ws);
      const opened = await openFolder(page, '文件夹 0', FOLDER);
      const reloaded = await renameAndReload(page, `文件 ${i + 1}.txt`, `改名 ${i + 1}.txt`);
      // The first run warms the caches and is left out (quick has none).
      if (i > 0) {
        open[key].push(opened);
        reload[key].push(reloaded.total);
        client[key].push(reloaded.fromReply);
      }
      await context.close();
    }
  }
  const o = ratioOfPairs(open.big, open.small);
  const r = ratioOfPairs(reload.big, reload.small);
  const c = ratioOfPairs(client.big, client.small);
  console.log(`tree: workspaces of ${sizes.small.toLocaleString('en')} and ${sizes.big.toLocaleString('en')} entries, a folder of ${FOLDER.toLocaleString('en')}`);
  console.log(`tree: opening the folder, median ${median(open.small).toFixed(0)} ms vs ${median(open.big).toFixed(0)} ms: ${o.text} (bound 1.3 x: ${verdict(o.median <= 1.3)})`);
  console.log(`tree: reload after a rename, from the list's reply to the row shown (the page's work), median ${median(client.small).toFixed(0)} ms vs ${median(client.big).toFixed(0)} ms: ${c.text} (bound 1.3 x: ${verdict(c.median <= 1.3)})`);
  console.log(`tree: reload after a rename, whole (with the stand-in sending ten times the list), median ${median(reload.small).toFixed(0)} ms vs ${median(reload.big).toFixed(0)} ms: ${r.text}`);
}

/** Samples the page's heap every 20 ms while `work` runs; answers the peak above the start. */
async function peakHeap(page: Page, context: BrowserContext, work: () => Promise<void>): Promise<number> {
  const cdp = await context.newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const base = ((await cdp.send('Runtime.getHeapUsage')) as { usedSize: number }).usedSize;
  let peak = base;
  let running = true;
  const sampler = (async () => {
    while (running) {
      const { usedSize } = (await cdp.send('Runtime.getHeapUsage')) as { usedSize: number };
      peak = Math.max(peak, usedSize);
      await new Promise((r) => setTimeout(r, 20));
    }
  })();
  await work();
  running = false;
  await sampler;
  await cdp.detach();
  return peak - base;
}

async function large(): Promise<void> {
  await service.reset();
  const reply = await apiSignIn(service);
  const ws = reply.workspaces[0].id;
  const size = sized(200, 41) * MIB;
  await control('POST', '/__control/knowledge/file', { workspaceId: ws, name: '大文件.pdf', size });
  const { page, context } = await panelIn(reply, ws);
  const row = page.locator('.kb-list-row').filter({ hasText: '大文件.pdf' });
  const mib = (n: number) => `${(n / MIB).toFixed(1)} MiB`;

  const download = await peakHeap(page, context, async () => {
    const saved = page.waitForEvent('download', { timeout: 300_000 });
    await row.getByTitle('下载').click();
    await (await saved).path();
  });
  const preview = await peakHeap(page, context, async () => {
    await row.click();
    await page.getByText('已暂停在线预览').waitFor();
  });
  const save = await peakHeap(page, context, async () => {
    const saved = page.waitForEvent('download', { timeout: 300_000 });
    await page.getByRole('button', { name: '下载文件' }).click();
    await (await saved).path();
  });
  const bound = 2 * size;
  for (const [what, peak] of [['download', download], ['preview (pause notice)', preview], ['save from the notice', save]] as const) {
    console.log(`large file: ${what} of ${mib(size)}: peak heap above the start ${mib(peak)} (${(peak / size).toFixed(2)} copies; bound about 2: ${verdict(peak <= bound)})`);
  }
  await context.close();
}

try {
  await tree();
  await large();
} finally {
  await browser.close();
  await site.close();
  await standIn.close();
}
