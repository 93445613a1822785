import assert from 'node:assert/strict';
import { request } from 'node:http';
import { describe, it } from 'node:test';
import { parseRange, validFileName } from './preview-files.ts';
import { call, signIn, standInForTests } from './testing.ts';

const env = standInForTests();
const bytes = (n: number) => Buffer.from(Array.from({ length: n }, (_, i) => (i * 31 + 7) % 256));

async function put(name: string, data: Buffer, query = '') {
  return call(env.base, 'PUT', `/__control/files/${encodeURIComponent(name)}${query}`, { rawBody: data });
}

async function files(): Promise<{ name: string; size: number; reads: number; complete: number; sent: number }[]> {
  return (await call(env.base, 'GET', '/__control/files')).json.files;
}

describe('preview files', () => {
  it('serves a put file at the address it answers, with its type and length', async () => {
    const data = bytes(5000);
    const res = await put('clip.mp4', data, '?type=video/mp4');
    assert.deepEqual(res.json, { ok: true, size: 5000, url: `${env.base}/api/files/preview/clip.mp4` });

    const got = await fetch(res.json.url);
    assert.equal(got.status, 200);
    assert.equal(got.headers.get('content-type'), 'video/mp4');
    assert.equal(got.headers.get('content-length'), '5000');
    assert.ok(Buffer.from(await got.arrayBuffer()).equals(data));

    // Without a type the bytes go out as a plain byte stream; a name with CJK text round-trips.
    const other = await put('报告 终稿.bin', bytes(3));
    assert.equal(other.json.url, `${env.base}/api/files/preview/${encodeURIComponent('报告 终稿.bin')}`);
    const plain = await fetch(other.json.url);
    assert.equal(plain.headers.get('content-type'), 'application/octet-stream');
    assert.ok(Buffer.from(await plain.arrayBuffer()).equals(bytes(3)));
  });

  it('answers 404 for a name never put, and after the files are dropped', async () => {
    const missing = await call(env.base, 'GET', '/api/files/preview/none.pdf');
    assert.deepEqual([missing.status, missing.json], [404, { error: '文件不存在' }]);

    await put('a.txt', bytes(10));
    assert.deepEqual((await call(env.base, 'DELETE', '/__control/files')).json, { ok: true });
    assert.equal((await call(env.base, 'GET', '/api/files/preview/a.txt')).status, 404);

    await put('b.txt', bytes(10));
    await call(env.base, 'POST', '/__control/reset');
    assert.equal((await call(env.base, 'GET', '/api/files/preview/b.txt')).status, 404, 'a reset drops them too');
  });

  it('a file put with auth=1 needs the token of a live session', async () => {
    const data = bytes(64);
    await put('secret.pdf', data, '?type=application/pdf&auth=1');
    const live = await signIn(env.base);
    const revoked = await signIn(env.base);
    await call(env.base, 'POST', '/__control/revoke', { body: { token: revoked } });

    const cases: [string, string | undefined, number][] = [
      ['no token', undefined, 401],
      ['a token never issued', 'not-a-session', 401],
      ['a revoked token', revoked, 401],
      ['a live token', live, 200],
    ];
    for (const [what, token, status] of cases) {
      const res = await call(env.base, 'GET', '/api/files/preview/secret.pdf', token === undefined ? {} : { token });
      assert.equal(res.status, status, what);
      if (status === 401) {
        assert.deepEqual(res.json, { error: '登录已过期，请重新登录' }, what);
        assert.equal(res.headers.get('www-authenticate'), 'Bearer', what);
      } else {
        assert.equal(res.headers.get('content-type'), 'application/pdf');
      }
    }
    // The same file without auth needs nothing.
    await put('open.pdf', data, '?type=application/pdf');
    assert.equal((await call(env.base, 'GET', '/api/files/preview/open.pdf')).status, 200);
  });

  it('the delay and failure rules apply to the exact path', async () => {
    await put('slow.png', bytes(100), '?type=image/png');
    await put('other.png', bytes(100), '?type=image/png');
    await call(env.base, 'POST', '/__control/delay', { body: { method: 'GET', path: '/api/files/preview/slow.png', ms: 1500, times: 1 } });
    const started = Date.now();
    const order: string[] = [];
    const slow = call(env.base, 'GET', '/api/files/preview/slow.png').then((r) => order.push(`slow ${r.status}`));
    await call(env.base, 'GET', '/api/files/preview/other.png').then((r) => order.push(`other ${r.status}`));
    await slow;
    assert.deepEqual(order, ['other 200', 'slow 200'], 'another path is not delayed');
    assert.ok(Date.now() - started >= 1500, 'delayed');

    await call(env.base, 'POST', '/__control/fail', { body: { method: 'GET', path: '/api/files/preview/slow.png', status: 500, error: '坏了', times: 1 } });
    const failed = await call(env.base, 'GET', '/api/files/preview/slow.png');
    assert.deepEqual([failed.status, failed.json], [500, { error: '坏了' }]);
    assert.equal((await call(env.base, 'GET', '/api/files/preview/slow.png')).status, 200, 'only once');
  });

  it('answers a byte range with 206, and an unsatisfiable one with 416', async () => {
    const data = bytes(1000);
    const { json } = await put('v.webm', data, '?type=video/webm');
    const cases: [string, number, string | null, Buffer][] = [
      ['bytes=0-', 206, 'bytes 0-999/1000', data],
      ['bytes=10-19', 206, 'bytes 10-19/1000', data.subarray(10, 20)],
      ['bytes=990-5000', 206, 'bytes 990-999/1000', data.subarray(990)],
      ['bytes=-5', 206, 'bytes 995-999/1000', data.subarray(995)],
      ['bytes=1000-', 416, 'bytes */1000', Buffer.alloc(0)],
      ['bytes=5-1', 200, null, data], // not a range: the whole file
      ['items=0-1', 200, null, data],
    ];
    for (const [range, status, contentRange, body] of cases) {
      const res = await fetch(json.url, { headers: { Range: range } });
      assert.equal(res.status, status, range);
      assert.equal(res.headers.get('content-range'), contentRange, range);
      assert.ok(Buffer.from(await res.arrayBuffer()).equals(body), range);
    }
  });

  it('counts what clients read: a client that stops after the headers does not get the body', async () => {
    const size = 32 * 1024 * 1024;
    const { json } = await put('big.pdf', Buffer.alloc(size, 1), '?type=application/pdf');
    await fetch(json.url).then((r) => r.arrayBuffer());
    assert.deepEqual((await files()).map((f) => [f.name, f.reads, f.complete, f.sent]), [['big.pdf', 1, 1, size]]);

    // Read the headers, then hang up without reading the body.
    await new Promise<void>((resolve, reject) => {
      const req = request(json.url, (res) => {
        assert.equal(res.headers['content-length'], String(size));
        req.destroy();
        resolve();
      });
      req.on('error', reject);
      req.end();
    });
    // The server notices the hang-up once its writes stop draining; wait until the count settles.
    let last = -1;
    for (const deadline = Date.now() + 10_000; Date.now() < deadline;) {
      const [f] = await files();
      if (f!.sent === last) break;
      last = f!.sent;
      await new Promise((r) => setTimeout(r, 100));
    }
    const [f] = await files();
    assert.equal(f!.reads, 2);
    assert.equal(f!.complete, 1, 'the second reply never ended');
    assert.ok(f!.sent - size < size / 2, `sent ${f!.sent - size} of ${size} bytes to a client that stopped reading`);
  });

  it('refuses names, types and auth values it could not serve', async () => {
    for (const [path, why] of [
      ['/__control/files/..', 'dot-dot'],
      [`/__control/files/${'x'.repeat(129)}`, 'too long'],
      ['/__control/files/a%0Ab', 'control character'],
      ['/__control/files/a%5Cb', 'backslash'],
      ['/__control/files/a.txt?type=text', 'type without subtype'],
      ['/__control/files/a.txt?type=text/plain%0D%0AX-Evil:%201', 'header injection'],
      ['/__control/files/a.txt?auth=yes', 'auth value'],
    ] as const) {
      const res = await call(env.base, 'PUT', path, { rawBody: bytes(1) });
      assert.equal(res.status, path === '/__control/files/..' ? 404 : 400, why);
    }
    assert.deepEqual(await files(), []);
    assert.equal(validFileName('a/b'), false);
    assert.equal(validFileName('.'), false);
    assert.equal(validFileName('图.png'), true);
  });
});

describe('byte ranges', () => {
  it('reads one range of a Range header within the size', () => {
    const cases: [string | undefined, number, ReturnType<typeof parseRange>][] = [
      [undefined, 10, null],
      ['bytes=0-0', 10, { start: 0, end: 0 }],
      ['bytes=3-', 10, { start: 3, end: 9 }],
      ['bytes=3-100', 10, { start: 3, end: 9 }],
      ['bytes=-3', 10, { start: 7, end: 9 }],
      ['bytes=-30', 10, { start: 0, end: 9 }],
      ['bytes=-0', 10, 'unsatisfiable'],
      ['bytes=10-', 10, 'unsatisfiable'],
      ['bytes=0-', 0, 'unsatisfiable'],
      ['bytes=-', 10, null],
      ['bytes=0-1,3-4', 10, null],
      ['bytes=4-2', 10, null],
    ];
    for (const [header, size, want] of cases) assert.deepEqual(parseRange(header, size), want, `${header} of ${size}`);
  });
});
