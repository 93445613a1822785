// Runs test files side by side, each in a network namespace of its own, so that every file's
// stand-in listens on the one loopback port the test builds carry without meeting another's.
//   node scripts/run-files.mjs --name <layer> --jobs <n> [--max-jobs <m>] --tap <file> [--cwd <dir>] [--wrap <cmd>] -- <files…>
// Each file runs under Node's test runner alone (`--wrap` goes before it: a script that gives the
// file a display, say). A file's readable report is printed in one piece when it ends, the TAP of
// all files is merged into <file> with summed totals, and the longest files start first next time
// (their durations are kept in build/test-times/<layer>.json). Exits non-zero when a file failed.
// With --max-jobs, more files than --jobs run while the machine's cores (those this process may use)
// stand idle: the layers beside this one end at different times, and their cores are not left
// unused; when the cores are busy again, a file that ends is not followed by another beyond --jobs.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');

function parseArgs(argv) {
  const options = { jobs: 1, maxJobs: 0, cwd: process.cwd(), wrap: null, name: 'tests', tap: null, files: [] };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--') { options.files = argv.slice(i + 1); break; }
    const value = argv[i + 1];
    i += 1;
    if (arg === '--jobs') options.jobs = Math.max(1, Number.parseInt(value, 10) || 1);
    else if (arg === '--max-jobs') options.maxJobs = Math.max(1, Number.parseInt(value, 10) || 1);
    else if (arg === '--cwd') options.cwd = resolve(value);
    else if (arg === '--wrap') options.wrap = resolve(value);
    else if (arg === '--name') options.name = value;
    else if (arg === '--tap') options.tap = resolve(value);
    else throw new Error(`unknown option ${arg}`);
  }
  if (!options.tap || options.files.length === 0) throw new Error('usage: run-files.mjs --name <layer> --jobs <n> [--max-jobs <m>] --tap <file> [--cwd <dir>] [--wrap <cmd>] -- <files…>');
  options.maxJobs = Math.max(options.jobs, options.maxJobs);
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

// The CPUs this process may run on (taskset narrows them), from the kernel's own list.
function allowedCpus() {
  try {
    const list = /^Cpus_allowed_list:\s*(.+)$/m.exec(readFileSync('/proc/self/status', 'utf8'))?.[1] ?? '';
    const cpus = new Set();
    for (const part of list.split(',')) {
      const [a, b = a] = part.trim().split('-').map(Number);
      for (let c = a; c <= b; c += 1) cpus.add(`cpu${c}`);
    }
    return cpus.size > 0 ? cpus : null;
  } catch {
    return null;
  }
}

/** A meter of idle cores: each call says how many of the allowed cores stood idle since the last. */
function idleMeter(cpus, cores) {
  const read = () => {
    let idle = 0;
    let total = 0;
    for (const line of readFileSync('/proc/stat', 'utf8').split('\n')) {
      const [name, ...fields] = line.trim().split(/\s+/);
      if (!/^cpu\d+$/.test(name ?? '') || (cpus && !cpus.has(name))) continue;
      const n = fields.slice(0, 8).map(Number);
      idle += n[3] + n[4];
      total += n.reduce((a, b) => a + b, 0);
    }
    return { idle, total };
  };
  let last = read();
  return () => {
    const now = read();
    const share = now.total > last.total ? (now.idle - last.idle) / (now.total - last.total) : 0;
    last = now;
    return share * cores;
  };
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
  console.log(`[${options.name}] ${queue.length} files, ${jobs} at a time${options.maxJobs > jobs && prefix ? ` (up to ${options.maxJobs} while cores stand idle)` : ''}`);
  const results = [];
  const maxJobs = prefix ? options.maxJobs : 1;
  let next = 0;
  let running = 0;
  // Idle cores over the last two seconds, kept by the timer below.
  let idleCores = 0;
  const cpus = allowedCpus();
  const cores = cpus?.size ?? availableParallelism();
  const startIdle = Math.min(1.5, cores * 0.375);
  const keepIdle = Math.min(1, cores * 0.25);
  const workers = [];
  async function worker() {
    running += 1;
    while (next < queue.length) {
      const index = next;
      next += 1;
      const result = await runFile(queue[index], index, options, prefix, tapDir);
      results.push(result);
      const mark = result.code === 0 ? 'passed' : 'FAILED';
      process.stdout.write(`\n── ${result.file}: ${mark} in ${result.seconds.toFixed(1)} s (${results.length}/${queue.length})\n${result.output}`);
      // A file started beyond --jobs is followed by another only while cores stand idle.
      if (running > jobs && idleCores < keepIdle) break;
    }
    running -= 1;
  }
  for (let i = 0; i < Math.min(jobs, queue.length); i += 1) workers.push(worker());
  if (maxJobs > jobs) {
    const idle = idleMeter(cpus, cores);
    // At most one more file every four seconds, while more than a core and a half stood idle: a
    // file takes a few seconds to reach its own load, so more at once would overshoot. On fewer
    // than four cores, three eighths of them: one file on two cores leaves most of a core idle,
    // never one and a half.
    let tick = 0;
    const timer = setInterval(() => {
      idleCores = idle();
      tick += 1;
      if (tick % 2 === 0 && next < queue.length && running < maxJobs && idleCores >= startIdle) {
        workers.push(worker());
        console.log(`[${options.name}] ${running} files at a time: ${idleCores.toFixed(1)} cores stood idle`);
      }
    }, 2000);
    while (next < queue.length) await new Promise((r) => setTimeout(r, 1000));
    clearInterval(timer);
  }
  // Workers started late are in the list by the time the queue is empty.
  await Promise.all(workers);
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
