// The skills page in Chromium against the stand-in, as a user clicks: the library by origin,
// importing (checks, warnings, the level's limit), renaming, deleting, exporting a real ZIP or a
// reply that is none, and the skill-creator template handed to the input.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { strToU8, unzipSync, zipSync } from 'fflate';
import type { Page } from 'playwright-core';
import { chatAsUser, standInControl } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';

const env = useEnv();

const control = <T = unknown>(method: string, path: string, body?: unknown) => standInControl<T>(env.service.url, method, path, body);

async function openSkills(page: Page): Promise<void> {
  await page.getByRole('button', { name: '技能 · SKILLS' }).click();
  await page.locator('.sk-page').waitFor();
}

const card = (page: Page, name: string) => page.locator('.sk-card').filter({ hasText: name });
const tab = (page: Page, name: string) => page.getByRole('tab', { name: new RegExp(`^${name}`) });
const toast = (page: Page, text: string) => page.locator('.toast-stack').getByText(text);

async function choose(page: Page, file: { name: string; buffer: Buffer; mimeType?: string }): Promise<void> {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.locator('.sk-page').getByRole('button', { name: '导入', exact: true }).click()]);
  await chooser.setFiles({ mimeType: 'application/octet-stream', ...file });
}

describe('the library', () => {
  test('lists by origin, imports with checks and warnings, renames and deletes', async () => {
    const { page } = await chatAsUser(env);
    await openSkills(page);
    await card(page, '周报助手').waitFor();
    assert.equal(await card(page, '周报助手').locator('.sk-origin-badge').textContent(), '自建');
    assert.equal(await card(page, '合同审阅').locator('.sk-origin-badge').textContent(), '导入');
    assert.match(await page.locator('.st-list-head').textContent() ?? '', /全部技能 2\/30\s*PRO/);
    await tab(page, '自建技能').click();
    assert.deepEqual(await page.locator('.st-card-name').allTextContents(), ['周报助手']);
    // The import button is not offered on the created tab.
    assert.equal(await page.locator('.sk-page').getByRole('button', { name: '导入', exact: true }).count(), 0);
    await tab(page, '全部技能').click();

    // A text file is refused in the page; the same file can be chosen again.
    await choose(page, { name: 'notes.txt', buffer: Buffer.from('x') });
    await toast(page, '请选择 .zip 或 .md 技能文件').waitFor();
    assert.equal(await page.getByTestId('skill-file-input').inputValue(), '');
    // A package with a script: imported, with the service's warning.
    const zip = zipSync({ 'report/SKILL.md': strToU8('---\nname: <i>报告</i>助手\ndescription: 写报告\n---\n'), 'report/run.sh': strToU8('echo hi') });
    await choose(page, { name: 'report.zip', buffer: Buffer.from(zip) });
    await toast(page, '技能已导入，安全提示 1 条：包含可执行脚本：report/run.sh').waitFor();
    assert.ok(await tab(page, '导入技能').getAttribute('aria-selected'));
    await card(page, '<i>报告</i>助手').waitFor();
    assert.equal(await page.locator('.sk-card i').count(), 0);
    assert.match(await card(page, '<i>报告</i>助手').locator('.st-card-meta').textContent() ?? '', /2 个文件\s*\d+ B/);
    await choose(page, { name: 'plain.MD', buffer: Buffer.from('---\nname: 纯文本技能\n---\n') });
    await toast(page, '已导入技能「纯文本技能」').waitFor();

    // Rename: blank is refused in the dialog, the same name makes no call, Enter saves.
    await tab(page, '全部技能').click();
    await card(page, '周报助手').getByRole('button', { name: '重命名' }).click();
    const field = page.locator('#skill-rename-input');
    assert.equal(await field.evaluate((el: HTMLInputElement) => el.value.slice(el.selectionStart!, el.selectionEnd!)), '周报助手');
    await field.fill('  周报助手 ');
    await field.press('Enter');
    await field.waitFor({ state: 'detached' });
    assert.equal((await env.service.requests('/api/user/skills/weekly-report')).filter((r) => r.method === 'PATCH').length, 0);
    await card(page, '周报助手').getByRole('button', { name: '重命名' }).click();
    await field.fill('x'.repeat(51));
    await field.press('Enter');
    await page.locator('.sk-rename-error').getByText('技能名称不能超过50个字符').waitFor();
    await field.fill('周报小助手');
    await field.press('Enter');
    await toast(page, '技能已重命名').waitFor();
    await card(page, '周报小助手').waitFor();

    // Delete asks with the skill's name.
    await card(page, '合同审阅').getByRole('button', { name: '删除' }).click();
    await page.getByText('确定删除技能「合同审阅」吗？删除后无法恢复。').waitFor();
    await page.locator('.confirm-ok').click();
    await toast(page, '技能已删除').waitFor();
    await card(page, '合同审阅').waitFor({ state: 'detached' });
    assert.match(await page.locator('.st-list-head').textContent() ?? '', /全部技能 3\/30/);
  });

  test('a free user at the limit gets the level\'s message and no picker; the service\'s refusal shows too', async () => {
    const seeded = await env.service.seed({ users: [{ name: '免费用户', phone: '13900000021', password: 'Free@2026' }] });
    const userId = seeded.users[0]!.id;
    await control('POST', '/__control/skills', { userId, skills: [{ name: 'a' }, { name: 'b', origin: 'imported' }, { name: 'c', origin: 'market' }] });
    const { page } = await chatAsUser(env, '13900000021', 'Free@2026');
    await openSkills(page);
    await card(page, 'c').waitFor();
    assert.equal(await card(page, 'c').locator('.sk-origin-badge').textContent(), '导入');
    let chooserOpened = false;
    page.on('filechooser', () => (chooserOpened = true));
    await page.locator('.sk-page').getByRole('button', { name: '导入', exact: true }).click();
    await toast(page, 'FREE 最多创建 3 个技能').waitFor();
    assert.equal(chooserOpened, false);
    // The page counted two when the third came: the service refuses with its own message.
    await env.service.fail({ method: 'GET', path: '/api/user/skills', status: 200, rawBody: JSON.stringify({ skills: [], level: 'free', used: 2 }), times: 2 });
    await page.getByRole('button', { name: '关闭' }).click();
    await openSkills(page);
    await page.getByText('还没有自己的技能').waitFor();
    assert.match(await page.locator('.st-list-head').textContent() ?? '', /2\/3\s*FREE/);
    await choose(page, { name: 'd.md', buffer: Buffer.from('# d') });
    await toast(page, 'FREE 最多创建 3 个技能').last().waitFor();
  });
});

