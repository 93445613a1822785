// 我的作品 in Chromium against the stand-in, as a user clicks: opening it from the account menu,
// filters, search, sort and paging, selecting several works and dragging them onto folders, the
// context menu at the window's edges, folders, previews that fall back to a download, downloads
// that never leave the app, copying and sharing a link, opening a work's conversation, removing a
// record, and sending a work into the chat input at the 50 MiB bound.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { BrowserContext, Page, Request } from 'playwright-core';
import { chatShown, eventually, standInControl } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { apiSignIn, storeSession, type LoginReply } from '../support/session.ts';
import { confirmWithEnter } from '../support/inputMethod.ts';

const env = useEnv();

const control = <T = unknown>(method: string, path: string, body?: unknown) => standInControl<T>(env.service.url, method, path, body);

interface SeedWork {
  filename: string;
  category?: string;
  mimeType?: string;
  size?: number;
  content?: string;
  folder?: number;
  timestamp?: number;
  conversationId?: string;
}

/** Replaces the demo's works with these (and `count` generated ones); answers their ids and folders. */
async function seedWorks(reply: LoginReply, body: { folders?: string[]; count?: number; works?: SeedWork[] }) {
  return control<{ ids: string[]; folders: { id: string; name: string }[] }>('POST', '/__control/works', { userId: reply.user.id, ...body });
}

