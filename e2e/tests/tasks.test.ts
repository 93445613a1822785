// The scheduled tasks dialog in Chromium against the stand-in, as a user clicks: the header's
// clock button, the workspace's tasks with papers of any workspace, changing a time, cancelling a
// task, and a template handed to the chat input.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { BrowserContext, Page } from 'playwright-core';
import { chatAsUser, chatShown, eventually, standInControl } from '../support/chat.ts';
import { apiSignIn, storeSession } from '../support/session.ts';
import { useEnv } from '../support/env.ts';

const env = useEnv();

const control = <T = unknown>(method: string, path: string, body?: unknown) => standInControl<T>(env.service.url, method, path, body);

const dialog = (page: Page) => page.getByRole('dialog', { name: '定时任务' });
const card = (page: Page, name: string) => page.locator('.st-card').filter({ hasText: name });

/**
 * The text a field draws, as the accessibility tree has it: a browser's own time field draws its
 * parts (09, 00, AM) in the browser's language whatever the value is.
 */
async function shownText(context: BrowserContext, page: Page, name: string): Promise<string> {
  const cdp = await context.newCDPSession(page);
  try {
    type Node = { nodeId: string; role?: { value?: string }; name?: { value?: string }; childIds?: string[] };
    const { nodes } = (await cdp.send('Accessibility.getFullAXTree')) as { nodes: Node[] };
    const byId = new Map(nodes.map((n) => [n.nodeId, n]));
    const field = nodes.find((n) => n.name?.value === name && n.role?.value !== 'StaticText');
    assert.ok(field, `the field ${name} in the accessibility tree`);
    // The leaves' texts, in order.
    const leaves: string[] = [];
    const walk = (n: Node) => {
      const children = (n.childIds ?? []).map((id) => byId.get(id)).filter((c): c is Node => c !== undefined);
      if (n.role?.value === 'StaticText' && !children.some((c) => c.role?.value === 'StaticText')) leaves.push(n.name?.value ?? '');
      children.forEach(walk);
    };
    walk(field);
    return leaves.join('').trim();
  } finally {
    await cdp.detach();
  }
}

async function openTasks(page: Page): Promise<void> {
  await page.getByRole('button', { name: '定时任务' }).click();
  await dialog(page).waitFor();
}

