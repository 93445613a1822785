// Lists of 20,000 elements on every screen that reads a list, in headless Chromium through the built
// application against the stand-in (E2E_WEB_DIR: a build pointed at the stand-in's port). The
// browser is driven over a bare debugging pipe (barePage.ts), so its tasks are the application's own. Each
// screen is opened as a user would, and the reply to its list is the screen's own seeded reply with
// the list grown to HUGE elements (each a copy of a real one with its own id and name). A second
// table gives one element whose text field is 1 MB. Printed per screen: the longest main-thread
// task from the click that loads the list until the page answers, and the time until it answers
// (after the whole reply arrived, a frame comes within ANSWER_MS of being asked for, QUIET_PROBES
// times in a row PROBE_GAP_MS apart; the time is that of the first of them).
// A screen that does not answer within CAP_MS is reported so and the bench goes on.
import { writeFileSync } from 'node:fs';
import { BareChromium, REPLIES_FROM_START, storedSessionScript, type BarePage } from './barePage.ts';
import { apiSignIn, type LoginReply } from '../e2e/support/session.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { StandInControl } from '../e2e/support/standIn.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { createStandIn } from '../stand-in/src/server.ts';
import { LONG_TASKS_FROM_START, type LongTask } from './longTasks.ts';
import { QUICK } from './stats.ts';

const HUGE = QUICK ? 200 : Number(process.env.HUGE_LIST ?? 20_000);
const BIG_FIELD = 1024 * 1024;
const CAP_MS = Number(process.env.HUGE_CAP_MS ?? 30_000);
const GOAL_MS = 200;
const ANSWER_MS = 100;
const QUIET_PROBES = QUICK ? 2 : 6;
const PROBE_GAP_MS = 100;
const webDir = process.env.E2E_WEB_DIR;
if (!webDir) throw new Error('E2E_WEB_DIR names a web build pointed at the stand-in');
// HUGE_PROFILE=<prefix>: each screen's main-thread CPU profile from the click to the answer, in <prefix>-<screen>.cpuprofile.
const PROFILE = process.env.HUGE_PROFILE;
// HUGE_TRACE=<prefix>: the same span's trace of the page's tasks, in <prefix>-<screen>.json (for the browser's trace viewer).
const TRACE = process.env.HUGE_TRACE;
const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'blink', 'toplevel'];
const only = process.env.HUGE_ONLY ? new Set(process.env.HUGE_ONLY.split(',')) : null;

type Json = Record<string, unknown>;

interface Ctx {
  page: BarePage;
  reply: LoginReply;
  ws: string;
}

interface Screen {
  name: string;
  /** The list's path, without query; its GET is answered with the grown reply. */
  path: (ws: string) => string;
  /** Where the seeded reply is read (the path with the query the screen sends). */
  source: (ws: string) => string;
  /** The key of the list in the reply. */
  key: string;
  /** An element when the seed has none, or the one to copy (the first usable of the seed by default). */
  template?: (seeded: Json[]) => Json;
  /** What each copy gets besides its own id and name. */
  copy?: (element: Json, i: number) => Json;
  /** The id and name fields of an element. */
  id?: string;
  nameKey: string;
  /** The text field made 1 MB in the second table; none: not in it. */
  big?: string;
  /** What the rest of the reply becomes with the grown list. */
  rest?: (reply: Json, count: number) => Json;
  /** Before the list's rule is set: the page where one action loads it. */
  prepare: (ctx: Ctx) => Promise<void>;
  /** The action that loads the list. */
  open: (ctx: Ctx) => Promise<void>;
}

const chat = async ({ page }: Ctx, app: string) => {
  await page.goto(`${app}/chat`);
  await page.waitFor({ role: 'button', name: '新工作任务' });
};
const accountMenu = async ({ page }: Ctx, item: string | RegExp) => {
  await page.click({ css: '.account-btn' });
  await page.click({ role: 'menuitem', name: item });
};
const memberCenter = async (ctx: Ctx, tab: string | null) => {
  await ctx.page.click({ css: '.account-btn' });
  await ctx.page.click({ text: '会员中心 / 充值' });
  if (tab) await ctx.page.click({ role: 'tab', name: tab });
};
const knowledgePanel = async (ctx: Ctx) => {
  await accountMenu(ctx, '知识库');
  await ctx.page.waitFor({ within: '.kb-panel', role: 'heading', name: '知识库' });
};
const connectors = async (ctx: Ctx, tab: string | null) => {
  await ctx.page.click({ role: 'button', name: '连接器' });
  if (tab) await ctx.page.click({ role: 'tab', name: tab });
};

