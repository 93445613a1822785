// The chat page driven through the built application against the stand-in agent, in headless
// Chromium (E2E_WEB_DIR: a build pointed at the stand-in's port):
// 1. streaming a 50,000-token, 3,000-line markdown reply with code blocks at 200 tokens/s into a
//    conversation whose loaded history holds 300,000 tokens: the longest main-thread task (long-task
//    observer) and the time the page takes to apply the deltas of one frame (engine flush, render,
//    commit and layout) near the start of the reply and near its end;
// 2. start-up: navigation to the chat page shown with 500 conversations in the sidebar, and with none;
// 3. heap: after sign-in with the chat page open, and after one reply streamed as 10,000 text
//    deltas, beside the heap after sign-in plus the size of the text the turn stored.
// BENCH_SCALE (default 1) shortens the streamed reply and the history for a quick run.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { benchBrowser } from './browser.ts';
import { apiSignIn, storeSession, type LoginReply } from '../e2e/support/session.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { createStandIn, type StandIn } from '../stand-in/src/server.ts';
import { StandInControl } from '../e2e/support/standIn.ts';
import { heapAfterGc } from './heap.ts';
import { median, QUICK, runs, verdict } from './stats.ts';

const SCALE = QUICK ? 0.02 : Number(process.env.BENCH_SCALE ?? 1);
const RUNS = runs(5);
// The conversations in the sidebar at the second start-up.
const CONVERSATIONS = QUICK ? 100 : 500;
const CHARS_PER_TOKEN = 4;
const REPLY_TOKENS = Math.round(50_000 * SCALE);
const REPLY_LINES = Math.round(3_000 * SCALE);
const HISTORY_TOKENS = Math.round(300_000 * SCALE);
const TOKENS_PER_SECOND = 200;
// Ten tokens every 50 ms: 200 tokens a second.
const TOKENS_PER_STEP = 10;

const webDir = process.env.E2E_WEB_DIR;
if (!webDir) throw new Error('E2E_WEB_DIR names a web build pointed at the stand-in');

/** Markdown of about `lines` lines and `tokens` tokens: headings, paragraphs, lists and a code block every 40 lines. */
function markdown(lines: number, tokens: number, seed: string): string {
  const width = Math.max(8, Math.round((tokens * CHARS_PER_TOKEN) / lines));
  const words = '流式 回复 的 内容 包含 段落 列表 和 代码 块 用于 测量 页面 的 渲染 开销 '.repeat(8);
  const text = (n: number) => words.slice((n * 7) % 40, ((n * 7) % 40) + width).trim() || '内容';
  const out: string[] = [];
  for (let i = 0; out.length < lines; i++) {
    if (i % 40 === 0) out.push(`## ${seed} 第 ${i / 40 + 1} 节`, '');
    else if (i % 40 === 10) {
      out.push('```ts');
      for (let k = 0; k < 12; k++) out.push(`const value${i}_${k} = compute(${k}, '${text(k).slice(0, Math.max(1, width - 30))}');`);
      out.push('```', '');
    } else if (i % 40 < 20) out.push(`- ${text(i)}`);
    else out.push(`${text(i)}，${text(i + 1)}。`, '');
  }
  return out.slice(0, lines).join('\n') + '\n';
}

interface Run {
  browser: Browser;
  standIn: StandIn;
  service: StandInControl;
  app: string;
  close(): Promise<void>;
}

async function start(): Promise<Run> {
  const standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1', control: true });
  const site = await serveStatic(webDir!);
  const browser = await benchBrowser(['--enable-precise-memory-info', '--js-flags=--expose-gc']);
  return {
    browser,
    standIn,
    service: new StandInControl(standIn.url),
    app: site.url,
    async close() {
      await browser.close();
      await site.close();
      await standIn.close();
    },
  };
}

