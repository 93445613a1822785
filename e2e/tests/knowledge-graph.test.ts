// The knowledge graph view in Chromium against the stand-in, mounted alone through the graph check
// page of the test build: it draws the workspace's graph in both themes, follows theme and
// workspace changes, drops late replies, leaves out links to missing nodes, shows the truncation
// notice, zooms and answers clicks and hovers on nodes found by their colour on the canvas.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { BrowserContext, Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { shooter } from '../support/shots.ts';
import { apiSignIn, storeSession, type LoginReply } from '../support/session.ts';

interface GraphChecks {
  signIn(token: string, user: unknown, workspaces: unknown[], workspaceId: string): void;
  selectWorkspace(id: string): void;
  theme(mode: 'light' | 'dark'): void;
  show(shown?: boolean): void;
}

declare global {
  interface Window {
    __graphChecks: GraphChecks;
  }
}

const COLOURS = {
  dark: { entity: '#2483F0', concept: '#8b5cf6', document: '#22c55e' },
  light: { entity: '#1974EF', concept: '#7c3aed', document: '#16a34a' },
};

const env = useEnv({ resetEach: false });
let login: LoginReply;
let ws: [string, string];
const contexts: BrowserContext[] = [];

beforeEach(async () => {
  for (const c of contexts.splice(0)) await c.close().catch(() => {});
  await env.service.reset();
  login = await apiSignIn(env.service);
  ws = [login.workspaces[0]!.id, login.workspaces[1]!.id];
});

const shoot = shooter('graph', {});

async function putGraph(workspaceId: string, graph: Record<string, unknown>) {
  const res = await fetch(`${env.service.url}/__control/knowledge/graph`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ workspaceId, ...graph }),
  });
  assert.equal(res.status, 200, await res.text());
}

