import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { createStandIn, DEMO_INVITE_CODES, DEMO_USER } from './server.ts';
import { call, captcha, signIn, standInForTests } from './testing.ts';

const env = standInForTests();

describe('control: reset and seed', () => {
  it('reset drops everything and lays the demo data down again', async () => {
    const token = await signIn(env.base);
    await call(env.base, 'POST', '/api/user/workspaces', { token, body: { name: 'temp' } });
    await call(env.base, 'POST', '/__control/fail', { body: { method: 'GET', path: '/api/user/me', status: 500 } });
    const reset = await call(env.base, 'POST', '/__control/reset');
    assert.deepEqual(reset.json, { ok: true });
    const state = await call(env.base, 'GET', '/__control/state');
    assert.deepEqual(state.json.users.map((u: { phone: string }) => u.phone), [DEMO_USER.phone]);
    assert.equal(state.json.workspaces.length, 2);
    assert.deepEqual(state.json.inviteCodes.map((c: { code: string }) => c.code), [...DEMO_INVITE_CODES]);
    assert.deepEqual(state.json.sessions, []);
    assert.deepEqual((await call(env.base, 'GET', '/__control/fail')).json.rules, []);
  });

  it('seeds users with or without workspaces, and invite codes', async () => {
    const res = await call(env.base, 'POST', '/__control/seed', {
      body: {
        users: [
          { name: '甲', phone: '13600000001', email: 'a@example.com', password: 'Pass@1234', level: 'plus', credits: 12.5 },
          { name: '乙', phone: '13600000002', password: 'x', workspaces: [] },
          { name: '丙', phone: '13600000003', password: 'x', workspaces: [{ name: 'A', isDefault: true }, { name: 'B', icon: '📁', description: 'd' }] },
        ],
        inviteCodes: ['code-1'],
      },
    });
    assert.equal(res.status, 200, res.text);
    assert.deepEqual(res.json.users.map((u: { phone: string }) => u.phone), ['13600000001', '13600000002', '13600000003']);
    assert.deepEqual(res.json.users.map((u: { workspaces: unknown[] }) => u.workspaces.length), [1, 0, 2]);
    const token = await signIn(env.base, 'a@example.com', 'Pass@1234');
    const me = await call(env.base, 'GET', '/api/user/me', { token });
    assert.deepEqual(
      { level: me.json.level, credits: me.json.credits, creditsMilli: me.json.creditsMilli, id: me.json.id },
      { level: 'plus', credits: 12.5, creditsMilli: 12500, id: res.json.users[0].id },
    );
    const state = await call(env.base, 'GET', '/__control/state');
    assert.ok(state.json.inviteCodes.some((c: { code: string; used: boolean }) => c.code === 'CODE-1' && !c.used));
  });

  it('refuses a seed with a taken phone or bad fields', async () => {
    const taken = await call(env.base, 'POST', '/__control/seed', { body: { users: [{ name: 'x', phone: DEMO_USER.phone, password: 'x' }] } });
    assert.equal(taken.status, 409);
    for (const users of [[{ name: 'x', phone: '123', password: 'x' }], [{ phone: '13600000009', password: 'x' }], 'nope', [{ name: 'x', phone: '13600000009', password: 'x', level: 'gold' }]]) {
      const res = await call(env.base, 'POST', '/__control/seed', { body: { users } });
      assert.equal(res.status, 400, JSON.stringify(users));
      assert.equal(typeof res.json.error, 'string');
    }
  });

  it('opens a session without captcha for tests', async () => {
    const res = await call(env.base, 'POST', '/__control/session', { body: { account: DEMO_USER.phone } });
    assert.equal(res.status, 200);
    assert.equal((await call(env.base, 'GET', '/api/user/me', { token: res.json.token })).status, 200);
  });
});

describe('control: captcha', () => {
  it('tells the latest captcha and a captcha by id', async () => {
    const missing = await call(env.base, 'GET', '/__control/captcha/latest');
    assert.equal(missing.status, 404);
    const a = await call(env.base, 'GET', '/api/auth/captcha');
    const b = await call(env.base, 'GET', '/api/auth/captcha');
    const latest = await call(env.base, 'GET', '/__control/captcha/latest');
    assert.equal(latest.json.captchaId, b.json.captchaId);
    const byId = await call(env.base, 'GET', `/__control/captcha/${a.json.captchaId}`);
    assert.match(byId.json.code, /^[A-Z0-9]{4}$/);
    assert.equal((await call(env.base, 'GET', '/__control/captcha/unknown')).status, 404);
  });
});

