// The connectors panel on the chat page, in Chromium against the stand-in, as a user clicks:
// platform accounts from adding to deleting, the hand-overs into the chat input, the custom-system
// form that survives closing (and keeps its password out of storage), and MCP services.
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { chatShown, standInControl } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { shooter } from '../support/shots.ts';
import { apiSignIn, storeSession, type LoginReply } from '../support/session.ts';

const env = useEnv();
beforeEach(async () => {
  await standInControl(env.service.url, 'DELETE', '/__control/agent/script');
});

const control = <T = unknown>(method: string, path: string, body?: unknown) => standInControl<T>(env.service.url, method, path, body);

interface Logged { method: string; path: string; body: unknown; status: number | null }
const requests = async (method: string, path: string) =>
  (await control<Logged[]>('GET', `/__control/requests?path=${encodeURIComponent(path)}`)).filter((r) => r.method === method);

interface Kept { id: string; name: string; isDefault: boolean; fields: Record<string, string> }
const kept = async (ws: string) => (await control<{ items: Kept[] }>('GET', `/__control/credentials?workspaceId=${ws}`)).items;

const shoot = shooter('conn');

/** The chat page of the demo user in its first workspace, with the connectors panel opened from the sidebar. */
async function openConnectors(theme: 'light' | 'dark' = 'dark'): Promise<{ page: Page; reply: LoginReply; ws: string }> {
  const reply = await apiSignIn(env.service);
  const { context, page } = await env.newPage();
  const ws = reply.workspaces[0]!.id;
  await storeSession(context, reply, ws);
  // The theme follows the system's until the user picks one.
  await page.emulateMedia({ colorScheme: theme });
  await page.goto(`${env.app}/chat`);
  await chatShown(page);
  await page.getByRole('button', { name: '连接器' }).click();
  await page.getByRole('heading', { name: '连接器' }).waitFor();
  return { page, reply, ws };
}

const panel = (page: Page) => page.locator('.connectors-page');
const toast = (page: Page, text: string) => page.locator('.toast').filter({ hasText: text }).first().waitFor();
const chatInput = (page: Page) => page.getByPlaceholder('输入消息...（↑/↓ 切换历史输入）');
const cardOf = (page: Page, name: string) => page.getByTestId('credential-card').filter({ has: page.locator('.secrets-card-name', { hasText: new RegExp(`^${name}$`) }) });

