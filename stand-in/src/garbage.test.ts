import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { before, describe, it } from 'node:test';
import { call, captcha, signIn, standInForTests } from './testing.ts';

const env = standInForTests({}, { reset: false });
let token: string;

const jsonRoutes: Array<[string, string]> = [
  ['POST', '/api/auth/login/account'],
  ['POST', '/api/auth/register'],
  ['PATCH', '/api/user/profile'],
  ['PUT', '/api/user/password'],
  ['POST', '/api/user/workspaces'],
  ['PATCH', '/api/user/workspaces'],
  ['POST', '/api/client/presence'],
];

function assertJsonError(res: { status: number; headers: Headers; json: unknown; text: string }, what: string) {
  assert.ok(res.status >= 400 && res.status < 500, `${what}: status ${res.status} ${res.text}`);
  assert.equal(res.headers.get('content-type'), 'application/json; charset=utf-8', what);
  assert.equal(typeof (res.json as { error?: unknown })?.error, 'string', `${what}: ${res.text}`);
}

/** A small deterministic generator, so a failure can be replayed. */
function rng(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

function randomValue(rand: () => number, depth = 0): unknown {
  const pick = Math.floor(rand() * 12);
  switch (pick) {
    case 0: return null;
    case 1: return rand() < 0.5;
    case 2: return Math.floor(rand() * 1e12) - 5e11;
    case 3: return rand() * 1e308;
    case 4: return '';
    case 5: return ' '.repeat(Math.floor(rand() * 5));
    case 6: return String.fromCharCode(...Array.from({ length: Math.floor(rand() * 40) }, () => Math.floor(rand() * 0xd7ff)));
    case 7: return 'x'.repeat(Math.floor(rand() * 5000));
    case 8: return depth < 3 ? Array.from({ length: Math.floor(rand() * 4) }, () => randomValue(rand, depth + 1)) : [];
    case 9: return depth < 3 ? { nested: randomValue(rand, depth + 1) } : {};
    case 10: return '13800000000';
    default: return 'Abcd@1234';
  }
}

const FIELDS = ['account', 'password', 'captchaId', 'captchaCode', 'inviteCode', 'name', 'phone', 'email', 'oldPassword', 'newPassword', 'workspaceId', 'icon', 'description', 'version', 'platform', 'deviceId', 'launchId'];

describe('garbage input', () => {
  before(async () => {
    token = await signIn(env.base);
  });

  it('answers a body that is not a JSON object with 400 请求格式错误', async () => {
    const bodies = ['', 'not json', '{"a":', 'null', '[]', '[1,2]', '123', '"text"', 'true', '\u0000\u0001\u0002', '{"a":1}}', '\ufeff{'];
    for (const [method, path] of jsonRoutes) {
      for (const rawBody of bodies) {
        const res = await call(env.base, method, path, { token, rawBody, headers: { 'Content-Type': 'application/json' } });
        assert.equal(res.status, 400, `${method} ${path} ${JSON.stringify(rawBody)}`);
        assert.deepEqual(res.json, { error: '请求格式错误' });
      }
    }
  });

  it('answers random bytes without crashing', async () => {
    const rand = rng(7);
    for (const [method, path] of jsonRoutes) {
      for (let i = 0; i < 5; i++) {
        const bytes = Uint8Array.from({ length: 1 + Math.floor(rand() * 2000) }, () => Math.floor(rand() * 256));
        const res = await call(env.base, method, path, { token, rawBody: bytes });
        assertJsonError(res, `${method} ${path}`);
      }
    }
  });

  it('answers fields of every odd type with a 4xx JSON error, never 5xx', async () => {
    const rand = rng(42);
    for (let i = 0; i < 400; i++) {
      const [method, path] = jsonRoutes[i % jsonRoutes.length]!;
      const body: Record<string, unknown> = {};
      for (const field of FIELDS) if (rand() < 0.6) body[field] = randomValue(rand);
      if (rand() < 0.3) {
        const { captchaId, code } = await captcha(env.base);
        body['captchaId'] = captchaId;
        body['captchaCode'] = rand() < 0.5 ? code : randomValue(rand);
      }
      const res = await call(env.base, method, path, { token, body });
      if (res.status < 300) {
        assert.equal(typeof res.json, 'object', `${method} ${path} ${JSON.stringify(body).slice(0, 200)}`);
        continue;
      }
      assertJsonError(res, `${method} ${path} ${JSON.stringify(body).slice(0, 300)}`);
    }
    assert.equal((await call(env.base, 'GET', '/api/user/me', { token })).status, 200);
  });

  it('does not let "__proto__" keys change anything', async () => {
    const res = await call(env.base, 'PATCH', '/api/user/profile', {
      token,
      rawBody: '{"name":"ok","__proto__":{"phone":"13999999999","isAdmin":true}}',
      headers: { 'Content-Type': 'application/json' },
    });
    assert.equal(res.status, 200);
    assert.notEqual(res.json.phone, '13999999999');
    assert.equal(({} as Record<string, unknown>)['isAdmin'], undefined);
  });

  it('answers a JSON body above 1 MiB with 413', async () => {
    const res = await call(env.base, 'POST', '/api/user/workspaces', { token, body: { name: 'x', description: 'y'.repeat(1024 * 1024) } });
    assert.equal(res.status, 413);
    assert.equal(typeof res.json.error, 'string');
  });

  it('answers odd paths and methods with JSON', async () => {
    const cases: Array<[string, string, number]> = [
      ['GET', '/api/', 404],
      ['GET', '/api/nope', 404],
      ['GET', '/', 404],
      ['GET', '/api/user/me/extra', 404],
      ['GET', '/api/user/workspaces/%E0%A4%A', 404],
      ['DELETE', '/api/user/workspaces/%E0%A4%A', 404],
      ['DELETE', '/api/user/workspaces/', 404],
      ['GET', '/api/%zz', 404],
      ['PUT', '/api/user/me', 405],
      ['POST', '/api/auth/captcha', 405],
      ['PURGE', '/api/user/me', 405],
    ];
    for (const [method, path, status] of cases) {
      const res = await call(env.base, method, path, { token });
      assert.equal(res.status, status, `${method} ${path}`);
      assertJsonError(res, `${method} ${path}`);
    }
    const allow = await call(env.base, 'DELETE', '/api/user/me', { token });
    assert.equal(allow.headers.get('allow'), 'GET');
  });

  it('answers bytes that are not HTTP with 400 JSON and keeps serving', async () => {
    const reply = await new Promise<string>((resolve, reject) => {
      const socket = connect(env.standIn.port, '127.0.0.1', () => socket.write('\u0000\u00ffGARBAGE GARBAGE\r\n\r\n'));
      let data = '';
      socket.setEncoding('utf8');
      socket.on('data', (d) => (data += d));
      socket.on('end', () => resolve(data));
      socket.on('error', reject);
    });
    assert.match(reply, /^HTTP\/1\.1 400 /);
    assert.match(reply, /"error"/);
    assert.equal((await call(env.base, 'GET', '/api/user/me', { token })).status, 200);
  });
});
