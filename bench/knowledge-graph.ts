// The knowledge graph view in headless Chromium (E2E_WEB_DIR: a build with the check pages pointed
// at the stand-in's port), at 500 and at 5,000 nodes with twice as many labelled links:
// 1. first frame: from mounting the view to the end of the first animation frame that drew the
//    graph (the view's chunk, the call, the layout's warm-up ticks and the first drawing);
// 2. zoom frame: once the layout has come to rest, the cost of each animation frame that redraws
//    the graph while the wheel zooms in and out.
// Drawing costs what the number of things drawn costs: 5,000 nodes should cost near 10 times 500,
// not 100 times (which a new font, and so new text measurement and shaping, per zoom frame gives).
import type { Page } from 'playwright-core';
import { benchBrowser } from './browser.ts';
import { apiSignIn } from '../e2e/support/session.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { StandInControl } from '../e2e/support/standIn.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { createStandIn } from '../stand-in/src/server.ts';
import { median, runs, sized, spread, verdict } from './stats.ts';

const RUNS = runs(3);
const SIZES = sized([500, 5000], [50, 200]);
// Each wheel step zooms by about 1.18: eight of them take the smallest graph, which opens near
// 110 %, to about 410 %, short of the view's 500 % limit, where a wheel zooms and draws nothing.
const WHEEL_STEPS = 8;

const webDir = process.env.E2E_WEB_DIR;
if (!webDir) throw new Error('E2E_WEB_DIR names a web build with the check pages, pointed at the stand-in');

// Inside the page: every animation frame callback that drew on a canvas (cleared it to redraw the
// graph), with its start, its duration and whether it wrote text, and the frames since the last
// such one. A zoomed-in frame may show no label, or no node at all, and is still a redraw.
const PROBE = `(() => {
  const probe = window.__graphProbe = { frames: [], texts: 0, draws: 0, idle: 0 };
  const proto = CanvasRenderingContext2D.prototype;
  const fill = proto.fillText;
  proto.fillText = function (...args) { probe.texts++; return fill.apply(this, args); };
  const clear = proto.clearRect;
  proto.clearRect = function (...args) { probe.draws++; return clear.apply(this, args); };
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((time) => {
    const [texts, draws] = [probe.texts, probe.draws];
    const start = performance.now();
    cb(time);
    if (probe.draws > draws || probe.texts > texts) { probe.frames.push([start, performance.now() - start, probe.texts > texts]); probe.idle = 0; }
    else probe.idle++;
  });
})();`;

interface Probe {
  frames: [number, number, boolean][];
  idle: number;
}

declare global {
  interface Window {
    __graphProbe: Probe;
  }
}

// The graph check page's functions (the end-to-end test declares the page's global in full).
interface Checks {
  signIn(token: string, user: unknown, workspaces: unknown[], workspaceId: string): void;
  show(shown?: boolean): void;
}


const standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1', control: true });
const site = await serveStatic(webDir);
const browser = await benchBrowser();
const service = new StandInControl(standIn.url);

async function putGraph(workspaceId: string, size: number) {
  const res = await fetch(`${standIn.url}/__control/knowledge/graph`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ workspaceId, size, limit: size, extraLinksPerNode: 1 }),
  });
  if (!res.ok) throw new Error(`graph: ${res.status} ${await res.text()}`);
  return (await res.json()) as { total: number; links: number };
}

async function zoomFrames(page: Page): Promise<number[]> {
  const box = (await page.locator('.kg-canvas canvas').boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const from = await page.evaluate(() => window.__graphProbe.frames.length);
  for (let i = 0; i < 2 * WHEEL_STEPS; i++) {
    const seen = await page.evaluate(() => window.__graphProbe.frames.length);
    await page.mouse.wheel(0, i < WHEEL_STEPS ? -120 : 120);
    await page.waitForFunction((n) => window.__graphProbe.frames.length > n, seen, { timeout: 120_000 });
  }
  return page.evaluate((from) => window.__graphProbe.frames.slice(from).map((f) => f[1]), from);
}

async function run(size: number): Promise<{ first: number; zoom: number }> {
  await service.reset();
  const login = await apiSignIn(service);
  const workspaceId = login.workspaces[0]!.id;
  const put = await putGraph(workspaceId, size);
  if (put.total !== size || put.links < 2 * size - 2) throw new Error(`graph of ${put.total} nodes and ${put.links} links`);
  const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1280, height: 800 } });
  try {
    await context.addInitScript(PROBE);
    const page = await context.newPage();
    await page.goto(`${site.url}/checks/graph.html`);
    await page.waitForFunction(() => (window as unknown as { __graphChecks?: unknown }).__graphChecks !== undefined);
    await page.evaluate(([token, user, list, id]) => (window as unknown as { __graphChecks: Checks }).__graphChecks.signIn(token as string, user, list as unknown[], id as string), [
      login.token,
      login.user,
      login.workspaces,
      workspaceId,
    ] as const);
    const t0 = await page.evaluate(() => {
      const t = performance.now();
      (window as unknown as { __graphChecks: Checks }).__graphChecks.show();
      return t;
    });
    // The first frame that drew the graph is the first that wrote its labels.
    await page.waitForFunction(() => window.__graphProbe.frames.some((f) => f[2]), undefined, { timeout: 120_000 });
    const [start, duration] = await page.evaluate(() => window.__graphProbe.frames.find((f) => f[2])!);
    // The layout at rest: half a second of frames without drawing.
    await page.waitForFunction(() => window.__graphProbe.idle >= 30, undefined, { timeout: 120_000 });
    const frames = await zoomFrames(page);
    return { first: start + duration - t0, zoom: median(frames) };
  } finally {
    await context.close();
  }
}

try {
  const results = new Map<number, { first: number[]; zoom: number[] }>();
  for (const size of SIZES) results.set(size, { first: [], zoom: [] });
  for (let r = 0; r < RUNS; r++) {
    for (const size of SIZES) {
      const { first, zoom } = await run(size);
      results.get(size)!.first.push(first);
      results.get(size)!.zoom.push(zoom);
    }
  }
  console.log(`knowledge graph, ${RUNS} runs each (median, spread), graphs with twice as many labelled links as nodes:`);
  for (const size of SIZES) {
    const r = results.get(size)!;
    console.log(`  ${String(size).padStart(5)} nodes: first frame ${median(r.first).toFixed(0)} ms (${spread(r.first, 0)}), zoom frame ${median(r.zoom).toFixed(2)} ms (${spread(r.zoom, 2)})`);
  }
  const small = results.get(SIZES[0]!)!;
  const large = results.get(SIZES[1]!)!;
  const zoomRatio = median(large.zoom) / median(small.zoom);
  const firstRatio = median(large.first) / median(small.first);
  console.log(`  zoom frame at ${SIZES[1]} beside ${SIZES[0]}: ${zoomRatio.toFixed(1)} x (near 10 wanted, under 30: ${verdict(zoomRatio < 30)})`);
  console.log(`  first frame at ${SIZES[1]} beside ${SIZES[0]}: ${firstRatio.toFixed(1)} x`);
} finally {
  await browser.close();
  await site.close();
  await standIn.close();
}
