import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { DEMO_USER } from './server.ts';
import { call, login, signIn, standInForTests } from './testing.ts';

const env = standInForTests();

const expired = { error: '登录已过期，请重新登录' };

describe('bearer token checks', () => {
  const guarded: Array<[string, string, unknown?]> = [
    ['GET', '/api/user/me'],
    ['PATCH', '/api/user/profile', { name: 'x' }],
    ['PUT', '/api/user/password', { oldPassword: 'a', newPassword: 'b' }],
    ['GET', '/api/user/workspaces'],
    ['POST', '/api/user/workspaces', { name: 'x' }],
    ['PATCH', '/api/user/workspaces', { workspaceId: 'x' }],
    ['DELETE', '/api/user/workspaces/x'],
    ['POST', '/api/client/presence', { version: '1.0.0', platform: 'linux', deviceId: 'd', launchId: 'l' }],
    ['GET', '/api/user/notifications/unread-count'],
    ['GET', '/api/scheduled-tasks'],
  ];

  it('answers 401 without a token', async () => {
    for (const [method, path, body] of guarded) {
      const res = await call(env.base, method, path, body === undefined ? {} : { body });
      assert.equal(res.status, 401, `${method} ${path}`);
      assert.deepEqual(res.json, expired);
    }
  });

  it('answers 401 to an unknown or malformed token', async () => {
    for (const header of [`Bearer ${'0'.repeat(64)}`, 'Bearer', 'Basic abc', 'Bearer a b', '']) {
      const res = await call(env.base, 'GET', '/api/user/me', { headers: { Authorization: header } });
      assert.equal(res.status, 401, header);
      assert.deepEqual(res.json, expired);
    }
  });

  it('answers 401 once the token is revoked, and leaves other sessions alone', async () => {
    const a = await signIn(env.base);
    const b = await signIn(env.base);
    assert.equal((await call(env.base, 'GET', '/api/user/me', { token: a })).status, 200);
    const revoked = await call(env.base, 'POST', '/__control/revoke', { body: { token: a } });
    assert.deepEqual(revoked.json, { ok: true, revoked: 1 });
    assert.deepEqual((await call(env.base, 'GET', '/api/user/me', { token: a })).json, expired);
    assert.equal((await call(env.base, 'GET', '/api/user/me', { token: b })).status, 200);
  });

  it('revokes every session when no token is named', async () => {
    const a = await signIn(env.base);
    const b = await signIn(env.base);
    const revoked = await call(env.base, 'POST', '/__control/revoke');
    assert.equal(revoked.json.revoked, 2);
    for (const token of [a, b]) assert.equal((await call(env.base, 'GET', '/api/user/me', { token })).status, 401);
  });

  it('a reset ends every session', async () => {
    const token = await signIn(env.base);
    await call(env.base, 'POST', '/__control/reset');
    assert.equal((await call(env.base, 'GET', '/api/user/me', { token })).status, 401);
  });
});

