// Long text without spaces on the chat page, in Chromium against the stand-in agent: a Base64 run
// of a megabyte in a streamed and a stored reply, in the user's own bubble, in the thinking and in a
// tool row. It must show wrapped inside its box, and copy must give the whole text.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import type { Locator, Page } from 'playwright-core';
import { chatShown, eventually, standInControl } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { apiSignIn, storeSession } from '../support/session.ts';

const env = useEnv();
beforeEach(() => control('DELETE', '/__control/agent/script'));

const control = <T = unknown>(method: string, path: string, body?: unknown) => standInControl<T>(env.service.url, method, path, body);
const input = (page: Page) => page.getByPlaceholder('输入消息...（↑/↓ 切换历史输入）');

/** Base64 of random bytes, `length` characters, without padding: no place a line may break. */
function base64Run(length: number): string {
  return randomBytes(Math.ceil((length * 3) / 4) + 3).toString('base64').replace(/=/g, '').slice(0, length);
}

async function chatPage(): Promise<{ page: Page; userId: string; workspaceId: string }> {
  const reply = await apiSignIn(env.service);
  const { context, page } = await env.newPage();
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.app });
  await storeSession(context, reply, reply.workspaces[0].id);
  await page.goto(`${env.app}/chat`);
  await chatShown(page);
  return { page, userId: String(reply.user.id), workspaceId: reply.workspaces[0].id };
}

/** The box's content, and every long run in it, stay inside its width. */
async function assertWrappedIn(box: Locator, what: string): Promise<void> {
  const sizes = await box.evaluate((element) => {
    const outer = element.getBoundingClientRect();
    const runs = Array.from(element.querySelectorAll('.long-run')).map((run) => {
      const rect = run.getBoundingClientRect();
      return { left: rect.left, right: rect.right, height: rect.height };
    });
    return { left: outer.left, right: outer.right, scroll: element.scrollWidth, client: element.clientWidth, runs };
  });
  assert.ok(sizes.runs.length > 0, `${what}: a long run is shown`);
  assert.ok(sizes.scroll <= sizes.client + 1, `${what}: nothing overflows (${sizes.scroll} > ${sizes.client})`);
  for (const run of sizes.runs) {
    assert.ok(run.left >= sizes.left - 1 && run.right <= sizes.right + 1, `${what}: the run lies inside the box`);
    // Wrapped onto several lines, not one endless one.
    assert.ok(run.height > 40, `${what}: the run is wrapped`);
  }
}

/** How far the message list's view is above its end, in pixels. */
const distanceToEnd = (page: Page) => page.locator('.chat-messages').evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);

/** Copies the message through its menu and answers what the clipboard holds. */
async function copiedFrom(page: Page, bubble: Locator): Promise<string> {
  await page.evaluate(() => navigator.clipboard.writeText(''));
  await bubble.click({ button: 'right', position: { x: 30, y: 12 } });
  await page.getByRole('menuitem', { name: '复制' }).click();
  let copied = '';
  await eventually(async () => (copied = await page.evaluate(() => navigator.clipboard.readText())) !== '', 'the copy');
  return copied;
}