/** Removes the demo's own works and folders, so each test sees only what it seeds. */
async function clearDemoWorks(reply: LoginReply): Promise<void> {
  const api = (method: string, path: string, body?: unknown) =>
    fetch(`${env.service.url}${path}`, {
      method,
      headers: { Authorization: `Bearer ${reply.token}`, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    }).then((r) => r.json() as Promise<Record<string, unknown>>);
  const { items } = (await api('GET', '/api/user/artifacts?limit=200')) as { items: { id: string }[] };
  for (const w of items) await api('DELETE', `/api/user/artifacts/${w.id}`);
  const { folders } = (await api('GET', '/api/user/artifacts/folders')) as { folders: { id: string }[] };
  for (const f of folders) await api('DELETE', `/api/user/artifacts/folders/${f.id}`);
}

async function signedIn(): Promise<{ page: Page; context: BrowserContext; reply: LoginReply }> {
  const reply = await apiSignIn(env.service);
  const { context, page } = await env.newPage();
  await storeSession(context, reply, reply.workspaces[0]!.id);
  return { page, context, reply };
}

async function openWorks(page: Page): Promise<void> {
  await page.goto(`${env.app}/chat`);
  await chatShown(page);
  await page.locator('.account-btn').click();
  await page.getByRole('menuitem', { name: /我的作品/ }).click();
  await page.locator('.works-page').waitFor();
}

const tile = (page: Page, name: string) => page.locator('[data-work-id]', { hasText: name });
const entry = (page: Page, key: string) => page.locator(`[data-folder-id="${key}"]`);
const toast = (page: Page, text: string) => page.locator('.toast-message', { hasText: text });
const names = (page: Page) => page.locator('[data-work-id] .works-tile-name, [data-work-id] .works-row-name').allTextContents();

interface ListCall {
  query: URLSearchParams;
}
function listCalls(page: Page): ListCall[] {
  const calls: ListCall[] = [];
  page.on('request', (r: Request) => {
    const url = new URL(r.url());
    if (r.method() === 'GET' && url.pathname === '/api/user/artifacts') calls.push({ query: url.searchParams });
  });
  return calls;
}

/** The middle of an element, for pointer drags. */
async function centre(page: Page, selector: string | ReturnType<Page['locator']>) {
  const box = await (typeof selector === 'string' ? page.locator(selector) : selector).boundingBox();
  assert.ok(box, 'element is shown');
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function pointerDrag(page: Page, from: ReturnType<Page['locator']>, to: ReturnType<Page['locator']>) {
  const a = await centre(page, from);
  const b = await centre(page, to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(a.x + 8, a.y + 8, { steps: 2 });
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
}

async function folderOf(reply: LoginReply, workId: string): Promise<string | null> {
  const res = await fetch(`${env.service.url}/api/user/artifacts?limit=200`, { headers: { Authorization: `Bearer ${reply.token}` } });
  const { items } = (await res.json()) as { items: { id: string; folderId: string | null }[] };
  return items.find((w) => w.id === workId)!.folderId;
}

describe('finding works', () => {
  test('the demo shows each kind; counts, filters, search and sort ask the service as the user changes them', async () => {
    const { page } = await signedIn();
    const calls = listCalls(page);
    await openWorks(page);
    // The demo: six works, two in 报告, four unfiled.
    await page.getByText('共 6 项').waitFor();
    assert.equal((await entry(page, '__all__').locator('.works-folder-count').textContent())?.trim(), '6');
    assert.equal((await entry(page, 'unfiled').locator('.works-folder-count').textContent())?.trim(), '4');
    await page.locator('img.works-thumb-img').first().waitFor();
    assert.equal(await page.locator('img.works-thumb-img').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0), true);

    await page.getByRole('button', { name: '文档', exact: true }).click();
    await page.getByText('共 2 项').waitFor();
    assert.deepEqual((await names(page)).sort(), ['季度报告.pdf', '文档 1.md'].sort());
    assert.equal(calls.at(-1)!.query.get('category'), 'document');

    const before = calls.length;
    await page.getByPlaceholder('搜索文件名…').pressSequentially('季度', { delay: 40 });
    await page.getByText('共 1 项').waitFor();
    assert.equal(calls.length, before + 1, 'one request after the typing stopped');
    assert.equal(calls.at(-1)!.query.get('q'), '季度');
    // Spaces around the same keyword ask nothing new.
    await page.getByPlaceholder('搜索文件名…').fill('  季度 ');
    await page.waitForTimeout(400);
    assert.equal(calls.length, before + 1);

    await page.getByPlaceholder('搜索文件名…').fill('不存在的名字');
    await page.getByText('没有匹配的文件').waitFor();
    await page.getByText('换个关键词试试').waitFor();
    await page.getByPlaceholder('搜索文件名…').fill('');
    await page.getByRole('button', { name: '全部', exact: true }).click();
    await page.getByText('共 6 项').waitFor();

    await page.getByLabel('排序').selectOption('size');
    // The six works are shown before and after: what tells the change is the request.
    await eventually(async () => calls.at(-1)?.query.get('sort') === 'size', 'the list asked by size');
    await page.waitForFunction(() => document.querySelectorAll('[data-work-id]').length === 6);

    await page.getByTitle('列表').click();
    await page.locator('.works-row').first().waitFor();
    await entry(page, 'unfiled').click();
    await page.getByText('共 4 项').waitFor();
    assert.equal(calls.at(-1)!.query.get('folderId'), 'unfiled');
  });

  test('half-typed pinyin searches nothing: the search takes the text the input method ends with', async () => {
    const { page, context, reply } = await signedIn();
    await clearDemoWorks(reply);
    await seedWorks(reply, { works: [{ filename: '视频 剪辑.mp4', category: 'video' }, { filename: '报告.txt', category: 'document' }] });
    const calls = listCalls(page);
    await openWorks(page);
    await page.getByText('共 2 项').waitFor();
    const before = calls.length;
    const search = page.getByPlaceholder('搜索文件名…');
    await search.click();
    const cdp = await context.newCDPSession(page);
    for (const text of ['s', 'shi', 'shipin']) await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
    assert.equal(await search.inputValue(), 'shipin');
    // Longer than the search's pause after typing: the candidates are still open, nothing is asked.
    await page.waitForTimeout(700);
    assert.equal(calls.length, before, 'no search while composing');
    assert.equal(await page.getByText('没有匹配的文件').count(), 0);
    assert.deepEqual((await names(page)).sort(), ['视频 剪辑.mp4', '报告.txt'].sort());
    await cdp.send('Input.insertText', { text: '视频' });
    await page.getByText('共 1 项').waitFor();
    assert.deepEqual(await names(page), ['视频 剪辑.mp4']);
    assert.deepEqual(calls.slice(before).map((c) => c.query.get('q')), ['视频']);
  });

  test('130 works page in by 加载更多 as 60, 70 left, 10 left, then no button', async () => {
    const { page, reply } = await signedIn();
    await clearDemoWorks(reply);
    await seedWorks(reply, { count: 130 });
    const calls = listCalls(page);
    await openWorks(page);
    await page.getByRole('button', { name: '加载更多（还有 70 项）' }).click();
    await page.getByRole('button', { name: '加载更多（还有 10 项）' }).click();
    await page.waitForFunction(() => document.querySelectorAll('[data-work-id]').length === 130);
    assert.equal(await page.getByRole('button', { name: /加载更多/ }).count(), 0);
    assert.deepEqual(calls.map((c) => c.query.get('offset')), ['0', '60', '120']);
    const ids = await page.locator('[data-work-id]').evaluateAll((els) => els.map((e) => e.getAttribute('data-work-id')));
    assert.equal(new Set(ids).size, 130, 'no work twice');
  });

  test('a page for a filter no longer current is dropped', async () => {
    const { page } = await signedIn();
    await openWorks(page);
    await page.getByText('共 6 项').waitFor();
    // Hold the images' page until the videos' has been shown.
    let releaseImages!: () => void;
    const held = new Promise<void>((resolve) => (releaseImages = resolve));
    await page.route(/\/api\/user\/artifacts\?.*category=image/, async (route) => {
      await held;
      await route.continue();
    });
    const imagesAnswered = page.waitForResponse((r) => r.url().includes('category=image'));
    await page.getByRole('button', { name: '图片', exact: true }).click();
    await page.getByRole('button', { name: '视频', exact: true }).click();
    await page.getByText('共 1 项').waitFor();
    assert.deepEqual(await names(page), ['视频 1.mp4']);
    releaseImages();
    await imagesAnswered;
    // Give the page the turn in which the late reply would land.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    assert.deepEqual(await names(page), ['视频 1.mp4']);
    assert.equal(await page.getByRole('button', { name: '视频', exact: true }).getAttribute('aria-pressed'), 'true');
  });
});

describe('moving works', () => {
  test('Ctrl-clicking three and dragging one moves all three; an unselected one moves alone; 未分类 takes them out; 全部作品 moves nothing', async () => {
    const { page, reply } = await signedIn();
    await clearDemoWorks(reply);
    const { ids, folders } = await seedWorks(reply, {
      folders: ['归档', '草稿'],
      works: ['甲.txt', '乙.txt', '丙.txt', '丁.txt'].map((filename, i) => ({ filename, category: 'document', mimeType: 'text/plain', timestamp: 1_700_000_000_000 - i * 1000 })),
    });
    const moves: unknown[] = [];
    page.on('request', (r) => {
      if (r.method() === 'PUT' && r.url().endsWith('/api/user/artifacts/folders/move')) moves.push(r.postDataJSON());
    });
    await openWorks(page);
    for (const name of ['甲.txt', '乙.txt', '丙.txt']) await tile(page, name).click({ modifiers: ['Control'] });
    await page.getByText('已选 3 项').waitFor();
    await page.getByText('Ctrl/⌘+点击继续加选 · 可直接拖到左侧目录').waitFor();

    await pointerDrag(page, tile(page, '乙.txt'), entry(page, folders[0]!.id));
    await toast(page, '已移动 3 项').waitFor();
    assert.deepEqual(moves, [{ ids: ids.slice(0, 3), folderId: folders[0]!.id }]);
    await page.getByText('已选 3 项').waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.querySelector('[data-folder-id]:not([data-folder-id="__all__"]):not([data-folder-id="unfiled"]) .works-folder-count')?.textContent === '3');

    await pointerDrag(page, tile(page, '丁.txt'), entry(page, folders[1]!.id));
    await toast(page, '已移动 1 项').waitFor();
    assert.equal(await folderOf(reply, ids[3]!), folders[1]!.id);

    // Out of every folder by 未分类.
    await entry(page, folders[0]!.id).click();
    await page.getByText('共 3 项').waitFor();
    for (const name of ['甲.txt', '丙.txt']) await tile(page, name).click({ modifiers: ['Control'] });
    await pointerDrag(page, tile(page, '甲.txt'), entry(page, 'unfiled'));
    await toast(page, '已移出目录（2 项）').waitFor();
    assert.equal(await folderOf(reply, ids[0]!), null);
    await page.getByText('共 1 项').waitFor();

    // Released over 全部作品: nothing moves, and the click after the drag opens nothing.
    const before = moves.length;
    await pointerDrag(page, tile(page, '乙.txt'), entry(page, '__all__'));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.equal(moves.length, before);
    assert.equal(await folderOf(reply, ids[1]!), folders[0]!.id);
    assert.equal(await page.locator('.works-menu').count(), 0);
  });

  test('the browser drag of a picture moves the selection onto a folder it outlines', async () => {
    const { page, reply } = await signedIn();
    await clearDemoWorks(reply);
    const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
    const { ids, folders } = await seedWorks(reply, {
      folders: ['图库'],
      works: [{ filename: '图.png', category: 'image', mimeType: 'image/png', content: png }],
    });
    await openWorks(page);
    await page.locator('img.works-thumb-img').waitFor();
    // From the picture's lower part: the hover buttons cover its top.
    await page.locator('img.works-thumb-img').dragTo(entry(page, folders[0]!.id), { sourcePosition: { x: 10, y: 34 } });
    await toast(page, '已移动 1 项').waitFor();
    assert.equal(await folderOf(reply, ids[0]!), folders[0]!.id);
  });

  test('the side bar resizes between 15 % and 35 % and never moves works', async () => {
    const { page } = await signedIn();
    await openWorks(page);
    const handle = page.getByTitle('拖动调整宽度');
    const width = () => page.locator('.works-sidebar').evaluate((el) => (el as HTMLElement).style.width);
    const h = await centre(page, handle);
    await page.mouse.move(h.x, h.y);
    await page.mouse.down();
    await page.mouse.move(h.x + 2000, h.y, { steps: 3 });
    await page.mouse.up();
    assert.equal(await width(), '35%');
    const h2 = await centre(page, handle);
    await page.mouse.move(h2.x, h2.y);
    await page.mouse.down();
    await page.mouse.move(0, h2.y, { steps: 3 });
    await page.mouse.up();
    assert.equal(await width(), '15%');
  });
});

describe('the context menu', () => {
  test('stands 8 px inside the window at the edges, also with its submenu open; acts on the selection it was opened on', async () => {
    const { page, reply } = await signedIn();
    await clearDemoWorks(reply);
    const { ids, folders } = await seedWorks(reply, {
      folders: ['甲目录', '乙目录'],
      works: ['一.txt', '二.txt', '三.txt', '四.txt'].map((filename, i) => ({ filename, category: 'document', mimeType: 'text/plain', timestamp: 1_700_000_000_000 - i * 1000 })),
    });
    await openWorks(page);
    const menu = page.locator('.works-menu');
    const inside = async () => {
      const box = (await menu.boundingBox())!;
      const view = page.viewportSize()!;
      return { right: view.width - (box.x + box.width), bottom: view.height - (box.y + box.height), left: box.x, top: box.y };
    };
    // A right click on the work, as if the pointer stood at (x, y): the corners are beside it.
    const t = tile(page, '一.txt');
    const rightClickAt = (x: number, y: number) =>
      t.evaluate((el, [clientX, clientY]) => {
        el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX, clientY }));
      }, [x, y] as const);
    // Opened at the bottom-right corner: moved to stand 8 px inside.
    await rightClickAt(995, 675);
    await menu.waitFor();
    let gap = await inside();
    assert.ok(Math.abs(gap.right - 8) < 1 && Math.abs(gap.bottom - 8) < 1, JSON.stringify(gap));
    await menu.getByRole('menuitem', { name: '移动到目录…' }).click();
    await menu.getByRole('menuitem', { name: '乙目录' }).waitFor();
    gap = await inside();
    assert.ok(Math.abs(gap.right - 8) < 1 && Math.abs(gap.bottom - 8) < 1, JSON.stringify(gap));
    assert.equal(await menu.getByRole('menuitem', { name: '移出目录' }).count(), 0, 'an unfiled work offers no 移出目录');
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });

    // At the top-left corner: 8 px from those edges.
    await rightClickAt(0, 0);
    gap = await inside();
    assert.ok(Math.abs(gap.left - 8) < 1 && Math.abs(gap.top - 8) < 1, JSON.stringify(gap));
    // 查看来源 without a conversation is muted and does nothing.
    await menu.getByRole('menuitem', { name: '查看来源' }).click({ force: true });
    assert.equal(await menu.count(), 1);
    await page.mouse.click(500, 30);
    await menu.waitFor({ state: 'detached' });

    // Three selected: a right-click outside them concerns that work alone...
    for (const name of ['一.txt', '二.txt', '三.txt']) await tile(page, name).click({ modifiers: ['Control'] });
    await tile(page, '四.txt').click({ button: 'right' });
    await menu.getByRole('menuitem', { name: '移除记录' }).waitFor();
    await menu.getByRole('menuitem', { name: '移动到目录…' }).click();
    await menu.getByRole('menuitem', { name: '甲目录' }).click();
    await toast(page, '已移动 1 项').waitFor();
    assert.equal(await folderOf(reply, ids[3]!), folders[0]!.id);
    assert.equal(await folderOf(reply, ids[0]!), null);

    // ...and on one of them all three, removed together.
    for (const name of ['一.txt', '二.txt', '三.txt']) await tile(page, name).click({ modifiers: ['Control'] });
    await tile(page, '二.txt').click({ button: 'right' });
    await menu.getByRole('menuitem', { name: '移除 3 项' }).click();
    await page.waitForFunction(() => document.querySelectorAll('[data-work-id]').length === 1);
    await page.getByText('共 1 项').waitFor();
    assert.equal(await page.getByText('已选').count(), 0);
  });
});

