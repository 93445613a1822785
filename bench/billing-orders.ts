// The member center's order list driven through the built application against the stand-in, in
// headless Chromium (E2E_WEB_DIR: a build pointed at the stand-in's port):
// 1. with 1,000 orders, 200 of them pending (the list draws the first ones, a note counts the
//    rest), one shared one-second tick drives every countdown drawn: the cost of a tick (the
//    timer's callback and the render and commit it causes, up to the next task), and how many cards
//    the tick changed in the page: only the pending ones, whose text moved;
// 2. the time to open 订单记录 (the click, React's render and commit, and the layout it forces)
//    with those 1,000 orders and with 10.
import type { Browser, Page } from 'playwright-core';
import { benchBrowser } from './browser.ts';
import { apiSignIn, storeSession } from '../e2e/support/session.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { createStandIn } from '../stand-in/src/server.ts';
import { StandInControl } from '../e2e/support/standIn.ts';
import { judge, median, runs, sized, spread, verdict } from './stats.ts';

// The order list draws this many cards (`SHOWN.orders` of web/billing/listParts.tsx) and counts the rest.
const DRAWN = 100;
const RUNS = runs(5);
const ORDERS = sized(1000, 150);
const TICKS = sized(10, 2);
const TICK_GOAL_MS = 4;
const webDir = process.env.E2E_WEB_DIR;
if (!webDir) throw new Error('E2E_WEB_DIR names a web build pointed at the stand-in');

// Inside the page: every one-second interval's callback is timed together with the work it queues
// (React renders a timer's update in a task of its own, posted before ours), and the cards the
// page changed meanwhile are counted, split by whether the card is a pending one.
const PROBE = `(() => {
  const probe = window.__tickProbe = { ticks: [], changed: [], others: [] };
  const setInterval0 = window.setInterval.bind(window);
  const setTimeout0 = window.setTimeout.bind(window);
  window.setInterval = (cb, ms, ...rest) => {
    if (ms !== 1000) return setInterval0(cb, ms, ...rest);
    return setInterval0(() => {
      // The end is the last change the tick caused: the observer runs right after React's commit.
      const cards = new Set();
      let end = null;
      const watcher = new MutationObserver((records) => {
        end = performance.now();
        for (const r of records) {
          const el = r.target.nodeType === 1 ? r.target : r.target.parentElement;
          const card = el && el.closest('.bl-order-card');
          if (card) cards.add(card);
        }
      });
      watcher.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
      const start = performance.now();
      cb(...rest);
      const afterCallback = performance.now();
      setTimeout0(() => {
        watcher.disconnect();
        probe.ticks.push((end ?? afterCallback) - start);
        let pending = 0, other = 0;
        for (const c of cards) (c.classList.contains('pending') ? pending++ : other++);
        probe.changed.push(pending);
        probe.others.push(other);
      }, 300);
    }, ms);
  };
})();`;

// The demo account's own paid order comes on top of the seeded ones.
async function openOrders(page: Page, orders: number): Promise<number> {
  const drawn = Math.min(orders + 1, DRAWN);
  return page.evaluate(async ({ expected, more }) => {
    const tabs = Array.from(document.querySelectorAll<HTMLButtonElement>('.settings-tab'));
    const orders = tabs.find((t) => t.textContent === '订单记录')!;
    const recharge = tabs.find((t) => t.textContent === '积分充值')!;
    recharge.click();
    await new Promise((r) => setTimeout(r, 50));
    void document.body.offsetHeight;
    const start = performance.now();
    orders.click();
    // A click's update is rendered in a microtask queued before this one resumes.
    await Promise.resolve();
    void document.body.offsetHeight;
    const took = performance.now() - start;
    const shown = document.querySelectorAll('.bl-order-card').length;
    if (shown !== expected) throw new Error(`${shown} cards shown, ${expected} expected`);
    const note = document.querySelector('.bl-more')?.textContent ?? '';
    if (more > 0 && !note.includes(String(more))) throw new Error(`the note under the list reads "${note}", ${more} more expected`);
    return took;
  }, { expected: drawn, more: orders + 1 - drawn });
}

async function memberCenter(browser: Browser, app: string, service: StandInControl, orders: number, pendingEvery: number): Promise<Page> {
  await service.reset();
  const reply = await apiSignIn(service);
  const res = await fetch(`${service.url}/__control/pay/orders`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ userId: reply.user.id, count: orders, pendingEvery }),
  });
  if (!res.ok) throw new Error(`seeding orders: ${res.status}`);
  const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1000, height: 680 } });
  await storeSession(context, reply, reply.workspaces[0]!.id);
  const page = await context.newPage();
  await page.addInitScript(PROBE);
  await page.goto(`${app}/chat`);
  await page.locator('.account-btn').click();
  await page.getByText('会员中心 / 充值').click();
  await page.getByRole('tab', { name: '积分充值', selected: true }).waitFor();
  await page.locator('.bl-package').first().waitFor();
  return page;
}

const standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1', control: true });
const site = await serveStatic(webDir);
const browser = await benchBrowser();
const service = new StandInControl(standIn.url);
try {
  const big = await memberCenter(browser, site.url, service, ORDERS, 5);
  const openBig: number[] = [];
  for (let i = 0; i < RUNS; i++) openBig.push(await openOrders(big, ORDERS));
  const shown = await big.locator('.bl-order-card').count();
  const pending = await big.locator('.bl-order-card.pending').count();
  await big.evaluate(() => {
    const p = (window as unknown as { __tickProbe: { ticks: number[]; changed: number[]; others: number[] } }).__tickProbe;
    p.ticks.length = 0;
    p.changed.length = 0;
    p.others.length = 0;
  });
  await big.waitForFunction((n) => (window as unknown as { __tickProbe: { ticks: number[] } }).__tickProbe.ticks.length >= n, TICKS + RUNS, { timeout: 60_000 });
  const probe = await big.evaluate(() => (window as unknown as { __tickProbe: { ticks: number[]; changed: number[]; others: number[] } }).__tickProbe);
  await big.context().close();

  const small = await memberCenter(browser, site.url, service, 10, 5);
  const openSmall: number[] = [];
  for (let i = 0; i < RUNS; i++) openSmall.push(await openOrders(small, 10));
  await small.context().close();

  const tick = median(probe.ticks);
  console.log(`order list: ${ORDERS + 1} orders, ${shown} cards drawn, ${pending} of them pending`);
  console.log(`countdown tick: median ${tick.toFixed(2)} ms (${spread(probe.ticks, 2)} over ${probe.ticks.length} ticks), goal under ${TICK_GOAL_MS} ms: ${verdict(tick < TICK_GOAL_MS)}`);
  console.log(`cards changed per tick: pending ${spread(probe.changed, 0)}, others ${spread(probe.others, 0)} (only pending cards' text changes: ${verdict(Math.max(...probe.others) === 0)})`);
  console.log(`open 订单记录 (the demo's own paid order besides): ${ORDERS} orders median ${median(openBig).toFixed(1)} ms (${spread(openBig)}), 10 orders median ${median(openSmall).toFixed(1)} ms (${spread(openSmall)}) over ${RUNS} runs`);
  judge(tick < TICK_GOAL_MS && Math.max(...probe.others) === 0);
} finally {
  await browser.close();
  await site.close();
  await standIn.close();
}
