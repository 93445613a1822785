// The chat page's message items in Chromium, through the message check page of the test build:
// every state of a message in both themes, the right-click actions against the stand-in, the
// question card, a video poster captured from the video itself and previews opening.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { shooter } from '../support/shots.ts';
import { makePdf } from '../support/pdfFiles.ts';
import { apiSignIn, type LoginReply } from '../support/session.ts';
import { confirmWithEnter } from '../support/inputMethod.ts';

interface MessageRecord {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  [field: string]: unknown;
}

interface MessageChecks {
  show(messages: unknown[], conversationId?: string): void;
  update(id: string, fields: Record<string, unknown>): void;
  ids(): string[];
  signIn(token: string, user: unknown): void;
  theme(mode: 'light' | 'dark'): void;
  answers: string[];
  toasts: { type: string; message: string }[];
}

declare global {
  interface Window {
    __messageChecks: MessageChecks;
  }
}

const env = useEnv({ resetEach: false });
let fixtures: { png: string; jpg: string; webm: string; pdf: string };
before(async () => {
  // Made here from Debian tools, never downloaded.
  const dir = mkdtempSync(join(tmpdir(), 'chat-message-'));
  const make = (command: string, args: string[]) => execFileSync(command, args, { stdio: 'ignore' });
  make('convert', ['-size', '160x100', 'gradient:#4f8df5-#f5a04f', join(dir, 'a.png')]);
  make('convert', ['-size', '120x120', 'plasma:fractal', '-seed', '7', join(dir, 'b.jpg')]);
  make('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc=size=160x120:rate=10', '-t', '1', '-c:v', 'libvpx', '-b:v', '200k', join(dir, 'v.webm')]);
  const b64 = (name: string) => readFileSync(join(dir, name)).toString('base64');
  fixtures = { png: b64('a.png'), jpg: b64('b.jpg'), webm: b64('v.webm'), pdf: makePdf([{ lines: [{ text: 'Quarterly report', x: 72, y: 700 }] }]).toString('base64') };
  rmSync(dir, { recursive: true, force: true });
});

const shoot = shooter('chat');

async function openChecks(theme: 'light' | 'dark' = 'light'): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await env.newPage();
  await page.goto(`${env.app}/checks/chatMessage.html`);
  await page.waitForFunction(() => window.__messageChecks !== undefined);
  await page.evaluate((mode) => window.__messageChecks.theme(mode), theme);
  return { context, page };
}

function show(page: Page, messages: MessageRecord[]) {
  const now = Date.now();
  return page.evaluate(
    (list) => window.__messageChecks.show(list),
    messages.map((m, i) => ({ conversationId: 'c-check', contentType: 'text', status: 'delivered', timestamp: now - (messages.length - i) * 1000, ...m })),
  );
}

const toasts = (page: Page) => page.evaluate(() => window.__messageChecks.toasts.slice());
const waitForToast = (page: Page, type: string, message: string) =>
  page.waitForFunction(([t, m]) => window.__messageChecks.toasts.some((x) => x.type === t && x.message === m), [type, message], { timeout: 15_000 });

const rgb = (hex: string) => {
  const n = Number.parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
};

const THEME_COLOURS = {
  light: { user: rgb('#1073e6'), agent: rgb('#f0f0f0'), accent: rgb('#1073e6') },
  dark: { user: rgb('#6265f1'), agent: rgb('#2a2a48'), accent: rgb('#1073e6') },
};