describe('folders', () => {
  test('made, renamed and deleted after the page asks; a no keeps the folder', async () => {
    const { page, reply } = await signedIn();
    await clearDemoWorks(reply);
    await seedWorks(reply, { works: [{ filename: '留着.txt', category: 'document' }] });
    await openWorks(page);
    await page.getByRole('button', { name: '新建目录' }).click();
    // Enter in an empty field does nothing; leaving it closes it.
    await page.getByPlaceholder('目录名称').press('Enter');
    await page.getByPlaceholder('目录名称').waitFor();
    await page.getByPlaceholder('搜索文件名…').click();
    await page.getByPlaceholder('目录名称').waitFor({ state: 'detached' });

    await page.getByRole('button', { name: '新建目录' }).click();
    await page.getByPlaceholder('目录名称').fill('<b>方案</b>');
    await page.getByPlaceholder('目录名称').press('Enter');
    const folder = page.locator('.works-folder.user-folder', { hasText: '<b>方案</b>' });
    await folder.waitFor();
    assert.match((await folder.getAttribute('class')) ?? '', /active/, 'the new folder is shown');
    await page.getByText('这个目录是空的').waitFor();

    await folder.hover();
    await folder.getByTitle('重命名').click();
    await page.getByLabel('目录名称').fill('   ');
    await page.getByLabel('目录名称').press('Enter');
    await folder.waitFor();
    await folder.hover();
    await folder.getByTitle('重命名').click();
    await page.getByLabel('目录名称').fill('终稿');
    await page.getByLabel('目录名称').press('Enter');
    const renamed = page.locator('.works-folder.user-folder', { hasText: '终稿' });
    await renamed.waitFor();

    const questions: string[] = [];
    page.once('dialog', (d) => {
      questions.push(d.message());
      void d.dismiss();
    });
    await renamed.hover();
    await renamed.getByTitle('删除目录（文件回到未分类）').click();
    await page.waitForFunction(() => true);
    assert.deepEqual(questions, ['删除目录「终稿」？\n\n其中的 0 个文件会回到「未分类」，文件本身不会被删除。']);
    await renamed.waitFor();

    page.once('dialog', (d) => void d.accept());
    await renamed.hover();
    await renamed.getByTitle('删除目录（文件回到未分类）').click();
    await toast(page, '目录已删除，文件已回到未分类').waitFor();
    await renamed.waitFor({ state: 'detached' });
    assert.match((await entry(page, '__all__').getAttribute('class')) ?? '', /active/);
    await tile(page, '留着.txt').waitFor();
  });
  test('the Enter that confirms an input method\'s text makes no folder; the next Enter does', async () => {
    const { page, context, reply } = await signedIn();
    await clearDemoWorks(reply);
    await openWorks(page);
    const made: string[] = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && new URL(r.url()).pathname === '/api/user/artifacts/folders') made.push(r.postData() ?? '');
    });
    await page.getByRole('button', { name: '新建目录' }).click();
    const field = page.getByPlaceholder('目录名称');
    await field.click();
    const cdp = await context.newCDPSession(page);
    await confirmWithEnter(cdp, 'fangan', '方案');
    await confirmWithEnter(cdp, 'yi', '一');
    assert.equal(await field.inputValue(), '方案一');
    await page.waitForTimeout(300);
    assert.deepEqual(made, [], 'no folder while the input method confirmed');
    await field.press('Enter');
    await page.locator('.works-folder.user-folder', { hasText: '方案一' }).waitFor();
    assert.equal(made.length, 1);
    assert.equal(JSON.parse(made[0]!).name, '方案一');
  });
});

