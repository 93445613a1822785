import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { call, standInForTests } from './testing.ts';

const env = standInForTests({ origins: ['https://preview.example.test/'] }, { reset: false });

const allowed = [
  'http://127.0.0.1:5173',
  'http://localhost:4173',
  'http://127.0.0.1',
  'vytapp://app',
  'https://preview.example.test',
];
const foreign = [
  'http://evil.example',
  'https://127.0.0.1:5173',
  'http://127.0.0.1.evil.example',
  'http://localhost.evil.example:80',
  'http://127.0.0.1:99999',
  'vytapp://app.evil',
  'null',
];

describe('CORS', () => {
  it('reflects an allowed origin on API and control replies, errors included', async () => {
    for (const origin of allowed) {
      for (const path of ['/api/auth/captcha', '/api/user/me', '/__control/captcha/latest', '/api/nope']) {
        const res = await call(env.base, 'GET', path, { headers: { Origin: origin } });
        assert.equal(res.headers.get('access-control-allow-origin'), origin, `${origin} ${path}`);
        assert.match(res.headers.get('vary') ?? '', /Origin/);
      }
    }
  });

  it('gives a foreign origin no CORS headers', async () => {
    for (const origin of foreign) {
      const res = await call(env.base, 'GET', '/api/auth/captcha', { headers: { Origin: origin } });
      assert.equal(res.status, 200);
      for (const [name] of res.headers) assert.ok(!name.startsWith('access-control-'), `${origin}: ${name}`);
    }
  });

  it('answers a preflight with 204 and the allowed methods and headers', async () => {
    const res = await fetch(`${env.base}/api/user/profile`, {
      method: 'OPTIONS',
      headers: {
        Origin: 'http://127.0.0.1:5173',
        'Access-Control-Request-Method': 'PATCH',
        'Access-Control-Request-Headers': 'authorization,content-type',
      },
    });
    assert.equal(res.status, 204);
    assert.equal(res.headers.get('access-control-allow-origin'), 'http://127.0.0.1:5173');
    assert.equal(res.headers.get('access-control-allow-methods'), 'GET, POST, PUT, PATCH, DELETE, OPTIONS');
    assert.equal(res.headers.get('access-control-allow-headers'), 'Content-Type, Authorization');
    assert.equal(await res.text(), '');
  });

  it('answers a foreign preflight with 204 but no CORS headers', async () => {
    const res = await fetch(`${env.base}/api/user/me`, {
      method: 'OPTIONS',
      headers: { Origin: 'http://evil.example', 'Access-Control-Request-Method': 'GET' },
    });
    assert.equal(res.status, 204);
    for (const [name] of res.headers) assert.ok(!name.startsWith('access-control-'), name);
  });

  it('answers preflights of control routes too', async () => {
    const res = await fetch(`${env.base}/__control/reset`, {
      method: 'OPTIONS',
      headers: { Origin: 'vytapp://app', 'Access-Control-Request-Method': 'POST' },
    });
    assert.equal(res.status, 204);
    assert.equal(res.headers.get('access-control-allow-origin'), 'vytapp://app');
  });
});
