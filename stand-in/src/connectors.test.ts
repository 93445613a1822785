import assert from 'node:assert/strict';
import { beforeEach, describe, it } from 'node:test';
import { call, signIn, standInForTests } from './testing.ts';

const env = standInForTests({ control: true });
let token: string;
let ws: string;
beforeEach(async () => {
  token = await signIn(env.base);
  const list = await call(env.base, 'GET', '/api/user/workspaces', { token });
  ws = list.json.workspaces[1].id; // the second workspace starts empty
});

const creds = () => `/api/user/workspaces/${ws}/credentials`;

async function kept() {
  const res = await call(env.base, 'GET', `/__control/credentials?workspaceId=${ws}`);
  return res.json.items as Array<{ id: string; name: string; isDefault: boolean; fields: Record<string, string> }>;
}

describe('credentials', () => {
  it('keeps the values but lists only the field names, with the platforms and their templates', async () => {
    const created = await call(env.base, 'POST', creds(), { token, body: { platform: 'wechat_mp', name: ' 主号 ', fields: { appid: 'wx1', appsecret: ' s ' }, kind: 'api' } });
    assert.equal(created.status, 200, created.text);
    const list = await call(env.base, 'GET', creds(), { token });
    assert.equal(list.status, 200);
    assert.deepEqual(list.json.platforms, ['wechat_mp', 'douyin', 'video', 'xiaohongshu', 'custom']);
    assert.deepEqual(list.json.fieldTemplates.wechat_mp, [{ key: 'appid', type: 'text' }, { key: 'appsecret', type: 'password' }]);
    const [item] = list.json.items;
    assert.equal(item.name, '主号');
    assert.equal(item.isDefault, true);
    assert.deepEqual(item.fieldKeys, ['appid', 'appsecret']);
    assert.ok(!list.text.includes('wx1') && !list.text.includes(' s '), 'no value in the list');
    assert.deepEqual((await kept())[0]!.fields, { appid: 'wx1', appsecret: ' s ' });
  });

  it('removes a name both overwritten and removed, and keeps overwrites untrimmed', async () => {
    await call(env.base, 'POST', creds(), { token, body: { platform: 'custom', name: 'a', fields: { A: '1', B: '2', C: '3' } } });
    const [{ id }] = await kept();
    const res = await call(env.base, 'PUT', `${creds()}/${id}`, { token, body: { fields: { A: '  new ', B: 'x' }, removeFields: ['B', 'C'] } });
    assert.equal(res.status, 200, res.text);
    assert.deepEqual((await kept())[0]!.fields, { A: '  new ' });
  });

  it('refuses bad bodies', async () => {
    for (const [body, error] of [
      [{ platform: 'nope', name: 'a', fields: { A: '1' } }, '不支持的平台'],
      [{ platform: 'custom', name: '  ', fields: { A: '1' } }, '账号别名不能为空'],
      [{ platform: 'custom', name: 'a', fields: {} }, '至少填写一个字段'],
      [{ platform: 'custom', name: 'a', fields: { '9KEY': '1' } }, '字段名不合法'],
      [{ platform: 'custom', name: 'a', fields: { A: '' } }, '字段值不能为空'],
    ] as const) {
      const res = await call(env.base, 'POST', creds(), { token, body });
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.deepEqual(res.json, { error });
    }
  });

  it('moves the default on, tests as told, and logs the test', async () => {
    for (const name of ['一', '二']) await call(env.base, 'POST', creds(), { token, body: { platform: 'douyin', name, fields: { client_key: 'k' } } });
    let [one, two] = await kept();
    assert.deepEqual([one!.isDefault, two!.isDefault], [true, false]);
    await call(env.base, 'POST', `${creds()}/${two!.id}/default`, { token });
    [one, two] = await kept();
    assert.deepEqual([one!.isDefault, two!.isDefault], [false, true]);
    await call(env.base, 'DELETE', `${creds()}/${two!.id}`, { token });
    assert.equal((await kept())[0]!.isDefault, true);

    await call(env.base, 'POST', '/__control/credentials/verify', { body: { workspaceId: ws, id: one!.id, status: 'restricted', note: '限流' } });
    const verified = await call(env.base, 'POST', `${creds()}/${one!.id}/verify`, { token });
    assert.deepEqual(verified.json, { status: 'restricted', note: '限流' });
    const usages = await call(env.base, 'GET', `${creds()}/${one!.id}/usages`, { token });
    assert.equal(usages.json.items[0].action, 'verify');
  });

  it("answers 404 for another account's workspace", async () => {
    const other = await call(env.base, 'GET', '/api/user/workspaces/nope/credentials', { token });
    assert.equal(other.status, 404);
  });
});

