import assert from 'node:assert/strict';
import { request } from 'node:http';
import { beforeEach, describe, it } from 'node:test';
import { call, signIn, TINY_PNG, standInForTests } from './testing.ts';

const env = standInForTests();
let token: string;
beforeEach(async () => {
  token = await signIn(env.base);
});

function form(data: Uint8Array, type: string, field = 'avatar', filename = '头像.png'): FormData {
  const fd = new FormData();
  fd.append(field, new Blob([data], { type }), filename);
  return fd;
}

/** Sends a body in chunks without a declared length; answers the status and body of the reply. */
function chunkedUpload(path: string, boundary: string, totalBytes: number): Promise<{ status: number; body: string }> {
  return new Promise((resolve, reject) => {
    const req = request(
      `${env.base}${path}`,
      { method: 'POST', headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}`, Authorization: `Bearer ${token}` } },
      (res) => {
        let body = '';
        res.setEncoding('utf8');
        res.on('data', (d) => (body += d));
        res.on('end', () => resolve({ status: res.statusCode ?? 0, body }));
      },
    );
    req.on('error', (error) => reject(error));
    req.write(`--${boundary}\r\nContent-Disposition: form-data; name="avatar"; filename="a.png"\r\nContent-Type: image/png\r\n\r\n`);
    const chunk = Buffer.alloc(64 * 1024, 1);
    let sent = 0;
    const pump = () => {
      while (sent < totalBytes) {
        sent += chunk.length;
        if (!req.write(chunk)) {
          req.once('drain', pump);
          return;
        }
      }
      req.end(`\r\n--${boundary}--\r\n`);
    };
    req.on('response', () => {
      sent = totalBytes; // stop sending once the server has answered
    });
    pump();
  });
}

describe('avatar upload', () => {
  it('stores the image, sets the user\'s avatar and serves the bytes back without a token', async () => {
    const res = await call(env.base, 'POST', '/api/user/avatar', { token, rawBody: form(TINY_PNG, 'image/png') });
    assert.equal(res.status, 200, res.text);
    assert.match(res.json.avatar, /^\/api\/files\/avatars\/[0-9a-f]{32}\.png$/);
    const me = await call(env.base, 'GET', '/api/user/me', { token });
    assert.equal(me.json.avatar, res.json.avatar);
    const file = await fetch(env.base + res.json.avatar);
    assert.equal(file.status, 200);
    assert.equal(file.headers.get('content-type'), 'image/png');
    assert.deepEqual(Buffer.from(await file.arrayBuffer()), TINY_PNG);
  });

  it('accepts jpeg, gif and webp', async () => {
    const samples: Array<[string, Buffer, string]> = [
      ['image/jpeg', Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a, 0x46]), 'jpg'],
      ['image/gif', Buffer.from('GIF89a\x01\x00\x01\x00', 'latin1'), 'gif'],
      ['image/webp', Buffer.concat([Buffer.from('RIFF'), Buffer.alloc(4), Buffer.from('WEBPVP8 ')]), 'webp'],
    ];
    for (const [type, data, ext] of samples) {
      const res = await call(env.base, 'POST', '/api/user/avatar', { token, rawBody: form(data, type) });
      assert.equal(res.status, 200, `${type}: ${res.text}`);
      assert.ok(res.json.avatar.endsWith(`.${ext}`));
      const file = await fetch(env.base + res.json.avatar);
      assert.equal(file.headers.get('content-type'), type);
    }
  });

  it('refuses a file that is not an image, or whose bytes do not match its type', async () => {
    for (const [data, type] of [
      [Buffer.from('<svg onload="alert(1)"/>'), 'image/svg+xml'],
      [Buffer.from('hello'), 'text/plain'],
      [Buffer.from('<html>not a png</html>'), 'image/png'],
      [Buffer.alloc(0), 'image/png'],
    ] as const) {
      const res = await call(env.base, 'POST', '/api/user/avatar', { token, rawBody: form(data, type) });
      assert.equal(res.status, 400, type);
      assert.deepEqual(res.json, { error: '仅支持图片文件' });
    }
  });

  it('refuses an image above 2 MiB with 413', async () => {
    const big = Buffer.concat([TINY_PNG, Buffer.alloc(2 * 1024 * 1024)]);
    const res = await call(env.base, 'POST', '/api/user/avatar', { token, rawBody: form(big, 'image/png') });
    assert.equal(res.status, 413);
    assert.deepEqual(res.json, { error: '图片不能超过2MB' });
    const justFits = Buffer.concat([TINY_PNG, Buffer.alloc(2 * 1024 * 1024 - TINY_PNG.length)]);
    const ok = await call(env.base, 'POST', '/api/user/avatar', { token, rawBody: form(justFits, 'image/png') });
    assert.equal(ok.status, 200);
  });

  it('refuses a declared body above 3 MiB with 413 before reading it', async () => {
    const huge = Buffer.alloc(4 * 1024 * 1024);
    const res = await call(env.base, 'POST', '/api/user/avatar', { token, rawBody: form(huge, 'image/png') });
    assert.equal(res.status, 413);
    assert.deepEqual(res.json, { error: '图片不能超过2MB' });
  });

  it('stops reading an undeclared body past 3 MiB with 413', async () => {
    const res = await chunkedUpload('/api/user/avatar', 'xYz123', 8 * 1024 * 1024);
    assert.equal(res.status, 413);
    assert.deepEqual(JSON.parse(res.body), { error: '图片不能超过2MB' });
    assert.equal((await call(env.base, 'GET', '/api/user/me', { token })).status, 200, 'the server still answers');
  });

  it('asks for the avatar part', async () => {
    const res = await call(env.base, 'POST', '/api/user/avatar', { token, rawBody: form(TINY_PNG, 'image/png', 'file') });
    assert.equal(res.status, 400);
    assert.deepEqual(res.json, { error: '请选择图片文件' });
  });

  it('refuses a body that is not multipart, or broken multipart', async () => {
    const json = await call(env.base, 'POST', '/api/user/avatar', { token, body: { avatar: 'x' } });
    assert.equal(json.status, 400);
    assert.deepEqual(json.json, { error: '请求格式错误' });
    const broken = await call(env.base, 'POST', '/api/user/avatar', {
      token,
      headers: { 'Content-Type': 'multipart/form-data; boundary=abc' },
      rawBody: '--abc\r\nContent-Disposition: form-data; name="avatar"; filename="a.png"\r\n\r\nno closing delimiter',
    });
    assert.equal(broken.status, 400);
    assert.deepEqual(broken.json, { error: '请求格式错误' });
  });

  it('needs a token to upload', async () => {
    const res = await call(env.base, 'POST', '/api/user/avatar', { rawBody: form(TINY_PNG, 'image/png') });
    assert.equal(res.status, 401);
  });

  it('answers 404 JSON for an unknown file', async () => {
    for (const path of ['/api/files/avatars/' + 'a'.repeat(32) + '.png', '/api/files/avatars/..%2F..%2Fetc%2Fpasswd', '/api/files/avatars/x']) {
      const res = await call(env.base, 'GET', path);
      assert.equal(res.status, 404, path);
      assert.equal(typeof res.json.error, 'string');
    }
  });
});