describe('profile', () => {
  it('answers the signed-in user', async () => {
    const token = await signIn(env.base);
    const me = await call(env.base, 'GET', '/api/user/me', { token });
    assert.equal(me.status, 200);
    assert.equal(me.json.phone, DEMO_USER.phone);
    assert.equal(me.json.password, undefined);
    assert.deepEqual(Object.keys(me.json).sort(), ['avatar', 'credits', 'creditsMilli', 'email', 'id', 'level', 'name', 'phone']);
  });

  it('updates name, phone and e-mail', async () => {
    const token = await signIn(env.base);
    const res = await call(env.base, 'PATCH', '/api/user/profile', {
      token,
      body: { name: '  新名字 ', phone: '13711112222', email: 'new@example.com' },
    });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.json.name, '新名字');
    assert.equal(res.json.phone, '13711112222');
    assert.equal(res.json.email, 'new@example.com');
    assert.deepEqual((await call(env.base, 'GET', '/api/user/me', { token })).json, res.json);
    assert.equal((await login(env.base, '13711112222', DEMO_USER.password)).status, 200);
  });

  it('keeps phone and e-mail when they are left out', async () => {
    const token = await signIn(env.base);
    const res = await call(env.base, 'PATCH', '/api/user/profile', { token, body: { name: '只改名' } });
    assert.equal(res.json.phone, DEMO_USER.phone);
    assert.equal(res.json.email, DEMO_USER.email);
  });

  const rules: Array<[string, Record<string, unknown>, number, string]> = [
    ['a blank name', { name: '   ' }, 400, '昵称不能为空'],
    ['no name', {}, 400, '昵称不能为空'],
    ['a name of 21 characters', { name: '一'.repeat(21) }, 400, '昵称不能超过20个字符'],
    ['a phone of 10 digits', { name: 'ok', phone: '1371111222' }, 400, '手机号格式不正确'],
    ['a phone with +86', { name: 'ok', phone: '+8613711112222' }, 400, '手机号格式不正确'],
    ['an e-mail without a dot after @', { name: 'ok', email: 'a@b' }, 400, '邮箱格式不正确'],
    ['a name that is a number', { name: 5 }, 400, '请求参数错误'],
  ];
  for (const [title, body, status, error] of rules) {
    it(`refuses ${title}`, async () => {
      const token = await signIn(env.base);
      const res = await call(env.base, 'PATCH', '/api/user/profile', { token, body });
      assert.equal(res.status, status);
      assert.deepEqual(res.json, { error });
    });
  }

  it('refuses a phone held by another account with 409', async () => {
    await call(env.base, 'POST', '/__control/seed', { body: { users: [{ name: '乙', phone: '13600000000', password: 'x' }] } });
    const token = await signIn(env.base);
    const res = await call(env.base, 'PATCH', '/api/user/profile', { token, body: { name: 'ok', phone: '13600000000' } });
    assert.equal(res.status, 409);
    assert.equal(typeof res.json.error, 'string');
  });
});

describe('password change', () => {
  it('refuses a wrong old password', async () => {
    const token = await signIn(env.base);
    const res = await call(env.base, 'PUT', '/api/user/password', { token, body: { oldPassword: 'Nope@1234', newPassword: 'Newp@ss123' } });
    assert.equal(res.status, 400);
    assert.deepEqual(res.json, { error: '原密码错误' });
  });

  it('refuses a weak new password', async () => {
    const token = await signIn(env.base);
    const res = await call(env.base, 'PUT', '/api/user/password', { token, body: { oldPassword: DEMO_USER.password, newPassword: 'weakpass' } });
    assert.equal(res.status, 400);
    assert.deepEqual(res.json, { error: '密码至少8位，需包含大小写字母、数字和符号' });
  });

  it('changes the password and keeps every session', async () => {
    const token = await signIn(env.base);
    const other = await signIn(env.base);
    const res = await call(env.base, 'PUT', '/api/user/password', { token, body: { oldPassword: DEMO_USER.password, newPassword: 'Newp@ss123' } });
    assert.equal(res.status, 200);
    assert.deepEqual(res.json, { ok: true });
    assert.equal((await call(env.base, 'GET', '/api/user/me', { token })).status, 200);
    assert.equal((await call(env.base, 'GET', '/api/user/me', { token: other })).status, 200);
    assert.equal((await login(env.base, DEMO_USER.phone, DEMO_USER.password)).status, 401);
    assert.equal((await login(env.base, DEMO_USER.phone, 'Newp@ss123')).status, 200);
  });
});

describe('presence report', () => {
  const report = { version: '1.0.0', platform: 'linux', deviceId: 'dev-1', launchId: 'launch-1' };

  it('records the report', async () => {
    const token = await signIn(env.base);
    const res = await call(env.base, 'POST', '/api/client/presence', { token, body: report });
    assert.equal(res.status, 200);
    assert.deepEqual(res.json, { ok: true });
    const seen = await call(env.base, 'GET', '/__control/presence');
    assert.equal(seen.json.reports.length, 1);
    assert.equal(seen.json.reports[0].deviceId, 'dev-1');
    assert.equal(seen.json.reports[0].platform, 'linux');
  });

  it('accepts an empty device id', async () => {
    const token = await signIn(env.base);
    const res = await call(env.base, 'POST', '/api/client/presence', { token, body: { ...report, deviceId: '' } });
    assert.equal(res.status, 200);
  });

  it('refuses an unknown platform or a field of the wrong type', async () => {
    const token = await signIn(env.base);
    for (const change of [{ platform: 'android' }, { version: 1 }, { launchId: null }, { deviceId: ['x'] }]) {
      const res = await call(env.base, 'POST', '/api/client/presence', { token, body: { ...report, ...change } });
      assert.equal(res.status, 400, JSON.stringify(change));
      assert.equal(typeof res.json.error, 'string');
    }
  });
});