describe('platform accounts', () => {
  test('lists the seeded accounts by platform, with their tags, status and the expired one as 已过期', async () => {
    const { page } = await openConnectors();
    await page.getByText('管理常规平台的账号与凭据，助手会用它们完成发文、发布、数据回看等动作').waitFor();
    const platforms = page.locator('.secrets-platform');
    await platforms.first().waitFor();
    assert.deepEqual(await platforms.allInnerTexts().then((t) => t.map((x) => x.replace(/\s+/g, ' ').trim())), ['公 公众号 2', '抖 抖音 1', '视 视频号', '小 小红书 1', '自 自定义']);
    const main = cardOf(page, '公众号主号');
    assert.deepEqual(await main.locator('.secrets-tag').allInnerTexts(), ['默认', '有效', '密钥']);
    assert.deepEqual(await main.locator('.secrets-keys code').allInnerTexts(), ['appid', 'appsecret']);
    assert.equal(await cardOf(page, '备用号').locator('.secrets-tag').nth(0).innerText(), '账号受限');
    await shoot(page, 'connectors-platform-dark');
    await page.getByRole('tab', { name: /抖音/ }).click();
    // The service still says valid; the end of validity has passed.
    assert.deepEqual(await cardOf(page, '抖音号').locator('.secrets-tag').allInnerTexts(), ['默认', '已过期', '扫码登录态']);
    await page.getByRole('tab', { name: /视频号/ }).click();
    await page.getByText('还没有 视频号 账号，先在下面添加一个').waitFor();
    // A long-text template: the length line shows while typing.
    await page.getByPlaceholder('粘贴长文本凭据…').fill('a=1; b=2');
    await page.getByText('8 字符 · 明文可见，保存后即时加密').waitFor();
    await page.context().close();
  });

  test('adds an account with template and custom fields, refusing bad custom names first', async () => {
    const { page, ws } = await openConnectors('light');
    await page.locator('.secrets-platform').first().waitFor();
    await page.getByRole('button', { name: '添加公众号账号' }).click();
    await toast(page, '账号别名不能为空');
    await page.getByPlaceholder('如：主号').fill(' 新号 ');
    await page.getByRole('button', { name: '添加公众号账号' }).click();
    await toast(page, '「公众号」需要填写 appid');
    await page.getByPlaceholder('appid').fill(' wx123 ');
    await page.getByPlaceholder('填入后仅以密文保存').fill('s3cret-value');
    await page.getByRole('button', { name: '＋ 添加字段' }).click();
    await page.getByPlaceholder('字段名（如 API_KEY）').fill('9key');
    await page.getByPlaceholder('值', { exact: true }).fill('v');
    await page.getByRole('button', { name: '添加公众号账号' }).click();
    await toast(page, '自定义字段名不合法：9KEY');
    await page.getByPlaceholder('字段名（如 API_KEY）').fill('api_key');
    assert.equal(await page.getByPlaceholder('字段名（如 API_KEY）').inputValue(), 'API_KEY');
    await shoot(page, 'connectors-add-light');
    await page.getByRole('button', { name: '添加公众号账号' }).click();
    await toast(page, '账号「新号」已添加');
    await cardOf(page, '新号').waitFor();
    assert.deepEqual(await cardOf(page, '新号').locator('.secrets-keys code').allInnerTexts(), ['appid', 'appsecret', 'API_KEY']);
    // The form is cleared; the values went up once, trimmed, and are kept but never listed.
    assert.equal(await page.getByPlaceholder('如：主号').inputValue(), '');
    const posts = await requests('POST', `/api/user/workspaces/${ws}/credentials`);
    assert.deepEqual(posts.map((p) => p.body), [{ platform: 'wechat_mp', name: '新号', fields: { appid: 'wx123', appsecret: 's3cret-value', API_KEY: 'v' }, kind: 'api' }]);
    assert.deepEqual((await kept(ws)).find((c) => c.name === '新号')?.fields, { appid: 'wx123', appsecret: 's3cret-value', API_KEY: 'v' });
    const lists = await requests('GET', `/api/user/workspaces/${ws}/credentials`);
    assert.ok(lists.length >= 2, 'the list reloads after the add');
    await page.context().close();
  });

  test('overwrites untrimmed, clears a field, tests, makes default, reads the log and deletes', async () => {
    const { page, ws } = await openConnectors();
    const backup = cardOf(page, '备用号');
    await backup.waitFor();
    await backup.getByRole('button', { name: '覆盖凭据' }).click();
    await page.getByText('正在覆盖「备用号」的凭据 · 留空表示保留原值，只填要改的字段').waitFor();
    await page.getByRole('button', { name: '保存修改' }).click();
    await toast(page, '没有需要保存的改动');
    await page.getByLabel('appsecret', { exact: true }).fill('  new secret ');
    await page.locator('.secrets-field').filter({ hasText: 'appid' }).getByLabel('清除该字段').check();
    await page.getByRole('button', { name: '保存修改' }).click();
    await toast(page, '账号「备用号」已更新');
    await page.getByRole('button', { name: '添加公众号账号' }).waitFor();
    const id = (await kept(ws)).find((c) => c.name === '备用号')!.id;
    const puts = await requests('PUT', `/api/user/workspaces/${ws}/credentials/${id}`);
    assert.deepEqual(puts.map((p) => p.body), [{ fields: { appsecret: '  new secret ' }, removeFields: ['appid'] }]);
    assert.deepEqual((await kept(ws)).find((c) => c.id === id)?.fields, { appsecret: '  new secret ' });
    await cardOf(page, '备用号').locator('.secrets-keys code', { hasText: /^appsecret$/ }).waitFor();

    // The stand-in answers restricted for this one: an info notice, not an error.
    await backup.getByRole('button', { name: '测试连接' }).click();
    await page.locator('.toast[data-type="info"]').filter({ hasText: '备用号：账号受限 —— 凭据本身没问题，是账号被平台限制。账号被限制群发' }).waitFor();

    await backup.getByRole('button', { name: '设为默认账号' }).click();
    await toast(page, '「备用号」已设为默认账号');
    await backup.locator('.secrets-tag.default').waitFor();
    assert.equal(await cardOf(page, '公众号主号').locator('.secrets-tag.default').count(), 0);

    await cardOf(page, '公众号主号').getByRole('button', { name: '使用记录' }).click();
    await cardOf(page, '公众号主号').getByText('发布文章《一周产品动态》').waitFor();
    await cardOf(page, '公众号主号').getByRole('button', { name: '使用记录' }).click();
    assert.equal(await page.getByText('发布文章《一周产品动态》').count(), 0);

    await backup.getByRole('button', { name: '删除' }).click();
    await page.getByText('删除账号「备用号」？相关工具将无法再使用该凭据。').waitFor();
    await page.getByRole('button', { name: '确认' }).click();
    await toast(page, '账号「备用号」已删除');
    await cardOf(page, '备用号').waitFor({ state: 'detached' });
    await page.context().close();
  });

  test('the QR sign-in and the AppSecret guide only fill the chat input and close the panel', async () => {
    const { page, ws } = await openConnectors();
    await page.locator('.secrets-platform').first().waitFor();
    await page.getByPlaceholder('如：主号').fill('主号二');
    await page.getByRole('button', { name: '让助手引导获取 →' }).click();
    await toast(page, '请先在上方填写 appid，再点这里引导获取');
    await page.getByPlaceholder('appid').fill(' wx9 ');
    await page.getByRole('button', { name: '让助手引导获取 →' }).click();
    await panel(page).waitFor({ state: 'detached' });
    await toast(page, '已填好指令，发送后跟着助手的引导扫码即可');
    assert.match(await chatInput(page).inputValue(), /^请引导我获取公众号 AppSecret 并保存为凭据「主号二」，appId 为 wx9。用 wechat-mp-secret 技能/);

    await page.getByRole('button', { name: '连接器' }).click();
    await page.getByRole('tab', { name: /小红书/ }).click();
    await page.getByPlaceholder('如：主号').fill('店铺二');
    await page.getByRole('radio', { name: /扫码登录态/ }).click();
    await page.getByRole('button', { name: '交给助手扫码登录' }).click();
    await panel(page).waitFor({ state: 'detached' });
    await toast(page, '已填好指令，发送后助手会发二维码给你扫码');
    assert.equal(await chatInput(page).inputValue(), '帮我扫码登录小红书账号，账号别名「店铺二」。用 platform-login 技能：打开登录页后把二维码发给我扫码。');
    assert.deepEqual(await requests('POST', `/api/user/workspaces/${ws}/credentials`), [], 'no service call');
    await page.context().close();
  });
});

