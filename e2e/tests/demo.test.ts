// The demo command as a new user runs it in a terminal without a display: one line per stage, the
// builds' own output in the log it names, then the addresses to open.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';

const REPO = fileURLToPath(new URL('../..', import.meta.url));

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

test('the browser demo prints one line per stage and keeps the build output in the log it names', { timeout: 900_000 }, async () => {
  const [standInPort, webPort] = [await freePort(), await freePort()];
  const env: NodeJS.ProcessEnv = { ...process.env, STANDIN_PORT: String(standInPort), WEB_PORT: String(webPort) };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn('bash', ['scripts/demo.sh'], { cwd: REPO, env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (chunk: Buffer) => (err += chunk.toString()));
  try {
    await new Promise<void>((resolve, reject) => {
      child.stdout.on('data', (chunk: Buffer) => {
        out += chunk.toString();
        if (out.includes('press Ctrl+C to stop')) resolve();
      });
      child.once('exit', (code) => reject(new Error(`the demo ended (${code}) before it was ready:\n${out}\n${err}`)));
    });
  } finally {
    try {
      process.kill(-child.pid!, 'SIGTERM');
    } catch {
      // already gone
    }
  }
  const lines = out.trimEnd().split('\n');
  const firstService = lines.findIndex((line) => line.startsWith('stand-in service:'));
  assert.ok(firstService > 0, out);
  const stages = lines.slice(0, firstService);
  assert.ok(stages.every((line) => line.startsWith('[demo] ')), `only the demo's own lines before the addresses:\n${out}`);
  assert.ok(stages.length <= 6, `one line per stage:\n${out}`);
  assert.ok(lines.includes(`client:           http://127.0.0.1:${webPort}/`), out);

  const named = /^\[demo\] the full build log: (.+)$/m.exec(out);
  assert.ok(named, out);
  // What the build said (its warnings for developers) is in the log, not on the terminal.
  const log = readFileSync(named[1], 'utf8');
  assert.match(log, /chunk/i);
  assert.doesNotMatch(out, /chunk/i);
});