describe('control: failures', () => {
  it('fails matching requests with a status and an error until cleared, query ignored', async () => {
    const token = await signIn(env.base);
    const set = await call(env.base, 'POST', '/__control/fail', { body: { method: 'get', path: '/api/user/me', status: 503, error: '服务维护中' } });
    assert.deepEqual(set.json, { ok: true });
    for (let i = 0; i < 3; i++) {
      const res = await call(env.base, 'GET', '/api/user/me?x=1', { token });
      assert.equal(res.status, 503);
      assert.deepEqual(res.json, { error: '服务维护中' });
    }
    assert.equal((await call(env.base, 'GET', '/api/user/workspaces', { token })).status, 200, 'other paths untouched');
    assert.equal((await call(env.base, 'PATCH', '/api/user/profile', { token, body: { name: 'n' } })).status, 200, 'other methods untouched');
    await call(env.base, 'DELETE', '/__control/fail');
    assert.equal((await call(env.base, 'GET', '/api/user/me', { token })).status, 200);
  });

  it('fails only `times` requests', async () => {
    await call(env.base, 'POST', '/__control/fail', { body: { method: 'GET', path: '/api/auth/captcha', status: 500, times: 2 } });
    assert.equal((await call(env.base, 'GET', '/api/auth/captcha')).status, 500);
    assert.equal((await call(env.base, 'GET', '/api/auth/captcha')).status, 500);
    assert.equal((await call(env.base, 'GET', '/api/auth/captcha')).status, 200);
  });

  it('sends a raw body exactly, an empty one included, and {} without error text', async () => {
    await call(env.base, 'POST', '/__control/fail', { body: { method: 'GET', path: '/api/auth/captcha', status: 500, rawBody: '', times: 1 } });
    const empty = await call(env.base, 'GET', '/api/auth/captcha');
    assert.equal(empty.status, 500);
    assert.equal(empty.text, '');
    await call(env.base, 'POST', '/__control/fail', { body: { method: 'GET', path: '/api/auth/captcha', status: 200, rawBody: 'not json', times: 1 } });
    const raw = await call(env.base, 'GET', '/api/auth/captcha');
    assert.equal(raw.status, 200);
    assert.equal(raw.text, 'not json');
    await call(env.base, 'POST', '/__control/fail', { body: { method: 'GET', path: '/api/auth/captcha', status: 502, times: 1 } });
    const bare = await call(env.base, 'GET', '/api/auth/captcha');
    assert.equal(bare.status, 502);
    assert.deepEqual(bare.json, {});
  });

  it('can fail a path that the stand-in does not serve', async () => {
    await call(env.base, 'POST', '/__control/fail', { body: { method: 'POST', path: '/api/chat/upload', status: 452, error: '积分已用完' } });
    const res = await call(env.base, 'POST', '/api/chat/upload', { body: {} });
    assert.equal(res.status, 452);
    assert.deepEqual(res.json, { error: '积分已用完' });
  });

  it('refuses a bad rule', async () => {
    for (const body of [
      { method: 'GET', path: '/other', status: 500 },
      { method: 'FETCH', path: '/api/x', status: 500 },
      { method: 'GET', path: '/api/x', status: 99 },
      { method: 'GET', path: '/api/x', status: 500, times: 0 },
      { method: 'GET', path: '/api/x', status: 500, rawBody: 5 },
    ]) {
      const res = await call(env.base, 'POST', '/__control/fail', { body });
      assert.equal(res.status, 400, JSON.stringify(body));
    }
  });
});

describe('control: delays', () => {
  // Bounds far apart, so that a loaded machine cannot blur a delayed reply into a prompt one.
  const DELAY = 1500;
  const PROMPT = 1000;

  it('delays matching replies until cleared', async () => {
    await call(env.base, 'POST', '/__control/delay', { body: { method: 'GET', path: '/api/auth/captcha', ms: DELAY } });
    let started = Date.now();
    assert.equal((await call(env.base, 'GET', '/api/auth/captcha')).status, 200);
    assert.ok(Date.now() - started >= DELAY - 20, 'delayed');
    started = Date.now();
    await call(env.base, 'GET', '/__control/captcha/latest');
    assert.ok(Date.now() - started < PROMPT, 'control replies are not delayed');
    await call(env.base, 'DELETE', '/__control/delay');
    started = Date.now();
    await call(env.base, 'GET', '/api/auth/captcha');
    assert.ok(Date.now() - started < PROMPT, 'no longer delayed');
  });

  it('delays `times` replies, then a failure rule applies after the delay', async () => {
    await call(env.base, 'POST', '/__control/delay', { body: { method: 'GET', path: '/api/auth/captcha', ms: DELAY, times: 1 } });
    await call(env.base, 'POST', '/__control/fail', { body: { method: 'GET', path: '/api/auth/captcha', status: 500, times: 1 } });
    const started = Date.now();
    const res = await call(env.base, 'GET', '/api/auth/captcha');
    assert.equal(res.status, 500);
    assert.ok(Date.now() - started >= DELAY - 20);
    const next = Date.now();
    assert.equal((await call(env.base, 'GET', '/api/auth/captcha')).status, 200);
    assert.ok(Date.now() - next < PROMPT);
  });
});

