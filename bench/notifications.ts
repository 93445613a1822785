// The notification center with 5,000 notices loaded, in headless Chromium through the built
// application against the stand-in (E2E_WEB_DIR: a build pointed at the stand-in's port):
// switching between the four tabs with the list scrolled to its end, and loading one more page
// there. Printed:
// the longest main-thread task of each action (long-task observer; none means none over 50 ms)
// and the time from the click or scroll to the next frame after the page changed.
import { benchBrowser } from './browser.ts';
import { apiSignIn, storeSession } from '../e2e/support/session.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { StandInControl } from '../e2e/support/standIn.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { createStandIn } from '../stand-in/src/server.ts';
import { median, runs, sized, verdict } from './stats.ts';

const LOADED = sized(5_000, 100);
const NEXT_PAGE = 20;
const RUNS = runs(5);
const GOAL_MS = 50;
const webDir = process.env.E2E_WEB_DIR;
if (!webDir) throw new Error('E2E_WEB_DIR names a web build pointed at the stand-in');

const PROBE = `(() => {
  const probe = (window.__probe = { since: 0, tasks: [] });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (probe.since !== 0 && e.startTime >= probe.since) probe.tasks.push(e.duration);
  }).observe({ type: 'longtask', buffered: true });
  // Resolves after the frame that follows the moment cond() holds, once that frame's task ended.
  window.__until = (cond) => new Promise((resolve) => {
    const wait = () => (cond() ? requestAnimationFrame(() => setTimeout(resolve, 0)) : requestAnimationFrame(wait));
    wait();
  });
})();`;

type Until = { __until(cond: () => boolean): Promise<void> };

async function control(url: string, path: string, body: unknown): Promise<void> {
  const res = await fetch(url + path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  if (!res.ok) throw new Error(`${path}: ${res.status} ${await res.text()}`);
}

const standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1', control: true });
const site = await serveStatic(webDir);
const browser = await benchBrowser();
const service = new StandInControl(standIn.url);
const tabSwitch: number[] = [];
const tabLongest: number[] = [];
const pageLoad: number[] = [];
const pageLongest: number[] = [];
try {
  for (let run = 0; run < RUNS; run++) {
    await service.reset();
    await service.clearRequests();
    const reply = await apiSignIn(service);
    // The whole list arrives as one first page; the next page holds NEXT_PAGE more.
    await control(standIn.url, '/__control/notifications', { userId: reply.user['id'], generate: LOADED + 2 * NEXT_PAGE - 5, pageSize: LOADED });
    const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1200, height: 800 } });
    await storeSession(context, reply, reply.workspaces[0]!.id);
    const page = await context.newPage();
    await page.addInitScript(PROBE);
    await page.goto(`${site.url}/chat`);
    await page.getByRole('button', { name: '新工作任务' }).waitFor();
    await page.locator('.account-btn').click();
    await page.getByRole('menuitem', { name: /通知/ }).click();
    await page.locator('.ntf-row').first().waitFor();
    await control(standIn.url, '/__control/notifications', { pageSize: NEXT_PAGE });

    const list = page.locator('.ntf-list-area');
    // At the end of the list, as after a long scroll.
    const toEnd = () => list.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
    // Scrolled to the end once: one page more comes, and the list stays there.
    await toEnd();
    while ((await service.requests('/api/user/notifications')).filter((r) => (r as { status?: number | null }).status).length < 2) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await page.locator('.ntf-sentinel').getByText('上拉加载更多').waitFor();

    for (const name of ['积分通知', '系统通知', '其他', '全部']) {
      await page.evaluate(() => ((window as unknown as { __probe: { since: number; tasks: number[] } }).__probe.since = performance.now(), (window as unknown as { __probe: { tasks: number[] } }).__probe.tasks = []));
      const took = await page.evaluate(async (label) => {
        const tab = Array.from(document.querySelectorAll('[role=tab]')).find((t) => t.textContent!.startsWith(label)) as HTMLElement;
        const start = performance.now();
        tab.click();
        await (window as unknown as Until).__until(() => tab.getAttribute('aria-selected') === 'true');
        return performance.now() - start;
      }, name);
      tabSwitch.push(took);
      tabLongest.push(Math.max(0, ...(await page.evaluate(() => (window as unknown as { __probe: { tasks: number[] } }).__probe.tasks))));
    }

    // Back on 全部, the end of the list asks for one more page.
    await page.evaluate(() => ((window as unknown as { __probe: { since: number; tasks: number[] } }).__probe.since = performance.now(), (window as unknown as { __probe: { tasks: number[] } }).__probe.tasks = []));
    const took = await page.evaluate(async () => {
      const area = document.querySelector('.ntf-list-area')!;
      const rows = document.querySelector('.ntf-rows') as HTMLElement;
      const before = rows.offsetHeight;
      const start = performance.now();
      area.scrollTo({ top: area.scrollHeight });
      await (window as unknown as Until).__until(() => rows.offsetHeight > before);
      return performance.now() - start;
    });
    pageLoad.push(took);
    pageLongest.push(Math.max(0, ...(await page.evaluate(() => (window as unknown as { __probe: { tasks: number[] } }).__probe.tasks))));
    await context.close();
  }
} finally {
  await browser.close();
  await site.close();
  await standIn.close();
}

const show = (ms: number) => (ms === 0 ? `none over ${GOAL_MS} ms` : `${ms.toFixed(1)} ms`);
console.log(`notifications loaded: ${LOADED}, runs: ${RUNS}`);
console.log(`tab switch: longest task ${show(Math.max(...tabLongest))} (goal under ${GOAL_MS} ms: ${verdict(Math.max(...tabLongest) < GOAL_MS)}); click to next frame median ${median(tabSwitch).toFixed(1)} ms, worst ${Math.max(...tabSwitch).toFixed(1)} ms`);
console.log(`one more page: longest task ${show(Math.max(...pageLongest))} (goal under ${GOAL_MS} ms: ${verdict(Math.max(...pageLongest) < GOAL_MS)}); scroll to rows shown median ${median(pageLoad).toFixed(1)} ms, worst ${Math.max(...pageLoad).toFixed(1)} ms`);