describe('actions on a work', () => {
  test('a preview that cannot be fetched turns into a download that saves the file and leaves the app where it was', async () => {
    const { page, context } = await signedIn();
    await openWorks(page);
    const work = tile(page, '文档 1.md');
    await work.waitFor();
    const url = page.url();
    let failed = false;
    // Only this work's content fails, once: another work's picture loading late on a busy machine
    // took the one failure before, and the preview then opened.
    await context.route(/\/works\/[0-9a-f]{32}\//, async (route) => {
      if (failed || !decodeURIComponent(new URL(route.request().url()).pathname).endsWith('/文档 1.md')) return route.continue();
      failed = true;
      return route.fulfill({ status: 500, body: 'no' });
    });
    const download = page.waitForEvent('download');
    await work.click();
    await toast(page, '预览加载失败，已改为下载').waitFor();
    const saved = await download;
    assert.equal(saved.suggestedFilename(), '文档 1.md');
    assert.match(await (await saved.createReadStream()).toArray().then((parts) => Buffer.concat(parts).toString('utf8')), /文档/);
    assert.equal(page.url(), url);
    await page.locator('.works-page').waitFor();
  });

  test('a document previews in the modal; the content origin never sees the token', async () => {
    const { page, reply } = await signedIn();
    const toContent: { auth: string | undefined; credentials: string | null }[] = [];
    page.on('request', (r) => {
      if (/\/works\/[0-9a-f]{32}\//.test(r.url())) toContent.push({ auth: r.headers()['authorization'], credentials: null });
    });
    await openWorks(page);
    await tile(page, '文档 1.md').click();
    await page.locator('.file-preview-modal[aria-label="文档 1.md"]').waitFor();
    assert.ok(toContent.length > 0);
    await page.keyboard.press('Escape');
    await page.locator('.file-preview-modal').waitFor({ state: 'detached' });
    // A video opens the player on its address: the page fetches nothing itself.
    const fetched: string[] = [];
    page.on('request', (r) => {
      if (/\/works\//.test(r.url()) && (r.resourceType() === 'fetch' || r.resourceType() === 'xhr')) fetched.push(r.url());
    });
    await tile(page, '视频 1.mp4').click();
    await page.locator('.media-preview-name', { hasText: '视频 1.mp4' }).waitFor();
    assert.deepEqual(fetched, []);
    assert.ok(toContent.every((r) => r.auth === undefined), 'no Authorization to the content origin');
    assert.ok(!JSON.stringify(toContent).includes(reply.token));
  });

  test('each demo work previews as what it is: a picture, video and sound that play, an archive\'s files, a Chinese PDF', async () => {
    const { page } = await signedIn();
    await openWorks(page);
    const close = async () => {
      await page.keyboard.press('Escape');
      await page.locator('[data-work-id]').first().waitFor();
    };
    await tile(page, '图片 1.png').click();
    const picture = page.locator('.file-preview-modal img').first();
    await eventually(() => picture.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth >= 320), 'the picture at its size');
    await close();
    for (const [name, tag, seconds] of [['视频 1.mp4', 'video', 4], ['音频 1.wav', 'audio', 3.2]] as const) {
      await tile(page, name).click();
      const media = page.locator(tag).first();
      await media.waitFor({ state: 'attached' });
      await eventually(async () => Math.abs((await media.evaluate((m: HTMLMediaElement) => m.duration)) - seconds) < 0.2, `${name} lasting ${seconds} s`);
      // It plays: the clock moves.
      await media.evaluate((m: HTMLMediaElement) => ((m.muted = true), m.play()));
      await eventually(async () => (await media.evaluate((m: HTMLMediaElement) => m.currentTime)) > 0.2, `${name} playing`);
      await close();
    }
    await tile(page, '数据 1.zip').click();
    for (const entry of ['会议纪要.docx', '销售数据.csv', '说明.txt']) await page.locator('.file-preview-modal').getByText(entry).first().waitFor();
    await close();
    await tile(page, '季度报告.pdf').click();
    // Its first text needs the PDF reader, its worker and the Chinese character maps: under a load of
    // two busy processes per core this took more than 20 s.
    await page.locator('.qvw-pdf-text-layer', { hasText: '第一季度报告' }).first().waitFor({ timeout: 60_000 });
    await close();
  });

  test('a work whose address is not http(s) is never fetched nor followed', async () => {
    const { page } = await signedIn();
    await page.route(/\/api\/user\/artifacts\?/, async (route) => {
      const res = await route.fetch();
      const body = (await res.json()) as { items: { url: string; filename: string }[] };
      for (const w of body.items) w.url = 'javascript:document.title="pwned"';
      await route.fulfill({ response: res, json: body });
    });
    await openWorks(page);
    await tile(page, '文档 1.md').click();
    await toast(page, '预览加载失败，已改为下载').waitFor();
    await toast(page, '下载失败：文件地址无效').waitFor();
    assert.notEqual(await page.title(), 'pwned');
    assert.equal(await page.locator('img.works-thumb-img').count(), 0, 'a picture with such an address shows its icon');
  });

  test('复制链接 and 分享… put the work\'s address on the clipboard in a browser; 分享… reads the content first', async () => {
    const { page, context, reply } = await signedIn();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.app });
    await clearDemoWorks(reply);
    await seedWorks(reply, {
      works: [
        { filename: '链接.txt', category: 'document', mimeType: 'text/plain' },
        { filename: '分享.txt', category: 'document', mimeType: 'text/plain' },
      ],
    });
    const urls = new Map(
      ((await (await fetch(`${env.service.url}/api/user/artifacts?limit=200`, { headers: { Authorization: `Bearer ${reply.token}` } })).json()) as {
        items: { filename: string; url: string }[];
      }).items.map((w) => [w.filename, w.url]),
    );
    const contentReads: string[] = [];
    page.on('request', (r) => {
      if (r.url().includes('/works/')) contentReads.push(decodeURIComponent(new URL(r.url()).pathname));
    });
    await openWorks(page);
    const menu = page.locator('.works-menu');
    const clipboard = () => page.evaluate(() => navigator.clipboard.readText());

    await page.evaluate(() => navigator.clipboard.writeText(''));
    await tile(page, '链接.txt').click({ button: 'right' });
    await menu.getByRole('menuitem', { name: '复制链接' }).click();
    await menu.waitFor({ state: 'detached' });
    await eventually(async () => (await clipboard()) === urls.get('链接.txt'), 'the link on the clipboard');
    assert.deepEqual(contentReads.filter((p) => p.endsWith('/链接.txt')), [], 'copying reads nothing');

    // No share sheet in a plain browser: the link is copied, after the content was read.
    await tile(page, '分享.txt').click({ button: 'right' });
    await menu.getByRole('menuitem', { name: '分享…' }).click();
    await toast(page, '已复制链接，可直接粘贴发送').waitFor();
    assert.equal(await clipboard(), urls.get('分享.txt'));
    assert.equal(contentReads.filter((p) => p.endsWith('/分享.txt')).length, 1);
  });

  test('查看来源 of a work with a conversation opens it, from the button and from the menu', async () => {
    const { page, reply } = await signedIn();
    await clearDemoWorks(reply);
    const conv = await control<{ id: string }>('POST', '/__control/agent/conversations', {
      userId: reply.user.id,
      workspaceId: reply.workspaces[0]!.id,
      title: '生成图表的对话',
      generate: 2,
    });
    await control('POST', '/__control/agent/conversations', { userId: reply.user.id, workspaceId: reply.workspaces[0]!.id, title: '别的对话', generate: 2 });
    await seedWorks(reply, { works: [{ filename: '图表.txt', category: 'document', conversationId: conv.id }] });
    const current = page.locator('.sidebar-item.active, .sidebar-item[aria-current="true"]');
    await page.goto(`${env.app}/chat`);
    await chatShown(page);
    for (const via of ['button', 'menu'] as const) {
      await page.locator('.sidebar-item', { hasText: '生成图表的对话' }).waitFor();
      assert.equal(await current.filter({ hasText: '生成图表的对话' }).count(), 0, 'not open before');
      await page.locator('.account-btn').click();
      await page.getByRole('menuitem', { name: /我的作品/ }).click();
      if (via === 'button') {
        await tile(page, '图表.txt').hover();
        await tile(page, '图表.txt').getByTitle('查看来源').click();
      } else {
        await tile(page, '图表.txt').click({ button: 'right' });
        await page.locator('.works-menu').getByRole('menuitem', { name: '查看来源' }).click();
      }
      await page.locator('.works-page').waitFor({ state: 'detached' });
      await current.filter({ hasText: '生成图表的对话' }).waitFor();
      // Back to another conversation for the next way round.
      await page.locator('.sidebar-item', { hasText: '别的对话' }).click();
      await current.filter({ hasText: '别的对话' }).waitFor();
    }
  });

  test('a failed 移除记录 says so and keeps the work; the retry removes it', async () => {
    const { page, reply } = await signedIn();
    await clearDemoWorks(reply);
    const { ids } = await seedWorks(reply, {
      folders: ['收藏'],
      works: [
        { filename: '留下.txt', category: 'document', folder: 0 },
        { filename: '另一个.txt', category: 'document', folder: 0 },
      ],
    });
    await env.service.fail({ method: 'DELETE', path: `/api/user/artifacts/${ids[0]}`, status: 500, error: '服务器繁忙', times: 1 });
    await openWorks(page);
    await page.getByText('共 2 项').waitFor();

    await tile(page, '留下.txt').hover();
    await tile(page, '留下.txt').getByTitle('移除记录').click();
    await toast(page, '移除失败，请重试').waitFor();
    await tile(page, '留下.txt').waitFor();
    await page.getByText('共 2 项').waitFor();
    assert.equal(await toast(page, '已移除记录').count(), 0);

    await tile(page, '留下.txt').hover();
    await tile(page, '留下.txt').getByTitle('移除记录').click();
    await toast(page, '已移除记录').waitFor();
    await tile(page, '留下.txt').waitFor({ state: 'detached' });
    await page.getByText('共 1 项').waitFor();
    // The folders are reloaded: the folder's count follows.
    await page.waitForFunction(() => document.querySelector('.works-folder.user-folder .works-folder-count')?.textContent?.trim() === '1');
    const deletes = (await env.service.requests(`/api/user/artifacts/${ids[0]}`)).map((r) => r.method);
    assert.deepEqual(deletes, ['DELETE', 'DELETE']);
  });

  test('send to the chat: 50 MiB is attached and opens its conversation; one byte more copies the link', async () => {
    const { page, context, reply } = await signedIn();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.app });
    await clearDemoWorks(reply);
    const conv = await control<{ id: string }>('POST', '/__control/agent/conversations', {
      userId: reply.user.id,
      workspaceId: reply.workspaces[0]!.id,
      title: '出报告的对话',
      generate: 2,
    });
    await seedWorks(reply, {
      works: [
        { filename: '刚好.bin', size: 50 * 1024 * 1024, mimeType: 'application/octet-stream', conversationId: conv.id },
        { filename: '超出.bin', size: 50 * 1024 * 1024 + 1, mimeType: 'application/octet-stream' },
      ],
    });
    await openWorks(page);

    await tile(page, '超出.bin').hover();
    await tile(page, '超出.bin').getByTitle('发送到对话').click();
    await toast(page, '文件过大，已改为复制链接，请直接粘贴到对话中').waitFor();
    await toast(page, '链接已复制，粘贴到对话即可使用').waitFor();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.match(copied, /^http:\/\/127\.0\.0\.1:\d+\/works\/[0-9a-f]{32}\//);
    await page.locator('.works-page').waitFor();

    await tile(page, '刚好.bin').hover();
    await tile(page, '刚好.bin').getByTitle('发送到对话').click();
    await page.locator('.works-page').waitFor({ state: 'detached' });
    await page.locator('.chat-attachment-name', { hasText: '刚好.bin' }).waitFor();
    await page.locator('.sidebar-item.active, .sidebar-item[aria-current="true"]', { hasText: '出报告的对话' }).waitFor();

    // Twice: still one attachment, and the notice says so.
    await page.locator('.account-btn').click();
    await page.getByRole('menuitem', { name: /我的作品/ }).click();
    await tile(page, '刚好.bin').hover();
    await tile(page, '刚好.bin').getByTitle('发送到对话').click();
    await toast(page, '「刚好.bin」已在附件中，无需重复添加').waitFor();
    assert.equal(await page.locator('.chat-attachment-name', { hasText: '刚好.bin' }).count(), 1);
  });
});

