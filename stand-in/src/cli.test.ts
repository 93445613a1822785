import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';
import { DEMO_INVITE_CODES, DEMO_USER } from './server.ts';

const MAIN = fileURLToPath(new URL('./main.ts', import.meta.url));

/**
 * Starts the command line with `args`, waits until it has printed `last` (its last line: the
 * invite codes, or the control line after them), and runs `use` against it.
 */
async function withCli(args: string[], use: (url: string, out: string) => Promise<void>, last = /invite codes: .*\n/) {
  const child = spawn(process.execPath, ['--import', 'tsx', MAIN, '--port', '0', '--content-port', '0', '--quiet', ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (d: string) => (out += d));
  const exited = new Promise<number | null>((resolve) => child.on('exit', (code) => resolve(code)));
  try {
    // A deadline for a hang only: on a loaded machine the start alone has taken over 15 s.
    const deadline = Date.now() + 60_000;
    while (!last.test(out) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    const m = /stand-in listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
    assert.ok(m, out);
    await use(m[1]!, out);
  } finally {
    child.kill('SIGTERM');
  }
  assert.equal(await exited, 0);
}

describe('command line', () => {
  it('starts on loopback without control routes, prints its address, the demo account and invite codes, and stops on SIGTERM', async () => {
    await withCli(['--origin', 'https://x.test'], async (url, out) => {
      assert.ok(out.includes(DEMO_USER.phone) && out.includes(DEMO_USER.password), out);
      for (const code of DEMO_INVITE_CODES) assert.ok(out.includes(code), out);
      assert.doesNotMatch(out, /__control/);
      const res = await fetch(`${url}/api/auth/captcha`, { headers: { Origin: 'https://x.test' } });
      assert.equal(res.status, 200);
      assert.equal(res.headers.get('access-control-allow-origin'), 'https://x.test');
      assert.equal((await fetch(`${url}/__control/captcha/latest`)).status, 404);
      const content = /works content on (http:\/\/127\.0\.0\.1:(\d+))/.exec(out);
      assert.ok(content, out);
      assert.notEqual(content[1], url);
      const missing = await fetch(`${content[1]}/works/x/y`);
      assert.deepEqual([missing.status, missing.headers.get('access-control-allow-origin')], [404, '*']);
    });
  });

  it('serves the control routes with --control', async () => {
    await withCli(['--control'], async (url, out) => {
      assert.match(out, /test control API: .*\/__control\//);
      await fetch(`${url}/api/auth/captcha`);
      assert.equal((await fetch(`${url}/__control/captcha/latest`)).status, 200);
    }, /test control API: .*\n/);
  });

  it('refuses an unknown flag, and control routes off loopback', async () => {
    const cases: [string[], RegExp][] = [
      [['--bogus'], /unknown argument: --bogus/],
      [['--control', '--host', '0.0.0.0'], /--control needs a loopback --host/],
      [['--content-port', '70000'], /bad port: 70000/],
    ];
    for (const [args, message] of cases) {
      const child = spawn(process.execPath, ['--import', 'tsx', MAIN, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
      let err = '';
      child.stderr.setEncoding('utf8');
      child.stderr.on('data', (d: string) => (err += d));
      const code = await new Promise<number | null>((resolve) => child.on('exit', (c) => resolve(c)));
      assert.equal(code, 2, args.join(' '));
      assert.match(err, message);
    }
  });
});
