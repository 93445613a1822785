// Runs test files side by side, each in a network namespace of its own, so that every file's
// stand-in listens on the one loopback port the test builds carry without meeting another's.
//   node scripts/run-files.mjs --name <layer> --jobs <n> --tap <file> [--cwd <dir>] [--wrap <cmd>] -- <files…>
// Each file runs under Node's test runner alone (`--wrap` goes before it: a script that gives the
// file a display, say). A file's readable report is printed in one piece when it ends, the TAP of
// all files is merged into <file> with summed totals, and the longest files start first next time
// (their durations are kept in build/test-times/<layer>.json). Exits non-zero when a file failed.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');

function parseArgs(argv) {
  const options = { jobs: 1, cwd: process.cwd(), wrap: null, name: 'tests', tap: null, files: [] };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--') { options.files = argv.slice(i + 1); break; }
    const value = argv[i + 1];
    i += 1;
    if (arg === '--jobs') options.jobs = Math.max(1, Number.parseInt(value, 10) || 1);
    else if (arg === '--cwd') options.cwd = resolve(value);
    else if (arg === '--wrap') options.wrap = resolve(value);
    else if (arg === '--name') options.name = value;
    else if (arg === '--tap') options.tap = resolve(value);
    else throw new Error(`unknown option ${arg}`);
  }
  if (!options.tap || options.files.length === 0) throw new Error('usage: run-files.mjs --name <layer> --jobs <n> --tap <file> [--cwd <dir>] [--wrap <cmd>] -- <files…>');
  return options;
}

// How a file gets a loopback of its own: as root a new network namespace, else a user namespace
// with one (where the kernel allows them). Without either, files share the machine's loopback and
// so run one at a time.
function isolation() {
  const up = ['sh', '-c', 'ip link set lo up && exec "$@"', 'isolated'];
  for (const prefix of [['unshare', '--net'], ['unshare', '--map-root-user', '--net']]) {
    const probe = spawnSync(prefix[0], [...prefix.slice(1), ...up, 'true'], { stdio: 'ignore' });
    if (probe.status === 0) return [...prefix, ...up];
  }
  return null;
}

function loadTimes(file) {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch {
    return {};
  }
}

// Longest first, so that no long file starts last; a file never timed counts by its size.
function order(files, times, cwd) {
  const estimate = (f) => times[f] ?? statSync(resolve(cwd, f)).size / 2000;
  return [...files].sort((a, b) => estimate(b) - estimate(a));
}

function runFile(file, index, options, prefix, tapDir) {
  const tap = join(tapDir, `${index}.tap`);
  const node = [process.execPath, '--import', 'tsx', '--test', '--test-concurrency=1',
    '--test-reporter=spec', '--test-reporter-destination=stdout',
    '--test-reporter=tap', `--test-reporter-destination=${tap}`, file];
  const command = [...(prefix ?? []), ...(options.wrap ? [options.wrap] : []), ...node];
  const started = performance.now();
  return new Promise((resolvePromise) => {
    const child = spawn(command[0], command.slice(1), { cwd: options.cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    const chunks = [];
    child.stdout.on('data', (c) => chunks.push(c));
    child.stderr.on('data', (c) => chunks.push(c));
    child.on('close', (code, signal) => {
      const seconds = (performance.now() - started) / 1000;
      resolvePromise({ file, tap, code: code ?? (signal ? 1 : 0), seconds, output: Buffer.concat(chunks).toString() });
    });
  });
}

const COUNTS = ['tests', 'suites', 'pass', 'fail', 'cancelled', 'skipped', 'todo'];

// One TAP document of all files: every file's lines without its own totals, then the sums.
function mergeTaps(results) {
  const sums = Object.fromEntries(COUNTS.map((k) => [k, 0]));
  const body = ['TAP version 13'];
  for (const r of results) {
    const text = existsSync(r.tap) ? readFileSync(r.tap, 'utf8') : '';
    const finished = /^# tests \d+/m.test(text);
    body.push(`# Subtest: ${r.file}`);
    for (const line of text.split('\n')) {
      if (line === 'TAP version 13' || /^1\.\.\d+$/.test(line) || /^# (tests|suites|pass|fail|cancelled|skipped|todo|duration_ms) /.test(line)) continue;
      if (line !== '') body.push(line);
    }
    for (const k of COUNTS) sums[k] += Number((text.match(new RegExp(`^# ${k} (\\d+)`, 'm')) ?? [])[1] ?? 0);
    if (!finished || (r.code !== 0 && !/^\s*not ok /m.test(text))) {
      // The file's runner never finished, or it failed outside any test: one failure of its own.
      body.push(`not ok - ${r.file}: the test runner ended with status ${r.code} without finishing`);
      sums.tests += 1;
      sums.fail += 1;
    }
  }
  body.push(`1..${sums.tests}`);
  for (const k of COUNTS) body.push(`# ${k} ${sums[k]}`);
  return body.join('\n') + '\n';
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const prefix = isolation();
  const jobs = prefix ? options.jobs : 1;
  if (!prefix && options.jobs > 1) console.log(`[${options.name}] no network namespace can be made here: one file at a time`);
  const timesFile = join(ROOT, 'build/test-times', `${options.name}.json`);
  const times = loadTimes(timesFile);
  const queue = order(options.files, times, options.cwd);
  const tapDir = mkdtempSync(join(tmpdir(), `vyt-${options.name}-`));
  const started = performance.now();
  console.log(`[${options.name}] ${queue.length} files, ${jobs} at a time`);
  const results = [];
  let next = 0;
  async function worker() {
    while (next < queue.length) {
      const index = next;
      next += 1;
      const result = await runFile(queue[index], index, options, prefix, tapDir);
      results.push(result);
      const mark = result.code === 0 ? 'passed' : 'FAILED';
      process.stdout.write(`\n── ${result.file}: ${mark} in ${result.seconds.toFixed(1)} s (${results.length}/${queue.length})\n${result.output}`);
    }
  }
  await Promise.all(Array.from({ length: Math.min(jobs, queue.length) }, worker));
  results.sort((a, b) => queue.indexOf(a.file) - queue.indexOf(b.file));
  mkdirSync(dirname(options.tap), { recursive: true });
  writeFileSync(options.tap, mergeTaps(results));
  mkdirSync(dirname(timesFile), { recursive: true });
  writeFileSync(timesFile, JSON.stringify({ ...times, ...Object.fromEntries(results.map((r) => [r.file, Math.round(r.seconds * 10) / 10])) }, null, 1));
  rmSync(tapDir, { recursive: true, force: true });
  const failed = results.filter((r) => r.code !== 0).map((r) => r.file);
  const wall = (performance.now() - started) / 1000;
  console.log(`\n[${options.name}] ${results.length} files in ${wall.toFixed(0)} s${failed.length ? `; failed: ${failed.join(', ')}` : ''}`);
  process.exit(failed.length ? 1 : 0);
}

await main();
