// The settings page in Chromium against the stand-in, as a user clicks: opened from the sidebar's
// 设置 and 工作空间 and from a reply's settings links, the general tab's choices, the account's
// profile and password, the workspaces from creating to deleting, and the about links.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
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

interface Answered { method: string; path: string; status: number | null; body: unknown }
const requestsTo = (path: string) => control<Answered[]>('GET', `/__control/requests?path=${encodeURIComponent(path)}`);

async function signedIn(): Promise<{ page: Page; context: BrowserContext; reply: LoginReply }> {
  const reply = await apiSignIn(env.service);
  const { context, page } = await env.newPage();
  await storeSession(context, reply, reply.workspaces[0].id);
  await page.goto(`${env.app}/chat`);
  await chatShown(page);
  return { page, context, reply };
}

const settingsPage = (page: Page) => page.locator('.settings-frame');
const selectedTab = (page: Page) => settingsPage(page).locator('.settings-tab.active').innerText();

async function openThroughMenu(page: Page): Promise<void> {
  await page.locator('.account-btn').click();
  await page.getByRole('menuitem').filter({ hasText: /^设置$/ }).click();
  await settingsPage(page).waitFor();
}

async function closeSettings(page: Page): Promise<void> {
  await settingsPage(page).locator('.settings-header').getByRole('button', { name: '关闭' }).click();
  await settingsPage(page).waitFor({ state: 'detached' });
}

const toast = (page: Page, text: string) => page.locator('.toast, [class*="toast"]').filter({ hasText: text }).first();

async function confirm(page: Page): Promise<string> {
  const box = page.locator('.confirm-overlay');
  await box.waitFor();
  const text = await box.innerText();
  await box.getByRole('button', { name: '确认' }).click();
  await box.waitFor({ state: 'detached' });
  return text;
}

const shoot = shooter('settings');

// A 1 × 1 PNG.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

describe('opening the settings page', () => {
  test('设置 shows the last tab, 工作空间 always the workspaces; every tab in both themes', async () => {
    const { page } = await signedIn();
    await openThroughMenu(page);
    assert.equal(await selectedTab(page), '通用');
    await settingsPage(page).getByText('文件保存目录').waitFor();
    assert.equal(await settingsPage(page).locator('.set-dir-path').innerText(), '系统下载目录');
    assert.equal(await settingsPage(page).getByRole('button', { name: '恢复默认' }).count(), 0);

    for (const theme of ['dark', 'light'] as const) {
      await settingsPage(page).getByRole('tab', { name: '通用' }).click();
      await settingsPage(page).getByRole('button', { name: theme === 'dark' ? '暗色' : '亮色' }).click();
      await eventually(async () => (await page.evaluate(() => document.documentElement.getAttribute('data-theme'))) === (theme === 'dark' ? null : 'light'), 'the theme');
      await shoot(page, `general-${theme}`);
      for (const [tab, ready] of [
        ['账户', '个人资料'],
        ['工作空间', '默认'],
        ['关于岚序', '开源组件声明'],
      ] as const) {
        await settingsPage(page).getByRole('tab', { name: tab }).click();
        await settingsPage(page).getByText(ready).first().waitFor();
        await shoot(page, `${tab}-${theme}`);
      }
    }

    await settingsPage(page).getByRole('tab', { name: '工作空间' }).click();
    await closeSettings(page);
    await openThroughMenu(page);
    assert.equal(await selectedTab(page), '工作空间');
    await settingsPage(page).getByRole('tab', { name: '通用' }).click();
    await closeSettings(page);
    await page.getByRole('button', { name: '工作空间' }).click();
    await settingsPage(page).waitFor();
    assert.equal(await selectedTab(page), '工作空间');
  });

  test('a reply\'s settings links: usage opens the page on 用量统计, an unknown tab marks none, the bare prefix opens the connectors panel instead', async () => {
    const { page } = await signedIn();
    await control('POST', '/__control/agent/script', {
      steps: [
        { send: { type: 'agent_start' } },
        { send: { type: 'message_start' } },
        { text: '查看[用量](vyt://settings/usage)、[未知](vyt://settings/bogus)或[连接器](vyt://settings/)。' },
        { send: { type: 'agent_end' } },
      ],
    });
    await page.getByPlaceholder('输入消息...（↑/↓ 切换历史输入）').fill('看看设置');
    await page.getByPlaceholder('输入消息...（↑/↓ 切换历史输入）').press('Enter');
    const reply = page.locator('.msg-row[data-role="assistant"]').last();
    await reply.getByRole('button', { name: '用量' }).click();
    await settingsPage(page).waitFor();
    assert.equal(await selectedTab(page), '用量统计');
    await closeSettings(page);
    await reply.getByRole('button', { name: '未知' }).click();
    await settingsPage(page).waitFor();
    assert.equal(await settingsPage(page).locator('.settings-tab.active').count(), 0);
    assert.equal(await settingsPage(page).locator('.settings-content > *').count(), 0);
    await closeSettings(page);
    await reply.getByRole('button', { name: '连接器' }).click();
    // The connectors panel opens instead, on its first tab; the settings page stays closed.
    await page.locator('.connectors-page').getByRole('heading', { name: '连接器' }).waitFor();
    assert.equal(await page.locator('.connectors-page').getByRole('tab', { name: '平台账号' }).getAttribute('aria-selected'), 'true');
    assert.equal(await settingsPage(page).count(), 0);
  });
});

