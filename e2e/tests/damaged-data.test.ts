// Damaged service data on the chat page in Chromium against the stand-in: a socket frame the client
// cannot use is dropped while the page stays, and a conversation list or history page that is not
// the expected shape says so instead of showing nothing or a new conversation.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { chatShown, standInControl } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { apiSignIn, storeSession, type LoginReply } from '../support/session.ts';

const env = useEnv();
beforeEach(async () => {
  await control('DELETE', '/__control/agent/script');
});

const control = <T = unknown>(method: string, path: string, body?: unknown) => standInControl<T>(env.service.url, method, path, body);

const BAD_REPLY = '服务返回的数据无效，请稍后重试';
const BAD_BODIES: [string, string][] = [
  ['an empty object', '{}'],
  ['null', 'null'],
  ['an HTML page', '<!doctype html><html><body>502 Bad Gateway</body></html>'],
  ['cut JSON', '{"conversations": [{"id": "c1", "title": "周'],
  ['nested 100,000 levels deep', `{"conversations": ${'['.repeat(100_000)}${']'.repeat(100_000)}, "messages": ${'['.repeat(100_000)}${']'.repeat(100_000)}}`],
];

/** A fresh profile with the demo user's stored session in the first workspace. */
async function signedIn(): Promise<{ page: Page; reply: LoginReply }> {
  const reply = await apiSignIn(env.service);
  const { context, page } = await env.newPage();
  await storeSession(context, reply, reply.workspaces[0].id);
  return { page, reply };
}

describe('a socket frame the client cannot use', () => {
  test('a delivered file whose name is not text is dropped with a console line, and the page stays', async () => {
    const { page } = await signedIn();
    const errors: string[] = [];
    page.on('console', (line) => {
      if (line.type() === 'error') errors.push(line.text());
    });
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    // A first turn brings the socket up and gives the files a reply to go with.
    await control('POST', '/__control/agent/script', { steps: [{ text: '好的，马上发给你' }, { send: { type: 'agent_end' } }] });
    await page.getByPlaceholder('输入消息...（↑/↓ 切换历史输入）').fill('把结果发给我');
    await page.getByPlaceholder('输入消息...（↑/↓ 切换历史输入）').press('Enter');
    await page.locator('.msg-row[data-role="assistant"]').getByText('好的，马上发给你').waitFor();

    for (const filename of [null, 0, true, [], {}]) {
      const { sent } = await control<{ sent: number }>('POST', '/__control/agent/send', {
        message: { type: 'file_download', filename, content: '5L2g5aW9', mimeType: 'text/plain' },
      });
      assert.equal(sent, 1);
    }
    // A good file after them arrives: every frame before it was handled.
    await control('POST', '/__control/agent/send', { message: { type: 'file_download', filename: '结果.txt', content: '5L2g5aW9', mimeType: 'text/plain' } });
    await page.locator('.file-card').filter({ hasText: '结果.txt' }).waitFor();
    assert.equal(await page.getByText('页面出错了').count(), 0);
    assert.equal(await page.locator('.file-card').count(), 1);
    assert.equal(errors.filter((text) => text.includes('WS 消息解析失败: file_download: filename is not text')).length, 5);
  });
});

describe('names of delivered files', () => {
  test('a name is shown without controls that reorder it, and only its base name is offered for saving', async () => {
    const { page } = await signedIn();
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    await control('POST', '/__control/agent/script', {
      steps: [
        { text: '文件如下' },
        { send: { type: 'file_download', filename: '/home/u/.config/autostart/report\u202Efdp.desktop', content: '5L2g5aW9', mimeType: 'text/plain' } },
        { send: { type: 'agent_end' } },
      ],
    });
    await page.getByPlaceholder('输入消息...（↑/↓ 切换历史输入）').fill('发我报告');
    await page.getByPlaceholder('输入消息...（↑/↓ 切换历史输入）').press('Enter');
    const card = page.locator('.file-card');
    await card.waitFor();
    assert.ok((await card.textContent())!.includes('/home/u/.config/autostart/reportfdp.desktop'), await card.textContent() ?? '');
    assert.doesNotMatch((await page.locator('.chat-messages').textContent())!, /[\u202a-\u202e\u2066-\u2069]/);
    const [download] = await Promise.all([page.waitForEvent('download'), card.getByRole('button', { name: '下载' }).click()]);
    assert.equal(download.suggestedFilename(), 'reportfdp.desktop');
  });
});

describe('a reply that is not the expected shape', () => {
  for (const [name, body] of BAD_BODIES) {
    test(`a conversation list that is ${name} says the reply was unusable`, async () => {
      const { page, reply } = await signedIn();
      await control('POST', '/__control/agent/conversations', { userId: reply.user.id, workspaceId: reply.workspaces[0].id, title: '周报', generate: 2 });
      await env.service.fail({ method: 'GET', path: '/api/conversations', status: 200, rawBody: body });
      await page.goto(`${env.app}/chat`);
      await chatShown(page);
      await page.locator('.toast-message', { hasText: BAD_REPLY }).waitFor();
      // The sidebar says it where the list would be, rather than showing an empty list.
      await page.locator('.sidebar-list-error[role="alert"]', { hasText: BAD_REPLY }).waitFor();
      assert.equal(await page.locator('.sidebar-item', { hasText: '周报' }).count(), 0);
    });

    test(`a history page that is ${name} is not shown as a new conversation`, async () => {
      const { page, reply } = await signedIn();
      const { id } = await control<{ id: string }>('POST', '/__control/agent/conversations', { userId: reply.user.id, workspaceId: reply.workspaces[0].id, title: '周报', generate: 2 });
      await env.service.fail({ method: 'GET', path: `/api/conversations/${id}/messages`, status: 200, rawBody: body });
      await page.goto(`${env.app}/chat`);
      await chatShown(page);
      // The stored conversation is the open one, with its own title and the failure where its messages would be.
      await page.getByRole('heading', { name: '周报' }).waitFor();
      await page.locator('.chat-empty[role="alert"]', { hasText: BAD_REPLY }).waitFor();
      assert.equal(await page.getByText('开始一段新对话').count(), 0);
      assert.equal(await page.locator('.msg-row').count(), 0);
    });
  }
});
