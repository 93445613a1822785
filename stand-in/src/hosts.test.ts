import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { apiHostAllowed, controlHostAllowed, hostNameOf } from './hosts.ts';
import { createStandIn } from './server.ts';
import { call, callWithHost, standInForTests } from './testing.ts';

const env = standInForTests({}, { reset: false });

describe('Host names', () => {
  it('reads the host name of a Host value', () => {
    const cases: [string | undefined, string | null][] = [
      ['127.0.0.1:8787', '127.0.0.1'],
      ['LocalHost:8787', 'localhost'],
      ['[::1]:8787', '::1'],
      ['evil.example', 'evil.example'],
      [undefined, null],
      ['', null],
      ['a b', null],
      ['user@127.0.0.1', null],
      ['127.0.0.1/x', null],
      ['[::1', null],
    ];
    for (const [value, name] of cases) assert.equal(hostNameOf(value), name, String(value));
  });

  it('the API takes an address or localhost, never a DNS name that could point anywhere', () => {
    const cases: [string | undefined, boolean][] = [
      ['127.0.0.1:8787', true],
      ['localhost:8787', true],
      ['[::1]:8787', true],
      ['192.168.1.20:8787', true],
      ['rebind.evil.example:8787', false],
      ['127.0.0.1.nip.example:8787', false],
      ['localhost.evil.example', false],
      [undefined, false],
    ];
    for (const [value, allowed] of cases) assert.equal(apiHostAllowed(value), allowed, String(value));
  });

  it('the control routes take exactly the address and port they listen on', () => {
    assert.ok(controlHostAllowed('127.0.0.1:4000', '127.0.0.1:4000'));
    for (const value of ['localhost:4000', '127.0.0.1:4001', '127.0.0.1', 'evil.example:4000', undefined]) {
      assert.ok(!controlHostAllowed(value, '127.0.0.1:4000'), String(value));
    }
  });
});

describe('a page on another host name (DNS rebinding)', () => {
  it('gets 421 from the API and from the control routes', async () => {
    const port = env.standIn.port;
    for (const [method, path] of [['GET', '/api/auth/captcha'], ['POST', '/__control/reset'], ['GET', '/__control/requests']]) {
      const res = await callWithHost(env.base, method!, path!, `rebind.evil.example:${port}`);
      assert.equal(res.status, 421, path);
      assert.equal(typeof res.json.error, 'string');
    }
  });

  it('the control routes refuse even localhost; the API takes it', async () => {
    const port = env.standIn.port;
    assert.equal((await callWithHost(env.base, 'GET', '/__control/requests', `localhost:${port}`)).status, 421);
    assert.equal((await callWithHost(env.base, 'GET', '/__control/requests', `127.0.0.1:${port}`)).status, 200);
    assert.equal((await callWithHost(env.base, 'GET', '/api/auth/captcha', `localhost:${port}`)).status, 200);
    assert.equal((await call(env.base, 'GET', '/__control/requests')).status, 200);
  });

  it('a stand-in that cannot start leaves no files behind: control beyond loopback, a port in use', async () => {
    // The seed's knowledge files go to the temporary folder: one of this test's own.
    const scratch = mkdtempSync(join(tmpdir(), 'stand-in-refused-'));
    const saved = process.env.TMPDIR;
    process.env.TMPDIR = scratch;
    try {
      await assert.rejects(createStandIn({ port: 0, host: '0.0.0.0', control: true }), /loopback/);
      await assert.rejects(createStandIn({ port: env.standIn.port, host: '127.0.0.1' }), /EADDRINUSE/);
      await assert.rejects(createStandIn({ port: 0, contentPort: env.standIn.contentPort, host: '127.0.0.1' }), /EADDRINUSE/);
      assert.deepEqual(readdirSync(scratch), []);
    } finally {
      if (saved === undefined) delete process.env.TMPDIR;
      else process.env.TMPDIR = saved;
      rmSync(scratch, { recursive: true, force: true });
    }
  });
});