describe('MCP entries', () => {
  const mcp = () => `/api/user/workspaces/${ws}/mcp`;

  it('stores an entry without returning its token, switches and deletes it', async () => {
    const created = await call(env.base, 'POST', mcp(), { token, body: { name: '搜索', transport: 'stdio', command: 'npx', args: '-y pkg', headers: { Authorization: 'Bearer t0k' } } });
    assert.equal(created.status, 200, created.text);
    const list = await call(env.base, 'GET', mcp(), { token });
    assert.deepEqual(list.json.items.map((m: { name: string; command: string; args: string; enabled: boolean }) => [m.name, m.command, m.args, m.enabled]), [['搜索', 'npx', '-y pkg', true]]);
    assert.ok(!list.text.includes('t0k'));
    const id = list.json.items[0].id;
    assert.equal((await call(env.base, 'PATCH', `${mcp()}/${id}`, { token, body: { enabled: false } })).status, 200);
    assert.equal((await call(env.base, 'GET', mcp(), { token })).json.items[0].enabled, false);
    assert.equal((await call(env.base, 'DELETE', `${mcp()}/${id}`, { token })).status, 200);
    assert.deepEqual((await call(env.base, 'GET', mcp(), { token })).json.items, []);
  });

  it('refuses a missing name, transport, URL or command', async () => {
    for (const body of [
      { name: ' ', transport: 'http', url: 'x' },
      { name: 'a', transport: 'ftp', url: 'x' },
      { name: 'a', transport: 'http', url: ' ' },
      { name: 'a', transport: 'stdio', url: 'x' },
    ]) {
      assert.equal((await call(env.base, 'POST', mcp(), { token, body })).status, 400, JSON.stringify(body));
    }
  });
});

describe('usage', () => {
  const records = [
    { date: '2026-01-01', model: 'm1', provider: 'llm', inputTokens: 100, outputTokens: 50, costTotal: 0.5, count: 2 },
    { date: '2026-01-02', model: 'm2', provider: 'llm', inputTokens: 10, outputTokens: 0, costTotal: 0.1, count: 1 },
    { date: '2026-01-02', model: '搜索', provider: 'tool', inputTokens: 0, outputTokens: 0, costTotal: 0.03, count: 1 },
  ];
  beforeEach(async () => {
    await call(env.base, 'POST', '/__control/usage', { body: { phone: '13800000000', records } });
  });

  it('sums an interval into totals, days, trend and consumers', async () => {
    const res = await call(env.base, 'GET', '/api/user/me/usage/dashboard?start=2026-01-02&end=2026-01-02', { token });
    assert.equal(res.status, 200, res.text);
    assert.deepEqual(res.json.cumulative, { inputTokens: 10, outputTokens: 0, totalTokens: 10, costTotal: 0.13, count: 2 });
    assert.deepEqual(res.json.activity, [{ date: '2026-01-02', totalTokens: 10, costTotal: 0.13, count: 2 }]);
    assert.deepEqual(res.json.byCategory.map((c: { model: string; costCredits: number }) => [c.model, c.costCredits]), [['m2', 10], ['搜索', 3]]);
    const all = await call(env.base, 'GET', '/api/user/me/usage', { token });
    assert.equal(all.json.totals.totalTokens, 160);
    assert.equal(all.json.daily.length, 2);
  });

  it('is missing while turned off, and refuses a malformed day', async () => {
    await call(env.base, 'POST', '/__control/usage', { body: { dashboard: false } });
    assert.equal((await call(env.base, 'GET', '/api/user/me/usage/dashboard', { token })).status, 404);
    assert.equal((await call(env.base, 'GET', '/api/user/me/usage', { token })).status, 200);
    assert.equal((await call(env.base, 'GET', '/api/user/me/usage?start=2026-1-1', { token })).status, 400);
  });
});