describe('a long run without spaces', () => {
  test('a streamed reply of a megabyte shows folded and wrapped, and again when stored; copy gives all of it', async () => {
    const { page } = await chatPage();
    const text = `数据如下：\n\n${base64Run(1_000_000)}\n\n以上。`;
    await control('POST', '/__control/agent/script', {
      steps: [{ send: { type: 'agent_start' } }, { send: { type: 'message_start' } }, { text, chunk: 65_536 }, { send: { type: 'agent_end' } }],
    });
    await input(page).fill('给我数据');
    await input(page).press('Enter');
    const reply = page.locator('.msg-row[data-role="assistant"] .msg-bubble').last();
    await reply.getByText('以上。').waitFor({ timeout: 60_000 });
    await eventually(async () => (await page.locator('.msg-cursor').count()) === 0, 'the reply to end', 60_000);
    await assertWrappedIn(reply, 'streamed reply');
    assert.match((await reply.locator('.long-run-more').innerText()).replace(/\s/g, ''), /还有998,000个字符/);
    assert.equal(await copiedFrom(page, reply), text);

    // The same reply as the service stored it.
    await page.reload();
    await chatShown(page);
    const stored = page.locator('.msg-row[data-role="assistant"] .msg-bubble').last();
    await stored.getByText('以上。').waitFor({ timeout: 60_000 });
    await assertWrappedIn(stored, 'stored reply');
    assert.equal(await copiedFrom(page, stored), text);
  });

  test('the user\'s own message of a megabyte shows folded and wrapped; copy gives all of it', async () => {
    const { page, userId, workspaceId } = await chatPage();
    const text = `${base64Run(600_000)} 和 ${base64Run(400_000)}`;
    await control('POST', '/__control/agent/conversations', {
      userId,
      workspaceId,
      title: '长消息',
      messages: [{ role: 'user', content: text }, { role: 'assistant', content: '收到。' }],
    });
    await page.reload();
    await chatShown(page);
    const bubble = page.locator('.msg-row[data-role="user"] .msg-bubble').last();
    await bubble.locator('.long-run').nth(1).waitFor({ timeout: 60_000 });
    await assertWrappedIn(bubble, 'user bubble');
    assert.equal(await copiedFrom(page, bubble), text);
  });

  /**
   * Stores a conversation whose reply is 500 paragraphs, drawn a piece at a time, and opens it;
   * `slowdown` throttles the page's CPU by that factor (so the pieces take a while to land).
   */
  async function openLongReply(slowdown = 1) {
    const { page, userId, workspaceId } = await chatPage();
    // As much as a control call carries; long enough to be drawn a piece at a time.
    const paragraphs = Array.from({ length: 500 }, (_, i) => `第 ${i + 1} 段：${'这是一段很长的回答正文，逐字写下。'.repeat(30)}`);
    const text = paragraphs.join('\n\n');
    assert.ok(text.length > 200_000);
    await control('POST', '/__control/agent/conversations', {
      userId,
      workspaceId,
      title: '长回答',
      messages: [{ role: 'user', content: '写一篇长文' }, { role: 'assistant', content: text }],
    });
    if (slowdown > 1) await (await page.context().newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate: slowdown });
    await page.reload();
    await chatShown(page);
    const stored = page.locator('.msg-row[data-role="assistant"] .msg-bubble').last();
    return { page, paragraphs, text, stored, shown: stored.locator('.markdown-body p') };
  }

  test('a long stored reply in paragraphs (three quarters of a megabyte) shows every paragraph to its last, opened at its end; copy gives all of it', async () => {
    const { page, paragraphs, text, stored, shown } = await openLongReply();
    await eventually(async () => (await shown.count()) === paragraphs.length, 'every paragraph drawn', 60_000);
    const [first, last] = await Promise.all([shown.first().textContent(), shown.last().textContent()]);
    assert.equal(first, paragraphs[0]);
    assert.equal(last, paragraphs.at(-1));
    // Opened like any conversation: at its end, the last paragraph in view.
    await eventually(async () => (await distanceToEnd(page)) < 2, 'the list at its end once every piece is drawn', 10_000);
    await shown.last().scrollIntoViewIfNeeded();
    assert.ok(await shown.last().isVisible(), 'the last paragraph can be scrolled to');
    assert.equal(await copiedFrom(page, stored), text);
  });

  test('the thinking and a tool row holding long runs stay inside the process block', async () => {
    const { page } = await chatPage();
    const thinking = `先解码 ${base64Run(300_000)}`;
    await control('POST', '/__control/agent/script', {
      steps: [
        { send: { type: 'agent_start' } },
        { send: { type: 'message_start' } },
        { thinking, chunk: 65_536 },
        { send: { type: 'tool_execution_start', toolName: 'bash', args: { command: `echo ${base64Run(200_000)}` } } },
        { send: { type: 'tool_execution_end', toolName: 'bash', result: { content: [{ type: 'text', text: base64Run(300_000) }] } } },
        { text: '解码完成。' },
        // The block shows while the reply streams: the turn stays open for the test.
        { send: { type: 'agent_end' }, after: 600_000 },
      ],
    });
    await input(page).fill('解码');
    await input(page).press('Enter');
    const section = page.locator('.process-section').last();
    await section.getByText('· 2 步').waitFor({ timeout: 60_000 });
    await section.locator('.process-header').click();
    const body = section.locator('.process-body');
    await body.locator('.process-thinking .long-run').waitFor();
    await assertWrappedIn(section.locator('.process-thinking'), 'thinking');
    const rows = await section.locator('.process-event-text').evaluateAll((texts) =>
      texts.map((text) => ({ right: text.getBoundingClientRect().right, lines: Math.round(text.getBoundingClientRect().height / parseFloat(getComputedStyle(text).lineHeight)) })),
    );
    const sectionRight = await section.evaluate((element) => element.getBoundingClientRect().right);
    assert.equal(rows.length, 2);
    for (const row of rows) {
      assert.ok(row.right <= sectionRight + 1, 'a tool row stays inside the block');
      assert.equal(row.lines, 1, 'a tool row is one line');
    }
  });
});
