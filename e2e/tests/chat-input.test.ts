// The chat input in Chromium against the stand-in agent, through the check page of the test build
// (web/checks/chatInput.html): the real stores and agent sockets of a signed-in session, driven
// with the keyboard, the mouse and the file chooser as a user does.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { makePdf } from '../support/pdfFiles.ts';
import { storeSession, DEMO, type LoginReply } from '../support/session.ts';

interface StoreLike<T> { getState(): T }
interface ChatMessage { role: string; content: string; isStreaming?: boolean }
interface ChatInputChecks {
  documentText(base64: string, extension: string): Promise<string | null>;
  chat: StoreLike<{ currentConversationId: string | null; conversations: { id: string; messages: ChatMessage[]; todos: unknown }[] }>;
  ui: StoreLike<{ inputText: string; attachments: { name: string; size: number; data: string }[] }>;
  followed(): number;
}

declare global {
  interface Window {
    __chatInputChecks: ChatInputChecks;
  }
}

interface Frame { type: string; message: Record<string, unknown> }

const env = useEnv();
let files: string;
before(async () => {
  files = mkdtempSync(join(tmpdir(), 'chat-input-'));
});
after(async () => {
  rmSync(files, { recursive: true, force: true });
});
beforeEach(async () => {
  await control('DELETE', '/__control/delay');
});

async function control<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(env.service.url + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return (await res.json()) as T;
}

/** Frames the page sent on its agent sockets, of one type, oldest first. */
const framesOf = (type: string) => control<Frame[]>('GET', `/__control/agent/frames?type=${type}`);