function everyState(): MessageRecord[] {
  return [
    { id: 'u-text', role: 'user', content: '帮我整理一下季度报告，\n顺便画个图。' },
    {
      id: 'u-files',
      role: 'user',
      content: '附件在这里',
      attachments: [
        { type: 'image', name: '渐变.png', mimeType: 'image/png', data: fixtures.png, size: 1 },
        { type: 'file', name: '演示.webm', mimeType: 'application/octet-stream', data: fixtures.webm, size: 1 },
        { type: 'file', name: '录音.mp3', mimeType: 'audio/mpeg', data: 'SUQz', size: 4 },
      ],
    },
    { id: 'a-placeholder', role: 'assistant', content: '', isStreaming: true },
    {
      id: 'a-working',
      role: 'assistant',
      content: '',
      isStreaming: true,
      thinking: '先读 /home/agent/work/报告.md，再汇总。',
      events: [
        { type: 'tool_call', content: '读取文件' },
        { type: 'tool_result', content: 'Successfully read /home/agent/work/报告.md' },
        { type: 'tool_result', content: 'Error: permission denied' },
      ],
      toolRunningName: 'bash',
      toolElapsedSec: 75,
      toolLimitSec: 600,
    },
    { id: 'a-streaming', role: 'assistant', content: '正在生成的回答', isStreaming: true, events: [{ type: 'tool_call', content: '执行命令' }] },
    {
      id: 'a-done',
      role: 'assistant',
      content: '报告已整理完毕，文件如下。\n\n| 章节 | 页数 |\n| --- | --- |\n| 摘要 | 2 |\n\n```python\nprint("完成")\n```',
      thinking: '不该再显示',
      events: [{ type: 'tool_call', content: '不该再显示' }],
      files: [
        { filename: '图一.png', mimeType: 'image/png', data: fixtures.png, timestamp: 0 },
        { filename: '图二.jpg', mimeType: 'image/jpeg', data: fixtures.jpg, timestamp: 0 },
        { filename: '演示.webm', mimeType: 'video/webm', data: fixtures.webm, timestamp: 0 },
        { filename: '季度报告.pdf', mimeType: 'application/pdf', data: fixtures.pdf, timestamp: 0 },
      ],
    },
    {
      id: 'a-ask',
      role: 'assistant',
      content: '需要你确认一下：',
      isStreaming: true,
      waitingForUser: true,
      pendingQuestion: '报告用哪种格式？',
      pendingOptions: ['PDF', 'Word 文档'],
      pendingAskTimeoutSec: 90,
    },
    { id: 'a-auto', role: 'assistant', content: '按推荐继续。', autoSelectedAnswer: 'PDF' },
    { id: 'a-expired', role: 'assistant', content: '这个问题过期了。', askExpired: true },
    { id: 'a-recharge', role: 'assistant', content: '', card: 'recharge' },
  ];
}

