// The chat page in Chromium against the stand-in agent, as a user clicks: signing in and chatting
// with the demo agent, the sidebar's conversations, switching workspaces while a list is on its
// way, a socket dropped in the middle of a reply, a large inline attachment, signing out with a
// socket open, the layers a message row opens, and what Escape does where a field or a menu takes it.
import { after, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Locator, Page, Worker as PageWorker } from 'playwright-core';
import { chatShown, eventually, standInControl } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { shooter } from '../support/shots.ts';
import { DEMO, apiSignIn, openSignIn, storeSession, submitSignIn, type LoginReply } from '../support/session.ts';

const env = useEnv();
beforeEach(async () => {
  await control('DELETE', '/__control/delay');
  await control('DELETE', '/__control/agent/script');
});

const control = <T = unknown>(method: string, path: string, body?: unknown) => standInControl<T>(env.service.url, method, path, body);

interface Answered { method: string; path: string; query: Record<string, string>; status: number | null; body: unknown }
const requestsTo = (path: string) => control<Answered[]>('GET', `/__control/requests?path=${encodeURIComponent(path)}`);

const sidebarTitles = (page: Page) => page.locator('.sidebar-item').allTextContents();
const input = (page: Page) => page.getByPlaceholder('输入消息...（↑/↓ 切换历史输入）');
const lastReply = (page: Page) => page.locator('.msg-row[data-role="assistant"]').last();

async function send(page: Page, text: string): Promise<void> {
  await input(page).fill(text);
  await input(page).press('Enter');
}

/**
 * The box of `locator` once the page's pictures are in and it held still over two frames: a row
 * shows before its pictures decode, and the list then scrolls to its end, so a box read at once
 * can be where the row no longer is by the time the pointer gets there.
 */
async function settledBox(page: Page, locator: Locator) {
  await page.waitForFunction(() => Array.from(document.images).every((image) => image.complete));
  let last = await locator.boundingBox();
  for (let i = 0; i < 100; i += 1) {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const box = await locator.boundingBox();
    if (box && last && box.x === last.x && box.y === last.y && box.width === last.width && box.height === last.height) return box;
    last = box;
  }
  throw new Error('the element kept moving');
}

/** A fresh profile with the demo user's stored session in the given workspace (the first by default). */
async function signedIn(workspace = 0): Promise<{ page: Page; context: BrowserContext; reply: LoginReply }> {
  const reply = await apiSignIn(env.service);
  const { context, page } = await env.newPage();
  await storeSession(context, reply, reply.workspaces[workspace].id);
  return { page, context, reply };
}

/** Stores a conversation of the demo user with `generate` messages "消息 <i>". */
function storedConversation(reply: LoginReply, workspaceId: string, title: string, generate = 2, extra: Record<string, unknown> = {}) {
  return control<{ id: string }>('POST', '/__control/agent/conversations', { userId: reply.user.id, workspaceId, title, generate, ...extra });
}

describe('chatting with the demo agent', () => {
  test('signs in, sends, and follows the streamed reply with its tool rows, task panels, question and delivered file', async () => {
    const { page } = await env.newPage();
    await openSignIn(page, env.app);
    await submitSignIn(page, env.service, DEMO.account, DEMO.password);
    await page.waitForURL('**/workspace');
    await page.getByRole('button', { name: '进入空间' }).click();
    await page.waitForURL('**/chat');
    await chatShown(page);
    await page.getByText('开始一段新对话').waitFor();

    await send(page, '帮我整理本周进度');
    await page.locator('.msg-row[data-role="user"]').getByText('帮我整理本周进度').waitFor();
    // The task list and the sub-task panel fill while the reply runs.
    const todo = page.locator('.chat-task-panel').filter({ hasText: '任务清单' });
    await todo.getByText('查询资料').waitFor();
    await page.locator('.chat-task-panel').filter({ hasText: '子任务' }).getByText('汇总搜索结果').waitFor();
    // A tool row of the search, and the streamed markdown with its table, code and chart.
    await page.locator('.process-section').first().waitFor();
    const reply = lastReply(page);
    await reply.locator('table').getByText('方案设计').waitFor();
    await reply.locator('pre, code').filter({ hasText: 'def greet(name):' }).first().waitFor();
    // The conversation took its first message as title, on the page and at the service.
    await page.getByRole('heading', { name: '帮我整理本周进度' }).waitFor();
    assert.deepEqual(await sidebarTitles(page), ['帮我整理本周进度']);

    // The question: an option answers it and the reply finishes with that answer.
    await page.locator('.ask-card').getByText('需要我继续细化方案设计吗？').waitFor();
    await page.locator('.ask-option').filter({ hasText: '暂时不用' }).click();
    await reply.getByText('好的，已记录你的选择：暂时不用。').waitFor();
    await page.locator('.ask-card').waitFor({ state: 'detached' });
    await todo.locator('.chat-task-row[data-status="completed"]').nth(2).waitFor();

    // No service error was raised on the way (the first rename went out under the client's id).
    assert.equal(await page.locator('[data-broadcast-code]').count(), 0);
    const renames = await requestsTo('/api/conversations');
    assert.equal(renames.filter((r) => r.method === 'PATCH' && r.status !== 200).length, 0);

    // The delivered PDF opens in the preview and can be saved.
    const card = page.locator('.file-card').filter({ hasText: '示例报告.pdf' });
    await card.waitFor();
    await card.locator('.file-card-main').click();
    const preview = page.getByRole('dialog', { name: '示例报告.pdf' });
    await preview.waitFor();
    // A delivered PDF arrives as Base64 and is drawn page by page onto canvases.
    await preview.locator('.pdf-preview-count').filter({ hasText: '1 页' }).waitFor();
    await preview.locator('.pdf-preview-pages canvas').first().waitFor();
    await preview.getByRole('button', { name: '关闭' }).click();
    await preview.waitFor({ state: 'detached' });
    const download = page.waitForEvent('download');
    await card.getByRole('button', { name: '下载' }).click();
    const saved = await download;
    assert.equal(saved.suggestedFilename(), '示例报告.pdf');
    const bytes = await (await saved.createReadStream()).toArray();
    assert.match(Buffer.concat(bytes).subarray(0, 8).toString('latin1'), /^%PDF-1\.\d/);
  });

  test('a socket dropped in the middle of a reply resumes it without a lost or doubled piece', async () => {
    const { page } = await signedIn();
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    const parts = Array.from({ length: 6 }, (_, i) => `第${i + 1}段：${'数据'.repeat(20)}。`);
    await control('POST', '/__control/agent/script', {
      steps: [
        { send: { type: 'agent_start' } },
        { send: { type: 'message_start' } },
        { text: parts.slice(0, 3).join(''), chunk: 5, after: 50 },
        { drop: true },
        { text: parts.slice(3).join(''), chunk: 5, after: 100 },
        { send: { type: 'agent_end' } },
      ],
    });
    await send(page, '分段回答');
    await lastReply(page).getByText(/第6段/).waitFor();
    await eventually(async () => (await lastReply(page).locator('.msg-cursor').count()) === 0, 'the reply to end');
    const text = (await lastReply(page).locator('.msg-bubble').last().innerText()).replace(/\s+/g, '');
    assert.equal(text, parts.join(''));
    // The page really lost its socket: the service saw a second connection of the conversation.
    const opens = await control<unknown[]>('GET', '/__control/agent/frames');
    assert.ok(opens.filter((f) => (f as { kind: string }).kind === 'open').length >= 2);
  });
});