describe('custom access', () => {
  test('hands the system over without its password, and keeps the form, out of storage, across close and reopen', async () => {
    const { page } = await openConnectors();
    await page.getByRole('tab', { name: '自定义接入' }).click();
    const start = page.getByRole('button', { name: '开始接入' });
    await page.getByPlaceholder('如：内部订单系统').fill('   ');
    await page.getByPlaceholder('https://...').fill('https://erp.example.com');
    assert.equal(await start.isDisabled(), true);
    await page.getByPlaceholder('如：内部订单系统').fill(' 订单系统 ');
    await page.getByLabel('密码').fill('Pa55-word!');
    await shoot(page, 'connectors-custom-dark');
    await start.click();
    await panel(page).waitFor({ state: 'detached' });
    const prompt = await chatInput(page).inputValue();
    assert.ok(prompt.startsWith('请帮我接入自定义系统「订单系统」（https://erp.example.com），登录方式：账号密码登录（账号：待你提供，密码已提供）。用 tern-browser'), prompt);
    assert.ok(!prompt.includes('Pa55-word!'));
    // Nothing of the form reaches the page's storage.
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    assert.ok(!stored.includes('Pa55-word!') && !stored.includes('订单系统'), stored);

    await page.getByRole('button', { name: '连接器' }).click();
    assert.equal(await page.getByRole('tab', { name: '自定义接入' }).getAttribute('aria-selected'), 'true');
    assert.equal(await page.getByLabel('密码').inputValue(), 'Pa55-word!');
    // SMS sign-in hides the password and the prompt mentions none.
    await page.getByRole('radio', { name: /手机号 \+ 短信验证码/ }).click();
    assert.equal(await page.getByLabel('密码').count(), 0);
    await page.getByLabel('手机号').fill('13900000000');
    await start.click();
    assert.match(await chatInput(page).inputValue(), /登录方式：手机号\+短信验证码登录（手机号：13900000000）。/);
    assert.ok(!(await chatInput(page).inputValue()).includes('密码'));
    await page.context().close();
  });
});

