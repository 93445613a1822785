// A stored reply of one long run without spaces (Base64) beside a reply of the same size in words,
// opened on the chat page of the built application against the stand-in (E2E_WEB_DIR), in headless
// Chromium driven over a bare debugging pipe (barePage.ts). For 30 KB, 100 KB, 300 KB and 1 MB it prints the longest main-thread task and the time
// from the click on the conversation until the page answers with the reply on screen. With
// BEFORE_WEB_DIR (a build of the code before the change) it prints both builds side by side.
// BENCH_TIMEOUT_S (default 60) bounds each case: a page that has not answered by then is reported so.
import { randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { BareChromium, storedSessionScript } from './barePage.ts';
import { apiSignIn } from '../e2e/support/session.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { createStandIn, type StandIn } from '../stand-in/src/server.ts';
import { StandInControl } from '../e2e/support/standIn.ts';
import { LONG_TASKS_FROM_START, type LongTask } from './longTasks.ts';
import { sized, verdict } from './stats.ts';

const SIZES = sized([30_000, 100_000, 300_000, 1_000_000], [30_000]);
const TIMEOUT_MS = Number(process.env.BENCH_TIMEOUT_S ?? 60) * 1000;
const GOAL_TASK_MS = 200;
const GOAL_RATIO = 1.2;

const after = process.env.E2E_WEB_DIR;
if (!after) throw new Error('E2E_WEB_DIR names a web build pointed at the stand-in');
const before = process.env.BEFORE_WEB_DIR;
// CHAT_TRACE=<prefix>: the trace of the page's tasks and its CPU profile from the click to the answer, per case,
// in <prefix>-<build>-<size>-<run|words>.json and .cpuprofile.
const TRACE = process.env.CHAT_TRACE;
const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'blink', 'toplevel'];

/** Base64 of random bytes: no place a line may break. */
const run = (size: number) => randomBytes(size).toString('base64').slice(0, size);

/** Words of seven letters, a paragraph every 60 words: markdown as a long reply has it. */
function words(size: number): string {
  const letters = run(size).replace(/[^A-Za-z]/g, 'a');
  let out = '';
  for (let i = 0; out.length < size; i += 1) out += `${letters.slice(i * 7, i * 7 + 7)}${i % 60 === 59 ? '\n\n' : ' '}`;
  return out.slice(0, size);
}

/** Words of `size`, and the last of them: the reply is shown when they are. */
function wordsAndEnd(size: number): [string, string] {
  const text = words(size);
  return [text, text.trim().split(/\s+/).at(-1)!];
}

// In the page: the click, the reply in the document (with `end`, its last words too: a long reply
// may be drawn a piece at a time), and the first task after the frame that draws it (the page
// answers). A string, so the bundler's helpers stay out of the page.
const probe = (end: string | null) => `(() => {
  const probe = window.__probe = { click: 0, answered: 0 };
  const end = ${JSON.stringify(end)};
  document.addEventListener('click', () => { probe.click = performance.now(); }, { capture: true, once: true });
  // The last text of the reply, found from its end: reading the whole text of a megabyte at every
  // change of the page was most of the page's work while a long reply was drawn.
  const lastText = (body) => {
    let node = body;
    while (node.lastChild) node = node.lastChild;
    const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
    walker.currentNode = node;
    let text = node.nodeType === Node.TEXT_NODE ? node : walker.previousNode();
    while (text && text.data.trim() === '') text = walker.previousNode();
    return text ? text.data : '';
  };
  const shown = () => {
    const body = document.querySelector('.msg-bubble.msg-ai .markdown-body');
    return body !== null && body.querySelector('strong') === null && body.querySelector('.md-pending') === null
      && (end === null || lastText(body).trimEnd().endsWith(end));
  };
  const watcher = new MutationObserver(() => {
    if (!shown()) return;
    watcher.disconnect();
    requestAnimationFrame(() => setTimeout(() => { probe.answered = performance.now(); }));
  });
  watcher.observe(document.body, { childList: true, subtree: true, characterData: true });
})()`;

interface Figures { answerMs: number | null; longestMs: number }