describe('export', () => {
  test('saves a real ZIP under the skill\'s name, and refuses replies that are no ZIP', async () => {
    const { page } = await chatAsUser(env);
    await openSkills(page);
    const exportButton = card(page, '周报助手').getByRole('button', { name: '导出 ZIP' });
    const [download] = await Promise.all([page.waitForEvent('download'), exportButton.click()]);
    assert.equal(download.suggestedFilename(), '周报助手.zip');
    const files = unzipSync(new Uint8Array(readFileSync((await download.path())!)));
    assert.deepEqual(Object.keys(files).sort(), ['weekly-report/SKILL.md', 'weekly-report/templates/weekly.md']);

    for (const [mode, message] of [['json', '导出失败：服务端返回了错误信息'], ['html', '导出失败：服务端未返回 ZIP 包']]) {
      await control('POST', '/__control/skills', { exportAs: mode });
      await exportButton.click();
      await toast(page, message!).waitFor();
    }
    // A refusal with the service's message, and no sign-out on 401.
    await env.service.fail({ method: 'GET', path: '/api/user/skills/weekly-report/export', status: 401, error: '无权导出', times: 1 });
    await exportButton.click();
    await toast(page, '无权导出').waitFor();
    assert.ok(page.url().endsWith('/chat'));
    await control('POST', '/__control/skills', { exportAs: 'octet' });
    const [again] = await Promise.all([page.waitForEvent('download'), exportButton.click()]);
    assert.equal(again.suggestedFilename(), '周报助手.zip');
  });
});

describe('the skill-creator template', () => {
  test('opens on the created tab and goes to the input of the open conversation', async () => {
    const { page } = await chatAsUser(env);
    await page.getByRole('button', { name: '新工作任务' }).click();
    await openSkills(page);
    await page.locator('.sk-page').getByRole('button', { name: '新建技能' }).click();
    assert.ok(await tab(page, '自建技能').getAttribute('aria-selected'));
    await page.getByText('用 skill-creator 创建技能').waitFor();
    const editor = page.locator('.sk-editor');
    assert.equal((await editor.inputValue()).split('\n').length, 21);
    await page.locator('.sk-form').getByRole('button', { name: '带入会话' }).click();
    await page.locator('.sk-page').waitFor({ state: 'detached' });
    await page.getByText('技能模板已带入输入框，可编辑后发送').waitFor();
    assert.match(await page.getByPlaceholder('输入消息...（↑/↓ 切换历史输入）').inputValue(), /^请使用 skill-creator 规范/);
    // Opening again brings the library back with the form closed.
    await openSkills(page);
    assert.equal(await page.locator('.sk-form').count(), 0);
  });
});