describe('the task list', () => {
  test('shows the workspace\'s tasks and papers of any workspace, enabled first, counting only enabled ones', async () => {
    const { page, reply } = await chatAsUser(env);
    const [w1, w2] = reply.workspaces.map((w) => w.id);
    await control('POST', '/__control/scheduled-tasks', {
      userId: reply.user['id'],
      tasks: [
        { name: '停用的任务', workspaceId: w1, enabled: false },
        { name: '本空间的任务', workspaceId: w1, time: '07:30', prompt: '<b>不是粗体</b>' },
        { name: '别的空间的任务', workspaceId: w2, time: '08:00' },
        { name: '无空间的任务', workspaceId: '', time: '08:00' },
        { name: '别处的模拟盘', kind: 'paper', workspaceId: w2, time: '15:00' },
      ],
    });
    await openTasks(page);
    await card(page, '本空间的任务').waitFor();
    // Enabled ones by next run: the service's clock is Beijing's, so which of 07:30 and 15:00 comes
    // next depends on the hour the test runs at.
    const beijingMinute = Math.floor(Date.now() / 60_000 + 8 * 60) % 1440;
    const paperFirst = beijingMinute >= 7 * 60 + 30 && beijingMinute < 15 * 60;
    const enabled = paperFirst ? ['别处的模拟盘', '本空间的任务'] : ['本空间的任务', '别处的模拟盘'];
    assert.deepEqual(await page.locator('.st-card-name').allTextContents(), [...enabled, '停用的任务']);
    assert.equal(await dialog(page).locator('.st-count').textContent(), '2');
    assert.equal(await card(page, '本空间的任务').locator('.st-badge').textContent(), '每天');
    assert.equal(await card(page, '停用的任务').locator('.st-badge').textContent(), '已停用');
    assert.equal(await card(page, '别处的模拟盘').locator('.st-badge').textContent(), '模拟盘');
    assert.equal(await card(page, '本空间的任务').locator('.st-card-prompt').textContent(), '<b>不是粗体</b>');
    // A task with neither a time nor a next run reads 未安排 twice.
    assert.deepEqual(await card(page, '停用的任务').locator('.st-card-meta span').allTextContents(), ['每天 未安排', '下次 未安排']);
    assert.match(await card(page, '本空间的任务').locator('.st-card-meta').textContent() ?? '', /每天 07:30下次 (今天|明天) \d\d:30/);
    // Papers offer no time change.
    assert.equal(await card(page, '别处的模拟盘').getByRole('button', { name: '修改时间' }).count(), 0);
    // A click beside the dialog closes it.
    await page.mouse.click(5, 5);
    await dialog(page).waitFor({ state: 'hidden' });
  });

  test('changes a time by preset, keeps the editor open on a refusal, and cancels a paper', async () => {
    const { page } = await chatAsUser(env);
    await openTasks(page);
    const briefing = card(page, '每日行业简报');
    await briefing.getByRole('button', { name: '修改时间' }).click();
    const input = briefing.getByLabel('修改执行时间');
    assert.equal(await input.inputValue(), '09:00');
    assert.ok(await input.evaluate((el) => el === document.activeElement));
    await briefing.getByRole('button', { name: '18:00' }).click();
    assert.ok((await briefing.getByRole('button', { name: '18:00' }).getAttribute('class'))!.includes('active'));
    await briefing.getByRole('button', { name: '保存修改' }).click();
    await page.getByText('已改为每天 18:00').waitFor();
    assert.match(await briefing.locator('.st-card-meta').textContent() ?? '', /每天 18:00/);

    // The service refuses: its message, and the editor stays with the chosen value.
    const taskPath = `/api/scheduled-tasks/${await briefing.getAttribute('data-task-id')}`;
    await env.service.fail({ method: 'PATCH', path: taskPath, status: 400, error: '时间格式应为 HH:MM', times: 1 });
    await briefing.getByRole('button', { name: '修改时间' }).click();
    await briefing.getByRole('button', { name: '21:00' }).click();
    await briefing.getByRole('button', { name: '保存修改' }).click();
    await page.locator('.toast-stack').getByText('时间格式应为 HH:MM').waitFor();
    assert.equal(await briefing.getByLabel('修改执行时间').inputValue(), '21:00');
    // An emptied time is sent empty; the toast shows what the service kept. The first save's toast
    // says the same: it is gone first, so the one waited for is this save's.
    const savedToast = page.locator('.toast-stack').getByText('已改为每天 18:00');
    await savedToast.waitFor({ state: 'detached' });
    await briefing.getByLabel('修改执行时间').fill('');
    await briefing.getByRole('button', { name: '保存修改' }).click();
    await savedToast.waitFor();
    const patches = (await env.service.requests(taskPath)).filter((r) => r.method === 'PATCH').map((r) => r.body);
    assert.deepEqual(patches, [{ time: '18:00' }, { time: '21:00' }, { time: '' }]);

    // Cancelling asks first; declining keeps the task.
    const paper = card(page, '模拟盘收盘报告');
    const paperId = await paper.getAttribute('data-task-id');
    await paper.getByRole('button', { name: '取消任务' }).click();
    await page.getByText('确定取消「模拟盘收盘报告」吗？').waitFor();
    await page.locator('.confirm-cancel').click();
    await paper.getByRole('button', { name: '取消任务' }).click();
    await page.locator('.confirm-ok').click();
    await page.getByText('定时任务已取消').waitFor();
    await paper.waitFor({ state: 'detached' });
    const deletes = (await env.service.requests(`/api/scheduled-tasks/${paperId}`)).filter((r) => r.method === 'DELETE');
    assert.equal(deletes.length, 1);
  });

  test('修改执行时间 reads 24-hour under an English browser', async () => {
    const reply = await apiSignIn(env.service);
    const { context, page } = await env.newPage({ locale: 'en-US' });
    await storeSession(context, reply, reply.workspaces[0]!.id);
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    assert.equal(await page.evaluate(() => navigator.language), 'en-US');
    await openTasks(page);
    const briefing = card(page, '每日行业简报');
    await briefing.getByRole('button', { name: '修改时间' }).click();
    assert.equal(await shownText(context, page, '修改执行时间'), '09:00');
    await briefing.getByRole('button', { name: '18:00' }).click();
    assert.equal(await shownText(context, page, '修改执行时间'), '18:00');
  });

  test('an empty list offers the first task', async () => {
    const { page, reply } = await chatAsUser(env);
    await control('POST', '/__control/scheduled-tasks', { userId: reply.user['id'], tasks: [] });
    await openTasks(page);
    await dialog(page).getByText('还没有定时任务').waitFor();
    await dialog(page).getByRole('button', { name: '新建第一个任务' }).click();
    await dialog(page).getByRole('heading', { name: '任务模板' }).waitFor();
  });
});

describe('templates', () => {
  test('needs an open conversation, marks the preset, and hands the edited text to the input', async () => {
    const { page } = await chatAsUser(env);
    await openTasks(page);
    await dialog(page).getByRole('button', { name: '新建任务' }).click();
    await dialog(page).getByText('请先进入一个会话').waitFor();
    assert.ok(await dialog(page).getByRole('button', { name: '带入会话' }).isDisabled());
    await dialog(page).getByRole('button', { name: '关闭' }).click();

    await page.getByRole('button', { name: '新工作任务' }).click();
    await openTasks(page);
    await dialog(page).getByRole('button', { name: '新建任务' }).click();
    await dialog(page).getByText('将带入当前会话').waitFor();
    const preset = (name: string) => dialog(page).locator('.st-preset').filter({ hasText: name });
    assert.ok((await preset('每日简报').getAttribute('class'))!.includes('active'));
    await preset('每日提醒').click();
    const editor = dialog(page).getByPlaceholder('描述你想让助手每天固定完成的事情…');
    assert.match(await editor.inputValue(), /^我想创建一个定时提醒。/);
    await editor.fill(`  ${await editor.inputValue()}\n再加一句。  `);
    assert.equal(await dialog(page).locator('.st-preset.active').count(), 0);
    await dialog(page).getByRole('button', { name: '带入会话' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    await page.getByText('任务模板已带入输入框，可编辑后发送').waitFor();
    const input = page.getByPlaceholder('输入消息...（↑/↓ 切换历史输入）');
    assert.match(await input.inputValue(), /^我想创建一个定时提醒。[\s\S]*再加一句。$/);
    await eventually(() => input.evaluate((el) => el === document.activeElement), 'the input focused');
  });
});
