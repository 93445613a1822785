import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { ABOUT_LINK_PATHS } from './about.ts';
import { call, signIn, standInForTests } from './testing.ts';

const env = standInForTests();

describe('about links', () => {
  it('publishes the seven links on the host the client asked, over TLS, in order', async () => {
    const token = await signIn(env.base);
    const res = await call(env.base, 'GET', '/api/about-links', { token });
    assert.equal(res.status, 200);
    const host = new URL(env.base).host;
    assert.deepEqual(
      res.json,
      ABOUT_LINK_PATHS.map((l, i) => ({ id: i + 1, label: l.label, url: `https://${host}${l.path}`, sort: i + 1 })),
    );
    assert.equal((await call(env.base, 'GET', '/api/about-links')).status, 401);
  });

  it('sends whatever a test set, until it is cleared or the stand-in reset', async () => {
    const token = await signIn(env.base);
    for (const reply of [[], { links: [] }, null, [{ id: 9, label: '<b>x</b>', url: 'javascript:alert(1)', sort: 0 }]]) {
      assert.equal((await call(env.base, 'PUT', '/__control/about-links', { body: { reply } })).status, 200);
      assert.deepEqual((await call(env.base, 'GET', '/api/about-links', { token })).json, reply);
    }
    assert.equal((await call(env.base, 'PUT', '/__control/about-links', { body: {} })).status, 400);
    await call(env.base, 'DELETE', '/__control/about-links');
    assert.equal((await call(env.base, 'GET', '/api/about-links', { token })).json.length, 7);
    await call(env.base, 'PUT', '/__control/about-links', { body: { reply: [] } });
    await call(env.base, 'POST', '/__control/reset');
    const again = await signIn(env.base);
    assert.equal((await call(env.base, 'GET', '/api/about-links', { token: again })).json.length, 7);
  });
});
