import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';
import { DEMO_INVITE_CODES, DEMO_USER } from './server.ts';

const MAIN = fileURLToPath(new URL('./main.ts', import.meta.url));

describe('command line', () => {
  it('starts on loopback, prints its address, the demo account and invite codes, and stops on SIGTERM', async () => {
    const child = spawn(process.execPath, ['--import', 'tsx', MAIN, '--port', '0', '--quiet', '--origin', 'https://x.test'], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (d: string) => (out += d));
    const exited = new Promise<number | null>((resolve) => child.on('exit', (code) => resolve(code)));
    try {
      const deadline = Date.now() + 15_000;
      while (!/invite codes/.test(out) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      const m = /stand-in listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      assert.ok(m, out);
      assert.ok(out.includes(DEMO_USER.phone) && out.includes(DEMO_USER.password), out);
      for (const code of DEMO_INVITE_CODES) assert.ok(out.includes(code), out);
      const res = await fetch(`${m[1]}/api/auth/captcha`, { headers: { Origin: 'https://x.test' } });
      assert.equal(res.status, 200);
      assert.equal(res.headers.get('access-control-allow-origin'), 'https://x.test');
    } finally {
      child.kill('SIGTERM');
    }
    assert.equal(await exited, 0);
  });

  it('refuses an unknown flag', async () => {
    const child = spawn(process.execPath, ['--import', 'tsx', MAIN, '--bogus'], { stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (d: string) => (err += d));
    const code = await new Promise<number | null>((resolve) => child.on('exit', (c) => resolve(c)));
    assert.equal(code, 2);
    assert.match(err, /unknown argument: --bogus/);
  });
});
