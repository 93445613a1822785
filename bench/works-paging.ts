// 我的作品 with 10,000 works, paged in by 加载更多 in headless Chromium against the stand-in
// (E2E_WEB_DIR: a build pointed at the stand-in's port):
// 1. the append of a page: from the page's reply arriving to the first frame that shows its tiles,
//    the first five appends beside the last five (loaded tiles should not render again);
// 2. Ctrl-clicks on works with all of them loaded: the longest main-thread task (long-task
//    observer: none means none over 50 ms) and the time from the click to the next frame.
import type { Page } from 'playwright-core';
import { benchBrowser } from './browser.ts';
import { apiSignIn, storeSession } from '../e2e/support/session.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { standInPort, worksContentPort } from '../e2e/support/testPort.ts';
import { createStandIn } from '../stand-in/src/server.ts';
import { StandInControl } from '../e2e/support/standIn.ts';
import { median, QUICK, sized, verdict } from './stats.ts';

const WORKS = QUICK ? 150 : Number(process.env.BENCH_WORKS ?? 10_000);
const CLICKS = sized(20, 3);
const webDir = process.env.E2E_WEB_DIR;
if (!webDir) throw new Error('E2E_WEB_DIR names a web build pointed at the stand-in');

// Installed before the app loads: long tasks after `since`, and the end of each list reply.
const PROBE = `(() => {
  const probe = (window.__probe = { since: 0, tasks: [], replies: [] });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (probe.since > 0 && e.startTime >= probe.since) probe.tasks.push(e.duration);
  }).observe({ type: 'longtask', buffered: true });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (e.name.includes('/api/user/artifacts?')) probe.replies.push(e.responseEnd);
  }).observe({ type: 'resource', buffered: true });
})();`;

declare global {
  interface Window {
    __probe: { since: number; tasks: number[]; replies: number[] };
  }
}

// Page-side code as text: tsx would wrap named functions in a helper the page does not have.
const APPEND = `async (want) => {
  const replies = window.__probe.replies.length;
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('加载更多'));
  if (!button) throw new Error('no 加载更多');
  button.click();
  const grid = document.querySelector('.works-grid');
  await new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (grid.children.length >= want) { observer.disconnect(); resolve(); }
    });
    observer.observe(grid, { childList: true });
  });
  const shown = await new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0)));
  // The resource entry can come a moment after the reply was used.
  while (window.__probe.replies.length <= replies) await new Promise((r) => setTimeout(r, 5));
  return shown - window.__probe.replies[replies];
}`;

/** Clicks 加载更多 and answers the time from its reply to the frame that shows `expect` tiles. */
async function appendOnce(page: Page, expect: number): Promise<number> {
  return page.evaluate(`(${APPEND})(${expect})`) as Promise<number>;
}

async function main() {
  const port = standInPort();
  const standIn = await createStandIn({ port, contentPort: worksContentPort(), host: '127.0.0.1', control: true });
  const service = new StandInControl(standIn.url);
  const site = await serveStatic(webDir!);
  const browser = await benchBrowser();
  try {
    await service.reset();
    const reply = await apiSignIn(service);
    const seeded = await fetch(`${service.url}/__control/works`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ userId: reply.user.id, count: WORKS }),
    });
    if (!seeded.ok) throw new Error(`seeding failed: ${seeded.status}`);
    const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1280, height: 800 } });
    await storeSession(context, reply, reply.workspaces[0]!.id);
    await context.addInitScript(PROBE);
    const page = await context.newPage();
    await page.goto(`${site.url}/chat`);
    await page.getByRole('button', { name: '新工作任务' }).waitFor();
    await page.locator('.account-btn').click();
    await page.getByRole('menuitem', { name: /我的作品/ }).click();
    await page.locator('.works-grid [data-work-id]').first().waitFor();
    const total = Number((await page.locator('.works-total').textContent())!.replace(/\D/g, ''));

    const appends: number[] = [];
    for (let shown = 60; shown < total; ) {
      const next = Math.min(total, shown + 60);
      appends.push(await appendOnce(page, next));
      shown = next;
    }
    const first = median(appends.slice(0, 5));
    const last = median(appends.slice(-5));
    console.log(`works: ${total} paged in by 加载更多 in ${appends.length} appends`);
    console.log(`  append, reply to frame: first five median ${first.toFixed(1)} ms, last five median ${last.toFixed(1)} ms`);
    console.log(`  last / first: ${(last / first).toFixed(2)} x (bound 1.5 x: ${verdict(last <= first * 1.5)})`);

    // Ctrl-clicks spread over the list, with every work loaded.
    const ids = await page.locator('.works-grid [data-work-id]').evaluateAll((els) => els.map((e) => e.getAttribute('data-work-id')!));
    const frames: number[] = [];
    const clickTasks: number[] = [];
    const twoFrames = () => page.evaluate(() => new Promise<void>((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));
    for (let i = 0; i < CLICKS; i++) {
      const id = ids[Math.floor((i * (ids.length - 1)) / (CLICKS - 1))]!;
      const tile = page.locator(`[data-work-id="${id}"]`);
      // Scrolling there draws the tiles that come into view: no part of the click.
      await tile.scrollIntoViewIfNeeded();
      await twoFrames();
      const box = (await tile.boundingBox())!;
      await page.keyboard.down('Control');
      const started = await page.evaluate(() => {
        window.__probe.tasks = [];
        return (window.__probe.since = performance.now());
      });
      await page.mouse.click(box.x + box.width / 2, box.y + box.height - 6);
      frames.push((await page.evaluate(() => new Promise<number>((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0))))) - started);
      await twoFrames();
      clickTasks.push(...(await page.evaluate(() => {
        window.__probe.since = 0;
        return window.__probe.tasks;
      })));
      await page.keyboard.up('Control');
    }
    const selected = await page.locator('.works-grid [aria-selected="true"]').count();
    if (selected !== CLICKS) throw new Error(`expected ${CLICKS} selected works, saw ${selected}`);
    const tasks = clickTasks;
    const longest = tasks.length ? Math.max(...tasks) : 0;
    console.log(`  Ctrl-click with ${ids.length} loaded: click to next frame median ${median(frames).toFixed(1)} ms, longest ${Math.max(...frames).toFixed(1)} ms`);
    console.log(
      `  longest task over 50 ms during the clicks: ${tasks.length ? `${longest.toFixed(1)} ms (${tasks.length} tasks)` : 'none'} (bound none: ${verdict(tasks.length === 0)})`,
    );
  } finally {
    await browser.close();
    await site.close();
    await standIn.close();
  }
}

await main();