describe('message items in a browser', () => {
  for (const theme of ['light', 'dark'] as const) {
    test(`every state of a message, in the ${theme} theme`, async () => {
      const { page } = await openChecks(theme);
      await show(page, everyState());
      const row = (id: string) => page.locator('.msg-row').nth(everyState().findIndex((m) => m.id === id));

      // The user's row: bubble on the right of the avatar's column, plain text with its line break.
      const userBox = (await row('u-text').locator('.msg-bubble').boundingBox())!;
      const userAvatar = (await row('u-text').locator('.msg-avatar').boundingBox())!;
      assert.ok(userAvatar.x > userBox.x + userBox.width, 'the user avatar is after the bubble');
      assert.equal(await row('u-text').locator('.msg-plain').innerText(), '帮我整理一下季度报告，\n顺便画个图。');

      // Attachments: the picture from its data, a video tile and an audio tile.
      const picture = row('u-files').locator('img.msg-attachment-image');
      await page.waitForFunction((img) => (img as HTMLImageElement).naturalWidth === 160, await picture.elementHandle());
      assert.equal(await picture.getAttribute('data-full'), `data:image/png;base64,${fixtures.png}`);
      assert.deepEqual(await row('u-files').locator('.msg-media-tile').evaluateAll((tiles) => tiles.map((t) => t.getAttribute('data-kind'))), ['video', 'audio']);

      // The placeholder, the process block (expanded), the streaming cursor.
      assert.equal(await row('a-placeholder').locator('.msg-state').innerText(), '思考中');
      assert.equal(await row('a-placeholder').locator('.msg-thinking').innerText(), '正在思考');
      const header = row('a-working').locator('.process-header');
      assert.equal((await header.innerText()).replace(/\s+/g, ''), '长时间执行中·bash已运行1分15秒（超时上限10分钟）·3步');
      // The column has room for the whole line: none of it is cut.
      assert.deepEqual(await header.locator('.process-elapsed').evaluate((e) => [e.scrollWidth <= e.clientWidth, e.getBoundingClientRect().right <= e.closest('.msg-column')!.getBoundingClientRect().right]), [true, true]);
      await header.click();
      assert.deepEqual(await row('a-working').locator('.process-event-text').allInnerTexts(), ['读取文件', '已读取 报告.md', '出错：permission denied']);
      assert.match(await row('a-working').locator('.process-thinking').innerText(), /先读 \[内部路径\]/);
      const dots = await row('a-working').locator('.process-event-dot').evaluateAll((all) => all.map((d) => getComputedStyle(d).backgroundColor));
      assert.deepEqual(dots, [rgb('#8b5cf6'), rgb('#22c55e'), rgb('#ef4444')]);
      assert.equal(await row('a-streaming').locator('.msg-state').innerText(), '生成中');
      const cursor = row('a-streaming').locator('.msg-cursor');
      assert.deepEqual(await cursor.evaluate((c) => [getComputedStyle(c).animationName, getComputedStyle(c).backgroundColor, getComputedStyle(c).width]), ['msg-cursor-blink', THEME_COLOURS[theme].accent, '3px']);

      // A finished reply shows neither thinking nor events.
      assert.equal(await row('a-done').locator('.process-section').count(), 0);
      assert.equal(await row('a-done').locator('.msg-cursor').count(), 0);

      // The reply's markdown takes the reply's look: framed table cells, code blocks in One Dark
      // from their header down.
      const cell = row('a-done').locator('.msg-bubble td').first();
      await cell.waitFor();
      assert.equal(await cell.evaluate((c) => getComputedStyle(c).borderTopWidth), '1px');
      const codeBody = row('a-done').locator('.code-block .code-block-scroll');
      await codeBody.waitFor();
      assert.deepEqual(await codeBody.evaluate((b) => [getComputedStyle(b).backgroundColor, getComputedStyle(b).marginTop]), ['rgb(40, 44, 52)', '0px']);
      assert.equal(await codeBody.locator('code').evaluate((c) => getComputedStyle(c).borderTopWidth), '0px');

      // Colours of the bubbles from the theme.
      assert.equal(await row('u-text').locator('.msg-bubble').evaluate((b) => getComputedStyle(b).backgroundColor), THEME_COLOURS[theme].user);
      assert.equal(await row('a-done').locator('.msg-bubble').evaluate((b) => getComputedStyle(b).backgroundColor), THEME_COLOURS[theme].agent);

      // The question card, its recommendation and hint; the notes after a question.
      assert.deepEqual(await row('a-ask').locator('.ask-option').allTextContents(), ['推荐PDF', 'Word 文档']);
      assert.equal(await row('a-ask').locator('.ask-hint').innerText(), '2 分钟未选择将自动采用推荐项并继续；也可以直接在下方输入框继续对话');
      assert.equal(await row('a-auto').locator('.ask-note').innerText(), '未及时选择，已自动采用推荐项：PDF');
      assert.equal(await row('a-expired').locator('.ask-note').innerText(), '该选择已过期，请直接在下方输入框输入你的要求');

      // The recharge card alone, at most 420 px wide.
      const recharge = row('a-recharge');
      assert.equal(await recharge.locator('.msg-bubble').count(), 0);
      assert.ok(((await recharge.locator('.recharge-card').boundingBox())!.width) <= 420);
      assert.equal(await recharge.locator('.recharge-title').innerText(), '积分已用尽');

      await page.evaluate(() => document.querySelector('.check-message-list')!.scrollTo(0, 0));
      await shoot(page, `message-top-${theme}`);
      await row('a-ask').scrollIntoViewIfNeeded();
      await shoot(page, `message-bottom-${theme}`);
      await header.scrollIntoViewIfNeeded();
      await shoot(page, `message-process-${theme}`);
    });
  }

  test('a video tile shows a frame captured from the video itself as its poster', async () => {
    const { page } = await openChecks();
    await show(page, [{ id: 'u', role: 'user', content: '', attachments: [{ type: 'file', name: 'clip.webm', mimeType: 'video/webm', data: fixtures.webm, size: 1 }] }]);
    const poster = await page.waitForFunction(() => {
      const video = document.querySelector('.msg-media-video');
      const value = video?.getAttribute('poster') ?? '';
      return value.startsWith('blob:') ? value : null;
    }, undefined, { timeout: 20_000 });
    const address = (await poster.jsonValue()) as string;
    // The captured frame is a JPEG of the video's own size.
    const size = await page.evaluate(async (src) => {
      const blob = await (await fetch(src)).blob();
      const bitmap = await createImageBitmap(blob);
      return [blob.type, bitmap.width, bitmap.height];
    }, address);
    assert.deepEqual(size, ['image/jpeg', 160, 120]);
  });

  test('copy writes the message or the selection to the clipboard and says so', async () => {
    const { context, page } = await openChecks();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.app });
    await show(page, [
      { id: 'a1', role: 'assistant', content: '第一句。第二句。', files: [{ filename: '附件.pdf', mimeType: 'application/pdf', data: '', url: 'https://files.example/a.pdf', timestamp: 0 }] },
    ]);
    const bubble = page.locator('.msg-bubble');
    await bubble.click({ button: 'right', position: { x: 20, y: 15 } });
    assert.deepEqual(await page.getByRole('menuitem').allInnerTexts(), ['复制', '删除']);
    await page.getByRole('menuitem', { name: '复制' }).click();
    await waitForToast(page, 'success', '已复制');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '第一句。第二句。\n附件.pdf');
    assert.equal(await page.getByRole('menu').count(), 0);

    // With a selection, only the selection.
    await page.evaluate(() => {
      const walker = document.createTreeWalker(document.querySelector('.msg-bubble')!, NodeFilter.SHOW_TEXT);
      let node = walker.nextNode();
      while (node && !node.textContent!.includes('第二句')) node = walker.nextNode();
      const range = document.createRange();
      range.setStart(node!, 4);
      range.setEnd(node!, 8);
      getSelection()!.removeAllRanges();
      getSelection()!.addRange(range);
    });
    // On the selected text, as a user does: a right-click beside a selection moves it.
    const selected = await page.evaluate(() => {
      const rect = getSelection()!.getRangeAt(0).getBoundingClientRect();
      return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
    });
    await page.mouse.click(selected.x, selected.y, { button: 'right' });
    await page.getByRole('menuitem', { name: '复制' }).click();
    await page.waitForFunction(() => window.__messageChecks.toasts.filter((t) => t.message === '已复制').length === 2);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '第二句。');
  });

  test('a refused clipboard write is reported as a failure', async () => {
    const { context, page } = await openChecks();
    await context.addInitScript(() => {
      // As the browser answers a page that may not write the clipboard.
      Clipboard.prototype.writeText = () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
    });
    await page.reload();
    await page.waitForFunction(() => window.__messageChecks !== undefined);
    await show(page, [{ id: 'a1', role: 'assistant', content: '复制我' }]);
    await page.locator('.msg-bubble').click({ button: 'right' });
    await page.getByRole('menuitem', { name: '复制' }).click();
    await page.waitForFunction(() => window.__messageChecks.toasts.length > 0);
    assert.deepEqual(await toasts(page), [{ type: 'error', message: '复制失败' }]);
    assert.equal((await toasts(page)).some((t) => t.message === '已复制'), false);
  });

  test('a right-click menu closes on a click elsewhere, and the browser menu never shows over it', async () => {
    const { page } = await openChecks();
    await show(page, [{ id: 'a1', role: 'assistant', content: '一段回答' }]);
    await page.locator('.msg-bubble').click({ button: 'right', position: { x: 30, y: 12 } });
    const menu = page.getByRole('menu');
    const box = (await menu.boundingBox())!;
    const bubble = (await page.locator('.msg-bubble').boundingBox())!;
    assert.deepEqual([Math.round(box.x), Math.round(box.y)], [Math.round(bubble.x + 30), Math.round(bubble.y + 12)]);
    assert.equal(await menu.evaluate((m) => getComputedStyle(m).zIndex), '2000');
    const prevented = await menu.evaluate((m) => !m.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
    assert.equal(prevented, true);
    await page.mouse.click(5, 5);
    await menu.waitFor({ state: 'detached' });
  });
});

