import assert from 'node:assert/strict';
import { request } from 'node:http';
import { describe, it } from 'node:test';
import { createStandIn } from './server.ts';
import { call, standInForTests } from './testing.ts';

const env = standInForTests();
const ENDPOINT = '/api/updates/linux/1.0.0';

interface Download {
  status: number;
  headers: Record<string, unknown>;
  /** What has arrived so far, and whether the answer has ended: both keep changing after resolving. */
  readonly body: Buffer;
  readonly ended: boolean;
  close(): void;
}

/** A download with node:http, resolved once it ends or once `resolveAt` bytes have arrived. */
function download(base: string, path: string, resolveAt?: number) {
  return new Promise<Download>((resolve, reject) => {
    const req = request(base + path, { headers: { Accept: 'application/octet-stream' } }, (res) => {
      const chunks: Buffer[] = [];
      let size = 0;
      let ended = false;
      const live: Download = {
        status: res.statusCode ?? 0,
        headers: res.headers,
        get body() { return Buffer.concat(chunks); },
        get ended() { return ended; },
        close: () => req.destroy(),
      };
      res.on('data', (d: Buffer) => {
        chunks.push(d);
        size += d.length;
        if (resolveAt !== undefined && size >= resolveAt) resolve(live);
      });
      res.on('end', () => {
        ended = true;
        resolve(live);
      });
    });
    req.on('error', reject);
    req.end();
  });
}

const bytes = (n: number) => Buffer.from(Array.from({ length: n }, (_, i) => (i * 7) % 256));

describe('release endpoint', () => {
  it('answers 204 until a release is published, and then the manifest as given', async () => {
    const none = await call(env.base, 'GET', ENDPOINT, { headers: { Accept: 'application/json' } });
    assert.equal(none.status, 204);
    assert.equal(none.text, '');

    const manifest = { version: '1.0.1', notes: '修复', platforms: { 'linux-x86_64': { url: 'http://x/p', signature: 's' } } };
    assert.equal((await call(env.base, 'PUT', '/__control/release', { body: { manifest } })).status, 200);
    const found = await call(env.base, 'GET', ENDPOINT);
    assert.equal(found.status, 200);
    assert.equal(found.headers.get('content-type'), 'application/json; charset=utf-8');
    assert.deepEqual(found.json, manifest);

    // Any text with any status, for the malformed and failing answers.
    for (const [body, status, text] of [
      [{ rawManifest: '{"version":' }, 200, '{"version":'],
      [{ status: 500, manifest: { version: '9.0.0' } }, 500, '{"version":"9.0.0"}'],
      [{ status: 204 }, 204, ''],
      [{}, 204, ''],
    ] as const) {
      assert.equal((await call(env.base, 'PUT', '/__control/release', { body })).status, 200, JSON.stringify(body));
      const res = await call(env.base, 'GET', '/api/updates/linux/0.1.0');
      assert.deepEqual([res.status, res.text], [status, text], JSON.stringify(body));
    }

    // What the program asked is in the request log, headers included.
    const asked = await call(env.base, 'GET', `/__control/requests?path=${encodeURIComponent(ENDPOINT)}`);
    assert.equal(asked.json[0].headers.accept, 'application/json');
  });

  it('refuses releases it could not serve', async () => {
    for (const body of [
      { status: 99 },
      { status: 204, manifest: { version: '1.0.1' } },
      { manifest: [1] },
      { manifest: null },
      { rawManifest: 5 },
      { manifest: {}, rawManifest: '{}' },
    ]) {
      const res = await call(env.base, 'PUT', '/__control/release', { body });
      assert.equal(res.status, 400, JSON.stringify(body));
    }
    assert.equal((await call(env.base, 'GET', ENDPOINT)).status, 204, 'the last good answer stays');
  });
});

describe('update packages', () => {
  it('serves a package whole, with or without its length, in pieces, or not at all', async () => {
    const data = bytes(10_000);
    const put = await call(env.base, 'PUT', '/__control/update-files/next.bin', { rawBody: data });
    assert.deepEqual(put.json, { ok: true, size: 10_000, url: '/api/update-files/next.bin' });

    let got = await download(env.base, '/api/update-files/next.bin');
    assert.equal(got.status, 200);
    assert.equal(got.headers['content-length'], '10000');
    assert.equal(got.headers['content-type'], 'application/octet-stream');
    assert.ok(got.body.equals(data));

    const serving = await call(env.base, 'POST', '/__control/update-files/next.bin/serving', {
      body: { contentLength: false, chunkSizes: [4096] },
    });
    assert.deepEqual(serving.json, {
      contentLength: false, chunkSizes: [4096], chunkDelayMs: 20, stallAfter: null, status: 200, size: 10_000,
    });
    got = await download(env.base, '/api/update-files/next.bin');
    assert.equal(got.headers['content-length'], undefined);
    assert.equal(got.headers['transfer-encoding'], 'chunked');
    assert.ok(got.body.equals(data));

    await call(env.base, 'POST', '/__control/update-files/next.bin/serving', { body: { status: 404 } });
    got = await download(env.base, '/api/update-files/next.bin');
    assert.equal(got.status, 404);
    assert.equal((await download(env.base, '/api/update-files/missing.bin')).status, 404);
  });

  it('a stall sends the start of the package and then nothing', async () => {
    await call(env.base, 'PUT', '/__control/update-files/stall.bin', { rawBody: bytes(5000) });
    await call(env.base, 'POST', '/__control/update-files/stall.bin/serving', { body: { stallAfter: 100 } });
    const stalled = await download(env.base, '/api/update-files/stall.bin', 100);
    // A later answer of the same server comes, while the stalled one has not ended nor grown.
    assert.equal((await call(env.base, 'GET', ENDPOINT)).status, 204);
    assert.equal(stalled.body.length, 100);
    assert.equal(stalled.ended, false);
    stalled.close();
  });

  it('refuses names and settings it cannot use', async () => {
    assert.equal((await call(env.base, 'PUT', '/__control/update-files/a%2Fb', { rawBody: 'x' })).status, 400);
    assert.equal((await call(env.base, 'POST', '/__control/update-files/none/serving', { body: {} })).status, 404);
    await call(env.base, 'PUT', '/__control/update-files/p', { rawBody: 'x' });
    for (const body of [{ contentLength: 1 }, { chunkSizes: [] }, { chunkSizes: [0] }, { chunkDelayMs: -1 }, { stallAfter: 1.5 }, { status: 700 }]) {
      const res = await call(env.base, 'POST', '/__control/update-files/p/serving', { body });
      assert.equal(res.status, 400, JSON.stringify(body));
    }
  });

  it('reset forgets releases and packages', async () => {
    await call(env.base, 'PUT', '/__control/release', { body: { manifest: { version: '1.0.1' } } });
    await call(env.base, 'PUT', '/__control/update-files/p', { rawBody: 'x' });
    await call(env.base, 'POST', '/__control/reset');
    assert.equal((await call(env.base, 'GET', ENDPOINT)).status, 204);
    assert.equal((await download(env.base, '/api/update-files/p')).status, 404);
  });

  it('has no control routes without control mode', async () => {
    const plain = await createStandIn({ port: 0 });
    try {
      assert.equal((await call(plain.url, 'PUT', '/__control/release', { body: { status: 500 } })).status, 404);
      assert.equal((await call(plain.url, 'GET', ENDPOINT)).status, 204);
    } finally {
      await plain.close();
    }
  });
});