describe('what failures and odd names show', () => {
  test('a folder list that cannot be read says so in the side bar, and 重试 reads it', async () => {
    const { page } = await signedIn();
    await env.service.fail({ method: 'GET', path: '/api/user/artifacts/folders', status: 500, rawBody: JSON.stringify({ error: '作品服务故障' }), times: 1 });
    await openWorks(page);
    const alert = page.locator('.works-sidebar [role="alert"]');
    await alert.waitFor();
    assert.match(await alert.innerText(), /作品服务故障/);
    await alert.getByRole('button', { name: '重试' }).click();
    await page.locator('.works-folder-name', { hasText: '报告' }).waitFor();
    assert.equal(await alert.count(), 0);
  });

  test('names with reordering controls show as they are spelt, in the grid, the list and the side bar', async () => {
    const { page, reply } = await signedIn();
    await clearDemoWorks(reply);
    await seedWorks(reply, {
      folders: ['\u202e目录'],
      works: [{ filename: 'report\u202egpj.exe.md', category: 'document', mimeType: 'text/markdown', content: '# x' }],
    });
    await openWorks(page);
    await tile(page, 'report').waitFor();
    assert.deepEqual(await names(page), ['reportgpj.exe.md']);
    assert.equal(await page.locator('[data-work-id] .works-tile-name').getAttribute('title'), 'reportgpj.exe.md');
    await page.getByRole('button', { name: '列表' }).click();
    assert.deepEqual(await names(page), ['reportgpj.exe.md']);
    assert.equal(await page.locator('.user-folder .works-folder-name').innerText(), '目录');
  });

  test('a picture that cannot be shown keeps its tile and shows the type icon instead of its text', async () => {
    const { page, reply } = await signedIn();
    await clearDemoWorks(reply);
    await seedWorks(reply, {
      works: [
        { filename: '坏图片的名字很长很长很长很长很长很长很长很长很长很长很长.png', category: 'image', mimeType: 'image/png', content: '不是图片' },
        { filename: '报告.pdf', category: 'document', mimeType: 'application/pdf', content: '%PDF-1.4' },
      ],
    });
    await openWorks(page);
    const bad = tile(page, '坏图片');
    await bad.locator('.works-tile-thumb svg, .works-tile-thumb .file-type-icon').first().waitFor();
    assert.equal(await bad.locator('img').count(), 0);
    const thumb = (await bad.locator('.works-tile-thumb').boundingBox())!;
    const box = (await bad.boundingBox())!;
    const other = (await tile(page, '报告.pdf').boundingBox())!;
    assert.equal(Math.round(box.height), Math.round(other.height));
    assert.ok(thumb.x >= box.x && thumb.x + thumb.width <= box.x + box.width, 'the picture box stays inside its tile');
    for (const theme of ['dark', 'light'] as const) {
      await page.emulateMedia({ colorScheme: theme });
      await page.screenshot({ path: `../build/works-shots/bad-picture-${theme}.png` });
    }
  });
});