describe('the sidebar', () => {
  test('switches, renames, deletes with the confirm question and creates conversations', async () => {
    const { page, reply } = await signedIn();
    const ws = reply.workspaces[0].id;
    const older = await storedConversation(reply, ws, '季度计划', 4);
    const draft = await storedConversation(reply, ws, '周报草稿', 2, { messages: [{ role: 'user', content: '周报要点', timestamp: Date.now() + 1000 }, { role: 'assistant', content: '好的，周报如下', timestamp: Date.now() + 2000 }] });
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    await eventually(async () => (await sidebarTitles(page)).join('|') === '周报草稿|季度计划', 'the stored list');
    // The newest is opened with its messages.
    await page.getByText('好的，周报如下').waitFor();
    await page.locator('.sidebar-item').filter({ hasText: '季度计划' }).click();
    await page.getByText('消息 3').waitFor();
    await page.getByRole('heading', { name: '季度计划' }).waitFor();

    // Rename through the right-click menu.
    await page.locator('.sidebar-item').filter({ hasText: '季度计划' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: '重命名' }).click();
    const editor = page.getByRole('textbox', { name: '对话标题' });
    await editor.fill('季度计划（终版）');
    await editor.press('Enter');
    await page.getByRole('heading', { name: '季度计划（终版）' }).waitFor();
    await eventually(async () => (await requestsTo(`/api/conversations/${older.id}`)).some((r) => r.method === 'PATCH' && r.status === 200), 'the rename at the service');

    // Delete: cancelled once, then confirmed.
    const row = page.locator('.sidebar-item').filter({ hasText: '周报草稿' });
    await row.click({ button: 'right' });
    await page.getByRole('menuitem', { name: '删除' }).click();
    await page.getByText('确定要删除这个对话吗？').waitFor();
    await page.getByRole('button', { name: '取消' }).click();
    assert.equal(await row.count(), 1);
    await row.click({ button: 'right' });
    await page.getByRole('menuitem', { name: '删除' }).click();
    await page.getByRole('button', { name: '确认' }).click();
    await row.waitFor({ state: 'detached' });
    // The row goes at once; the service learns of it when the page's request has been answered.
    await eventually(async () => (await requestsTo(`/api/conversations/${draft.id}`)).some((r) => r.method === 'DELETE' && r.status === 200), 'the delete at the service');
    const listed = await fetch(`${env.service.url}/api/conversations?workspaceId=${ws}`, { headers: { Authorization: `Bearer ${reply.token}` } }).then((r) => r.json() as Promise<{ conversations: { title: string }[] }>);
    assert.deepEqual(listed.conversations.map((c) => c.title), ['季度计划（终版）']);

    // A new conversation comes first and empty; the first message there gives it its title.
    await page.getByRole('button', { name: '新工作任务' }).click();
    await page.getByText('开始一段新对话').waitFor();
    assert.match((await sidebarTitles(page))[0], /^新对话 \d\d:\d\d$/);
    await send(page, '新的问题');
    await page.getByRole('heading', { name: '新的问题' }).waitFor();
    await page.locator('.ask-option').first().waitFor();
    assert.deepEqual(await sidebarTitles(page), ['新的问题', '季度计划（终版）']);
    assert.equal(await page.locator('[data-broadcast-code]').count(), 0);
  });

  test('a list that arrives after a switch of workspace never fills the new workspace\'s list', async () => {
    const { page, reply } = await signedIn();
    const [first, second] = reply.workspaces;
    await storedConversation(reply, first.id, '旧空间的对话');
    await storedConversation(reply, second.id, '新空间的对话');
    await page.goto(`${env.app}/workspace`);
    await page.locator('.workspace-card.selected').getByText(first.name).waitFor();
    // The first workspace's list is slow to come.
    await control('POST', '/__control/delay', { method: 'GET', path: '/api/conversations', ms: 3000, times: 1 });
    await page.getByRole('button', { name: '进入空间' }).click();
    await chatShown(page);
    await eventually(async () => (await requestsTo('/api/conversations')).length === 1, 'the first list request');
    // Back to the workspace choice while it is on its way, and into the second workspace.
    const late = page.waitForResponse((r) => r.url().includes(`workspaceId=${first.id}`));
    await page.goBack();
    await page.waitForURL('**/workspace');
    await page.locator('.workspace-card').filter({ hasText: second.name }).click();
    await page.getByRole('button', { name: '进入空间' }).click();
    await chatShown(page);
    await late;
    // A round trip of the page's own after the late reply came: the page has handled that reply by now.
    await page.evaluate(() => fetch(location.origin + '/').then((r) => r.text()));
    await eventually(async () => (await sidebarTitles(page)).join('|') === '新空间的对话', 'the second list');
    const asked = (await requestsTo('/api/conversations')).map((r) => r.query.workspaceId);
    assert.deepEqual(asked.sort(), [first.id, second.id].sort());
    // After the late list was answered and handled, still only the second workspace's conversation.
    assert.deepEqual(await sidebarTitles(page), ['新空间的对话']);
    assert.equal(await page.getByText('旧空间的对话').count(), 0);
  });
});

