// Sending a 16 MiB attachment inline beside one that is uploaded first, on the chat page of the
// built application against the stand-in (E2E_WEB_DIR: a build pointed at the stand-in's port), in
// headless Chromium: the longest main-thread tasks from the press of Enter until the reply is on
// screen, and when the page drew 「…」上传完成，正在发送… after the upload's end.
// BENCH_RUNS (default 3) runs; BENCH_PROFILE=<file> writes the main thread's CPU profile of the
// last run (open it in Chromium's developer tools).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { benchBrowser } from './browser.ts';
import { apiSignIn, storeSession } from '../e2e/support/session.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { StandInControl } from '../e2e/support/standIn.ts';
import { createStandIn } from '../stand-in/src/server.ts';
import { LONG_TASKS_FROM_START, type LongTask } from './longTasks.ts';
import { median, runs, sized } from './stats.ts';

const RUNS = runs(3);
const PROFILE = process.env.BENCH_PROFILE;
// The largest file sent inline; a byte more goes through the upload first. Quick: a smaller inline
// file (still sent inline) beside the same upload.
const LARGE_FILE_BYTES = 16 * 1024 * 1024;
const INLINE_BYTES = sized(LARGE_FILE_BYTES, 2 * 1024 * 1024);
const webDir = process.env.E2E_WEB_DIR;
if (!webDir) throw new Error('E2E_WEB_DIR names a web build pointed at the stand-in');

// When the notice of the finished upload was first drawn, from the page's clock.
const NOTICE_WATCH = `(() => {
  window.__noticeAt = 0;
  new MutationObserver(() => {
    if (window.__noticeAt === 0 && document.body && document.body.textContent.includes('上传完成，正在发送')) {
      requestAnimationFrame(() => { window.__noticeAt = performance.now(); });
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
})();`;

interface Result {
  longest: number;
  over200: number;
  over50: number;
  /** From the upload's reply to the frame that shows the notice. */
  noticeDrawnMs: number;
  total: number;
}

const files = mkdtempSync(join(tmpdir(), 'bench-inline-'));
const inlinePath = join(files, '资料.txt');
const uploadPath = join(files, '大文件.bin');
// Text-like bytes, as a large log or table would be.
writeFileSync(inlinePath, Buffer.alloc(INLINE_BYTES, 'abcdefghij\n'));
writeFileSync(uploadPath, Buffer.alloc(LARGE_FILE_BYTES + 1, 7));

const standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1', control: true });
const service = new StandInControl(standIn.url);
const site = await serveStatic(webDir);
const browser = await benchBrowser();

async function once(profile: string | undefined): Promise<Result> {
  await service.reset();
  const reply = await apiSignIn(service);
  // The service may take the two files as two messages when the large one is slow to arrive.
  for (let i = 0; i < 2; i++) {
    await fetch(`${standIn.url}/__control/agent/script`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ steps: [{ text: '收到两个文件。' }, { send: { type: 'agent_end' } }] }),
    });
  }
  const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1280, height: 800 } });
  await storeSession(context, reply, reply.workspaces[0]!.id);
  await context.addInitScript(LONG_TASKS_FROM_START);
  await context.addInitScript(NOTICE_WATCH);
  const page = await context.newPage();
  await page.goto(`${site.url}/chat`);
  await page.getByRole('button', { name: '新工作任务' }).waitFor();
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByTitle('文件').click()]);
  await chooser.setFiles([inlinePath, uploadPath]);
  await page.locator('.chat-attachment-tag').nth(1).waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.chat-attachment-tag').length === 2);
  const box = page.getByPlaceholder(/^输入消息/);
  await box.fill('请看这两个文件');
  // Let the reading of the files settle before the clock starts.
  await page.waitForTimeout(500);
  const cdp = profile ? await context.newCDPSession(page) : null;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
    await cdp.send('Profiler.start');
  }
  const since = await page.evaluate(() => performance.now());
  await box.press('Enter');
  await page.locator('.msg-row[data-role="assistant"]').getByText('收到两个文件。').first().waitFor({ timeout: 120_000 });
  await page.waitForFunction(() => document.querySelector('.msg-cursor') === null, undefined, { timeout: 60_000 });
  await page.waitForTimeout(300);
  const until = await page.evaluate(() => performance.now());
  if (cdp) {
    const { profile: data } = await cdp.send('Profiler.stop');
    writeFileSync(profile!, JSON.stringify(data));
  }
  const tasks = ((await page.evaluate(() => (window as unknown as { __longTasks: LongTask[] }).__longTasks)) as LongTask[])
    .filter((t) => t.start >= since && t.start <= until)
    .map((t) => t.duration);
  const noticeAt = await page.evaluate(() => (window as unknown as { __noticeAt: number }).__noticeAt);
  // The upload's reply, from the page's clock.
  const uploadEnd = await page.evaluate(
    () => (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).find((e) => e.name.includes('/api/files/chat-upload'))?.responseEnd ?? 0,
  );
  // The page no longer waits on the large send: its frame may still be on its way.
  let frames: unknown[] = [];
  for (let waited = 0; frames.length < 2 && waited < 60_000; waited += 100) {
    frames = (await (await fetch(`${standIn.url}/__control/agent/frames?type=file`)).json()) as unknown[];
    if (frames.length < 2) await new Promise((resolve) => setTimeout(resolve, 100));
  }
  if (frames.length !== 2) throw new Error(`expected two file frames, got ${frames.length}`);
  await context.close();
  return {
    longest: Math.max(0, ...tasks),
    over200: tasks.filter((d) => d > 200).length,
    over50: tasks.length,
    noticeDrawnMs: noticeAt > 0 && uploadEnd > 0 ? noticeAt - uploadEnd : NaN,
    total: until - since,
  };
}

try {
  const results: Result[] = [];
  for (let i = 0; i < RUNS; i++) {
    const r = await once(i === RUNS - 1 ? PROFILE : undefined);
    results.push(r);
    console.log(
      `run ${i + 1}: longest task ${r.longest.toFixed(0)} ms, ${r.over200} over 200 ms, ${r.over50} over 50 ms; ` +
        `notice drawn ${Number.isNaN(r.noticeDrawnMs) ? 'never' : `${r.noticeDrawnMs.toFixed(0)} ms after the upload's reply`}; send to reply ${r.total.toFixed(0)} ms`,
    );
  }
  const longest = median(results.map((r) => r.longest));
  console.log(`${INLINE_BYTES / 1024 / 1024} MiB inline beside an upload: longest task, median of ${RUNS}: ${longest.toFixed(0)} ms (bound 200 ms)`);
  console.log(`notice drawn after the upload's reply, median: ${median(results.map((r) => r.noticeDrawnMs)).toFixed(0)} ms`);
  if (PROFILE) console.log(`profile of the last run: ${PROFILE}`);
} finally {
  await browser.close();
  await site.close();
  await standIn.close();
  rmSync(files, { recursive: true, force: true });
}