async function control<T>(run: Run, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(run.service.url + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return (await res.json()) as T;
}

// Inside the page: long tasks, the end of the reply (its cursor taken off the page), and the cost
// of each animation frame's work that changed the message list (the engine writes the frame's
// deltas in a frame callback; React renders and commits in a microtask of that task, and the
// list's follow rule lays it out).
const PROBE = `(() => {
  const probe = window.__chatProbe = { since: 0, end: 0, tasks: [], applies: [] };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      // Entries come a little after their task: the loading of the page is no part of the run.
      if (probe.since === 0 || e.startTime < probe.since) continue;
      probe.tasks.push([e.startTime, e.duration]);
    }
  }).observe({ type: 'longtask', buffered: true });
  // The start of the frame callback that is running, until the task ends.
  let frameStart = null;
  const clear = new MessageChannel();
  clear.port1.onmessage = () => { frameStart = null; };
  let list = null;
  const watcher = new MutationObserver((records) => {
    if (frameStart !== null && probe.since !== 0) {
      probe.applies.push(performance.now() - frameStart);
      frameStart = null;
    }
    if (probe.since === 0 || probe.end !== 0) return;
    for (const record of records) {
      for (const node of record.removedNodes) {
        if (node.nodeType === 1 && (node.classList.contains('msg-cursor') || node.querySelector('.msg-cursor'))) probe.end = performance.now();
      }
    }
  });
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((time) => {
    const el = document.querySelector('.chat-messages');
    if (el && el !== list) { list = el; watcher.disconnect(); watcher.observe(el, { childList: true, subtree: true, characterData: true }); }
    frameStart = performance.now();
    clear.port2.postMessage(0);
    cb(time);
  });
})();`;

interface Probe {
  since: number;
  end: number;
  tasks: [number, number][];
  applies: number[];
}

async function signedInPage(run: Run, reply: LoginReply, probe = false): Promise<{ context: BrowserContext; page: Page }> {
  const context = await run.browser.newContext({ locale: 'zh-CN', viewport: { width: 1280, height: 800 } });
  await storeSession(context, reply, reply.workspaces[0].id);
  if (probe) await context.addInitScript(PROBE);
  const page = await context.newPage();
  return { context, page };
}

const input = (page: Page) => page.getByPlaceholder(/^输入消息/);

async function streaming(run: Run): Promise<void> {
  await run.service.reset();
  const reply = await apiSignIn(run.service);
  // The history the page loads: the newest 50 messages, together 300,000 tokens.
  const perMessage = Math.round(HISTORY_TOKENS / 50);
  const messages = Array.from({ length: 50 }, (_, i) => ({
    role: i % 2 ? 'assistant' : 'user',
    content: i % 2 ? markdown(Math.max(20, Math.round(perMessage / 16)), perMessage, `历史 ${i}`) : `问题 ${i}：${'请继续说明。'.repeat(Math.max(1, Math.round((perMessage * CHARS_PER_TOKEN) / 6)))}`,
    timestamp: Date.now() - (50 - i) * 1000,
  }));
  // Too large for one control call: the conversation is made by the control API and its messages
  // are put into the in-process stand-in's store.
  const { id } = await control<{ id: string }>(run, 'POST', '/__control/agent/conversations', { userId: reply.user.id, workspaceId: reply.workspaces[0].id, title: '长对话' });
  const record = run.standIn.state.conversations.byId.get(id)!;
  for (const m of messages) {
    run.standIn.state.conversations.addMessage(record, { role: m.role as 'user' | 'assistant', content: m.content, contentType: 'text', thinking: '', events: [], attachments: [], files: [], timestamp: m.timestamp });
  }
  const body = markdown(REPLY_LINES, REPLY_TOKENS, '回复');
  const step = TOKENS_PER_STEP * CHARS_PER_TOKEN;
  const steps: unknown[] = [{ send: { type: 'agent_start' } }, { send: { type: 'message_start' } }];
  for (let at = 0; at < body.length; at += step) steps.push({ text: body.slice(at, at + step), chunk: step, after: (1000 * TOKENS_PER_STEP) / TOKENS_PER_SECOND });
  steps.push({ send: { type: 'agent_end' } });
  await control(run, 'POST', '/__control/agent/script', { steps });

  const { context, page } = await signedInPage(run, reply, true);
  await page.goto(`${run.app}/chat`);
  await page.locator('.msg-row').nth(49).waitFor({ timeout: 120_000 });
  // The history is on screen as markdown, its code highlighted, before the clock starts: rows show
  // their plain text until the renderer's chunk is there, and code until its grammar is.
  await page.waitForFunction(
    () => document.querySelector('.chat-messages .md-pending') === null && Array.from(document.querySelectorAll('.chat-messages .code-block-scroll')).every((code) => code.querySelector('span.token')),
    undefined,
    { timeout: 120_000, polling: 100 },
  );
  const historyChars = messages.reduce((n, m) => n + m.content.length, 0);
  await input(page).fill('请写一份很长的报告');
  await page.evaluate(() => ((window as unknown as { __chatProbe: { since: number } }).__chatProbe.since = performance.now()));
  const sentAt = Date.now();
  await input(page).press('Enter');
  await page.waitForFunction(() => document.querySelector('.msg-cursor') !== null, undefined, { timeout: 60_000 });
  await page.waitForFunction(() => document.querySelector('.msg-cursor') === null, undefined, { timeout: (body.length / step) * 200 + 120_000, polling: 1000 });
  const seconds = (Date.now() - sentAt) / 1000;
  // After the end the engine reloads the conversation's newest page (the reply gets the service's
  // id): reported apart, once it is on screen.
  await page.waitForFunction(
    () => !Array.from(document.querySelectorAll('.chat-message-row')).at(-1)?.getAttribute('data-message-id')?.startsWith('waiting-'),
    undefined,
    { timeout: 60_000 },
  );
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const probe = await page.evaluate(() => (window as unknown as { __chatProbe: Probe }).__chatProbe);
  if (probe.end === 0) throw new Error('the reply\'s cursor was never seen to go');
  const during = probe.tasks.filter(([start]) => start <= probe.end).map(([, duration]) => duration);
  const after = probe.tasks.filter(([start]) => start > probe.end).map(([, duration]) => duration);
  const applies = probe.applies;
  const tenth = Math.max(5, Math.floor(applies.length / 10));
  const early = median(applies.slice(0, tenth));
  const late = median(applies.slice(-tenth));
  console.log(`streaming: history ${messages.length} messages, ${historyChars.toLocaleString('en')} characters (~${(historyChars / CHARS_PER_TOKEN).toLocaleString('en')} tokens)`);
  console.log(`streaming: reply ${REPLY_LINES.toLocaleString('en')} lines, ${body.length.toLocaleString('en')} characters (~${REPLY_TOKENS.toLocaleString('en')} tokens) in ${seconds.toFixed(1)} s`);
  console.log(`streaming: longest main-thread task from the send to the end ${Math.max(0, ...during).toFixed(1)} ms (${during.length} tasks over 50 ms; bound: none over 50 ms: ${verdict(during.length === 0)})`);
  console.log(`streaming: after the end, until the reloaded conversation is on screen: longest task ${Math.max(0, ...after).toFixed(1)} ms (${after.length} over 50 ms)`);
  console.log(`streaming: applying a frame's deltas, median of the first ${tenth} frames ${early.toFixed(2)} ms, of the last ${tenth} ${late.toFixed(2)} ms: ${(late / early).toFixed(2)} x (bound 1.2 x: ${verdict(late / early <= 1.2)})`);
  await context.close();
}

// Inside the page: when the conversation list's reply had arrived.
const LIST_WATCH = `(() => {
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (e.name.includes('/api/conversations?')) window.__listAt = e.responseEnd;
  }).observe({ type: 'resource', buffered: true });
})();`;

/**
 * Navigation start to the first frame that shows the sidebar's list: rows down to the bottom of the
 * list's view (every row when fewer fill it), or none once a list of none came. Then, apart, the
 * frame from which all `rows` rows are in the page.
 */
async function startUp(run: Run, reply: LoginReply, rows: number): Promise<number> {
  const { context, page } = await signedInPage(run, reply);
  await context.addInitScript(LIST_WATCH);
  await page.goto(`${run.app}/chat`);
  const shown = await page.waitForFunction(
    (n) => {
      const now = performance.now();
      const listAt = (window as unknown as { __listAt?: number }).__listAt;
      if (listAt === undefined || document.querySelector('.account-name') === null) return false;
      const items = document.querySelectorAll('.sidebar-item');
      const view = document.querySelector('.sidebar-list-tight');
      const full = items.length === n || (items.length > 0 && view !== null && items[items.length - 1].getBoundingClientRect().top >= view.getBoundingClientRect().bottom);
      return full ? [now, listAt] : false;
    },
    rows,
    { polling: 'raf', timeout: 60_000 },
  );
  const [t, listAt] = (await shown.jsonValue()) as [number, number];
  const all = await page.waitForFunction((n) => (document.querySelectorAll('.sidebar-item').length === n ? performance.now() : false), rows, { polling: 'raf', timeout: 60_000 });
  lists.push(t - listAt);
  complete.push((await all.jsonValue()) as number);
  await context.close();
  return t;
}

// From the list's reply to the frame that shows it, and the time every row is in the page, per run.
const lists: number[] = [];
const complete: number[] = [];

async function startUps(run: Run): Promise<void> {
  await run.service.reset();
  const reply = await apiSignIn(run.service);
  const none: number[] = [];
  for (let i = 0; i < RUNS; i++) none.push(await startUp(run, reply, 0));
  const listNone = median(lists.splice(0));
  complete.length = 0;
  for (let i = 0; i < CONVERSATIONS; i++) {
    await control(run, 'POST', '/__control/agent/conversations', { userId: reply.user.id, workspaceId: reply.workspaces[0].id, title: `对话 ${i + 1}`, generate: 2 });
  }
  const many: number[] = [];
  for (let i = 0; i < RUNS; i++) many.push(await startUp(run, reply, CONVERSATIONS));
  const a = median(none);
  const b = median(many);
  const listMany = median(lists.splice(0));
  const allMany = median(complete.splice(0));
  console.log(`start-up: from the list's reply to the frame showing it, median: no conversations ${listNone.toFixed(0)} ms, ${CONVERSATIONS} conversations ${listMany.toFixed(0)} ms`);
  console.log(`start-up: chat page shown, median of ${RUNS}: no conversations ${a.toFixed(0)} ms, ${CONVERSATIONS} conversations ${b.toFixed(0)} ms: ${(b / a).toFixed(2)} x (bound 1.1 x: ${verdict(b / a <= 1.1)})`);
  console.log(`start-up: all ${CONVERSATIONS} rows in the page (the ones below the view drawn after the first frame), median ${allMany.toFixed(0)} ms`);
}

async function memory(run: Run): Promise<void> {
  await run.service.reset();
  const reply = await apiSignIn(run.service);
  const { context, page } = await signedInPage(run, reply);
  await page.goto(`${run.app}/chat`);
  await page.getByText('开始一段新对话').waitFor();
  await page.locator('.account-name').first().waitFor();
  // One short exchange first, so the code a reply needs is loaded before the baseline is taken.
  await control(run, 'POST', '/__control/agent/script', { steps: [{ text: '你好。' }, { send: { type: 'agent_end' } }] });
  await input(page).fill('你好');
  await input(page).press('Enter');
  await page.locator('.msg-row[data-role="assistant"]').getByText('你好。').waitFor();
  await page.waitForFunction(() => document.querySelector('.msg-cursor') === null);
  const signedIn = await heapAfterGc(page, context);
  const count = QUICK ? 200 : 10_000;
  await control(run, 'POST', '/__control/agent/script', {
    steps: [{ send: { type: 'agent_start' } }, { send: { type: 'message_start' } }, { deltas: count, intervalMs: 1, batch: 5 }, { send: { type: 'agent_end' } }],
  });
  await input(page).fill('开始');
  await input(page).press('Enter');
  await page.waitForFunction((n) => Array.from(document.querySelectorAll('.msg-row[data-role="assistant"]')).some((e) => (e.textContent ?? '').includes(String(n - 1).padStart(6, '0'))), count, { timeout: 300_000, polling: 500 });
  await page.waitForFunction(() => document.querySelector('.msg-cursor') === null, undefined, { timeout: 60_000 });
  const after = await heapAfterGc(page, context);
  // What the turn stored: its text, twice over (the message record and the text of its DOM), in UTF-16.
  const stored = count * 7 * 2 * 2;
  const bound = 1.2 * (signedIn + stored);
  const mib = (n: number) => `${(n / 1048576).toFixed(1)} MiB`;
  console.log(`memory: heap after sign-in and a first short reply ${mib(signedIn)}; after one reply of ${count.toLocaleString('en')} streamed text deltas ${mib(after)}; stored text ${mib(stored)}: ${(after / (signedIn + stored)).toFixed(2)} x of sign-in plus stored (bound 1.2 x, ${mib(bound)}: ${verdict(after <= bound)})`);
  await context.close();
}

const run = await start();
try {
  if (!process.env.BENCH_ONLY || process.env.BENCH_ONLY === 'start-up') await startUps(run);
  if (!process.env.BENCH_ONLY || process.env.BENCH_ONLY === 'memory') await memory(run);
  if (!process.env.BENCH_ONLY || process.env.BENCH_ONLY === 'streaming') await streaming(run);
} finally {
  await run.close();
}