/** The check page signed in on `workspaceId`, in a theme, with the view not yet shown. */
async function open(workspaceId: string, theme: 'light' | 'dark' = 'dark'): Promise<{ page: Page; errors: string[] }> {
  const { context, page } = await env.newPage();
  contexts.push(context);
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${env.app}/checks/graph.html`);
  await page.waitForFunction(() => window.__graphChecks !== undefined);
  await page.evaluate(
    ([token, user, workspaces, id, mode]) => {
      window.__graphChecks.theme(mode as 'light' | 'dark');
      window.__graphChecks.signIn(token as string, user, workspaces as unknown[], id as string);
    },
    [login.token, login.user, login.workspaces, workspaceId, theme] as const,
  );
  return { page, errors };
}

async function show(page: Page) {
  await page.evaluate(() => window.__graphChecks.show());
}

/**
 * Where the canvas shows a colour: the number of its pixels and their centre in page coordinates.
 * Nodes are filled in their type colour (at 0.85 opacity, or whole when selected).
 */
function colourAt(page: Page, hex: string) {
  return page.evaluate((hex) => {
    const canvas = document.querySelector<HTMLCanvasElement>('.kg-canvas canvas');
    if (!canvas || canvas.width === 0) return { count: 0, x: 0, y: 0 };
    const ctx = canvas.getContext('2d')!;
    const { data, width, height } = ctx.getImageData(0, 0, canvas.width, canvas.height);
    const want = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    let count = 0;
    let sx = 0;
    let sy = 0;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const o = (y * width + x) * 4;
        if (data[o + 3]! < 180) continue;
        if (Math.abs(data[o]! - want[0]!) + Math.abs(data[o + 1]! - want[1]!) + Math.abs(data[o + 2]! - want[2]!) > 24) continue;
        count++;
        sx += x;
        sy += y;
      }
    }
    const rect = canvas.getBoundingClientRect();
    const ratio = canvas.width / rect.width;
    return count === 0 ? { count, x: 0, y: 0 } : { count, x: rect.left + sx / count / ratio, y: rect.top + sy / count / ratio };
  }, hex);
}

async function waitForColour(page: Page, hex: string) {
  await page.waitForFunction(() => document.querySelector('.kg-canvas canvas') !== null);
  // The deadline only bounds a hang.
  const until = Date.now() + 20_000;
  for (;;) {
    const at = await colourAt(page, hex);
    if (at.count > 20) return at;
    if (Date.now() > until) throw new Error(`${hex} never drawn`);
    await frames(page, 1);
  }
}

/** The centre of a colour once the layout has come to rest (two looks a few frames apart agree). */
async function settledColour(page: Page, hex: string) {
  let last = await waitForColour(page, hex);
  const until = Date.now() + 20_000;
  for (;;) {
    if (Date.now() > until) throw new Error(`${hex} never came to rest`);
    await frames(page, 10);
    const now = await colourAt(page, hex);
    if (now.count > 20 && Math.abs(now.x - last.x) < 0.5 && Math.abs(now.y - last.y) < 0.5) return now;
    last = now;
  }
}

/** Waits for `n` animation frames of the page. */
function frames(page: Page, n: number) {
  // A string: the test runner's transform would name an inner function, which the page lacks.
  return page.evaluate(`new Promise((done) => { let left = ${n}; const step = () => (--left <= 0 ? done() : requestAnimationFrame(step)); requestAnimationFrame(step); })`);
}

async function graphCalls(): Promise<number> {
  return (await env.service.requests('/api/knowledge/graph')).length;
}

describe('knowledge graph view', () => {
  test('draws the demo graph in both themes and recolours it without another call', async () => {
    const { page, errors } = await open(ws[0], 'dark');
    await show(page);
    await page.getByText('加载知识图谱...').waitFor({ state: 'detached' });
    for (const type of ['entity', 'concept', 'document'] as const) await waitForColour(page, COLOURS.dark[type]);
    for (const label of ['实体', '概念', '文档']) assert.ok(await page.locator('.kg-legend').getByText(label).isVisible());
    await settledColour(page, COLOURS.dark.concept);
    await shoot(page, 'graph-dark');

    await page.evaluate(() => window.__graphChecks.theme('light'));
    for (const type of ['entity', 'concept', 'document'] as const) await waitForColour(page, COLOURS.light[type]);
    // What is left of the dark colour are the edges of white labels over the light one.
    const light = await colourAt(page, COLOURS.light.concept);
    assert.ok((await colourAt(page, COLOURS.dark.concept)).count * 10 < light.count);
    const dot = page.locator('.kg-legend-item', { hasText: '概念' }).locator('.kg-dot');
    assert.equal(await dot.evaluate((el) => getComputedStyle(el).backgroundColor), 'rgb(124, 58, 237)');
    await shoot(page, 'graph-light');
    // Links under the circles, labels over them, link labels beside their curve: to look at.
    await page.setViewportSize({ width: 1280, height: 800 });
    for (const theme of ['light', 'dark'] as const) {
      await page.evaluate((t) => window.__graphChecks.theme(t), theme);
      await settledColour(page, COLOURS[theme].concept);
      await shoot(page, `graph-${theme}-1280x800`);
    }
    assert.equal(await graphCalls(), 1);
    assert.deepEqual(errors, []);
  });

  test('a click opens the detail card with the link count, a second click closes it; hover shows a tooltip only without a selection', async () => {
    await putGraph(ws[1], {
      nodes: [
        { id: 'a', label: '<b>甲</b>', type: 'concept', description: '概念的说明' },
        { id: 'b', label: '乙' },
        { id: 'c', label: '丙', type: 'document' },
      ],
      links: [
        { source: 'b', target: 'a', label: '属于' },
        { source: 'c', target: 'a' },
        { source: 'a', target: 'b' },
        { source: 'b', target: 'c', label: '引用' },
      ],
    });
    const { page, errors } = await open(ws[1], 'light');
    await show(page);
    const concept = await settledColour(page, COLOURS.light.concept);
    const doc = await settledColour(page, COLOURS.light.document);

    await page.mouse.move(doc.x, doc.y);
    const tooltip = page.locator('.kg-tooltip');
    await tooltip.waitFor();
    assert.match(await tooltip.innerText(), /丙\s*文档/);
    await shoot(page, 'graph-hover');

    await page.mouse.click(concept.x, concept.y);
    const card = page.locator('.kg-detail');
    await card.waitFor();
    const text = await card.innerText();
    for (const part of ['概念', '<b>甲</b>', '概念的说明', 'ID: a', '连接: 3']) assert.ok(text.includes(part), `${part} in ${text}`);
    assert.equal(await card.locator('b').count(), 0);
    // While a node is chosen, hovering another shows no tooltip.
    await page.mouse.move(doc.x, doc.y);
    await frames(page, 2);
    assert.equal(await tooltip.count(), 0);
    await shoot(page, 'graph-selected');

    await page.mouse.click(concept.x, concept.y);
    await card.waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
  });

  test('a truncated graph shows the notice, and links to missing nodes are left out without an error', async () => {
    await putGraph(ws[1], { size: 400, limit: 300, danglingLinks: 3 });
    const { page, errors } = await open(ws[1], 'dark');
    await show(page);
    const notice = page.locator('.kg-notice');
    await notice.waitFor();
    assert.equal(await notice.innerText(), '节点过多，仅显示连接度最高的 300 / 400 个（上限 300）。 缩小图谱范围或删除冗余节点后再查看完整关系。');
    await waitForColour(page, COLOURS.dark.entity);
    await shoot(page, 'graph-truncated');
    assert.deepEqual(errors, []);

    await putGraph(ws[0], { size: 5, limit: 300, danglingLinks: 2 });
    await page.evaluate((id) => window.__graphChecks.selectWorkspace(id), ws[0]);
    await notice.waitFor({ state: 'detached' });
    await waitForColour(page, COLOURS.dark.document);
    assert.deepEqual(errors, []);
  });

  test('wheel and the zoom box change the zoom within 30 % and 500 %', async () => {
    const { page } = await open(ws[0], 'dark');
    await show(page);
    const ratio = page.getByTitle('重置缩放');
    await ratio.waitFor();
    // The library fits its first zoom to the graph's size; the box shows it as it is.
    const first = await ratio.innerText();
    const box = (await page.locator('.kg-canvas canvas').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, -400);
    await page.waitForFunction((first) => document.querySelector('[title="重置缩放"]')!.textContent !== first, first);
    assert.ok(parseInt(await ratio.innerText(), 10) > parseInt(first, 10));
    await ratio.click();
    assert.equal(await ratio.innerText(), '100%');
    await page.getByTitle('放大').click();
    assert.equal(await ratio.innerText(), '125%');
    for (let i = 0; i < 4; i++) await page.getByTitle('缩小').click();
    assert.equal(await ratio.innerText(), '30%');
    for (let i = 0; i < 30; i++) await page.mouse.wheel(0, 400);
    assert.equal(await ratio.innerText(), '30%');
    for (let i = 0; i < 20; i++) await page.getByTitle('放大').click();
    assert.equal(await ratio.innerText(), '500%');
  });

  test('a late reply for the workspace left behind is dropped', async () => {
    await putGraph(ws[0], { nodes: [{ id: 'old', label: '旧', type: 'concept' }] });
    await putGraph(ws[1], { nodes: [{ id: 'new', label: '新', type: 'document' }] });
    await env.service.delay({ method: 'GET', path: '/api/knowledge/graph', ms: 1500, times: 1 });
    const { page } = await open(ws[0], 'dark');
    await show(page);
    // The view asks for the first workspace's graph before the switch.
    while ((await graphCalls()) === 0) await frames(page, 1);
    await page.evaluate((id) => window.__graphChecks.selectWorkspace(id), ws[1]);
    await waitForColour(page, COLOURS.dark.document);
    // The first reply, held by the stand-in, arrives after the second.
    await page.waitForFunction((id) => performance.getEntriesByType('resource').some((e) => e.name.includes(`workspaceId=${id}`)), ws[0]);
    await frames(page, 2);
    assert.equal((await colourAt(page, COLOURS.dark.concept)).count, 0);
    assert.ok((await colourAt(page, COLOURS.dark.document)).count > 20);
  });

  for (const c of [
    { what: 'a 500', status: 500, rawBody: JSON.stringify({ error: '知识库服务故障' }), text: '知识库服务故障' },
    { what: 'a reply of null', status: 200, rawBody: 'null', text: '服务返回的数据无效，请稍后重试' },
    { what: 'a reply without nodes', status: 200, rawBody: JSON.stringify({ links: [] }), text: '服务返回的数据无效，请稍后重试' },
  ]) {
    test(`${c.what} ends the loading view in its failure text, and 重试 draws the graph`, async () => {
      await env.service.fail({ method: 'GET', path: '/api/knowledge/graph', status: c.status, rawBody: c.rawBody, times: 1 });
      const { page, errors } = await open(ws[0], 'dark');
      await show(page);
      const failed = page.locator('.kg-failed');
      await failed.waitFor();
      assert.match(await failed.innerText(), new RegExp(c.text));
      assert.equal(await page.getByText('加载知识图谱...').count(), 0);
      await shoot(page, 'graph-failed-dark');
      await page.evaluate(() => window.__graphChecks.theme('light'));
      await shoot(page, 'graph-failed-light');
      await failed.getByRole('button', { name: '重试' }).click();
      await waitForColour(page, COLOURS.light.concept);
      assert.equal(await failed.count(), 0);
      assert.deepEqual(errors, []);
    });
  }

  test('an empty graph says 暂无图谱数据', async () => {
    await putGraph(ws[1], { nodes: [], links: [] });
    const { page } = await open(ws[1], 'dark');
    await show(page);
    await page.getByText('暂无图谱数据').waitFor();
    await shoot(page, 'graph-empty-dark');
    await page.evaluate(() => window.__graphChecks.theme('light'));
    await shoot(page, 'graph-empty-light');
  });

  test('the knowledge panel shows the graph on its 知识图谱 tab', async () => {
    const { context, page } = await env.newPage();
    contexts.push(context);
    await storeSession(context, login, ws[0]);
    await page.goto(`${env.app}/chat`);
    await page.locator('.account-btn').click();
    await page.getByRole('menuitem', { name: '知识库' }).click();
    await page.locator('.kb-panel').getByText('知识图谱').click();
    // The page follows the system's theme, light in this browser.
    for (const type of ['entity', 'concept', 'document'] as const) await waitForColour(page, COLOURS.light[type]);
    await shoot(page, 'graph-in-panel');
  });
});