describe('a long conversation', () => {
  const geometry = (page: Page) =>
    page.locator('.chat-messages').evaluate((el) => ({ top: el.scrollTop, height: el.scrollHeight, client: el.clientHeight }));
  /** Where a message's row is, relative to the top of the list's viewport. */
  const offsetOf = (page: Page, text: string) =>
    page.locator('.chat-messages').evaluate((el, t) => {
      const row = Array.from(el.querySelectorAll('.chat-message-row')).find((r) => r.textContent?.includes(t));
      return row ? row.getBoundingClientRect().top - el.getBoundingClientRect().top : null;
    }, text);

  test('opens at its end, loads older pages at the top without moving the view, and the browser finds text in rows far away', async () => {
    const { page, reply } = await signedIn();
    await storedConversation(reply, reply.workspaces[0].id, '长对话', 130);
    await page.goto(`${env.app}/chat`);
    // Stored as 消息 1 to 消息 130; the newest 50 come first.
    await page.getByText('消息 130', { exact: true }).waitFor();
    await eventually(async () => {
      const g = await geometry(page);
      return g.height - g.top - g.client < 2;
    }, 'the view at the end');
    assert.equal(await page.locator('.chat-message-row').count(), 50);

    // Up to the top with the wheel: the next 50 come in front, and the row that was first stays in view.
    const list = page.locator('.chat-messages');
    await list.hover();
    await page.mouse.wheel(0, -((await geometry(page)).top + 1000));
    await eventually(async () => (await page.locator('.chat-message-row').count()) >= 100, 'the older page');
    await eventually(async () => (await geometry(page)).top > 0, 'the restored position');
    // The row that was first is still on screen (a wheel's last steps may move it a little).
    const kept = await offsetOf(page, '消息 81');
    const rowHeight = await page
      .locator('.chat-message-row')
      .filter({ hasText: /消息 81$/ })
      .evaluate((row) => row.getBoundingClientRect().height);
    assert.ok(kept !== null && kept + rowHeight > 0 && kept < (await geometry(page)).client, `消息 81 stays in view (at ${kept}, ${rowHeight} px high)`);
    assert.equal(await page.getByText('消息 31', { exact: true }).count(), 1);

    // Rows the browser skips keep their text in the document: the page's find reaches it, and the
    // row comes into view with its real height when it is brought there.
    await list.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
    const found = await page.evaluate(() => {
      const ok = (window as unknown as { find(text: string): boolean }).find('消息 35');
      const node = window.getSelection()?.anchorNode ?? null;
      const row = node?.parentElement?.closest('.chat-message-row');
      row?.scrollIntoView();
      return { ok, row: row?.textContent ?? null };
    });
    assert.equal(found.ok, true);
    assert.match(found.row ?? '', /消息 35$/);
    await eventually(async () => {
      const at = await offsetOf(page, '消息 35');
      return at !== null && at >= -40 && at < (await geometry(page)).client;
    }, 'the found row in view');
  });

  test('a reply streaming below leaves a reader 80 px up alone, and a send brings the view back to the end', async () => {
    const { page, reply } = await signedIn();
    await storedConversation(reply, reply.workspaces[0].id, '长对话', 40);
    await page.goto(`${env.app}/chat`);
    await page.getByText('消息 40', { exact: true }).waitFor();
    await control('POST', '/__control/agent/script', {
      steps: [
        { send: { type: 'agent_start' } },
        { send: { type: 'message_start' } },
        ...Array.from({ length: 40 }, (_, i) => ({ text: `第${i}行内容。\n\n`, after: 100 })),
        { send: { type: 'agent_end' } },
      ],
    });
    await send(page, '写四十行');
    await lastReply(page).getByText('第3行内容。').waitFor();
    await eventually(async () => {
      const g = await geometry(page);
      return g.height - g.top - g.client < 2;
    }, 'following the reply');
    await page.locator('.chat-messages').hover();
    await page.mouse.wheel(0, -300);
    await eventually(async () => {
      const g = await geometry(page);
      return g.height - g.top - g.client >= 80;
    }, 'the reader up the list');
    const readingAt = (await geometry(page)).top;
    const heightThen = (await geometry(page)).height;
    await eventually(async () => (await geometry(page)).height > heightThen + 100, 'the reply to grow');
    assert.equal((await geometry(page)).top, readingAt);

    await lastReply(page).getByText('第39行内容。').waitFor();
    await eventually(async () => (await lastReply(page).locator('.msg-cursor').count()) === 0, 'the reply to end');
    await control('POST', '/__control/agent/script', { steps: [{ text: '好的。' }, { send: { type: 'agent_end' } }] });
    await send(page, '继续');
    await eventually(async () => {
      const g = await geometry(page);
      return g.height - g.top - g.client < 2;
    }, 'the view back at the end');
  });
});

/** A picture of the page to look at, in build/chat-shots/. */
const shoot = shooter('chat');