describe('the connectors link of a reply', () => {
  test('opens the panel on the tab it showed last', async () => {
    const { page } = await openConnectors();
    await page.getByRole('tab', { name: 'MCP 服务' }).click();
    await page.getByRole('button', { name: '关闭' }).click();
    await panel(page).waitFor({ state: 'detached' });
    await control('POST', '/__control/agent/script', {
      steps: [
        { send: { type: 'agent_start' } },
        { send: { type: 'message_start' } },
        { text: '先在[连接器](vyt://settings/media)里接入平台账号。' },
        { send: { type: 'agent_end' } },
      ],
    });
    await chatInput(page).fill('怎么发公众号');
    await chatInput(page).press('Enter');
    await page.locator('.md-action-link', { hasText: '连接器' }).click();
    await page.getByRole('heading', { name: '连接器' }).waitFor();
    assert.equal(await page.getByRole('tab', { name: 'MCP 服务' }).getAttribute('aria-selected'), 'true');
    await page.context().close();
  });
});

describe('MCP services', () => {
  test('lists, adds with a token sent only in the body, switches and deletes', async () => {
    const { page, ws } = await openConnectors('light');
    await page.getByRole('tab', { name: 'MCP 服务' }).click();
    const rows = page.getByTestId('mcp-row');
    await rows.nth(1).waitFor();
    assert.equal(await rows.nth(1).locator('.mcp-row-target').innerText(), 'npx -y @modelcontextprotocol/server-filesystem /data');
    const add = page.getByRole('button', { name: '添加', exact: true });
    await page.getByPlaceholder('如: 我的搜索服务').fill(' 天气 ');
    assert.equal(await add.isDisabled(), true, 'no URL yet');
    // Switching the transport keeps what was typed; only the chosen one's fields go up.
    await page.getByRole('radio', { name: /命令行（stdio）/ }).click();
    await page.getByPlaceholder('如: npx -y @modelcontextprotocol/server-xxx').fill('uvx');
    await page.getByRole('radio', { name: /HTTP \/ SSE/ }).click();
    await page.getByPlaceholder('https://.../mcp').fill(' https://weather.example/mcp ');
    await page.getByPlaceholder('Bearer token').fill(' tok-123 ');
    await shoot(page, 'connectors-mcp-light');
    await add.click();
    await rows.nth(2).getByText('天气').waitFor();
    const posts = await requests('POST', `/api/user/workspaces/${ws}/mcp`);
    assert.deepEqual(posts.map((p) => p.body), [{ name: '天气', transport: 'http', url: 'https://weather.example/mcp', headers: { Authorization: 'Bearer tok-123' } }]);
    assert.equal(await page.getByPlaceholder('如: 我的搜索服务').inputValue(), '');
    assert.equal(await page.getByPlaceholder('Bearer token').inputValue(), '');
    assert.equal(await page.getByText('tok-123').count(), 0);

    await rows.nth(2).getByRole('button', { name: '已启用' }).click();
    await rows.nth(2).getByRole('button', { name: '已停用' }).waitFor();
    await rows.nth(2).getByRole('button', { name: '删除' }).click();
    await page.locator('.confirm-title', { hasText: '消息提醒' }).waitFor();
    await page.getByText('确定删除 MCP 服务「天气」吗？').waitFor();
    await page.getByRole('button', { name: '确认' }).click();
    await rows.nth(2).waitFor({ state: 'detached' });
    await page.context().close();
  });

  test('a failed add says why and keeps the form and the list', async () => {
    const { page, ws } = await openConnectors();
    await page.getByRole('tab', { name: 'MCP 服务' }).click();
    await page.getByTestId('mcp-row').nth(1).waitFor();
    await env.service.fail({ method: 'POST', path: `/api/user/workspaces/${ws}/mcp`, status: 500, error: 'MCP 服务暂不可用' });
    await page.getByPlaceholder('如: 我的搜索服务').fill('搜索二');
    await page.getByPlaceholder('https://.../mcp').fill('https://x.example/mcp');
    await page.getByRole('button', { name: '添加', exact: true }).click();
    await page.locator('.toast[data-type="error"]').filter({ hasText: 'MCP 服务暂不可用' }).waitFor();
    assert.equal(await page.getByPlaceholder('如: 我的搜索服务').inputValue(), '搜索二');
    assert.equal(await page.getByTestId('mcp-row').count(), 2);
    await page.context().close();
  });

  test('a failed switch or delete says why, leaves the list and the service as they were, and frees the buttons', async () => {
    const { page, ws } = await openConnectors();
    await page.getByRole('tab', { name: 'MCP 服务' }).click();
    const rows = page.getByTestId('mcp-row');
    await rows.nth(1).waitFor();
    interface Entry { id: string; name: string; enabled: boolean }
    const entries = async () => (await control<{ items: Entry[] }>('GET', `/__control/mcp?workspaceId=${ws}`)).items;
    const before = await entries();
    assert.deepEqual(before.map((e) => [e.name, e.enabled]), [['企业搜索', true], ['本地文件', false]]);
    const search = rows.filter({ hasText: '企业搜索' });
    const local = rows.filter({ hasText: '本地文件' });
    const errorToast = (text: string) => page.locator('.toast[data-type="error"]').filter({ hasText: text });
    const cases = [
      { method: 'PATCH', id: before[0]!.id, error: 'MCP 切换暂不可用', act: () => search.getByRole('button', { name: '已启用' }).click() },
      {
        method: 'DELETE', id: before[1]!.id, error: 'MCP 删除暂不可用',
        act: async () => {
          await local.getByRole('button', { name: '删除' }).click();
          await page.getByText('确定删除 MCP 服务「本地文件」吗？').waitFor();
          await page.getByRole('button', { name: '确认' }).click();
        },
      },
    ];
    for (const c of cases) {
      await env.service.fail({ method: c.method, path: `/api/user/workspaces/${ws}/mcp/${c.id}`, status: 500, error: c.error, times: 1 });
      await c.act();
      await errorToast(c.error).waitFor();
      // The call was answered with the failure, and nothing was reloaded or changed.
      assert.deepEqual((await requests(c.method, `/api/user/workspaces/${ws}/mcp/${c.id}`)).map((r) => r.status), [500], c.method);
      assert.deepEqual(await rows.locator('.mcp-row-name').allInnerTexts(), ['企业搜索', '本地文件'], c.method);
      assert.deepEqual(await rows.locator('.mcp-state').allInnerTexts(), ['已启用', '已停用'], c.method);
      assert.deepEqual(await entries(), before, c.method);
      assert.equal(await page.getByRole('button', { name: '处理中…' }).count(), 0, c.method);
    }

    // Not left busy: the same actions go through once the service answers again.
    await search.getByRole('button', { name: '已启用' }).click();
    await search.getByRole('button', { name: '已停用' }).waitFor();
    await local.getByRole('button', { name: '删除' }).click();
    await page.getByRole('button', { name: '确认' }).click();
    await local.waitFor({ state: 'detached' });
    assert.deepEqual((await entries()).map((e) => [e.name, e.enabled]), [['企业搜索', false]]);
    await page.context().close();
  });
});