describe('general tab in a browser', () => {
  test('preferences hold after a reload; 检查更新 says the browser cannot update; 选择 says the program chooses folders', async () => {
    const { page } = await signedIn();
    await openThroughMenu(page);
    await settingsPage(page).getByRole('button', { name: '大' }).click();
    await settingsPage(page).getByRole('button', { name: '开机启动' }).click();
    const autoStart = settingsPage(page).getByRole('button', { name: '开机启动' });
    await eventually(async () => (await autoStart.getAttribute('aria-pressed')) === 'true', 'the switch turned on');
    await settingsPage(page).getByRole('button', { name: '选择' }).click();
    await page.locator('.toast-message', { hasText: '浏览器环境不支持选择文件保存目录，请在客户端中使用' }).waitFor();
    assert.equal(await settingsPage(page).locator('.set-dir-path').innerText(), '系统下载目录');
    await page.reload();
    await chatShown(page);
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--app-font-scale')), '1.15');
    await openThroughMenu(page);
    await settingsPage(page).getByRole('tab', { name: '关于岚序' }).click();
    await settingsPage(page).getByRole('button', { name: '检查更新' }).click();
    const notice = page.getByRole('alertdialog', { name: '检查更新失败' });
    await notice.getByText('浏览器环境不支持自动更新，请在客户端中使用').waitFor();
    await notice.getByRole('button', { name: '确定' }).click();
  });

  test('字体大小 reaches every family that follows it, and the member center keeps its sizes', async () => {
    const { page } = await signedIn();
    // A screen's stylesheet comes with its chunk: each screen is opened once, then its families are measured.
    const frameClose = () => page.locator('.settings-frame, .kb-panel, .works-page, .connectors-page').getByRole('button', { name: '关闭' }).first().click();
    await page.locator('.account-btn').click();
    await page.getByRole('menuitem', { name: '知识库' }).click();
    await page.locator('.kb-panel').getByText('知识图谱').click();
    await page.locator('.kg-legend, .kg-empty').first().waitFor();
    await frameClose();
    await page.locator('.account-btn').click();
    await page.getByRole('menuitem', { name: /我的作品/ }).click();
    await page.locator('.works-tile-name, .works-row-name').first().waitFor();
    await frameClose();
    await page.getByRole('button', { name: '连接器' }).click();
    await page.locator('.connectors-page').waitFor();
    await frameClose();
    await page.locator('.account-btn').click();
    await page.getByText('会员中心 / 充值').click();
    await page.locator('.bl-package').first().waitFor();
    // Each family's markup, the measured element marked.
    const follows: [string, string][] = [
      ['conversation list', '<div class="sidebar-list-title" data-m>最近</div>'],
      ['conversation title', '<span class="sidebar-item-title" data-m>对话</span>'],
      ['new chat and feature slots', '<button class="feature-slot-btn" data-m>连接器</button>'],
      ['chat title', '<h1 class="chat-title" data-m>标题</h1>'],
      ['chat empty state', '<div class="chat-empty-hint" data-m>开始</div>'],
      ['code block in a reply', '<div class="markdown-body"><div class="code-block-scroll"><pre><code data-m>x = 1</code></pre></div></div>'],
      ['code block header', '<div class="markdown-body"><div class="code-header" data-m>python</div></div>'],
      ['plain code block', '<div class="markdown-body"><pre><code data-m>x = 1</code></pre></div>'],
      ['knowledge list', '<span class="kb-name" data-m>文件</span>'],
      ['knowledge view buttons', '<div class="kb-view-switch"><button data-m>列表</button></div>'],
      ['knowledge empty state', '<div class="kb-empty" data-m>空</div>'],
      ['graph loading', '<div class="kg-loading" data-m>加载知识图谱...</div>'],
      ['graph tooltip', '<div class="kg-tooltip" data-m>节点</div>'],
      ['graph legend', '<div class="kg-legend" data-m>文档</div>'],
      ['graph detail', '<div class="kg-detail" data-m>详情</div>'],
      ['works tile', '<span class="works-tile-name" data-m>图片 1.png</span>'],
      ['works menu', '<div class="works-menu"><button data-m>预览</button></div>'],
      ['works empty state', '<div class="works-empty-title" data-m>暂无作品</div>'],
      ['credentials guide', '<div class="secrets-guide" data-m>没有 appSecret？</div>'],
      ['connector tabs', '<button class="secrets-platform" data-m>微信公众号</button>'],
      ['settings tabs', '<button class="settings-tab" data-m>通用</button>'],
    ];
    const fixed: [string, string][] = [
      ['member level badge', '<span class="bl-level-badge" data-m>PRO</span>'],
      ['package title', '<div class="bl-package"><div class="bl-package-title" data-m>新人体验包</div></div>'],
    ];
    const ratios = (families: [string, string][]) =>
      page.evaluate((list) => {
        const host = document.body.appendChild(document.createElement('div'));
        const root = document.documentElement.style;
        const out: Record<string, number> = {};
        for (const [name, html] of list) {
          host.innerHTML = html;
          const el = host.querySelector('[data-m]')!;
          root.setProperty('--app-font-scale', '1');
          const base = parseFloat(getComputedStyle(el).fontSize);
          root.setProperty('--app-font-scale', '1.15');
          out[name] = Math.round((parseFloat(getComputedStyle(el).fontSize) / base) * 100) / 100;
        }
        host.remove();
        return out;
      }, families);
    const expect = (families: [string, string][], ratio: number) => Object.fromEntries(families.map(([name]) => [name, ratio]));
    assert.deepEqual(await ratios(follows), expect(follows, 1.15));
    assert.deepEqual(await ratios(fixed), expect(fixed, 1));
  });

  test('清除数据 confirmed reloads with the user still signed in', async () => {
    const { page } = await signedIn();
    await openThroughMenu(page);
    await settingsPage(page).getByRole('button', { name: '清除数据' }).click();
    const load = page.waitForEvent('load');
    assert.match(await confirm(page), /确定要清除所有本地对话记录吗？此操作不可恢复。/);
    await load;
    await chatShown(page);
    assert.equal(await page.evaluate(() => localStorage.getItem('nestwise-chat')), null);
  });
});