/** A small picture, made here with a Debian tool. */
function pictureBase64(): string {
  const dir = mkdtempSync(join(tmpdir(), 'chat-page-'));
  try {
    execFileSync('convert', ['-size', '160x100', 'gradient:#4f8df5-#f5a04f', join(dir, 'a.png')], { stdio: 'ignore' });
    return readFileSync(join(dir, 'a.png')).toString('base64');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Whether the element at the centre of each match is that match (or inside it): nothing covers it. */
const onTop = (page: Page, selector: string) =>
  page.locator(selector).evaluateAll((els) =>
    els.map((el) => {
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return hit !== null && el.contains(hit);
    }),
  );

describe('start-up', () => {
  test('asks for the scheduled tasks of the current workspace', async () => {
    const { page, reply } = await signedIn(1);
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    await eventually(async () => (await requestsTo('/api/scheduled-tasks')).length > 0, 'the scheduled task list');
    assert.deepEqual((await requestsTo('/api/scheduled-tasks')).map((r) => r.query.workspaceId), [reply.workspaces[1].id]);
  });
});

describe('layers opened from a message row', () => {
  test('the message menu opens at the pointer with every entry reachable; a card\'s menu and the picture overlay too', async () => {
    const { page, context, reply } = await signedIn();
    await page.setViewportSize({ width: 1280, height: 800 });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.app });
    const png = pictureBase64();
    await storedConversation(reply, reply.workspaces[0].id, '看图', 0, {
      messages: [
        { role: 'user', content: '请看这张图' },
        { role: 'assistant', content: `示意图如下：\n\n![示意图](data:image/png;base64,${png})`, files: [{ filename: '附图.png', mimeType: 'image/png', data: png }] },
      ],
    });
    await page.goto(`${env.app}/chat`);
    const bubble = page.locator('.msg-bubble.msg-user').filter({ hasText: '请看这张图' });
    await bubble.waitFor();

    // Right-click in the user's bubble (at the right of a wide window): the menu's corner is the pointer.
    const menu = page.getByRole('menu');
    const openAt = async (x: number, y: number) => {
      await page.mouse.click(x, y, { button: 'right' });
      await menu.waitFor();
      const placed = (await menu.boundingBox())!;
      assert.ok(Math.abs(placed.x - x) <= 1 && Math.abs(placed.y - y) <= 1, `menu at ${placed.x},${placed.y}, pointer at ${x},${y}`);
      assert.ok(placed.x + placed.width <= 1280 && placed.y + placed.height <= 800, 'the menu inside the window');
      assert.deepEqual(await onTop(page, '[role="menuitem"]'), (await page.getByRole('menuitem').all()).map(() => true));
    };
    const b = await settledBox(page, bubble);
    await openAt(Math.round(b.x + 12), Math.round(b.y + b.height / 2));
    assert.deepEqual(await page.getByRole('menuitem').allInnerTexts(), ['复制', '删除']);
    for (const theme of ['dark', 'light'] as const) {
      await page.emulateMedia({ colorScheme: theme });
      await page.waitForFunction((t) => (document.documentElement.getAttribute('data-theme') ?? 'dark') === t, theme);
      await shoot(page, `message-menu-${theme}`);
    }
    await page.getByRole('menuitem', { name: '复制' }).click();
    await page.getByText('已复制').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '请看这张图');
    await openAt(Math.round(b.x + 12), Math.round(b.y + b.height / 2));
    await page.getByRole('menuitem', { name: '删除' }).click();
    await page.getByText('确定删除这条消息吗？此操作不可恢复。').waitFor();
    await page.getByRole('button', { name: '取消' }).click();
    assert.equal(await bubble.count(), 1);

    // The delivered picture's card hands its right-click to the same menu, at the pointer.
    const tile = await settledBox(page, page.locator('.md-img-box').first());
    await openAt(Math.round(tile.x + tile.width / 2), Math.round(tile.y + tile.height / 2));
    assert.deepEqual(await page.getByRole('menuitem').allInnerTexts(), ['预览', '复制', '下载', '分享…']);
    await page.mouse.click(640, 20);
    await menu.waitFor({ state: 'detached' });

    // The reply's picture opens over the whole window, above everything.
    await page.locator('img.md-img').click();
    const overlay = page.locator('.img-preview-overlay');
    await overlay.waitFor();
    assert.deepEqual(await overlay.boundingBox(), { x: 0, y: 0, width: 1280, height: 800 });
    assert.deepEqual(await onTop(page, '.img-preview-overlay button'), [true, true]);
    await overlay.getByRole('button', { name: '关闭' }).click();
    await overlay.waitFor({ state: 'detached' });
  });
});

describe('Escape', () => {
  test('closes the rename field and the account menu without stopping a streaming reply; with nothing open it stops the reply', async () => {
    const { page, reply } = await signedIn();
    const ws = reply.workspaces[0].id;
    await storedConversation(reply, ws, '进行中的对话', 2);
    await page.goto(`${env.app}/chat`);
    await page.getByText('消息 2', { exact: true }).waitFor();

    await control('POST', '/__control/agent/script', {
      steps: [{ send: { type: 'agent_start' } }, { send: { type: 'message_start' } }, { text: '正在慢慢回复' }, { waitAnswer: true, timeoutMs: 600_000 }, { send: { type: 'agent_end' } }],
    });
    await send(page, '慢慢回答');
    const streaming = lastReply(page);
    await streaming.getByText('正在慢慢回复').waitFor();
    const cursor = streaming.locator('.msg-cursor');
    await cursor.waitFor();
    const stopNote = page.getByText('⏹ 已终止任务');

    // The rename field takes Escape: the rename is cancelled, and the reply goes on.
    await page.locator('.sidebar-item').filter({ hasText: '进行中的对话' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: '重命名' }).click();
    const editor = page.getByRole('textbox', { name: '对话标题' });
    await editor.fill('别的标题');
    await editor.press('Escape');
    await editor.waitFor({ state: 'detached' });
    assert.deepEqual(await sidebarTitles(page), ['进行中的对话']);
    assert.equal(await stopNote.count(), 0);
    assert.equal(await cursor.count(), 1);

    // So does the account menu: Escape closes it.
    await page.locator('.account-btn').click();
    const accountMenu = page.locator('.account-menu');
    await accountMenu.waitFor();
    await page.keyboard.press('Escape');
    await accountMenu.waitFor({ state: 'detached' });
    assert.equal(await stopNote.count(), 0);
    assert.equal(await cursor.count(), 1);

    // With nothing open, Escape stops the reply: one abort for the three presses. The page shows
    // the stop at once and the abort reaches the service after it (on a busy machine, after the
    // next test had begun): it is waited for.
    await page.keyboard.press('Escape');
    await stopNote.waitFor();
    await cursor.waitFor({ state: 'detached' });
    const aborts = () => control<unknown[]>('GET', '/__control/agent/frames?type=abort');
    await eventually(async () => (await aborts()).length > 0, 'the abort at the service');
    assert.equal((await aborts()).length, 1);
  });
});