describe('deleting a message against the stand-in', () => {
  let signed: LoginReply;
  let stored: { id: string; messageIds: string[] };

  async function openWithStored(): Promise<Page> {
    signed = await apiSignIn(env.service);
    const res = await fetch(`${env.service.url}/__control/agent/conversations`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ userId: signed.user.id, messages: [{ role: 'user', content: '第一条' }, { role: 'assistant', content: '第二条' }] }),
    });
    stored = (await res.json()) as { id: string; messageIds: string[] };
    const { page } = await openChecks();
    await page.evaluate(([token, user]) => window.__messageChecks.signIn(token as string, user), [signed.token, signed.user] as const);
    await show(page, [
      { id: stored.messageIds[0]!, role: 'user', content: '第一条' },
      { id: stored.messageIds[1]!, role: 'assistant', content: '第二条' },
    ]);
    return page;
  }

  const serviceIds = async () => {
    const res = await fetch(`${env.service.url}/api/conversations/${stored.id}/messages`, { headers: { Authorization: `Bearer ${signed.token}` } });
    return ((await res.json()) as { messages: { id: string }[] }).messages.map((m) => m.id);
  };

  async function deleteFirst(page: Page, answer: '确认' | '取消') {
    await page.locator('.msg-bubble').first().click({ button: 'right' });
    await page.getByRole('menuitem', { name: '删除' }).click();
    const dialog = page.getByRole('dialog');
    assert.equal(await dialog.locator('.confirm-title').innerText(), '删除消息');
    assert.equal(await dialog.locator('.confirm-message').innerText(), '确定删除这条消息吗？此操作不可恢复。');
    await dialog.getByRole('button', { name: answer }).click();
  }

  test('cancel keeps it; confirm deletes it on the service and in the list', async () => {
    const page = await openWithStored();
    await deleteFirst(page, '取消');
    assert.deepEqual(await page.evaluate(() => window.__messageChecks.ids()), stored.messageIds);
    await deleteFirst(page, '确认');
    await page.waitForFunction((id) => !window.__messageChecks.ids().includes(id), stored.messageIds[0]);
    assert.deepEqual(await serviceIds(), [stored.messageIds[1]]);
    assert.equal(await page.locator('.msg-row').count(), 1);
  });

  test('a failed delete on the service keeps the message and says why', async () => {
    const page = await openWithStored();
    await env.service.fail({ method: 'DELETE', path: `/api/messages/${stored.messageIds[0]}`, status: 500, error: '服务繁忙', times: 1 });
    await deleteFirst(page, '确认');
    await waitForToast(page, 'error', '删除失败：服务繁忙');
    assert.deepEqual(await page.evaluate(() => window.__messageChecks.ids()), stored.messageIds);
    assert.deepEqual(await serviceIds(), stored.messageIds);
    assert.equal(await page.locator('.msg-row').count(), 2);
  });

  test('a reply still streaming offers no 删除 until it ends', async () => {
    const page = await openWithStored();
    const reply = stored.messageIds[1]!;
    await page.evaluate((id) => window.__messageChecks.update(id, { isStreaming: true }), reply);
    await page.locator('.msg-bubble').nth(1).click({ button: 'right' });
    assert.deepEqual(await page.getByRole('menuitem').allInnerTexts(), ['复制']);
    await page.evaluate((id) => window.__messageChecks.update(id, { isStreaming: false }), reply);
    assert.deepEqual(await page.getByRole('menuitem').allInnerTexts(), ['复制', '删除']);
  });
});