/** Waits until the condition on the page's sent frames holds, with a generous deadline. */
async function waitForFrames(type: string, holds: (frames: Frame[]) => boolean, what: string): Promise<Frame[]> {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const frames = await framesOf(type);
    if (holds(frames)) return frames;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; ${type} frames: ${JSON.stringify(frames)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const END = { send: { type: 'agent_end' } };
/** A reply that streams its first words and then holds the turn until the test ends it. */
const HELD_REPLY = [{ text: '正在慢慢回复' }, { waitAnswer: true, timeoutMs: 600_000 }, END];

const script = (steps: unknown[]) => control('POST', '/__control/agent/script', { steps });

/** A fresh profile signed in as the demo user, on the check page, with the socket up. */
async function openInput(): Promise<Page> {
  const reply = await control<LoginReply>('POST', '/__control/session', { account: DEMO.account });
  const { context, page } = await env.newPage();
  await storeSession(context, reply, reply.workspaces[0]!.id);
  await page.goto(`${env.app}/checks/chatInput.html`);
  await page.waitForFunction(() => window.__chatInputChecks !== undefined);
  await page.locator('.chat-input-text').waitFor();
  return page;
}

const box = (page: Page) => page.locator('.chat-input-text');

async function typeAndSend(page: Page, text: string) {
  await box(page).click();
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

/** The open conversation's messages as the store holds them. */
const messages = (page: Page) =>
  page.evaluate(() => {
    const s = window.__chatInputChecks.chat.getState();
    return s.conversations.find((c) => c.id === s.currentConversationId)?.messages ?? [];
  });

async function waitForReply(page: Page, text: string, streaming: boolean) {
  await page.waitForFunction(
    ([text, streaming]) => {
      const s = window.__chatInputChecks.chat.getState();
      const list = s.conversations.find((c) => c.id === s.currentConversationId)?.messages ?? [];
      const last = list[list.length - 1];
      return last?.role === 'assistant' && last.content.includes(text as string) && Boolean(last.isStreaming) === streaming;
    },
    [text, streaming] as const,
  );
}

const toastTexts = (page: Page) => page.locator('.toast-message').allTextContents();

describe('chat input in a browser', () => {
  test('types and sends with Enter, the reply streams in, ↑ brings the text back', async () => {
    await script([{ text: '你好，我在。' }, END]);
    const page = await openInput();
    assert.equal(await page.locator('.chat-input-send').isDisabled(), true);
    await box(page).click();
    await page.keyboard.type('第一行');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('第二行');
    assert.equal(await page.locator('.chat-input-send').getAttribute('title'), '发送');
    await page.keyboard.press('Enter');

    const [chat] = await waitForFrames('chat', (f) => f.length === 1, 'the chat frame');
    assert.equal(chat!.message.content, '第一行\n第二行');
    await waitForReply(page, '你好，我在。', false);
    assert.equal(await box(page).inputValue(), '');
    assert.equal(await page.evaluate(() => window.__chatInputChecks.followed()), 1);

    // Both lines came back; ↑ on the first line of an empty box shows the text sent.
    await page.keyboard.press('ArrowUp');
    assert.equal(await box(page).inputValue(), '第一行\n第二行');
    await page.keyboard.press('ArrowDown');
    assert.equal(await box(page).inputValue(), '');
  });

  test('sends a picked file inline, uploads one over 16 MiB with its progress, refuses one over 200 MiB', async () => {
    await script([{ text: '收到小文件' }, END]);
    await script([{ text: '收到大文件' }, END]);
    const page = await openInput();

    const pick = async (...paths: string[]) => {
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByTitle('文件').click()]);
      assert.equal(chooser.isMultiple(), true);
      await chooser.setFiles(paths);
    };

    const small = join(files, '说明.txt');
    writeFileSync(small, '附件内容');
    await pick(small);
    await page.locator('.chat-attachment-name', { hasText: '说明.txt' }).waitFor();
    await box(page).click();
    await page.keyboard.press('Enter');
    const [inline] = await waitForFrames('file', (f) => f.length === 1, 'the inline file frame');
    assert.deepEqual(
      { ...inline!.message },
      { type: 'file', filename: '说明.txt', content: Buffer.from('附件内容').toString('base64'), size: 12, mimeType: 'text/plain' },
    );
    await waitForReply(page, '收到小文件', false);
    assert.equal(await page.locator('.chat-attachment-tag').count(), 0);

    // A file over the 200 MiB limit is refused before anything is read (a sparse file on disk).
    const huge = join(files, 'huge.bin');
    writeFileSync(huge, '');
    truncateSync(huge, 250 * 1024 * 1024);
    const big = join(files, 'big.bin');
    writeFileSync(big, Buffer.alloc(16 * 1024 * 1024 + 1, 7));
    await pick(huge, big);
    await page.locator('.chat-attachment-name', { hasText: 'big.bin' }).waitFor();
    await page.locator('.toast-message', { hasText: 'huge.bin' }).waitFor();
    assert.ok((await toastTexts(page)).includes('「huge.bin」过大（250.0MB），聊天上传最大支持 200.0MB'));
    assert.deepEqual(await page.locator('.chat-attachment-name').allTextContents(), ['big.bin']);

    // The upload is held back a little, so the line can be seen.
    await env.service.delay({ method: 'POST', path: '/api/files/chat-upload', ms: 3000, times: 1 });
    await typeAndSend(page, '看看这个大文件');
    await page.locator('.chat-upload-name').waitFor();
    assert.equal(await page.locator('.chat-upload-name').textContent(), '正在上传「big.bin」');
    assert.match((await page.locator('.chat-upload-percent').textContent())!, /^\d{1,3}%$/);
    assert.equal(await page.locator('.chat-input-send').getAttribute('title'), '文件上传中，完成后自动发送');
    assert.equal(await page.locator('.chat-input-send').isDisabled(), true);

    const sent = await waitForFrames('file', (f) => f.length === 2, 'the uploaded file frame');
    const uploaded = sent[1]!.message;
    assert.equal(uploaded.filename, 'big.bin');
    assert.equal(uploaded.content, '');
    assert.equal(uploaded.size, 16 * 1024 * 1024 + 1);
    assert.equal(uploaded.description, '看看这个大文件');
    assert.equal(typeof uploaded.serverPath, 'string');
    await page.locator('.chat-upload').waitFor({ state: 'detached' });
    await waitForReply(page, '收到大文件', false);
  });

  test('a send whose upload fails keeps the text and the file, and sending again goes through', async () => {
    await script([{ text: '收到重发的报表' }, END]);
    const page = await openInput();
    const sheet = join(files, '报表.bin');
    writeFileSync(sheet, Buffer.alloc(16 * 1024 * 1024 + 1, 3));
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByTitle('文件').click()]);
    await chooser.setFiles(sheet);
    await page.locator('.chat-attachment-name', { hasText: '报表.bin' }).waitFor();

    await env.service.fail({ method: 'POST', path: '/api/files/chat-upload', status: 503, error: '存储暂时不可用', times: 1 });
    await typeAndSend(page, '请汇总这份报表');
    const toast = page.locator('.toast-message', { hasText: '上传失败' });
    await toast.waitFor();
    assert.match((await toast.textContent())!, /^文件「报表\.bin」上传失败：.*存储暂时不可用/);
    await page.locator('.chat-upload').waitFor({ state: 'detached' });
    assert.equal(await box(page).inputValue(), '请汇总这份报表');
    assert.deepEqual(await page.locator('.chat-attachment-name').allTextContents(), ['报表.bin']);
    assert.deepEqual(await framesOf('file'), []);
    assert.equal((await messages(page)).length, 0);

    // The user sends again as it stands.
    await box(page).click();
    await page.keyboard.press('Enter');
    const [sent] = await waitForFrames('file', (f) => f.length === 1, 'the file frame of the second send');
    assert.equal(sent!.message.filename, '报表.bin');
    assert.equal(sent!.message.description, '请汇总这份报表');
    await waitForReply(page, '收到重发的报表', false);
    assert.equal(await box(page).inputValue(), '');
    assert.equal(await page.locator('.chat-attachment-tag').count(), 0);
  });

  test('queues messages while a reply streams; a removed one is never sent, the rest go when the turn ends', async () => {
    await script(HELD_REPLY);
    const page = await openInput();
    await typeAndSend(page, '先问一句');
    await waitForReply(page, '正在慢慢回复', true);

    await typeAndSend(page, '排队一');
    await typeAndSend(page, '排队二');
    await page.locator('.chat-queue-header', { hasText: '正在回复，以下 2 条消息排队中' }).waitFor();
    const rows = () => page.locator('.chat-queue-item').evaluateAll((items) => items.map((i) => i.textContent));
    assert.deepEqual(await rows(), ['#1排队一', '#2排队二']);
    assert.equal(await box(page).inputValue(), '');

    await page.locator('.chat-queue-item').first().getByTitle('删除').click();
    assert.deepEqual(await rows(), ['#1排队二']);
    await page.locator('.chat-queue-header', { hasText: '正在回复，以下 1 条消息排队中' }).waitFor();

    // The service ends the turn: the queued message goes out, the removed one never does.
    await control('POST', '/__control/agent/send', { message: { type: 'agent_end' } });
    const chats = await waitForFrames('chat', (f) => f.length === 2, 'the queued message');
    assert.deepEqual(chats.map((f) => f.message.content), ['先问一句', '排队二']);
    await page.locator('.chat-queue').waitFor({ state: 'detached' });
  });

  test('the compaction button sends compact_context and goes when the service has compacted', async () => {
    await script([{ text: '好的' }, END]);
    const page = await openInput();
    await typeAndSend(page, '开始');
    await waitForReply(page, '好的', false);

    await control('POST', '/__control/agent/send', { message: { type: 'context_status', tokens: 123_456, suggestCompact: true } });
    const button = page.getByRole('button', { name: '⚡ 压缩上下文（约 123K tokens）' });
    await button.waitFor();
    assert.equal(await button.getAttribute('title'), '当前上下文约 123K tokens，压缩后可释放窗口空间');
    await button.click();
    const [compact] = await waitForFrames('compact_context', (f) => f.length === 1, 'the compaction request');
    assert.deepEqual(compact!.message, { type: 'compact_context' });
    await page.locator('.chat-compact').waitFor({ state: 'detached' });
  });

  test('Escape stops the streaming reply only while nothing else uses it', async () => {
    await script(HELD_REPLY);
    const page = await openInput();
    await typeAndSend(page, '讲个很长的故事');
    await waitForReply(page, '正在慢慢回复', true);

    const streaming = async () => {
      const list = await messages(page);
      return list[list.length - 1]!.isStreaming === true;
    };

    // Each layer or field that has Escape for itself; the stop runs inside the key event, so the
    // store tells at once whether it ran.
    const keepers: [string, string][] = [
      ['a dialog', '<div role="dialog" aria-modal="true">对话框</div>'],
      ['a context menu', '<ul role="menu"><li role="menuitem">复制</li></ul>'],
      ['the preview', '<div class="file-preview-overlay"></div>'],
      ['another field', '<input id="other-field" type="text" />'],
      ['an editor', '<div id="other-field" contenteditable="true">可编辑</div>'],
    ];
    for (const [label, html] of keepers) {
      await page.evaluate((html) => {
        const holder = document.createElement('div');
        holder.id = 'keeper';
        holder.innerHTML = html;
        document.body.appendChild(holder);
        document.getElementById('other-field')?.focus();
      }, html);
      await page.keyboard.press('Escape');
      assert.equal(await streaming(), true, label);
      await page.evaluate(() => document.getElementById('keeper')!.remove());
    }

    // A handler that already took the key.
    await box(page).focus();
    await page.evaluate(() => {
      document.addEventListener('keydown', (e) => { if (e.key === 'Escape') e.preventDefault(); }, { once: true });
    });
    await page.keyboard.press('Escape');
    assert.equal(await streaming(), true, 'a handled key event');

    // Nothing else uses it now: focus in the chat input box, no layer open.
    await page.keyboard.press('Escape');
    const list = await messages(page);
    const stopped = list[list.length - 1]!;
    assert.equal(stopped.isStreaming, false);
    assert.equal(stopped.content, '正在慢慢回复\n\n⏹ 已终止任务');
    const aborts = await waitForFrames('abort', (f) => f.length >= 1, 'the abort');
    assert.deepEqual(aborts.map((f) => f.message), [{ type: 'abort' }]);
  });

  test("a local PDF's text, Chinese included, comes from the preview engine's pdf.js for the agent's reads", async () => {
    const page = await openInput();
    const pdf = makePdf([
      { lines: [{ text: 'Quarterly report', x: 72, y: 760 }, { text: '第一季度经营分析', x: 72, y: 720, font: 'cjk' }] },
      { lines: [] },
      { lines: [{ text: 'Page three', x: 72, y: 760 }] },
    ]);
    const text = await page.evaluate(([data]) => window.__chatInputChecks.documentText(data!, '.pdf'), [pdf.toString('base64')]);
    // Each page with text under its heading; the blank one is left out.
    assert.equal(text!.replace(/[ \t]+\n/g, '\n'), '## 第 1 页\nQuarterly report\n第一季度经营分析\n\n## 第 3 页\nPage three');
  });
});