describe('Escape over the panels', () => {
  const fromMenu = (label: string) => async (page: Page) => {
    await page.locator('.account-btn').click();
    await page.getByRole('menuitem', { name: label }).click();
  };
  const byTitle = (title: string) => async (page: Page) => page.getByTitle(title, { exact: true }).click();
  // Each panel, how it is opened and the layer it shows.
  const panels: [string, (page: Page) => Promise<void>, (page: Page) => ReturnType<Page['locator']>][] = [
    ['知识库', fromMenu('知识库'), (page) => page.locator('.settings-page').filter({ has: page.locator('.settings-title', { hasText: '知识库' }) })],
    ['我的作品', fromMenu('我的作品'), (page) => page.locator('.settings-page').filter({ has: page.locator('.settings-title', { hasText: '我的作品' }) })],
    ['通知', fromMenu('通知'), (page) => page.locator('.settings-page').filter({ has: page.locator('.settings-title', { hasText: '通知' }) })],
    ['设置', fromMenu('设置'), (page) => page.locator('.settings-page').filter({ has: page.locator('.settings-title', { hasText: '设置' }) })],
    ['会员中心', fromMenu('会员中心 / 充值'), (page) => page.locator('.settings-page').filter({ has: page.locator('.settings-title', { hasText: '会员中心' }) })],
    ['技能', byTitle('创建、导入和管理自己的技能'), (page) => page.locator('.settings-page').filter({ has: page.locator('.settings-title', { hasText: '技能' }) })],
    ['连接器', byTitle('管理内容平台账号、自定义系统接入与 MCP 服务'), (page) => page.locator('.settings-page').filter({ has: page.locator('.settings-title', { hasText: '连接器' }) })],
    ['定时任务', byTitle('定时任务'), (page) => page.locator('.st-dialog')],
  ];

  test('each panel and the scheduled tasks dialog close on Escape while a reply keeps streaming', async () => {
    const { page } = await signedIn();
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    await control('POST', '/__control/agent/script', {
      steps: [{ send: { type: 'agent_start' } }, { send: { type: 'message_start' } }, { text: '正在慢慢回复' }, { waitAnswer: true, timeoutMs: 600_000 }, { send: { type: 'agent_end' } }],
    });
    await send(page, '慢慢回答');
    const cursor = lastReply(page).locator('.msg-cursor');
    await lastReply(page).getByText('正在慢慢回复').waitFor();
    await cursor.waitFor();
    for (const [name, open, layer] of panels) {
      await open(page);
      await layer(page).waitFor();
      await page.keyboard.press('Escape');
      await layer(page).waitFor({ state: 'hidden' }).catch(() => assert.fail(`${name}: Escape left it open`));
      assert.equal(await page.getByText('⏹ 已终止任务').count(), 0, `${name}: the reply was stopped`);
      assert.equal(await cursor.count(), 1, `${name}: the reply stopped streaming`);
    }
    assert.deepEqual(await control<unknown[]>('GET', '/__control/agent/frames?type=abort'), []);
  });
});

describe('narrow windows', () => {
  test('at 820 x 600 with the meeting panel open the input box stays between the sidebar and the meeting buttons', async () => {
    const { page } = await signedIn();
    await page.setViewportSize({ width: 820, height: 600 });
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    await page.getByTitle('会议记录').click();
    await page.locator('.meeting-panel-close').waitFor();
    for (const theme of ['light', 'dark'] as const) {
      await page.emulateMedia({ colorScheme: theme });
      await page.waitForFunction((t) => (document.documentElement.getAttribute('data-theme') ?? 'dark') === t, theme);
      const boxes = await page.evaluate(() => {
        const row = document.querySelector('.chat-input-row')!;
        const [sidebar, box, ...others] = [document.querySelector('.chat-sidebar-col')!, row.querySelector('.chat-input-box')!, ...Array.from(row.children).filter((c) => !c.classList.contains('chat-input-box'))].map(
          (el) => el.getBoundingClientRect().toJSON() as DOMRect,
        );
        return { viewport: document.documentElement.clientWidth, sidebar, box, others };
      });
      await shoot(page, `narrow-820-meeting-${theme}`);
      const box = boxes.box!;
      assert.ok(box.right <= boxes.viewport, `${theme}: box ends at ${box.right} of ${boxes.viewport}`);
      if (boxes.sidebar && boxes.sidebar.width > 0) assert.ok(box.left >= boxes.sidebar.right, `${theme}: box starts at ${box.left}, sidebar ends at ${boxes.sidebar.right}`);
      for (const other of boxes.others) {
        assert.ok(box.right <= other.left || box.left >= other.right, `${theme}: box ${box.left}-${box.right} meets a button at ${other.left}-${other.right}`);
        assert.ok(other.right <= boxes.viewport, `${theme}: a button ends at ${other.right}`);
      }
    }
  });
});