function screens(app: string): Screen[] {
  const onChat = (ctx: Ctx) => chat(ctx, app);
  const wsQuery = (ws: string) => `?workspaceId=${encodeURIComponent(ws)}`;
  return [
    {
      name: '定时任务',
      path: () => '/api/scheduled-tasks',
      source: (ws) => `/api/scheduled-tasks${wsQuery(ws)}`,
      key: 'tasks',
      nameKey: 'name',
      copy: (e, i) => ({ kind: 'daily', enabled: i % 3 !== 0, time: '09:00', nextRunAt: new Date(Date.now() + 86_400_000 - i * 1000).toISOString(), workspaceId: e['workspaceId'] || '' }),
      prepare: onChat,
      open: ({ page }) => page.click({ role: 'button', name: '定时任务' }),
    },
    {
      name: '技能',
      path: () => '/api/user/skills',
      source: () => '/api/user/skills',
      key: 'skills',
      id: 'dir',
      nameKey: 'name',
      rest: (r, n) => ({ ...r, used: n, limit: n + 10 }),
      prepare: onChat,
      open: ({ page }) => page.click({ role: 'button', name: '技能 · SKILLS' }),
    },
    {
      name: '通知',
      path: () => '/api/user/notifications',
      source: () => '/api/user/notifications',
      key: 'notifications',
      nameKey: 'title',
      big: 'content',
      copy: (_e, i) => ({ createdAt: new Date(Date.now() - i * 60_000).toISOString(), read: i % 2 === 0 }),
      rest: (r) => ({ ...r, hasMore: false }),
      prepare: onChat,
      open: (ctx) => accountMenu(ctx, /通知/),
    },
    {
      name: '我的作品',
      path: () => '/api/user/artifacts',
      source: (ws) => `/api/user/artifacts${wsQuery(ws)}`,
      key: 'items',
      nameKey: 'filename',
      template: (seeded) => seeded.find((e) => e['category'] === 'document') ?? seeded[0]!,
      copy: (e, i) => ({ filename: `样本 ${i}.md`, timestamp: new Date(Date.now() - i * 60_000).toISOString(), folderId: null, url: e['url'] }),
      rest: (r, n) => ({ ...r, total: n }),
      prepare: onChat,
      open: (ctx) => accountMenu(ctx, /我的作品/),
    },
    {
      name: '作品目录',
      path: () => '/api/user/artifacts/folders',
      source: (ws) => `/api/user/artifacts/folders${wsQuery(ws)}`,
      key: 'folders',
      nameKey: 'name',
      copy: () => ({ count: 0 }),
      prepare: onChat,
      open: (ctx) => accountMenu(ctx, /我的作品/),
    },
    {
      name: '知识库 文件',
      path: () => '/api/knowledge/files',
      source: (ws) => `/api/knowledge/files${wsQuery(ws)}`,
      key: 'files',
      nameKey: 'name',
      big: 'name',
      template: (seeded) => seeded.find((e) => e['isFolder'] === false) ?? seeded[0]!,
      copy: () => ({ parentId: null, isFolder: false, isSystem: false, type: 'md', deletedAt: null }),
      prepare: onChat,
      open: knowledgePanel,
    },
    {
      name: '知识库 回收站',
      path: () => '/api/knowledge/files',
      source: (ws) => `/api/knowledge/files${wsQuery(ws)}&trash=1`,
      key: 'files',
      nameKey: 'name',
      copy: () => ({ parentId: null, isFolder: false, isSystem: false, type: 'txt', deletedAt: new Date().toISOString() }),
      prepare: async (ctx) => {
        await onChat(ctx);
        await knowledgePanel(ctx);
        await ctx.page.waitFor({ within: '.kb-panel', css: '.kb-list-row, .kb-tile' });
      },
      open: ({ page }) => page.click({ within: '.kb-panel', role: 'tab', name: /回收站/ }),
    },
    {
      name: '知识图谱',
      path: () => '/api/knowledge/graph',
      source: (ws) => `/api/knowledge/graph${wsQuery(ws)}`,
      key: 'nodes',
      nameKey: 'label',
      big: 'description',
      template: (seeded) => seeded.find((e) => e['type'] === 'entity') ?? seeded[0]!,
      copy: (_e, i) => ({ type: ['entity', 'concept', 'document'][i % 3] }),
      // Each node after the first is linked to one before it: a connected graph.
      rest: (r, n) => ({ ...r, links: Array.from({ length: n - 1 }, (_, i) => ({ source: `n${Math.floor(i / 3)}`, target: `n${i + 1}` })), total: n, truncated: false, limit: Math.max(n, Number(r['limit']) || 0) }),
      prepare: async (ctx) => {
        await onChat(ctx);
        await knowledgePanel(ctx);
      },
      open: ({ page }) => page.click({ within: '.kb-panel', text: '知识图谱' }),
    },
    {
      name: '发票抬头',
      path: () => '/api/invoices/titles',
      source: () => '/api/invoices/titles',
      key: 'titles',
      nameKey: 'title',
      copy: (_e, i) => ({ isDefault: i === 0 }),
      prepare: onChat,
      open: (ctx) => memberCenter(ctx, '发票管理'),
    },
    {
      name: '订单记录',
      path: () => '/api/pay/orders',
      source: () => '/api/pay/orders',
      key: 'orders',
      nameKey: 'title',
      copy: (_e, i) => ({ createdAt: new Date(Date.now() - i * 60_000).toISOString() }),
      prepare: onChat,
      open: (ctx) => memberCenter(ctx, '订单记录'),
    },
    {
      name: '发票',
      path: () => '/api/invoices',
      source: () => '/api/invoices',
      key: 'invoices',
      nameKey: 'title',
      big: 'title',
      template: () => ({ id: 'inv', title: '演示科技有限公司', status: 'pending', createdAt: new Date().toISOString(), email: 'finance@example.com', amountYuan: '149.00' }),
      copy: (_e, i) => ({ createdAt: new Date(Date.now() - i * 60_000).toISOString() }),
      prepare: onChat,
      open: (ctx) => memberCenter(ctx, '发票管理'),
    },
    {
      name: 'MCP 服务',
      path: (ws) => `/api/user/workspaces/${encodeURIComponent(ws)}/mcp`,
      source: (ws) => `/api/user/workspaces/${encodeURIComponent(ws)}/mcp`,
      key: 'items',
      nameKey: 'name',
      prepare: async (ctx) => {
        await onChat(ctx);
        await connectors(ctx, null);
      },
      open: (ctx) => ctx.page.click({ role: 'tab', name: 'MCP 服务' }),
    },
    {
      name: '充值套餐',
      path: () => '/api/pay/packages',
      source: () => '/api/pay/packages',
      key: 'packages',
      nameKey: 'title',
      big: 'desc',
      template: (seeded) => seeded.find((e) => !('couponTypes' in e)) ?? seeded[0]!,
      prepare: onChat,
      open: (ctx) => memberCenter(ctx, null),
    },
    {
      name: '工作空间',
      path: () => '/api/user/workspaces',
      source: () => '/api/user/workspaces',
      key: 'workspaces',
      nameKey: 'name',
      copy: (_e, i) => ({ isDefault: i === 0 }),
      // A stored session without workspaces: the page asks for them.
      prepare: async () => {},
      open: async ({ page }) => {
        await page.goto(`${app}/workspace`, 'commit');
      },
    },
    {
      name: '平台账号',
      path: (ws) => `/api/user/workspaces/${encodeURIComponent(ws)}/credentials`,
      source: (ws) => `/api/user/workspaces/${encodeURIComponent(ws)}/credentials`,
      key: 'items',
      nameKey: 'name',
      copy: () => ({ isDefault: false }),
      prepare: onChat,
      open: (ctx) => connectors(ctx, null),
    },
    {
      name: '会话列表',
      path: () => '/api/conversations',
      source: (ws) => `/api/conversations${wsQuery(ws)}`,
      key: 'conversations',
      nameKey: 'title',
      template: () => ({ id: 'conv', title: '周报整理', createdAt: Date.now(), updatedAt: Date.now(), pinned: false, messageCount: 2 }),
      copy: (_e, i) => ({ updatedAt: Date.now() - i * 60_000 }),
      prepare: async () => {},
      open: async ({ page }) => {
        await page.goto(`${app}/chat`, 'commit');
      },
    },
  ];
}

