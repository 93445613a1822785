import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CAPTCHA_ALPHABET, CAPTCHA_TTL_MS } from './captcha.ts';
import { DEMO_USER } from './server.ts';
import { call, captcha, login, standInForTests } from './testing.ts';

let clock = Date.now();
const env = standInForTests({ now: () => clock });

const signInBody = (captchaId: string, captchaCode: string, account: string = DEMO_USER.phone, password: string = DEMO_USER.password) => ({
  account,
  password,
  captchaId,
  captchaCode,
});

describe('captcha', () => {
  it('issues an id and a 128 × 40 SVG drawing a 4-character code', async () => {
    const res = await call(env.base, 'GET', '/api/auth/captcha');
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-type') ?? '', /^application\/json; charset=utf-8$/);
    assert.match(res.json.captchaId, /^[0-9a-f]{32}$/);
    assert.match(res.json.svg, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" width="128" height="40"/);
    assert.equal(res.json.code, undefined, 'the answer is not in the reply');
    const latest = await call(env.base, 'GET', '/__control/captcha/latest');
    assert.equal(latest.json.captchaId, res.json.captchaId);
    assert.equal(latest.json.code.length, 4);
    for (const ch of latest.json.code) assert.ok(CAPTCHA_ALPHABET.includes(ch));
    assert.ok(!res.json.svg.includes(latest.json.code), 'the code is drawn, not written');
  });

  it('gives a new code each time', async () => {
    const a = await captcha(env.base);
    const b = await captcha(env.base);
    assert.notEqual(a.captchaId, b.captchaId);
  });
});

describe('sign-in with account and password', () => {
  it('refuses a wrong captcha answer with 400 验证码错误', async () => {
    const { captchaId, code } = await captcha(env.base);
    const wrong = code === 'AAAA' ? 'CCCC' : 'AAAA';
    const res = await call(env.base, 'POST', '/api/auth/login/account', { body: signInBody(captchaId, wrong) });
    assert.equal(res.status, 400);
    assert.deepEqual(res.json, { error: '验证码错误' });
  });

  it('consumes the captcha on any attempt: a reused one is expired', async () => {
    const { captchaId, code } = await captcha(env.base);
    const first = await call(env.base, 'POST', '/api/auth/login/account', { body: signInBody(captchaId, code, DEMO_USER.phone, 'Wrong@123') });
    assert.equal(first.status, 401);
    const again = await call(env.base, 'POST', '/api/auth/login/account', { body: signInBody(captchaId, code) });
    assert.equal(again.status, 400);
    assert.deepEqual(again.json, { error: '验证码已过期，请刷新' });
  });

  it('a wrong answer also uses the captcha up', async () => {
    const { captchaId, code } = await captcha(env.base);
    await call(env.base, 'POST', '/api/auth/login/account', { body: signInBody(captchaId, 'ZZZZ') });
    const again = await call(env.base, 'POST', '/api/auth/login/account', { body: signInBody(captchaId, code) });
    assert.deepEqual(again.json, { error: '验证码已过期，请刷新' });
  });

  it('refuses an unknown or missing captcha id as expired', async () => {
    for (const captchaId of ['nope', '', undefined, 42]) {
      const res = await call(env.base, 'POST', '/api/auth/login/account', {
        body: { account: DEMO_USER.phone, password: DEMO_USER.password, captchaId, captchaCode: 'ABCD' },
      });
      assert.equal(res.status, 400);
      assert.equal(res.json.error, '验证码已过期，请刷新');
    }
  });

  it('expires a captcha after 5 minutes', async () => {
    const { captchaId, code } = await captcha(env.base);
    clock += CAPTCHA_TTL_MS + 1;
    const res = await call(env.base, 'POST', '/api/auth/login/account', { body: signInBody(captchaId, code) });
    assert.equal(res.status, 400);
    assert.equal(res.json.error, '验证码已过期，请刷新');
    const fresh = await captcha(env.base);
    clock += CAPTCHA_TTL_MS - 1000;
    const ok = await call(env.base, 'POST', '/api/auth/login/account', { body: signInBody(fresh.captchaId, fresh.code) });
    assert.equal(ok.status, 200);
  });

  it('refuses a wrong password and an unknown account with 401 账号或密码错误', async () => {
    const wrong = await login(env.base, DEMO_USER.phone, 'Demo@2027');
    assert.equal(wrong.status, 401);
    assert.deepEqual(wrong.json, { error: '账号或密码错误' });
    const unknown = await login(env.base, '13900000000', DEMO_USER.password);
    assert.equal(unknown.status, 401);
    assert.deepEqual(unknown.json, { error: '账号或密码错误' });
  });

  it('signs in by phone, e-mail (any case) or nickname, with the answer in any case', async () => {
    for (const account of [DEMO_USER.phone, DEMO_USER.email.toUpperCase(), DEMO_USER.name, `  ${DEMO_USER.phone} `]) {
      const { captchaId, code } = await captcha(env.base);
      const res = await call(env.base, 'POST', '/api/auth/login/account', { body: signInBody(captchaId, code.toLowerCase(), account) });
      assert.equal(res.status, 200, `${account}: ${res.text}`);
      assert.match(res.json.token, /^[0-9a-f]{64}$/);
      assert.deepEqual(Object.keys(res.json).sort(), ['token', 'user', 'workspaces']);
      assert.deepEqual(res.json.user, {
        id: res.json.user.id,
        name: DEMO_USER.name,
        phone: DEMO_USER.phone,
        email: DEMO_USER.email,
        avatar: '',
        level: 'pro',
        credits: 8888,
        creditsMilli: 8888000,
      });
      assert.deepEqual(
        res.json.workspaces.map((w: { name: string; icon: string; description: string; isDefault: boolean }) => [w.name, w.icon, w.description, w.isDefault]),
        [
          ['默认工作空间', '🏠', '', true],
          ['产品研发', '🧪', '产品需求与研发资料', false],
        ],
      );
    }
  });

  it('does not trim the password', async () => {
    const res = await login(env.base, DEMO_USER.phone, ` ${DEMO_USER.password}`);
    assert.equal(res.status, 401);
  });

  it('each sign-in opens its own session', async () => {
    const a = await login(env.base, DEMO_USER.phone, DEMO_USER.password);
    const b = await login(env.base, DEMO_USER.phone, DEMO_USER.password);
    assert.notEqual(a.json.token, b.json.token);
    for (const token of [a.json.token, b.json.token]) {
      assert.equal((await call(env.base, 'GET', '/api/user/me', { token })).status, 200);
    }
  });

  it('asks for account and password when they are empty', async () => {
    const { captchaId, code } = await captcha(env.base);
    const res = await call(env.base, 'POST', '/api/auth/login/account', { body: signInBody(captchaId, code, '  ', '') });
    assert.equal(res.status, 400);
    assert.equal(res.json.error, '请填写账号和密码');
  });
});