describe('control: request log', () => {
  it('records API requests with method, path, query, lower-cased headers, parsed body and time', async () => {
    await call(env.base, 'DELETE', '/__control/requests');
    const token = await signIn(env.base);
    await call(env.base, 'POST', '/api/client/presence?probe=1', {
      token,
      headers: { Origin: 'http://127.0.0.1:5173', 'X-Extra': 'Yes' },
      body: { version: '1.0.0', platform: 'linux', deviceId: 'd', launchId: 'l' },
    });
    await call(env.base, 'POST', '/api/client/presence', { token, headers: { 'Content-Type': 'application/json' }, rawBody: 'not json' });
    const res = await call(env.base, 'GET', '/__control/requests?path=/api/client/presence');
    assert.equal(res.status, 200);
    assert.ok(Array.isArray(res.json));
    assert.equal(res.json.length, 2);
    const [first, second] = res.json;
    assert.equal(first.method, 'POST');
    assert.equal(first.path, '/api/client/presence');
    assert.deepEqual(first.query, { probe: '1' });
    assert.equal(first.headers.authorization, `Bearer ${token}`);
    assert.equal(first.headers.origin, 'http://127.0.0.1:5173');
    assert.equal(first.headers['x-extra'], 'Yes');
    assert.equal(first.headers['content-type'], 'application/json');
    assert.deepEqual(first.body, { version: '1.0.0', platform: 'linux', deviceId: 'd', launchId: 'l' });
    assert.equal(typeof first.at, 'number');
    assert.equal(first.size, Buffer.byteLength(JSON.stringify(first.body)));
    assert.equal(first.status, 200);
    assert.equal(first.replySize, Buffer.byteLength('{"ok":true}'));
    assert.equal(second.body, null);
    assert.equal(second.size, 'not json'.length);
    assert.equal(second.status, 400);
    const all = await call(env.base, 'GET', '/__control/requests');
    assert.ok(all.json.some((r: { path: string }) => r.path === '/api/auth/login/account'));
    assert.ok(!all.json.some((r: { path: string }) => r.path.startsWith('/__control/')), 'control calls are not logged');
    await call(env.base, 'DELETE', '/__control/requests');
    assert.deepEqual((await call(env.base, 'GET', '/__control/requests')).json, []);
  });

  it('keeps a body only up to its limit, and sizes and statuses always', async () => {
    await call(env.base, 'DELETE', '/__control/requests');
    const limit = env.standIn.state.traffic.limits.bodyBytes;
    const small = { name: 'x'.repeat(limit - 20) };
    const large = { name: 'x'.repeat(limit + 1) };
    for (const body of [small, large]) await call(env.base, 'POST', '/api/auth/register', { body });
    // declared larger than the route takes: refused before anything is read
    await call(env.base, 'POST', '/api/auth/register', {
      rawBody: 'x'.repeat(2 * 1024 * 1024),
      headers: { 'Content-Type': 'application/json' },
    });
    const log = (await call(env.base, 'GET', '/__control/requests?path=/api/auth/register')).json;
    assert.deepEqual(
      log.map((r: { body: unknown; size: number; status: number }) => [r.body, r.size, r.status]),
      [
        [small, Buffer.byteLength(JSON.stringify(small)), 400],
        [null, Buffer.byteLength(JSON.stringify(large)), 400],
        [null, 2 * 1024 * 1024, 413],
      ],
    );
    const kept = env.standIn.state.traffic.requests.map((r) => r.bodyText?.length ?? 0);
    assert.ok(Math.max(...kept) <= limit, `kept ${kept}`);
  });

  it('does not log preflights', async () => {
    await call(env.base, 'DELETE', '/__control/requests');
    await fetch(`${env.base}/api/user/me`, { method: 'OPTIONS', headers: { Origin: 'vytapp://app', 'Access-Control-Request-Method': 'GET' } });
    assert.deepEqual((await call(env.base, 'GET', '/__control/requests')).json, []);
  });
});

describe('control switched off, as it is unless asked for', () => {
  it('serves no control route and keeps no request log', async () => {
    const plain = await createStandIn({ port: 0 });
    try {
      for (const [method, path] of [['POST', '/__control/reset'], ['GET', '/__control/requests'], ['GET', '/__control/captcha/latest']]) {
        const res = await call(plain.url, method!, path!);
        assert.equal(res.status, 404, path);
        assert.deepEqual(res.json, { error: '接口不存在' });
      }
      const { captchaId } = await captcha(env.standIn.url); // the API itself still works on the other one
      assert.ok(captchaId);
      assert.equal((await call(plain.url, 'GET', '/api/auth/captcha')).status, 200);
      await call(plain.url, 'POST', '/api/auth/login/account', { body: { account: DEMO_USER.phone, password: DEMO_USER.password } });
      assert.deepEqual(plain.state.traffic.requests, []);
    } finally {
      await plain.close();
    }
  });
});