describe('the floating task panels', () => {
  // A turn that waits for an answer with four tasks and two sub-tasks open, and a reply that holds
  // a chart and a delivered file: the panels stay while the user reads and clicks the reply.
  const CHART = '```echarts\n{"title": {"text": "季度销量"}, "xAxis": {"data": ["一", "二", "三"]}, "yAxis": {}, "series": [{"type": "bar", "data": [5, 20, 36]}]}\n```';
  const steps = [
    { send: { type: 'agent_start' } },
    {
      send: {
        type: 'todo_update',
        todos: [
          { content: '查询资料', status: 'completed' },
          { content: '整理成表格', status: 'in_progress' },
          { content: '生成图表', status: 'pending' },
          { content: '写总结', status: 'pending' },
        ],
      },
    },
    { send: { type: 'subtask', id: 's1', phase: 'start', description: '检索近三年的数据' } },
    { send: { type: 'subtask', id: 's2', phase: 'start', description: '计算增长率' } },
    { text: `季度数据如下：\n\n${CHART}\n\n报告已生成：` },
    { send: { type: 'file_download', filename: '季度报告.txt', content: '5L2g5aW9', mimeType: 'text/plain' } },
    { waitAnswer: true, timeoutMs: 600_000 },
    { send: { type: 'agent_end' } },
  ];

  test('never cover a button of the last reply at 1000 x 680, nor at 1280 x 800, in either theme', async () => {
    const { page } = await signedIn();
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    await control('POST', '/__control/agent/script', { steps });
    await send(page, '整理季度数据');
    const reply = lastReply(page);
    await reply.locator('.file-card').getByText('季度报告.txt').waitFor();
    await reply.locator('.chart-block-canvas canvas').waitFor();
    await page.locator('.chat-task-panel.todo').waitFor();
    await page.locator('.chat-task-panel.subtask').waitFor();
    // Each button of the reply, brought into view as a user scrolls to it, is what the pointer meets.
    const covered = () =>
      reply.evaluate((row) =>
        Array.from(row.querySelectorAll('button')).flatMap((button) => {
          button.scrollIntoView({ block: 'nearest' });
          const box = button.getBoundingClientRect();
          if (box.width === 0 || box.height === 0) return [];
          const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return hit && button.contains(hit) ? [] : [`${button.textContent || button.getAttribute('aria-label')} under ${hit?.className}`];
        }),
      );
    for (const [width, height] of [[1000, 680], [1280, 800]] as const) {
      await page.setViewportSize({ width, height });
      for (const theme of ['dark', 'light'] as const) {
        await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
        await settledBox(page, reply);
        assert.ok((await reply.locator('button').count()) >= 2, 'the reply has its buttons');
        // The list's view begins under the lowest panel: no message, the chart's title among them, lies beneath one.
        const [listTop, panelsBottom] = await page.evaluate(() => [
          document.querySelector('.chat-messages')!.getBoundingClientRect().top,
          Math.max(...Array.from(document.querySelectorAll('.chat-task-panel'), (p) => p.getBoundingClientRect().bottom)),
        ]);
        assert.ok(listTop >= panelsBottom, `${width} x ${height}, ${theme}: the list begins at ${listTop}, the panels end at ${panelsBottom}`);
        assert.deepEqual(await covered(), [], `${width} x ${height}, ${theme}`);
        // At rest at the end of the list, the file card's buttons are in view and uncovered.
        await page.evaluate(() => {
          const list = document.querySelector('.chat-messages')!;
          list.scrollTop = list.scrollHeight;
        });
        const card = reply.locator('.file-card');
        for (const name of ['预览', '下载']) {
          const button = card.getByRole('button', { name }).first();
          if ((await button.count()) === 0) continue;
          const free = await button.evaluate((b) => {
            const box = b.getBoundingClientRect();
            const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
            return hit !== null && b.contains(hit);
          });
          assert.ok(free, `${name} at rest, ${width} x ${height}, ${theme}`);
        }
        await shoot(page, `task-panels-over-reply-${width}x${height}-${theme}`);
      }
    }
  });
});

describe('a stop while the service goes on', () => {
  test('the stop note ends the reply though pieces keep coming for two seconds, and the queued message goes at the late end', async () => {
    const { page } = await signedIn();
    // What the page receives, to show that the service went on after the stop.
    const received: { at: number; type: string }[] = [];
    page.on('websocket', (ws) =>
      ws.on('framereceived', ({ payload }) => {
        const type = typeof payload === 'string' ? /"type":"([^"]*)"/.exec(payload)?.[1] : undefined;
        if (type) received.push({ at: Date.now(), type });
      }),
    );
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    await control('PUT', '/__control/agent/behaviour', { abortEndDelayMs: 2_000 });
    await control('POST', '/__control/agent/script', {
      steps: [{ send: { type: 'agent_start' } }, { send: { type: 'message_start' } }, { deltas: 100_000, intervalMs: 20 }, { send: { type: 'agent_end' } }],
    });
    await control('POST', '/__control/agent/script', {
      steps: [{ send: { type: 'agent_start' } }, { text: '第二个回答' }, { waitAnswer: true, timeoutMs: 600_000 }, { send: { type: 'agent_end' } }],
    });
    await send(page, '数下去');
    const replies = page.locator('.msg-row[data-role="assistant"]');
    const counting = replies.first();
    await counting.getByText('000010', { exact: false }).waitFor();
    await send(page, '下一个问题');
    await page.locator('.chat-queue-item').getByText('下一个问题').waitFor();

    await page.keyboard.press('Escape');
    const stoppedAt = Date.now();
    await counting.getByText('⏹ 已终止任务').waitFor();
    const stoppedText = await counting.locator('.markdown-body').innerText();
    assert.match(stoppedText, /\d{6}\s*⏹ 已终止任务$/);

    // At the late end the queued message goes, and its reply follows the stopped one.
    await replies.nth(1).getByText('第二个回答').waitFor();
    await shoot(page, 'stop-while-sending');
    const [abort] = await control<{ at: number }[]>('GET', '/__control/agent/frames?type=abort');
    const chats = await control<{ at: number; message: { content: string } }[]>('GET', '/__control/agent/frames?type=chat');
    assert.deepEqual(chats.map((f) => f.message.content), ['数下去', '下一个问题']);
    assert.ok(chats[1]!.at - abort!.at >= 1_900, `the queued message went ${chats[1]!.at - abort!.at} ms after the abort`);
    const lateEnd = received.find((f) => f.type === 'agent_end' && f.at > stoppedAt)!;
    const late = received.filter((f) => f.type === 'message_update' && f.at > stoppedAt && f.at < lateEnd.at);
    assert.ok(late.length > 20, `pieces after the stop: ${late.length}`);
    // None of them reached a reply: the stopped one reads as at the stop, and no other appeared.
    assert.equal(await counting.locator('.markdown-body').innerText(), stoppedText);
    assert.equal(await replies.count(), 2);
    assert.equal(await replies.nth(1).locator('.markdown-body').innerText(), '第二个回答');
  });
});