/** The seeded reply of `screen` with its list replaced by `count` copies (the first with `bigText` in its big field). */
function grown(screen: Screen, seeded: Json, count: number, bigText?: string): string {
  const list = Array.isArray(seeded[screen.key]) ? (seeded[screen.key] as Json[]) : [];
  const template = screen.template ? screen.template(list) : list[0];
  if (!template) throw new Error(`${screen.name}: the seed has no element to copy`);
  const idKey = screen.id ?? 'id';
  const baseName = String(template[screen.nameKey] ?? '样本');
  const elements = Array.from({ length: count }, (_, i) => {
    const own = screen.copy?.(template, i) ?? {};
    const e: Json = { ...template, ...own };
    e[idKey] = screen.key === 'nodes' ? `n${i}` : `${String(template[idKey])}-${i}`;
    if (!(screen.nameKey in own)) e[screen.nameKey] = `${baseName} ${i}`;
    if (bigText !== undefined && screen.big) e[screen.big] = bigText;
    return e;
  });
  const base = { ...seeded, [screen.key]: elements };
  return JSON.stringify(screen.rest ? screen.rest(base, count) : base);
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** `work` or "timeout" once `ms` have passed. */
async function within<T>(ms: number, work: Promise<T>): Promise<T | 'timeout'> {
  let timer: NodeJS.Timeout | undefined;
  const late = new Promise<'timeout'>((resolve) => (timer = setTimeout(() => resolve('timeout'), Math.max(0, ms))));
  try {
    return await Promise.race([work, late]);
  } finally {
    clearTimeout(timer);
  }
}

interface Outcome {
  /** Time from the click to the page answering, or null for no answer within the cap. */
  answerMs: number | null;
  longestMs: number;
  note: string;
}

const standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1', control: true });
const site = await serveStatic(webDir);
const service = new StandInControl(standIn.url);
let browser = await BareChromium.launch();

async function seededReply(reply: LoginReply, source: string): Promise<Json> {
  const res = await fetch(standIn.url + source, { headers: { Authorization: `Bearer ${reply.token}` } });
  if (!res.ok) throw new Error(`${source}: ${res.status}`);
  return (await res.json()) as Json;
}

/** Opens `screen` with the list reply `body` and measures it; `label` names its profile and trace files. */
async function measure(screen: Screen, bodyOf: (seeded: Json) => string, label = screen.name): Promise<Outcome> {
  await service.reset();
  standIn.state.traffic.clear();
  const reply = await apiSignIn(service);
  const ws = reply.workspaces[0]!.id;
  const body = bodyOf(await seededReply(reply, screen.source(ws)));
  const noWorkspaces = screen.name === '工作空间';
  const page = await browser.newPage({
    width: 1200,
    height: 800,
    initScripts: [storedSessionScript(noWorkspaces ? { ...reply, workspaces: [] } : reply, noWorkspaces ? null : ws), LONG_TASKS_FROM_START, REPLIES_FROM_START],
  });
  const ctx: Ctx = { page, reply, ws };
  try {
    if ((await within(CAP_MS, screen.prepare(ctx))) === 'timeout') return { answerMs: null, longestMs: 0, note: 'the screen before the list did not come up' };
    const path = screen.path(ws);
    // Every ask for the list from now on gets the grown reply.
    standIn.state.traffic.addFail({ method: 'GET', path, status: 200, rawBody: body, remaining: null });
    const asked = () => standIn.state.traffic.requests.some((r) => r.path === path);
    const cdp = PROFILE ? page : null;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
      await cdp.send('Profiler.start');
    }
    if (TRACE) await page.startTrace(TRACE_CATEGORIES);
    const onPage = (await page.evaluate<string>('location.href')).startsWith('http');
    const clickedAt = onPage ? await page.evaluate<number>('performance.now()') : 0;
    const start = Date.now();
    const left = () => CAP_MS - (Date.now() - start);
    const opened = await within(left(), screen.open(ctx).then(() => 'ok' as const, (e: Error) => e));
    if (opened instanceof Error) return { answerMs: null, longestMs: 0, note: `could not open: ${opened.message.split('\n')[0]}` };
    // The whole body arrived: its resource timing entry is in (a page opened by navigation records it in its new document).
    const arrived = page.poll(
      'the list reply',
      async () => ((await page.evaluate<boolean>(`window.__replies !== undefined && window.__replies.some((r) => r.path === ${JSON.stringify(path)})`)) ? true : null),
      Math.max(0, left()),
      100,
    );
    if (opened === 'timeout' || (await within(left(), arrived.then(() => true, () => false))) !== true) return { answerMs: null, longestMs: 0, note: asked() ? '' : 'the list was never asked for' };
    // Answering: after the body came, frames come within ANSWER_MS of being asked for, QUIET_PROBES
    // times in a row; the time is that of the first of them.
    let quick = 0;
    let answerAt = 0;
    while (quick < QUIET_PROBES) {
      const probedAt = Date.now();
      const frame = await within(left(), page.evaluate('new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))'));
      if (frame === 'timeout') return { answerMs: null, longestMs: 0, note: '' };
      if (Date.now() - probedAt < ANSWER_MS) {
        if (quick === 0) answerAt = probedAt;
        quick += 1;
      } else {
        quick = 0;
      }
      if (quick < QUIET_PROBES) await sleep(PROBE_GAP_MS);
    }
    if (cdp) writeFileSync(`${PROFILE}-${label}.cpuprofile`, JSON.stringify((await cdp.send('Profiler.stop'))['profile']));
    if (TRACE) writeFileSync(`${TRACE}-${label}.json`, JSON.stringify({ traceEvents: await page.stopTrace() }));
    const tasks = await page.evaluate<LongTask[]>('window.__longTasks.slice()');
    const longest = Math.max(0, ...tasks.filter((t) => t.start + t.duration >= clickedAt).map((t) => t.duration));
    return { answerMs: answerAt - start, longestMs: longest, note: '' };
  } finally {
    standIn.state.traffic.clear();
    if ((await within(10_000, page.close().catch(() => {}))) === 'timeout') {
      // A renderer that never answers again: a fresh browser for the next screen.
      await within(10_000, browser.close());
      browser = await BareChromium.launch();
    }
  }
}