describe('the question card', () => {
  test('answers with an option, or typed text, but not on the Enter that confirms an input method', async () => {
    const { context, page } = await openChecks();
    await show(page, [{ id: 'a1', role: 'assistant', content: '请选择', isStreaming: true, waitingForUser: true, pendingQuestion: '请回复', pendingOptions: ['好'] }]);
    assert.equal(await page.locator('.ask-question').count(), 0);
    assert.deepEqual(await page.locator('.ask-option').allInnerTexts(), ['好']);
    await page.locator('.ask-option').click();
    const field = page.getByPlaceholder('选项都不合适？在这里输入你的要求…');
    await field.click();
    // An input method composes: its Enter confirms the text and sends nothing.
    const cdp = await context.newCDPSession(page);
    await confirmWithEnter(cdp, 'ni', '你');
    assert.equal(await field.inputValue(), '你');
    await field.pressSequentially('好  ');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__messageChecks.answers.length === 2);
    assert.deepEqual(await page.evaluate(() => window.__messageChecks.answers), ['好', '你好']);
    assert.equal(await field.inputValue(), '');
  });
});

describe('previews from a message', () => {
  test('a picture of a message opens the gallery of its bubble', async () => {
    const { page } = await openChecks();
    await show(page, [
      {
        id: 'u1',
        role: 'user',
        content: '两张图',
        attachments: [
          { type: 'image', name: '第一张.png', mimeType: 'image/png', data: fixtures.png, size: 1 },
          { type: 'image', name: '第二张.jpg', mimeType: 'image/jpeg', data: fixtures.jpg, size: 1 },
        ],
      },
    ]);
    await page.locator('img.msg-attachment-image').nth(1).click();
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    assert.equal(await dialog.getAttribute('aria-label'), '第二张.jpg');
  });

  // The file card of the preview views (web/preview/card) is still an empty shell on this branch:
  // with nothing to right-click, this waits for it to land.
  test('a delivered PDF opens in the preview modal from its card', async () => {
    const { page } = await openChecks();
    await show(page, [
      { id: 'a1', role: 'assistant', content: '报告在此', files: [{ filename: '季度报告.pdf', mimeType: 'application/pdf', data: fixtures.pdf, timestamp: 0 }] },
    ]);
    const card = page.locator('.file-card');
    await card.click({ button: 'right' });
    assert.deepEqual(await page.getByRole('menuitem').allInnerTexts(), ['预览', '下载', '分享…']);
    await page.getByRole('menuitem', { name: '预览' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    assert.equal(await dialog.getAttribute('aria-label'), '季度报告.pdf');
    await page.locator('.file-preview-modal canvas, .file-preview-modal .pdf-page').first().waitFor({ timeout: 30_000 });
    await shoot(page, 'message-pdf-preview');
  });
});