describe('account tab', () => {
  test('a profile save shows in the sidebar; a wrong current password shows the service\'s message; a change remembers nothing when 记住密码 is off', async () => {
    const { page } = await signedIn();
    await openThroughMenu(page);
    await settingsPage(page).getByRole('tab', { name: '账户' }).click();
    const name = settingsPage(page).getByPlaceholder('请输入昵称');
    await name.fill('  <b>新名字</b>😀 ');
    await settingsPage(page).getByPlaceholder('未绑定').nth(1).fill('no-dot@host');
    await settingsPage(page).getByRole('button', { name: '保存修改' }).click();
    await toast(page, '邮箱格式不正确').waitFor();
    await settingsPage(page).getByPlaceholder('未绑定').nth(1).fill('');
    await settingsPage(page).getByRole('button', { name: '保存修改' }).click();
    await toast(page, '个人资料已保存').waitFor();
    const saved = (await requestsTo('/api/user/profile')).filter((r) => r.method === 'PATCH');
    assert.deepEqual(saved.at(-1)?.body, { name: '<b>新名字</b>😀', phone: DEMO.account });
    await settingsPage(page).locator('.set-avatar-name').getByText('<b>新名字</b>😀').waitFor();

    // The new password's hint shows whole in its field at 1000 px.
    const hint = settingsPage(page).getByPlaceholder('至少8位，含大小写字母、数字和特殊符号');
    const room = await hint.evaluate((el: HTMLInputElement) => {
      const s = getComputedStyle(el);
      const ctx = document.createElement('canvas').getContext('2d')!;
      ctx.font = `${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
      return { text: ctx.measureText(el.placeholder).width, box: el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight) };
    });
    assert.ok(room.text <= room.box, `the hint takes ${room.text} px of the field's ${room.box}`);
    await settingsPage(page).getByPlaceholder('请输入当前密码').fill('Wrong@2026');
    await settingsPage(page).getByPlaceholder('至少8位，含大小写字母、数字和特殊符号').fill('Newpass@2026');
    await settingsPage(page).getByPlaceholder('请再次输入新密码').fill('Newpass@2026');
    await settingsPage(page).getByRole('button', { name: '确认修改' }).click();
    await eventually(async () => (await requestsTo('/api/user/password'))[0]?.status != null, 'the password call');
    assert.equal((await requestsTo('/api/user/password'))[0]!.status, 400);
    // Still signed in, the fields kept.
    await chatShown(page);
    assert.equal(await settingsPage(page).getByPlaceholder('请输入当前密码').inputValue(), 'Wrong@2026');
    await settingsPage(page).getByPlaceholder('请输入当前密码').fill(DEMO.password);
    await settingsPage(page).getByRole('button', { name: '确认修改' }).click();
    await toast(page, '密码修改成功').waitFor();
    assert.equal(await settingsPage(page).getByPlaceholder('请输入当前密码').inputValue(), '');
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    assert.ok(!stored.includes('Newpass@2026'));
    assert.equal(await page.evaluate(() => localStorage.getItem('vyt_login_pwd')), null);
    await apiSignIn(env.service, DEMO.account, 'Newpass@2026');
  });

  test('a picture chosen through the avatar row reaches the service and shows there and in the sidebar; the same one again uploads again', async () => {
    const { page, reply } = await signedIn();
    await openThroughMenu(page);
    await settingsPage(page).getByRole('tab', { name: '账户' }).click();
    const row = settingsPage(page).getByRole('button', { name: '修改头像' });
    assert.equal(await row.locator('img').count(), 0, 'no avatar yet');
    const uploads = async () => (await requestsTo('/api/user/avatar')).filter((r) => r.method === 'POST');
    for (const round of [1, 2]) {
      const chooser = page.waitForEvent('filechooser');
      await row.click();
      await (await chooser).setFiles({ name: '头像.png', mimeType: 'image/png', buffer: PIXEL });
      await eventually(async () => (await uploads()).length === round && (await uploads())[round - 1]!.status === 200, `upload ${round}`);
    }
    await toast(page, '头像已更新').waitFor();
    // The service kept the very bytes, and the picture drawn is the one it serves (decoded, not a broken image).
    const me = await (await fetch(`${env.service.url}/api/user/me`, { headers: { Authorization: `Bearer ${reply.token}` } })).json() as { avatar: string };
    assert.match(me.avatar, /^\/api\/files\/avatars\/[0-9a-f]{32}\.png$/);
    assert.deepEqual(Buffer.from(await (await fetch(env.service.url + me.avatar)).arrayBuffer()), PIXEL);
    for (const img of [row.locator('img'), page.locator('.account-btn img')]) {
      await eventually(async () => (await img.getAttribute('src')) === env.service.url + me.avatar, 'the new avatar drawn');
      await eventually(() => img.evaluate((el: HTMLImageElement) => el.complete && el.naturalWidth === 1), 'the picture loaded');
    }
  });

  test('with 记住密码 on, the sign-in page offers the changed password, kept only encrypted', async () => {
    const { page } = await env.newPage();
    await openSignIn(page, env.app);
    await submitSignIn(page, env.service, DEMO.account, DEMO.password, { remember: true });
    await page.waitForURL('**/workspace');
    await page.getByRole('button', { name: '进入空间' }).click();
    await chatShown(page);
    await openThroughMenu(page);
    await settingsPage(page).getByRole('tab', { name: '账户' }).click();
    await settingsPage(page).getByPlaceholder('请输入当前密码').fill(DEMO.password);
    await settingsPage(page).getByPlaceholder('至少8位，含大小写字母、数字和特殊符号').fill('Other#2027x');
    await settingsPage(page).getByPlaceholder('请再次输入新密码').fill('Other#2027x');
    await settingsPage(page).getByRole('button', { name: '确认修改' }).click();
    await toast(page, '密码修改成功').waitFor();
    const stored = await page.evaluate(() => localStorage.getItem('vyt_login_pwd'));
    assert.ok(stored && !stored.includes('Other#2027x'));
    await page.evaluate(() => localStorage.removeItem('nestwise-auth'));
    await openSignIn(page, env.app);
    await eventually(async () => (await page.getByPlaceholder('请输入密码').inputValue()) === 'Other#2027x', 'the remembered password');
  });
});

describe('workspace tab', () => {
  test('creates, edits, switches and deletes; the default one cannot be deleted', async () => {
    const { page } = await signedIn();
    await page.getByRole('button', { name: '工作空间' }).click();
    const tab = settingsPage(page);
    await tab.getByRole('button', { name: '+ 新建' }).click();
    await page.getByPlaceholder('工作空间名称').fill('   ');
    await page.getByRole('button', { name: '创建' }).click();
    await page.getByText('工作空间名称必填').waitFor();
    await page.getByPlaceholder('工作空间名称').fill(' 测试空间 ');
    await page.getByPlaceholder('工作空间描述').fill(' 有空格的描述 ');
    await page.getByRole('button', { name: '创建' }).click();
    const row = tab.locator('.ws-row').filter({ hasText: '测试空间' });
    await row.waitFor();
    const created = (await requestsTo('/api/user/workspaces')).filter((r) => r.method === 'POST').at(-1);
    assert.deepEqual(created?.body, { name: '测试空间', description: ' 有空格的描述 ' });

    await row.getByRole('button', { name: '切换' }).click();
    await eventually(async () => (await tab.locator('.ws-row').first().innerText()).includes('测试空间'), 'the new one current and first');
    await tab.getByRole('button', { name: '平铺视图' }).click();
    await shoot(page, 'workspace-grid');
    await tab.getByRole('button', { name: '列表视图' }).click();

    const current = tab.locator('.ws-row').first();
    await current.getByRole('button', { name: '删除' }).click();
    assert.match(await confirm(page), /确定要删除当前工作空间「测试空间」吗？/);
    await toast(page, '工作空间「测试空间」已删除').waitFor();
    assert.equal(await tab.locator('.ws-row').filter({ hasText: '测试空间' }).count(), 0);
    const defaultRow = tab.locator('.ws-row').filter({ has: page.locator('.ws-badge.default') });
    assert.equal(await defaultRow.getByRole('button', { name: '删除' }).count(), 0);
  });

  test('a failed delete leaves the list and says why', async () => {
    const { page, reply } = await signedIn();
    await page.getByRole('button', { name: '工作空间' }).click();
    const tab = settingsPage(page);
    const other = tab.locator(`[data-workspace-id="${reply.workspaces[1]!.id}"]`);
    await other.waitFor();
    const count = await tab.locator('.ws-row').count();
    await env.service.fail({ method: 'DELETE', path: `/api/user/workspaces/${reply.workspaces[1]!.id}`, status: 500, error: '服务繁忙', times: 1 });
    await other.getByRole('button', { name: '删除' }).click();
    await confirm(page);
    await toast(page, '服务繁忙').waitFor();
    assert.equal(await tab.locator('.ws-row').count(), count);
  });
});

describe('about tab', () => {
  test('the published links, three links in their order, the built-in ones when the service fails; a click opens a window', async () => {
    const { page, context } = await signedIn();
    await openThroughMenu(page);
    await settingsPage(page).getByRole('tab', { name: '关于岚序' }).click();
    const labels = () => settingsPage(page).locator('.about-link').allInnerTexts();
    await eventually(async () => (await requestsTo('/api/about-links')).length === 1, 'the links asked for');
    assert.deepEqual((await labels()).map((l) => l.trim()), ['更新日志', '特色功能介绍', '最佳实践', '获取最新客户端', '用户协议', '隐私政策', '开源组件声明']);

    await control('PUT', '/__control/about-links', { reply: [
      { id: 3, label: '第三', url: `${env.service.url}/docs/c`, sort: 1 },
      { id: 1, label: '<i>第一</i>', url: `${env.service.url}/docs/a`, sort: 3 },
      { id: 2, label: '脚本', url: 'javascript:alert(1)', sort: 2 },
    ] });
    await settingsPage(page).getByRole('tab', { name: '通用' }).click();
    await settingsPage(page).getByRole('tab', { name: '关于岚序' }).click();
    await eventually(async () => (await labels()).map((l) => l.trim()).join('|') === '第三|<i>第一</i>|脚本', 'the three links');
    const popup = context.waitForEvent('page');
    await settingsPage(page).locator('.about-link').first().click();
    const opened = await popup;
    await opened.waitForLoadState();
    assert.equal(opened.url(), `${env.service.url}/docs/c`);
    // A script address opens nothing: after it, a valid link is clicked, and the window that link
    // opens is the only one that appears (a window from the script link would have come first).
    const opening: Page[] = [];
    const onPage = (p: Page) => opening.push(p);
    context.on('page', onPage);
    const pagesBefore = context.pages().length;
    await settingsPage(page).locator('.about-link').nth(2).click();
    const next = context.waitForEvent('page');
    await settingsPage(page).locator('.about-link').nth(1).click();
    await (await next).waitForLoadState();
    context.off('page', onPage);
    assert.deepEqual(opening.map((p) => p.url()), [`${env.service.url}/docs/a`]);
    assert.equal(context.pages().length, pagesBefore + 1);

    await control('PUT', '/__control/about-links', { reply: { not: 'a list' } });
    await settingsPage(page).getByRole('tab', { name: '通用' }).click();
    await settingsPage(page).getByRole('tab', { name: '关于岚序' }).click();
    await eventually(async () => (await labels()).length === 7, 'the built-in links');
    // The reply that is no list is said, not taken for an empty one.
    await settingsPage(page).locator('.list-failed').filter({ hasText: '服务返回的数据无效，请稍后重试' }).waitFor();
    assert.equal(await page.locator('.broadcast-bar').count(), 0);
  });
});