function row(name: string, o: Outcome | Error): string {
  if (o instanceof Error) return `| ${name} | failed: ${o.message.split('\n')[0]} | | |`;
  if (o.answerMs === null) return `| ${name} | no answer after ${CAP_MS / 1000} s${o.note ? ` (${o.note})` : ''} | | NOT MET |`;
  const longest = o.longestMs === 0 ? 'none over 50 ms' : `${o.longestMs.toFixed(0)} ms`;
  return `| ${name} | ${longest} | ${o.answerMs.toFixed(0)} ms | ${o.longestMs <= GOAL_MS ? 'met' : 'NOT MET'} |`;
}

const header = `| screen | longest task | page answers after | no task over ${GOAL_MS} ms |\n|---|---|---|---|`;
try {
  const listed = screens(site.url).filter((s) => !only || only.has(s.name));
  // Quick: one screen for each table, each a fresh page of the app (a few CPU-s a screen).
  const all = QUICK ? listed.slice(0, 1) : listed;
  console.log(`lists of ${HUGE.toLocaleString('en')} elements (cap ${CAP_MS / 1000} s per screen)`);
  console.log(header);
  for (const screen of all) {
    const outcome = await measure(screen, (seeded) => grown(screen, seeded, HUGE)).catch((e: Error) => e);
    console.log(row(screen.name, outcome));
  }
  // 1 MB of UTF-8: a sentence of three-byte characters over and over.
  const bigText = '这是一段很长的通知正文内容'.repeat(Math.ceil(BIG_FIELD / 39)).slice(0, Math.floor(BIG_FIELD / 3));
  console.log();
  console.log(`one element whose text field is ${BIG_FIELD / 1024 / 1024} MB of UTF-8 (cap ${CAP_MS / 1000} s per screen)`);
  console.log(header);
  for (const screen of listed.filter((s) => s.big).slice(0, QUICK ? 1 : undefined)) {
    const label = `${screen.name} (${screen.big})`;
    const outcome = await measure(screen, (seeded) => grown(screen, seeded, 1, bigText), label).catch((e: Error) => e);
    console.log(row(label, outcome));
  }
} finally {
  await within(10_000, browser.close());
  await site.close();
  await standIn.close();
}
