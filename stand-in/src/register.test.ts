import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { DEMO_USER } from './server.ts';
import { call, captcha, login, standInForTests } from './testing.ts';

const env = standInForTests();

const valid = { inviteCode: 'WELCOME2026', name: '新用户', phone: '13912345678', password: 'Abcd@1234' };

async function register(fields: Record<string, unknown>) {
  const { captchaId, code } = await captcha(env.base);
  return call(env.base, 'POST', '/api/auth/register', { body: { ...fields, captchaId, captchaCode: code } });
}

describe('registration rules', () => {
  const cases: Array<[string, Record<string, unknown>, number, string]> = [
    ['unknown invite code', { inviteCode: 'NOPE' }, 400, '邀请码无效或已被使用'],
    ['empty invite code', { inviteCode: '  ' }, 400, '邀请码无效或已被使用'],
    ['missing invite code', { inviteCode: undefined }, 400, '邀请码无效或已被使用'],
    ['nickname of one character after trimming', { name: '  甲 ' }, 400, '昵称需为2-20个字符'],
    ['nickname of 21 characters', { name: '一'.repeat(21) }, 400, '昵称需为2-20个字符'],
    ['nickname with a control character', { name: 'ab\u0000c' }, 400, '昵称需为2-20个字符'],
    ['phone whose second digit is 2', { phone: '12912345678' }, 400, '请输入正确的11位手机号'],
    ['phone of 10 digits', { phone: '1391234567' }, 400, '请输入正确的11位手机号'],
    ['phone with country code', { phone: '+8613912345678' }, 400, '请输入正确的11位手机号'],
    ['phone already registered', { phone: DEMO_USER.phone }, 409, '该手机号已注册'],
    ['password of 7 characters', { password: 'Ab@1234' }, 400, '密码至少8位，需包含大小写字母、数字和符号'],
    ['password without upper case', { password: 'abcd@1234' }, 400, '密码至少8位，需包含大小写字母、数字和符号'],
    ['password without lower case', { password: 'ABCD@1234' }, 400, '密码至少8位，需包含大小写字母、数字和符号'],
    ['password without digit', { password: 'Abcd@efgh' }, 400, '密码至少8位，需包含大小写字母、数字和符号'],
    ['password without symbol', { password: 'Abcd12345' }, 400, '密码至少8位，需包含大小写字母、数字和符号'],
    ['password not a string', { password: 12345678 }, 400, '请求参数错误'],
  ];
  for (const [title, change, status, error] of cases) {
    it(`refuses ${title}`, async () => {
      const res = await register({ ...valid, ...change });
      assert.equal(res.status, status, res.text);
      assert.deepEqual(res.json, { error });
      const state = await call(env.base, 'GET', '/__control/state');
      assert.equal(state.json.users.length, 1, 'no account was created');
      assert.equal(state.json.inviteCodes.find((c: { code: string }) => c.code === 'WELCOME2026').used, false);
    });
  }

  it('checks the captcha first', async () => {
    const { captchaId } = await captcha(env.base);
    const res = await call(env.base, 'POST', '/api/auth/register', { body: { ...valid, inviteCode: 'NOPE', captchaId, captchaCode: '????' } });
    assert.deepEqual(res.json, { error: '验证码错误' });
  });

  const passing: Array<[string, Record<string, unknown>]> = [
    ['a nickname of 2 characters', { name: '小明' }],
    ['a nickname of 20 characters', { name: '一'.repeat(20) }],
    ['a lower-case invite code with blanks', { inviteCode: ' welcome2026 ' }],
    ['a phone beginning with 13 and blanks around it', { phone: ' 13012345678 ' }],
    ['a blank as the symbol', { password: 'Abcd 1234' }],
    ['a Chinese character as the symbol', { password: 'Abcd中1234' }],
  ];
  for (const [title, change] of passing) {
    it(`accepts ${title}`, async () => {
      const res = await register({ ...valid, ...change });
      assert.equal(res.status, 200, res.text);
    });
  }
});

describe('registration', () => {
  it('creates a free account with 1000 credits and one default workspace, and signs it in', async () => {
    const res = await register(valid);
    assert.equal(res.status, 200, res.text);
    assert.match(res.json.token, /^[0-9a-f]{64}$/);
    assert.deepEqual(res.json.user, {
      id: res.json.user.id,
      name: '新用户',
      phone: '13912345678',
      email: '',
      avatar: '',
      level: 'free',
      credits: 1000,
      creditsMilli: 1000000,
    });
    assert.equal(res.json.workspaces.length, 1);
    assert.deepEqual(res.json.workspaces[0], {
      id: res.json.workspaces[0].id,
      name: '默认工作空间',
      icon: '🏠',
      description: '',
      isDefault: true,
    });
    const me = await call(env.base, 'GET', '/api/user/me', { token: res.json.token });
    assert.deepEqual(me.json, res.json.user);
    const again = await login(env.base, '13912345678', 'Abcd@1234');
    assert.equal(again.status, 200);
  });

  it('uses the invite code up', async () => {
    assert.equal((await register(valid)).status, 200);
    const second = await register({ ...valid, phone: '13912345679', inviteCode: 'welcome2026' });
    assert.equal(second.status, 400);
    assert.deepEqual(second.json, { error: '邀请码无效或已被使用' });
    const other = await register({ ...valid, phone: '13912345679', inviteCode: 'INVITE0001' });
    assert.equal(other.status, 200);
  });

  it('two registrations racing for one code: one wins', async () => {
    const [a, b] = await Promise.all([register(valid), register({ ...valid, phone: '13912345679' })]);
    assert.deepEqual([a.status, b.status].sort(), [200, 400]);
  });
});
