import assert from 'node:assert/strict';
import { beforeEach, describe, it } from 'node:test';
import { call, signIn, standInForTests } from './testing.ts';

const env = standInForTests();
let token: string;
beforeEach(async () => {
  token = await signIn(env.base);
});

async function list(t = token) {
  const res = await call(env.base, 'GET', '/api/user/workspaces', { token: t });
  assert.equal(res.status, 200);
  return res.json.workspaces as Array<{ id: string; name: string; icon: string | null; description: string | null; isDefault: boolean }>;
}

describe('workspaces', () => {
  it('lists the account\'s workspaces in creation order', async () => {
    const all = await list();
    assert.deepEqual(
      all.map((w) => w.name),
      ['默认工作空间', '产品研发'],
    );
    assert.deepEqual(Object.keys(all[0]!).sort(), ['description', 'icon', 'id', 'isDefault', 'name']);
  });

  it('creates one with a trimmed name, appended to the list', async () => {
    const res = await call(env.base, 'POST', '/api/user/workspaces', { token, body: { name: '  市场部 ', description: ' 描述 ' } });
    assert.equal(res.status, 200, res.text);
    assert.deepEqual(res.json, { id: res.json.id, name: '市场部', icon: null, description: ' 描述 ', isDefault: false });
    assert.deepEqual((await list()).map((w) => w.name), ['默认工作空间', '产品研发', '市场部']);
  });

  it('refuses a blank or too long name', async () => {
    for (const [name, error] of [
      ['  ', '工作空间名称不能为空'],
      [undefined, '工作空间名称不能为空'],
      ['一'.repeat(31), '工作空间名称不能超过30个字符'],
    ] as const) {
      const res = await call(env.base, 'POST', '/api/user/workspaces', { token, body: { name } });
      assert.equal(res.status, 400);
      assert.deepEqual(res.json, { error });
    }
    const ok = await call(env.base, 'POST', '/api/user/workspaces', { token, body: { name: '一'.repeat(30) } });
    assert.equal(ok.status, 200);
  });

  it('stops at 10 workspaces', async () => {
    for (let i = 0; i < 8; i++) {
      assert.equal((await call(env.base, 'POST', '/api/user/workspaces', { token, body: { name: `W${i}` } })).status, 200);
    }
    const res = await call(env.base, 'POST', '/api/user/workspaces', { token, body: { name: 'one too many' } });
    assert.equal(res.status, 409);
  });

  it('updates name, icon and description; null clears them; absent keeps them', async () => {
    const target = (await list())[1]!;
    const renamed = await call(env.base, 'PATCH', '/api/user/workspaces', { token, body: { workspaceId: target.id, name: ' 研发 ' } });
    assert.equal(renamed.status, 200);
    assert.deepEqual(renamed.json, { ...target, name: '研发' });
    const cleared = await call(env.base, 'PATCH', '/api/user/workspaces', {
      token,
      body: { workspaceId: target.id, name: '研发', icon: null, description: null },
    });
    assert.deepEqual(cleared.json, { ...target, name: '研发', icon: null, description: null });
    assert.deepEqual((await list())[1], cleared.json);
  });

  it('answers 404 for an unknown workspace and for another user\'s', async () => {
    const seeded = await call(env.base, 'POST', '/__control/seed', { body: { users: [{ name: '乙', phone: '13600000000', password: 'Other@123' }] } });
    const othersId = seeded.json.users[0].workspaces[0].id;
    for (const workspaceId of ['nope', othersId]) {
      const patch = await call(env.base, 'PATCH', '/api/user/workspaces', { token, body: { workspaceId, name: 'mine' } });
      assert.equal(patch.status, 404);
      assert.deepEqual(patch.json, { error: '工作空间不存在' });
      const del = await call(env.base, 'DELETE', `/api/user/workspaces/${workspaceId}`, { token });
      assert.equal(del.status, 404);
      assert.deepEqual(del.json, { error: '工作空间不存在' });
    }
    const other = await signIn(env.base, '13600000000', 'Other@123');
    assert.equal((await list(other))[0]!.name, '默认工作空间');
  });

  it('refuses to delete the default workspace', async () => {
    const def = (await list()).find((w) => w.isDefault)!;
    const res = await call(env.base, 'DELETE', `/api/user/workspaces/${def.id}`, { token });
    assert.equal(res.status, 400);
    assert.deepEqual(res.json, { error: '默认工作空间不可删除' });
  });

  it('refuses to delete the last workspace', async () => {
    await call(env.base, 'POST', '/__control/seed', {
      body: { users: [{ name: '丙', phone: '13500000000', password: 'Third@123', workspaces: [{ name: '唯一' }] }] },
    });
    const t = await signIn(env.base, '13500000000', 'Third@123');
    const only = (await list(t))[0]!;
    assert.equal(only.isDefault, false);
    const res = await call(env.base, 'DELETE', `/api/user/workspaces/${only.id}`, { token: t });
    assert.equal(res.status, 400);
    assert.deepEqual(res.json, { error: '至少需要保留一个工作空间' });
  });

  it('deletes another workspace', async () => {
    const target = (await list())[1]!;
    const res = await call(env.base, 'DELETE', `/api/user/workspaces/${target.id}`, { token });
    assert.equal(res.status, 200);
    assert.deepEqual(res.json, { ok: true });
    assert.deepEqual((await list()).map((w) => w.name), ['默认工作空间']);
    const again = await call(env.base, 'DELETE', `/api/user/workspaces/${target.id}`, { token });
    assert.equal(again.status, 404);
  });

  it('a user seeded with no workspaces has none', async () => {
    await call(env.base, 'POST', '/__control/seed', { body: { users: [{ name: '丁', phone: '13400000000', password: 'x', workspaces: [] }] } });
    const t = await signIn(env.base, '13400000000', 'x');
    assert.deepEqual(await list(t), []);
  });
});