async function openReply(browser: BareChromium, standIn: StandIn, app: string, label: string, text: string, end: string | null = null): Promise<Figures> {
  const service = new StandInControl(standIn.url);
  await service.reset();
  const reply = await apiSignIn(service);
  const workspaceId = reply.workspaces[0].id;
  const create = async (title: string) => {
    const res = await fetch(`${standIn.url}/__control/agent/conversations`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ userId: reply.user.id, workspaceId, title, messages: [{ role: 'user', content: '问题' }, { role: 'assistant', content: '**短回答**' }] }),
    });
    return ((await res.json()) as { id: string }).id;
  };
  // The long reply goes into the in-process store: it is larger than a control call may be.
  const long = standIn.state.conversations.byId.get(await create('长回答'))!;
  standIn.state.conversations.addMessage(long, { role: 'assistant', content: text, contentType: 'text', thinking: '', events: [], attachments: [], files: [], timestamp: Date.now() });
  // The newer, short conversation opens first and brings the markdown renderer.
  await new Promise((resolve) => setTimeout(resolve, 5));
  await create('短对话');

  const page = await browser.newPage({ width: 1280, height: 800, initScripts: [LONG_TASKS_FROM_START, storedSessionScript(reply, workspaceId)] });
  try {
    await page.goto(`${app}/chat`);
    await page.waitFor({ css: '.msg-bubble.msg-ai .markdown-body strong' }, 60_000);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await page.evaluate(probe(end));
    if (TRACE) await page.startTrace(TRACE_CATEGORIES);
    if (TRACE) for (const [method, params] of [['Profiler.enable', {}], ['Profiler.setSamplingInterval', { interval: 200 }], ['Profiler.start', {}]] as const) await page.send(method, params);
    await page.click({ css: '.sidebar-item', hasText: '长回答' });
    let answerMs: number | null = null;
    let since = 0;
    try {
      const probe = await page.poll('the reply on screen', async () => {
        const p = await page.evaluate<{ click: number; answered: number }>('window.__probe');
        return p.answered > 0 ? p : null;
      }, TIMEOUT_MS, 100);
      answerMs = probe.answered - probe.click;
      since = probe.click;
      // Long-task entries come a little after their task.
      await new Promise((resolve) => setTimeout(resolve, 300));
      if (TRACE) writeFileSync(`${TRACE}-${label}.cpuprofile`, JSON.stringify((await page.send('Profiler.stop'))['profile']));
      if (TRACE) writeFileSync(`${TRACE}-${label}.json`, JSON.stringify({ traceEvents: await page.stopTrace() }));
    } catch {
      return { answerMs: null, longestMs: TIMEOUT_MS };
    }
    const tasks = (await page.evaluate<LongTask[]>('window.__longTasks.slice()')).filter((task) => task.start >= since).map((task) => task.duration);
    return { answerMs, longestMs: Math.max(0, ...tasks) };
  } finally {
    await page.close().catch(() => {});
  }
}

const show = (f: Figures) => (f.answerMs === null ? `no answer within ${TIMEOUT_MS / 1000} s` : `answers ${(f.answerMs / 1000).toFixed(2)} s, longest task ${Math.round(f.longestMs)} ms`);

const standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1', control: true });
const browser = await BareChromium.launch();
const builds: [string, string][] = before ? [['before', before], ['after', after]] : [['this build', after]];
try {
  const { loadavg } = await import('node:os');
  console.log(`chat long text: a stored reply opened from the sidebar (load ${loadavg()[0].toFixed(1)})`);
  console.log(`  goal: a 1 MB run answers with no task over ${GOAL_TASK_MS} ms, and in at most ${GOAL_RATIO} x the time of the same size as words`);
  for (const [name, dir] of builds) {
    const site = await serveStatic(dir);
    try {
      console.log(`  ${name}:`);
      for (const size of SIZES) {
        const label = size >= 1_000_000 ? `${size / 1_000_000} MB` : `${size / 1000} KB`;
        const asRun = await openReply(browser, standIn, site.url, `${name}-${label}-run`, run(size));
        const asWords = await openReply(browser, standIn, site.url, `${name}-${label}-words`, ...wordsAndEnd(size));
        console.log(`    ${label.padEnd(7)} run: ${show(asRun)}; words: ${show(asWords)}`);
        if (size === SIZES.at(-1)) {
          const ratio = asRun.answerMs !== null && asWords.answerMs !== null ? asRun.answerMs / asWords.answerMs : Infinity;
          console.log(`    1 MB run: longest task ${verdict(asRun.answerMs !== null && asRun.longestMs <= GOAL_TASK_MS)}; time beside words ${Number.isFinite(ratio) ? ratio.toFixed(2) : '-'} x, ${verdict(ratio <= GOAL_RATIO)}`);
        }
      }
    } finally {
      await site.close();
    }
  }
} finally {
  await browser.close();
  await standIn.close();
}
