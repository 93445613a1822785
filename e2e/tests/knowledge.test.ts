// The knowledge panel in Chromium against the stand-in, as a user clicks: browsing the demo tree,
// uploads of files and folders (and stopping one), moving by drag and dialog, renaming, the trash,
// previews (the media player too), downloads and sharing, and what failures show.
import { after, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import type { Page } from 'playwright-core';
import { chatShown, eventually, standInControl } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { shooter } from '../support/shots.ts';
import { apiSignIn, storeSession, type LoginReply } from '../support/session.ts';
import { silentWav } from '../../stand-in/src/kb-seed.ts';

const env = useEnv();
beforeEach(async () => {
  await control('PUT', '/__control/knowledge/uploads', { stall: false, warning: null });
});

const control = <T = unknown>(method: string, path: string, body?: unknown) => standInControl<T>(env.service.url, method, path, body);

interface Entry { id: string; name: string; parentId: string | null; isFolder: boolean; deletedAt: string | null; workspaceId: string }
const allRequests = () => control<{ method: string; path: string }[]>('GET', '/__control/requests');
const idOf = async (ws: string, name: string) => (await entries(ws)).find((e) => e.name === name)!.id;
const entries = async (ws: string) => (await control<{ files: Entry[] }>('GET', `/__control/knowledge/files?workspaceId=${encodeURIComponent(ws)}`)).files;

/** A signed-in page on the chat with the knowledge panel opened from the account menu. */
async function openPanel(): Promise<{ page: Page; reply: LoginReply; ws: string }> {
  const reply = await apiSignIn(env.service);
  const ws = reply.workspaces[0].id;
  const { context, page } = await env.newPage();
  await storeSession(context, reply, ws);
  await page.goto(`${env.app}/chat`);
  await chatShown(page);
  await page.locator('.account-btn').click();
  await page.getByRole('menuitem', { name: '知识库' }).click();
  await panel(page).getByRole('heading', { name: '知识库' }).waitFor();
  await rows(page).first().waitFor();
  return { page, reply, ws };
}

const panel = (page: Page) => page.locator('.kb-panel');
const rows = (page: Page) => panel(page).locator('.kb-list-row, .kb-tile');
const row = (page: Page, name: string) => rows(page).filter({ has: page.locator('.kb-name-text, .kb-tile-name').getByText(name, { exact: true }) });
const names = (page: Page) => panel(page).locator('.kb-list-row .kb-name-text').allTextContents();
const banner = (page: Page) => panel(page).locator('.kb-banner');
const toastText = (page: Page, text: string) => page.locator('.toast .toast-message').getByText(text, { exact: true }).first();

/** Refreshes the lists through the blank area's menu, as a user would after a change elsewhere. */
async function refresh(page: Page): Promise<void> {
  await panel(page).locator('.kb-entries').click({ button: 'right', position: { x: 400, y: 300 } });
  await page.getByRole('menuitem', { name: '刷新' }).click();
}

const shoot = shooter('knowledge');

async function bothThemes(page: Page, name: string): Promise<void> {
  for (const theme of ['dark', 'light'] as const) {
    await page.emulateMedia({ colorScheme: theme });
    await page.waitForFunction((t) => (document.documentElement.getAttribute('data-theme') ?? 'dark') === t, theme);
    await shoot(page, `${name}-${theme}`);
  }
}

/** Folders of files to pick, removed once the file's tests are done (a chooser may still read them). */
const pickedFolders: string[] = [];
after(() => {
  for (const folder of pickedFolders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

/** Files on disk to pick: `tree` maps relative paths to contents. */
function onDisk(tree: Record<string, string>): string {
  const root = mkdtempSync(join(tmpdir(), 'kb-e2e-'));
  pickedFolders.push(root);
  for (const [rel, content] of Object.entries(tree)) {
    mkdirSync(dirname(join(root, rel)), { recursive: true });
    writeFileSync(join(root, rel), content);
  }
  return root;
}

async function pick(page: Page, button: string, paths: string | string[]): Promise<void> {
  const chooser = page.waitForEvent('filechooser');
  await panel(page).getByRole('button', { name: button, exact: true }).click();
  await (await chooser).setFiles(paths);
}

describe('browsing', () => {
  test('shows folders first with the lock, enters folders by click and crumb, and switches to tiles', async () => {
    const { page } = await openPanel();
    assert.deepEqual(await names(page), ['公共资料', '产品文档', '周报.txt']);
    await row(page, '公共资料').getByTitle('系统预设文件夹').waitFor();
    assert.equal(await row(page, '公共资料').getByTitle('删除').count(), 0);
    assert.equal(await row(page, '公共资料').getAttribute('draggable'), 'false');
    assert.equal(await row(page, '产品文档').getAttribute('title'), '产品文档（点击进入）');
    await row(page, '产品文档').getByText('文件夹 · 3 项').waitFor();
    await bothThemes(page, 'files-list');

    // A system folder's menu offers only 打开.
    await row(page, '公共资料').click({ button: 'right' });
    assert.deepEqual(await page.locator('.kb-menu [role=menuitem]').allTextContents(), ['打开']);
    await page.keyboard.press('Escape');
    await panel(page).locator('.kb-crumbs').click();
    await page.locator('.kb-menu').waitFor({ state: 'detached' });

    await row(page, '产品文档').click();
    await row(page, '设计稿').click();
    await row(page, '界面说明.txt').waitFor();
    assert.deepEqual(await panel(page).locator('.kb-crumb').allTextContents(), ['全部文件', '产品文档', '设计稿']);
    await panel(page).locator('.kb-crumb', { hasText: '产品文档' }).click();
    assert.deepEqual(await names(page), ['设计稿', '需求说明.md', '季度报告.pdf']);

    await panel(page).getByTitle('平铺模式').click();
    await panel(page).locator('.kb-tile').first().waitFor();
    await bothThemes(page, 'files-tiles');
    await panel(page).getByTitle('列表模式').click();

    // The blank area's menu goes up a level and makes new folders with free names.
    await panel(page).locator('.kb-entries').click({ button: 'right', position: { x: 400, y: 300 } });
    assert.deepEqual(await page.locator('.kb-menu [role=menuitem]').allTextContents(), ['返回上一级', '新建文件夹', '刷新', '上传文件', '上传文件夹']);
    await page.getByRole('menuitem', { name: '返回上一级' }).click();
    await row(page, '周报.txt').waitFor();
    await panel(page).getByRole('button', { name: '新建文件夹' }).click();
    await row(page, '未命名文件夹').waitFor();
    await panel(page).getByRole('button', { name: '新建文件夹' }).click();
    await row(page, '未命名文件夹 2').waitFor();
  });
});

describe('a double-click', () => {
  test('on a folder opens it once: its second click, on the file now under the pointer, does nothing', async () => {
    const { page } = await openPanel();
    for (const view of ['list', 'tile'] as const) {
      if (view === 'tile') {
        await panel(page).locator('.kb-crumb', { hasText: '全部文件' }).click();
        await panel(page).getByTitle('平铺模式').click();
      }
      await row(page, '产品文档').waitFor();
      const box = (await row(page, '产品文档').boundingBox())!;
      const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
      // The two clicks of a double-click, the second after the folder opened.
      await page.mouse.click(x, y, { clickCount: 1 });
      await row(page, '季度报告.pdf').waitFor();
      const under = await page.evaluate(([px, py]) => document.elementFromPoint(px!, py!)?.closest('[data-entry-id]')?.textContent ?? '', [x, y]);
      assert.match(under, /需求说明\.md|季度报告\.pdf/, `a file sits under the pointer in the ${view} view`);
      // The pointer is still there: the press and release that make the second click.
      await page.mouse.down({ clickCount: 2 });
      await page.mouse.up({ clickCount: 2 });
      // Past the second click's handling: one more frame and the reply of a preview would have started.
      await page.waitForTimeout(400);
      assert.equal(await page.locator('.file-preview-title').count(), 0, `no preview opened by the second click (${view})`);
      assert.deepEqual(await panel(page).locator('.kb-crumb').allTextContents(), ['全部文件', '产品文档']);
      // A click of its own there previews the file.
      await page.mouse.click(x, y, { clickCount: 1 });
      await page.locator('.file-preview-title').first().waitFor();
      await page.keyboard.press('Escape');
      await page.locator('.file-preview-title').waitFor({ state: 'detached' });
    }
  });
});

describe('uploads', () => {
  test('uploads the accepted files, leaves a refusal in the banner and shows a warning', async () => {
    const { page, ws } = await openPanel();
    await control('PUT', '/__control/knowledge/uploads', { warning: '部分内容无法解析' });
    const dir = onDisk({ 'a.pdf': '%PDF-1.4 a', 'b.exe': 'MZ', 'c.docx': 'docx bytes', '<img src=x onerror=alert(1)>.md': '# hi' });
    await pick(page, '上传文件', ['a.pdf', 'b.exe', 'c.docx', '<img src=x onerror=alert(1)>.md'].map((n) => join(dir, n)));
    await banner(page).getByText('不支持的文件类型：.exe，仅支持 Word、Excel、PPT、PDF、Markdown、TXT').waitFor();
    await row(page, 'c.docx').waitFor();
    // A name with markup is text.
    await row(page, '<img src=x onerror=alert(1)>.md').waitFor();
    assert.equal(await panel(page).locator('.kb-name-text img').count(), 0);
    await toastText(page, '部分内容无法解析').waitFor();
    const top = (await entries(ws)).filter((e) => e.parentId === null).map((e) => e.name);
    assert.ok(top.includes('a.pdf') && top.includes('c.docx') && !top.includes('b.exe'));
    await banner(page).getByRole('button', { name: '关闭提示' }).click();
    await banner(page).waitFor({ state: 'detached' });
  });

  test('a folder uploaded twice reuses its folders, into the folder current at the start', async () => {
    const { page, ws } = await openPanel();
    await row(page, '产品文档').click();
    const root = onDisk({ 'Docs/a.pdf': '%PDF a', 'Docs/sub/b.md': '# b', 'Docs/sub/deep/c.txt': 'c' });
    await pick(page, '上传文件夹', join(root, 'Docs'));
    await toastText(page, '已上传 3 个文件').waitFor();
    await row(page, 'Docs').waitFor();
    await pick(page, '上传文件夹', join(root, 'Docs'));
    await eventually(async () => (await entries(ws)).filter((e) => e.name === 'c.txt').length === 2, 'the second run');
    const all = await entries(ws);
    const product = all.find((e) => e.name === '产品文档')!;
    const docs = all.filter((e) => e.name === 'Docs');
    assert.equal(docs.length, 1);
    assert.equal(docs[0].parentId, product.id);
    const sub = all.filter((e) => e.name === 'sub');
    const deep = all.filter((e) => e.name === 'deep');
    assert.equal(sub.length, 1);
    assert.equal(deep.length, 1);
    assert.deepEqual(all.filter((e) => e.name === 'c.txt').map((e) => e.parentId), [deep[0].id, deep[0].id]);
  });

  test('终止 mid-run stops after the file under way and says how many were done', async () => {
    const { page, ws } = await openPanel();
    const dir = onDisk({ '1.pdf': '%PDF 1', '2.pdf': '%PDF 2', '3.pdf': '%PDF 3' });
    // The first goes through; the second is held until the stop.
    await pick(page, '上传文件', join(dir, '1.pdf'));
    await row(page, '1.pdf').waitFor();
    await control('PUT', '/__control/knowledge/uploads', { stall: true });
    await pick(page, '上传文件', ['2.pdf', '3.pdf'].map((n) => join(dir, n)));
    await panel(page).locator('.kb-progress').getByText('2.pdf').waitFor();
    assert.equal(await panel(page).getByRole('button', { name: '上传文件', exact: true }).isDisabled(), true);
    await eventually(async () => (await control<{ stalled: number }>('GET', '/__control/knowledge/uploads')).stalled === 1, 'the held upload');
    await bothThemes(page, 'upload-progress');
    await panel(page).getByTitle('终止上传').click();
    await toastText(page, '已终止上传').waitFor();
    await panel(page).locator('.kb-progress').waitFor({ state: 'detached' });
    await control('PUT', '/__control/knowledge/uploads', { stall: false });
    assert.deepEqual((await entries(ws)).filter((e) => /^\d\.pdf$/.test(e.name)).map((e) => e.name), ['1.pdf']);
  });
});

describe('what failures and damaged lists get', () => {
  test('a folder that cannot be made fails its files, and an empty upload reply is a success', async () => {
    const { page } = await openPanel();
    const root = onDisk({ 'Docs/a.pdf': '%PDF a', 'Docs/sub/b.md': '# b' });
    await env.service.fail({ method: 'POST', path: '/api/knowledge/files/folders', status: 500, error: '磁盘已满', times: 1 });
    await pick(page, '上传文件夹', join(root, 'Docs'));
    // The creation's own banner is replaced by the run's count at its end.
    await banner(page).getByText('2 个文件上传失败').waitFor();
    assert.equal(await row(page, 'Docs').count(), 0);

    await env.service.fail({ method: 'POST', path: '/api/knowledge/files', status: 200, rawBody: '', times: 1 });
    const one = onDisk({ 'One/a.pdf': '%PDF a' });
    await pick(page, '上传文件夹', join(one, 'One'));
    await toastText(page, '已上传 1 个文件').waitFor();
    await banner(page).waitFor({ state: 'detached' });
  });

  test('a list with a cycle and orphans opens, and the move dialog lists what the top level reaches', async () => {
    const { page, ws } = await openPanel();
    await control('POST', '/__control/knowledge/tree', { workspaceId: ws, size: 4, fanout: 3, cycle: true, orphans: 2 });
    await panel(page).locator('.kb-entries').click({ button: 'right', position: { x: 400, y: 300 } });
    await page.getByRole('menuitem', { name: '刷新' }).click();
    await row(page, '文件夹 0').waitFor();
    assert.equal(await row(page, '环 A').count(), 0);
    assert.equal(await row(page, '孤儿 0.txt').count(), 0);
    await row(page, '周报.txt').click({ button: 'right' });
    await page.getByRole('menuitem', { name: '移动到…' }).click();
    const dialog = page.getByRole('dialog', { name: '移动「周报.txt」' });
    const options = await dialog.getByRole('option').allTextContents();
    assert.deepEqual(options, ['根级（全部文件）', '公共资料', '产品文档', '设计稿', '文件夹 0']);
  });
});

describe('moving', () => {
  test('drags an entry onto a folder and onto the crumbs, and refuses a folder into itself', async () => {
    const { page, ws } = await openPanel();
    await row(page, '周报.txt').dragTo(row(page, '产品文档'));
    await row(page, '周报.txt').waitFor({ state: 'detached' });
    await row(page, '产品文档').click();
    await row(page, '周报.txt').waitFor();
    await row(page, '设计稿').click();
    // From 设计稿, its file goes to the crumb 全部文件, the top level.
    await row(page, '界面说明.txt').dragTo(panel(page).locator('.kb-crumb', { hasText: '全部文件' }));
    await panel(page).getByText('此文件夹为空').waitFor();
    const moved = (await entries(ws)).find((e) => e.name === '界面说明.txt')!;
    assert.equal(moved.parentId, null);

    // The move dialog dims the folder itself and what lies inside it.
    await panel(page).locator('.kb-crumb', { hasText: '全部文件' }).click();
    await row(page, '产品文档').click({ button: 'right' });
    await page.getByRole('menuitem', { name: '移动到…' }).click();
    const dialog = page.getByRole('dialog', { name: '移动「产品文档」' });
    await dialog.waitFor();
    assert.equal(await dialog.getByRole('option', { name: '产品文档' }).isDisabled(), true);
    assert.equal(await dialog.getByRole('option', { name: '设计稿' }).isDisabled(), true);
    await bothThemes(page, 'move-dialog');
    await env.service.clearRequests();
    await dialog.getByRole('button', { name: '移动' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal((await allRequests()).filter((r) => r.path.endsWith('/move')).length, 0);
  });

  test('the move dialog moves a file into the folder chosen', async () => {
    const { page, ws } = await openPanel();
    const id = await idOf(ws, '周报.txt');
    const design = await idOf(ws, '设计稿');
    await row(page, '周报.txt').click({ button: 'right' });
    await page.getByRole('menuitem', { name: '移动到…' }).click();
    const dialog = page.getByRole('dialog', { name: '移动「周报.txt」' });
    // It starts at the file's own place, the top level.
    assert.equal(await dialog.getByRole('option', { name: '根级（全部文件）' }).getAttribute('aria-selected'), 'true');
    await dialog.getByRole('option', { name: '设计稿' }).click();
    assert.equal(await dialog.getByRole('option', { name: '设计稿' }).getAttribute('aria-selected'), 'true');
    await dialog.getByRole('button', { name: '移动' }).click();
    await dialog.waitFor({ state: 'detached' });
    await row(page, '周报.txt').waitFor({ state: 'detached' });

    const moves = (await allRequests()).filter((r) => r.path.endsWith('/move')) as { method: string; path: string; body: unknown }[];
    assert.deepEqual(
      moves.map((r) => [r.method, r.path, r.body]),
      [['POST', `/api/knowledge/files/${id}/move`, { parentId: design }]],
    );
    assert.equal((await entries(ws)).find((e) => e.id === id)!.parentId, design);
    await row(page, '产品文档').click();
    await row(page, '设计稿').click();
    assert.deepEqual(await names(page), ['界面说明.txt', '周报.txt']);
  });

  test('renames with the extension kept', async () => {
    const { page, ws } = await openPanel();
    await row(page, '周报.txt').click({ button: 'right' });
    await page.getByRole('menuitem', { name: '重命名' }).click();
    const field = page.getByLabel('名称');
    assert.equal(await field.inputValue(), '周报');
    await page.getByText('扩展名不可修改').waitFor();
    await field.fill('   ');
    await field.press('Enter');
    await toastText(page, '名称不能为空').waitFor();
    await field.fill('月报');
    await field.press('Enter');
    await row(page, '月报.txt').waitFor();
    assert.ok((await entries(ws)).some((e) => e.name === '月报.txt'));
  });
});

describe('the trash', () => {
  test('deletes a folder with its contents, shows it alone in the trash, restores and empties', async () => {
    const { page, ws } = await openPanel();
    await row(page, '产品文档').hover();
    await row(page, '产品文档').getByTitle('删除').click();
    const confirm = page.getByRole('dialog', { name: '确认删除' });
    await confirm.getByText('确定要删除文件夹「产品文档」吗？').waitFor();
    await confirm.getByText('该文件夹内包含 4 个文件/子文件夹，将一并移入回收站。').waitFor();
    await confirm.getByText('删除后可在回收站中恢复。').waitFor();
    await bothThemes(page, 'delete-confirm');
    await confirm.getByRole('button', { name: '移入回收站' }).click();
    await row(page, '产品文档').waitFor({ state: 'detached' });

    const trashTab = panel(page).getByRole('tab', { name: /回收站/ });
    await trashTab.click();
    // The demo's trashed file and the folder; the folder's contents are not top-level.
    await eventually(async () => (await names(page)).length === 2, 'the trash list');
    assert.deepEqual((await names(page)).sort(), ['产品文档', '旧方案.txt'].sort());
    await trashTab.locator('.kb-badge').getByText('2').waitFor();
    await bothThemes(page, 'trash');

    await row(page, '产品文档').getByRole('button', { name: '恢复' }).click();
    await toastText(page, '已恢复').waitFor();
    await row(page, '产品文档').waitFor({ state: 'detached' });

    await panel(page).getByRole('button', { name: '清空回收站' }).click();
    const empty = page.getByRole('dialog', { name: '清空回收站' });
    await empty.getByText('确定要清空回收站吗？共 1 项内容。').waitFor();
    await empty.getByRole('button', { name: '确认清空' }).click();
    await toastText(page, '回收站已清空').waitFor();
    await panel(page).getByText('回收站是空的').waitFor();
    await panel(page).getByText('· 已清空').waitFor();
    assert.equal((await entries(ws)).filter((e) => e.deletedAt !== null).length, 0);
  });

  test('彻底删除 of one trash entry asks first, then removes that one alone for good', async () => {
    const { page, reply, ws } = await openPanel();
    // A second entry in the trash, which must stay.
    const weekly = await idOf(ws, '周报.txt');
    const trashed = await fetch(`${env.service.url}/api/knowledge/files/${weekly}`, { method: 'DELETE', headers: { Authorization: `Bearer ${reply.token}` } });
    assert.equal(trashed.status, 200);
    const old = await idOf(ws, '旧方案.txt');
    await panel(page).getByRole('tab', { name: /回收站/ }).click();
    await row(page, '周报.txt').waitFor();
    await env.service.clearRequests();

    await row(page, '旧方案.txt').hover();
    await row(page, '旧方案.txt').getByTitle('彻底删除').click();
    const confirm = page.getByRole('dialog', { name: '确认删除' });
    await confirm.getByText('确定要彻底删除文件「旧方案.txt」吗？').waitFor();
    await confirm.getByText('彻底删除后不可恢复。').waitFor();
    assert.equal(await confirm.getByText(/该文件夹内包含/).count(), 0);
    assert.equal(await confirm.getByRole('button', { name: '移入回收站' }).count(), 0);
    await confirm.getByRole('button', { name: '彻底删除' }).click();
    await confirm.waitFor({ state: 'detached' });
    await row(page, '旧方案.txt').waitFor({ state: 'detached' });

    assert.deepEqual(await names(page), ['周报.txt']);
    const deletions = (await allRequests()).filter((r) => r.method === 'DELETE');
    assert.deepEqual(deletions.map((r) => r.path), [`/api/knowledge/files/${old}`]);
    const left = await entries(ws);
    assert.equal(left.some((e) => e.id === old), false);
    assert.ok(left.find((e) => e.id === weekly)!.deletedAt !== null, 'the other stays in the trash');
  });

  test('a failed deletion tells the service message, and the entry stays', async () => {
    const { page, ws } = await openPanel();
    await env.service.fail({ method: 'DELETE', path: `/api/knowledge/files/${await idOf(ws, '周报.txt')}`, status: 500, error: '服务器繁忙' });
    await row(page, '周报.txt').hover();
    await row(page, '周报.txt').getByTitle('删除').click();
    await page.getByRole('dialog', { name: '确认删除' }).getByRole('button', { name: '移入回收站' }).click();
    await toastText(page, '服务器繁忙').waitFor();
    await row(page, '周报.txt').waitFor();
  });
});

describe('preview and download', () => {
  test('previews a document, refuses a 7z, pauses a large PDF and a large audio file without reading them', async () => {
    const { page, ws } = await openPanel();
    await control('POST', '/__control/knowledge/file', { workspaceId: ws, name: 'data.7z', size: 10 });
    await control('POST', '/__control/knowledge/file', { workspaceId: ws, name: '大报告.pdf', size: 41 * 1024 * 1024 });
    await control('POST', '/__control/knowledge/file', { workspaceId: ws, name: '会议录音.wav', size: 81 * 1024 * 1024 });
    await panel(page).locator('.kb-entries').click({ button: 'right', position: { x: 400, y: 300 } });
    await page.getByRole('menuitem', { name: '刷新' }).click();
    await row(page, 'data.7z').waitFor();

    await row(page, 'data.7z').click();
    await toastText(page, '该压缩格式暂不支持预览，请下载后查看').waitFor();

    await row(page, '周报.txt').click();
    await page.locator('.file-preview-modal, [class*="file-preview"]').getByText('本周完成：知识库与作品面板。').first().waitFor();
    await page.keyboard.press('Escape');
    await page.locator('.file-preview-title').waitFor({ state: 'detached' });

    await env.service.clearRequests();
    for (const name of ['大报告.pdf', '会议录音.wav']) {
      await row(page, name).click();
      await page.locator('.file-preview-title', { hasText: name }).waitFor();
      await page.getByText('已暂停在线预览').waitFor();
      await page.keyboard.press('Escape');
      await page.locator('.file-preview-title').waitFor({ state: 'detached' });
    }
    assert.equal((await allRequests()).filter((r) => r.path.endsWith('/download')).length, 0);
  });

  test('an audio file opens in the media player with what it holds, and closing releases it', async () => {
    const { page, ws } = await openPanel();
    await control('POST', '/__control/knowledge/file', { workspaceId: ws, name: '录音.wav', content: silentWav(2).toString('base64') });
    const id = await idOf(ws, '录音.wav');
    await refresh(page);
    await row(page, '录音.wav').click();
    const player = page.locator('.media-preview-modal');
    await player.locator('.media-preview-name', { hasText: '录音.wav' }).waitFor();
    assert.equal(await player.getAttribute('class'), 'media-preview-modal audio');
    // The player has read the two seconds the file holds, from the page's own copy of it.
    await page.waitForFunction(() => document.querySelector('.media-preview-time')?.textContent === '0:00 / 0:02');
    const src = await player.locator('audio').evaluate((el: HTMLAudioElement) => el.src);
    assert.match(src, /^blob:/);
    assert.deepEqual(
      (await allRequests()).filter((r) => r.path.endsWith('/download')).map((r) => r.path),
      [`/api/knowledge/files/${id}/download`],
    );

    await page.keyboard.press('Escape');
    await player.waitFor({ state: 'detached' });
    const readable = await page.evaluate((url) => fetch(url).then(() => true, () => false), src);
    assert.equal(readable, false, 'the local address is released');
  });

  test('分享… hands the file over (a download in a browser), and a failed read tells its status', async () => {
    const { page, ws } = await openPanel();
    const download = page.waitForEvent('download');
    await row(page, '周报.txt').click({ button: 'right' });
    await page.getByRole('menuitem', { name: '分享…' }).click();
    const saved = await download;
    assert.equal(saved.suggestedFilename(), '周报.txt');
    const body = Buffer.concat(await (await saved.createReadStream()).toArray()).toString('utf8');
    assert.match(body, /本周完成：知识库与作品面板。/);
    await toastText(page, '已下载文件，可从下载目录发送').waitFor();

    await env.service.fail({ method: 'GET', path: `/api/knowledge/files/${await idOf(ws, '周报.txt')}/download`, status: 404, error: '文件不存在' });
    await row(page, '周报.txt').click({ button: 'right' });
    await page.getByRole('menuitem', { name: '分享…' }).click();
    await toastText(page, '分享失败：HTTP 404').waitFor();
  });

  test('downloads a file under its name, and a failed read tells its status', async () => {
    const { page, ws } = await openPanel();
    const download = page.waitForEvent('download');
    await row(page, '周报.txt').getByTitle('下载').click();
    assert.equal((await download).suggestedFilename(), '周报.txt');

    await env.service.fail({ method: 'GET', path: `/api/knowledge/files/${await idOf(ws, '周报.txt')}/download`, status: 404, error: '文件不存在' });
    await row(page, '周报.txt').getByTitle('下载').click();
    await toastText(page, '下载失败：HTTP 404').waitFor();
  });
});

describe('a list that cannot be read', () => {
  const FILES = '/api/knowledge/files';
  const cases = [
    { what: 'a 500 with the service text', status: 500, rawBody: JSON.stringify({ error: '知识库服务故障' }), text: '知识库服务故障' },
    { what: 'a reply of null', status: 200, rawBody: 'null', text: '服务返回的数据无效，请稍后重试' },
    { what: 'a reply without a list', status: 200, rawBody: JSON.stringify({ files: '全部' }), text: '服务返回的数据无效，请稍后重试' },
    { what: 'a page that is not JSON', status: 200, rawBody: '<html>oops</html>', text: '服务返回的数据无效，请稍后重试' },
  ];

  /** The panel opened from the account menu, without waiting for rows. */
  async function openBare(): Promise<Page> {
    const reply = await apiSignIn(env.service);
    const { context, page } = await env.newPage();
    await storeSession(context, reply, reply.workspaces[0].id);
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    await page.locator('.account-btn').click();
    await page.getByRole('menuitem', { name: '知识库' }).click();
    await panel(page).getByRole('heading', { name: '知识库' }).waitFor();
    return page;
  }

  for (const c of cases) {
    test(`the files list after ${c.what} says so, never that the files are gone, and 重试 reads it`, async () => {
      await env.service.fail({ method: 'GET', path: FILES, status: c.status, rawBody: c.rawBody, times: 1 });
      const page = await openBare();
      const alert = panel(page).locator('.kb-files [role="alert"]');
      await alert.waitFor();
      assert.match(await alert.innerText(), new RegExp(c.text.replace(/[()]/g, '\\$&')));
      assert.equal(await panel(page).getByText('暂无文件，点击上方按钮或拖拽上传').count(), 0);
      await alert.getByRole('button', { name: '重试' }).click();
      await row(page, '周报.txt').waitFor();
      assert.equal(await alert.count(), 0);
    });
  }

  test('a failed reload keeps the rows shown, with the failure above them', async () => {
    const { page } = await openPanel();
    const before = await names(page);
    await env.service.fail({ method: 'GET', path: FILES, status: 500, rawBody: JSON.stringify({ error: '知识库服务故障' }), times: 1 });
    await refresh(page);
    const alert = panel(page).locator('.kb-files [role="alert"]');
    await alert.waitFor();
    assert.match(await alert.innerText(), /知识库服务故障/);
    assert.deepEqual(await names(page), before);
    await bothThemes(page, 'files-reload-failed');
  });

  test('the trash after a 500 says so, never that it is empty, and 重试 reads it', async () => {
    const { page } = await openPanel();
    await env.service.fail({ method: 'GET', path: FILES, status: 500, rawBody: JSON.stringify({ error: '知识库服务故障' }), times: 1 });
    await panel(page).getByRole('tab', { name: /回收站/ }).click();
    const alert = panel(page).locator('.kb-trash [role="alert"]');
    await alert.waitFor();
    assert.match(await alert.innerText(), /知识库服务故障/);
    assert.equal(await panel(page).getByText('回收站是空的').count(), 0);
    assert.equal(await panel(page).getByText('· 已清空').count(), 0);
    await bothThemes(page, 'trash-failed');
    await alert.getByRole('button', { name: '重试' }).click();
    await panel(page).locator('.kb-trash .kb-name-text').getByText('旧方案.txt').waitFor();
  });
});

describe('names as shown', () => {
  test('a name with reordering controls shows as it is spelt, in the list, the tiles and the trash', async () => {
    const reply = await apiSignIn(env.service);
    const ws = reply.workspaces[0].id;
    const spelt = { 'report\u202egpj.exe.md': 'reportgpj.exe.md', '\u2066合同\u2069.txt': '合同.txt' };
    for (const name of Object.keys(spelt)) await control('POST', '/__control/knowledge/file', { workspaceId: ws, name, content: Buffer.from('x').toString('base64') });
    const { page } = await openPanel();
    const shown = await names(page);
    for (const text of Object.values(spelt)) assert.ok(shown.includes(text), `${text} in ${shown.join(', ')}`);
    assert.ok(shown.every((n) => !/[\u202a-\u202e\u2066-\u2069]/.test(n)));
    await panel(page).getByTitle('平铺模式').click();
    const tiles = await panel(page).locator('.kb-tile-name').allTextContents();
    assert.ok(tiles.every((n) => !/[\u202a-\u202e\u2066-\u2069]/.test(n)));
    assert.ok(tiles.includes('reportgpj.exe.md'));
  });
});

describe('a huge trash', () => {
  test('20,000 entries in the trash draw only the rows in view', async () => {
    const { page } = await openPanel();
    const trash = Array.from({ length: 20_000 }, (_, i) => ({ id: `t${i}`, name: `删除的文件 ${i}.txt`, parentId: null, isFolder: false, size: 10, deletedAt: '2026-12-01T00:00:00Z' }));
    // Too large for the stand-in's control body: the page's own route answers the trash call.
    await page.route(/\/api\/knowledge\/files\?.*trash=1/, (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ files: trash }) }));
    await panel(page).getByRole('tab', { name: /回收站/ }).click();
    await panel(page).locator('.kb-trash .kb-name-text').getByText('删除的文件 0.txt', { exact: true }).waitFor();
    const drawn = await panel(page).locator('.kb-trash .kb-list-row').count();
    assert.ok(drawn > 5 && drawn < 100, `${drawn} rows drawn`);
    // The last one is reached by scrolling.
    await panel(page).locator('.kb-trash .kb-entries').evaluate((el) => (el.scrollTop = el.scrollHeight));
    await panel(page).locator('.kb-trash .kb-name-text').getByText('删除的文件 19999.txt', { exact: true }).waitFor();
  });
});