// What the page hands over of a long text, beside the keys it handles: a text of 64 K characters
// or more sent on a socket of the page (its start and its end), or posted to a worker. Each such
// post takes 40 ms longer, as on a slow machine: the keys come from this process, which is also
// the service, and on two busy cores the whole hand-over of a 16 MiB attachment's frame (some
// twenty pieces at about 8 ms each) once passed before the first of them arrived. Each piece still
// goes in a task of its own, so a key is handled between two pieces or not during the hand-over at
// all. A string, so that the test runner's helpers never reach the page.
const HAND_OVER_WATCH = `(() => {
  const seen = (window.__handOver = []);
  const long = (v) => typeof v === 'string' && v.length >= 65536;
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    if (long(data)) seen.push('send');
    try {
      send.call(this, data);
    } finally {
      if (long(data)) seen.push('sent');
    }
  };
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (...args) {
    if (args[0] && typeof args[0] === 'object' && Object.values(args[0]).some(long)) {
      seen.push('posted');
      for (const until = performance.now() + 40; performance.now() < until; );
    }
    post.apply(this, args);
  };
  window.addEventListener('keydown', (e) => e.key === 'Shift' && seen.push('key'), true);
})();`;

describe('a large attachment sent inline beside an uploaded one', () => {
  test('the notice that the upload is done is drawn at once and stays on screen for its time, and the page answers keys while the frame goes', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'chat-inline-'));
    const inline = join(folder, '资料.txt');
    const uploaded = join(folder, 'big.bin');
    writeFileSync(inline, Buffer.alloc(16 * 1024 * 1024, 'abcdefghij\n'));
    writeFileSync(uploaded, Buffer.alloc(16 * 1024 * 1024 + 1, 7));
    after(() => rmSync(folder, { recursive: true, force: true }));
    const { page, context } = await signedIn();
    // When the notice was first drawn and when it left, on the page's clock.
    await context.addInitScript(() => {
      const seen = ((window as unknown as { __notice: { drawn: number; gone: number } }).__notice = { drawn: 0, gone: 0 });
      new MutationObserver(() => {
        const on = Array.from(document.querySelectorAll('.toast-message')).some((t) => t.textContent === '「big.bin」上传完成，正在发送…');
        if (on && seen.drawn === 0) requestAnimationFrame(() => (seen.drawn ||= performance.now()));
        if (!on && seen.drawn !== 0 && seen.gone === 0) seen.gone = performance.now();
      }).observe(document, { childList: true, subtree: true, characterData: true });
    });
    await context.addInitScript(HAND_OVER_WATCH);
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    // The service may take the two files as two messages when the large one is slow to arrive.
    for (let i = 0; i < 2; i++) await control('POST', '/__control/agent/script', { steps: [{ text: '收到两个文件。' }, { send: { type: 'agent_end' } }] });
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByTitle('文件').click()]);
    await chooser.setFiles([inline, uploaded]);
    await page.waitForFunction(() => document.querySelectorAll('.chat-attachment-tag').length === 2);
    await send(page, '请看这两个文件');
    // Keys all through the sending, until the service has both files: some are handled while the
    // page hands the large frame over, none while one call holds it. The keys go on their own
    // loop: pressed between the polls of the service, a slow poll on a busy machine let the whole
    // hand-over pass between two keys. And they wait in the browser, several at a time: this
    // process is also the service, and on a busy machine its work on the uploaded file held its
    // event loop, and one key pressed at a time, for as long as the whole hand-over.
    type FileFrame = { message: { filename: string; content: string; serverPath?: string; description: string } };
    let frames: FileFrame[] = [];
    let pressing = true;
    const input = await context.newCDPSession(page);
    const shift = (type: 'rawKeyDown' | 'keyUp') => input.send('Input.dispatchKeyEvent', { type, key: 'Shift', code: 'ShiftLeft', windowsVirtualKeyCode: 16 });
    const keys = Promise.all(Array.from({ length: 16 }, async () => {
      while (pressing) {
        await shift('rawKeyDown');
        await shift('keyUp');
      }
    }));
    try {
      for (const end = Date.now() + 120_000; frames.length < 2 && Date.now() < end; ) {
        frames = await control<FileFrame[]>('GET', '/__control/agent/frames?type=file');
        if (frames.length < 2) await new Promise((resolve) => setTimeout(resolve, 100));
      }
    } finally {
      pressing = false;
      await keys;
    }
    const handOver = await page.evaluate(() => (window as unknown as { __handOver: string[] }).__handOver);
    const first = handOver.findIndex((e) => e !== 'key');
    const last = handOver.findLastIndex((e) => e !== 'key');
    assert.ok(first >= 0, `the large frame was handed over: ${handOver.join(' ')}`);
    assert.ok(handOver.slice(first, last).includes('key'), `keys during the hand-over: ${handOver.join(' ')}`);
    await page.locator('.msg-row[data-role="assistant"]').getByText('收到两个文件。').first().waitFor({ timeout: 120_000 });
    await page.waitForFunction(() => (window as unknown as { __notice: { gone: number } }).__notice.gone !== 0, undefined, { timeout: 30_000 });
    const notice = await page.evaluate(() => {
      const upload = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).find((e) => e.name.includes('/api/files/chat-upload'));
      const seen = (window as unknown as { __notice: { drawn: number; gone: number } }).__notice;
      return { ...seen, uploaded: upload?.responseEnd ?? 0 };
    });
    assert.ok(notice.uploaded > 0, 'the upload was seen');
    assert.ok(notice.drawn - notice.uploaded < 1_000, `drawn ${Math.round(notice.drawn - notice.uploaded)} ms after the upload's reply`);
    assert.ok(notice.gone - notice.drawn >= 2_500, `on screen for ${Math.round(notice.gone - notice.drawn)} ms`);
    assert.deepEqual(
      frames.map((f) => [f.message.filename, f.message.content, typeof f.message.serverPath, f.message.description]).sort(),
      [
        ['big.bin', '', 'string', '请看这两个文件'],
        // The log names a long text by its length.
        ['资料.txt', `<${Math.ceil((16 * 1024 * 1024) / 3) * 4} chars>`, 'undefined', '请看这两个文件'],
      ],
    );
  });
});

describe('signing out', () => {
  test('closes the conversation’s agent socket at the service and ends the worker that held it', async () => {
    const { page } = await signedIn();
    const socketWorkers: PageWorker[] = [];
    page.on('worker', (w) => w.url().includes('socketWorker') && socketWorkers.push(w));
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    await control('POST', '/__control/agent/script', { steps: [{ text: '在的。' }, { send: { type: 'agent_end' } }] });
    await send(page, '在吗');
    await lastReply(page).getByText('在的。').waitFor();
    const connected = async () => (await control<{ connections: number }[]>('GET', '/__control/agent/sessions')).reduce((n, s) => n + s.connections, 0);
    assert.equal(await connected(), 1);
    assert.equal(socketWorkers.length, 1);
    const ended = new Promise((resolve) => socketWorkers[0]!.once('close', resolve));

    await page.locator('.account-btn').click();
    await page.locator('.account-menu').getByText('退出').click();
    await page.getByRole('dialog').filter({ hasText: '确定要退出登录吗？' }).getByRole('button', { name: '确认' }).click();
    await page.waitForURL('**/login');
    await ended;
    await eventually(async () => (await connected()) === 0, 'the socket closed at the service');
    assert.equal(socketWorkers.length, 1);
  });
});

describe('the account menu', () => {
  test('its entries line up, 设置 like the others, in both themes', async () => {
    const { page } = await signedIn();
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    for (const theme of ['light', 'dark'] as const) {
      await page.emulateMedia({ colorScheme: theme });
      // Dark is the stylesheet's default, without the attribute.
      await page.waitForFunction((t) => (document.documentElement.getAttribute('data-theme') ?? 'dark') === t, theme);
      await page.locator('.account-btn').click();
      const menu = page.locator('.account-menu');
      await menu.waitFor();
      assert.deepEqual(await menu.locator('.account-menu-label').allTextContents(), ['通知', '知识库', '我的作品', '会员中心 / 充值', '设置', '退出']);
      // Where each label's first character is drawn.
      const starts = await menu.locator('.account-menu-label').evaluateAll((labels) =>
        labels.map((label) => {
          const text = label.firstChild as Text;
          const range = document.createRange();
          const first = text.data.search(/\S/);
          range.setStart(text, first);
          range.setEnd(text, first + 1);
          return Math.round(range.getBoundingClientRect().left);
        }),
      );
      assert.equal(new Set(starts).size, 1, `label starts ${starts.join(', ')}`);
      await shoot(page, `account-menu-${theme}`);
      await page.keyboard.press('Escape');
      await menu.waitFor({ state: 'detached' });
    }
  });
});

describe('a new conversation', () => {
  test('asks for no older page in its first turn, whose messages the service does not know yet', async () => {
    const { page } = await signedIn();
    await page.goto(`${env.app}/chat`);
    await page.getByText('开始一段新对话').waitFor();
    const lines = Array.from({ length: 60 }, (_, i) => `第${i + 1}行。\n\n`).join('');
    await control('POST', '/__control/agent/script', {
      steps: [
        { send: { type: 'agent_start' } },
        { send: { type: 'message_start' } },
        { text: lines, chunk: 200 },
        { send: { type: 'ask_user', question: '继续吗？', options: ['继续'], timeoutSec: 600 } },
        { waitAnswer: true, timeoutMs: 600_000 },
        { text: '好的。' },
        { send: { type: 'agent_end' } },
      ],
    });
    await send(page, '写六十行');
    await page.locator('.ask-option').filter({ hasText: '继续' }).waitFor();
    // Up to the top of the list while the turn waits, with every message the client's own.
    const list = page.locator('.chat-messages');
    assert.ok(await list.evaluate((el) => el.scrollHeight > el.clientHeight + 200), 'a list that scrolls');
    await list.evaluate(
      (el) =>
        new Promise<void>((resolve) => {
          el.addEventListener('scroll', () => requestAnimationFrame(() => requestAnimationFrame(() => resolve())), { once: true });
          el.scrollTop = 0;
        }),
    );
    await page.locator('.ask-option').filter({ hasText: '继续' }).click();
    await lastReply(page).getByText('好的。').waitFor();
    // The reload at the end of the turn asks the newest page, without a cursor.
    const pages = async () =>
      (await control<Answered[]>('GET', '/__control/requests?method=GET')).filter((r) => /^\/api\/conversations\/[^/]+\/messages$/.test(r.path));
    await eventually(async () => (await pages()).some((r) => r.status !== null), 'the reload of the conversation');
    assert.deepEqual((await pages()).filter((r) => r.query.before !== undefined).map((r) => r.query), []);
  });
});
