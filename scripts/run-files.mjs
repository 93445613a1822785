// Runs test files side by side, each in a network namespace of its own, so that every file's
// stand-in listens on the one loopback port the test builds carry without meeting another's.
//   node scripts/run-files.mjs --name <layer> --jobs <n> [--max-jobs <m>] --tap <file> [--cwd <dir>] [--wrap <cmd>]
//     [--times <file>] [--repeat <n>] [--load <n>] -- <files…>
// Each file runs in a Node process of its own, its tests in that process (`--wrap` goes before it:
// a script that gives the file a display, say); Node's `--test` would put a runner process with
// the TypeScript loader above every file (a third of a CPU-second each, for nothing). A file's
// readable report is printed in one piece when it ends, the TAP of all files is merged into <file>
// with summed totals, and the longest files start first next time (their durations are kept in
// build/test-times/<layer>.json; a file this checkout never ran, as in a clean clone, takes its
// duration from --times, a past run's kept with the tests). Exits non-zero when a file failed.
// With --max-jobs, more files than --jobs run while the machine's cores (those this process may use)
// stand idle: the layers beside this one end at different times, and their cores are not left
// unused; when the cores are busy again, a file that ends is not followed by another beyond --jobs.
// A file still running after TEST_FILE_LIMIT seconds (20 minutes unless set) is stopped and counts
// as failed, with what its processes were doing: a file that never ends must not hold the whole
// command until an outside limit kills it with nothing said. With TEST_PROGRESS_FD set, a line for
// every file that ends also goes to that descriptor (the test command's own output, while the
// layer's full report waits in its log).
// To hunt flaky files: --repeat runs every file n times (side by side as --jobs says) and ends with the
// files that failed at least once and how often; --load keeps n busy processes beside them (stress-ng
// where it is installed, else a busy shell loop each), say twice the cores. Such a run keeps no times.
// Each file's CPU time (user and system, of all its processes: browsers, servers, X) is printed
// beside its wall time (scripts/cpu-meter.py, where Python is installed), and at the end the
// layer's total and the files that took most; where the CPU goes is what decides how many files a
// few cores can run.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync, writeSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');

function parseArgs(argv) {
  const options = { jobs: 1, maxJobs: 0, cwd: process.cwd(), wrap: null, name: 'tests', tap: null, times: null, repeat: 1, load: 0, files: [] };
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
    else if (arg === '--times') options.times = resolve(value);
    else if (arg === '--repeat') options.repeat = Math.max(1, Number.parseInt(value, 10) || 1);
    else if (arg === '--load') options.load = Math.max(0, Number.parseInt(value, 10) || 0);
    else throw new Error(`unknown option ${arg}`);
  }
  if (options.files.length === 0 || (!options.tap && options.repeat === 1)) {
    throw new Error('usage: run-files.mjs --name <layer> --jobs <n> [--max-jobs <m>] --tap <file> [--cwd <dir>] [--wrap <cmd>] [--times <file>] [--repeat <n>] [--load <n>] -- <files…>');
  }
  options.maxJobs = Math.max(options.jobs, options.maxJobs);
  options.fileLimit = Number(process.env.TEST_FILE_LIMIT) > 0 ? Number(process.env.TEST_FILE_LIMIT) : 1200;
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

// One line to the descriptor TEST_PROGRESS_FD names, when it does.
function progress(line) {
  const fd = Number.parseInt(process.env.TEST_PROGRESS_FD ?? '', 10);
  if (!(fd > 2)) return;
  try {
    writeSync(fd, `${line}\n`);
  } catch {
    // closed: the line is in the layer's report anyway
  }
}

function loadTimes(file) {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch {
    return {};
  }
}

// Longest first, so that no long file starts last. A file never timed starts before those that
// were (it may be the longest), and files never timed go by their size.
function order(files, times, cwd) {
  const size = (f) => statSync(resolve(cwd, f)).size;
  return [...files].sort((a, b) => {
    const [ta, tb] = [times[a], times[b]];
    if (ta === undefined || tb === undefined) return ta === tb ? size(b) - size(a) : ta === undefined ? -1 : 1;
    return tb - ta;
  });
}

// The process `pid` and those below it, each with its parent, state, CPU seconds and command line
// (shortened), parents first; read from /proc, which every Linux has (ps may not be installed).
function processTree(pid) {
  const tick = 100; // the kernel's USER_HZ on Linux
  const rows = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const args = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').join(' ').trim();
      const cpu = ((Number(fields[11]) + Number(fields[12])) / tick).toFixed(1);
      const exe = args.split(' ')[0];
      rows.push({ pid: Number(entry), ppid: Number(fields[1]), exe, args, line: `${entry} ${fields[1]} ${fields[0]} ${cpu}s ${args}`.slice(0, 240) });
    } catch {
      // ended meanwhile
    }
  }
  const found = rows.filter((r) => r.pid === pid);
  const walk = (parent, depth) => {
    for (const row of rows.filter((r) => r.ppid === parent)) {
      found.push({ ...row, line: `${'  '.repeat(depth)}${row.line}` });
      walk(row.pid, depth + 1);
    }
  };
  walk(pid, 1);
  return found;
}

const wait = (ms) => new Promise((r) => setTimeout(r, ms));

// What a file that overran its limit was doing: its processes, and for each of its Node processes
// the handles that kept it alive and where its script stood (a report Node writes on SIGUSR2).
async function diagnose(child, reportDir) {
  const tree = processTree(child.pid);
  const lines = ['[processes] pid ppid state cpu command', ...tree.map((r) => r.line)];
  // Only Node processes started with the flag: SIGUSR2 ends any other, the CPU meter above the
  // file among them (its command line holds the file's).
  const reporting = (r) => r.exe === process.execPath && r.args.includes('--report-on-signal');
  for (const pid of tree.filter(reporting).map((r) => r.pid)) {
    try {
      process.kill(pid, 'SIGUSR2');
    } catch {
      // gone meanwhile
    }
  }
  await wait(3000);
  for (const name of existsSync(reportDir) ? readdirSync(reportDir) : []) {
    try {
      const report = JSON.parse(readFileSync(join(reportDir, name), 'utf8'));
      lines.push(`[node ${report.header?.processId}] ${report.header?.commandLine?.slice(-1)[0] ?? ''}`);
      for (const h of report.libuv ?? []) {
        if (!h.is_active || !h.is_referenced || h.type === 'async' || h.type === 'signal') continue;
        const ends = [h.localEndpoint, h.remoteEndpoint].filter(Boolean).map((e) => `${e.ip4 ?? e.ip6 ?? e.host}:${e.port}`);
        lines.push(`  holds ${h.type}${ends.length ? ` ${ends.join(' -> ')}` : ''}${h.repeat ? ` every ${h.repeat} ms` : ''}${h.pid ? ` child ${h.pid}` : ''}`);
      }
      const stack = report.javascriptStack?.stack ?? [];
      if (stack.length) lines.push(`  at ${stack.slice(0, 6).map((f) => f.trim()).join(' | ')}`);
    } catch {
      // a report still being written
    }
  }
  return lines.join('\n');
}

// Ends the file's processes, children first, browsers and servers its tests left among them.
async function stop(child) {
  const pids = processTree(child.pid).map((r) => r.pid).reverse();
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    for (const pid of pids) {
      try {
        process.kill(pid, signal);
      } catch {
        // ended
      }
    }
    if (signal === 'SIGTERM') await wait(5000);
  }
}

// The Python that runs the CPU meter: the system's own (a version manager's shim starts slowly).
function meterPython() {
  for (const python of ['/usr/bin/python3', 'python3']) {
    if (spawnSync(python, ['-c', ''], { stdio: 'ignore' }).status === 0) return python;
  }
  return null;
}

function readCpu(file) {
  try {
    const [user, system] = readFileSync(file, 'utf8').trim().split(/\s+/).map(Number);
    return Number.isFinite(user) && Number.isFinite(system) ? user + system : null;
  } catch {
    return null;
  }
}

function runFile(file, index, options, prefix, tapDir, python) {
  const tap = join(tapDir, `${index}.tap`);
  const cpuFile = join(tapDir, `${index}.cpu`);
  const meter = python ? [python, join(ROOT, 'scripts/cpu-meter.py'), cpuFile] : [];
  const reportDir = join(tapDir, `reports-${index}`);
  mkdirSync(reportDir, { recursive: true });
  const node = [process.execPath, '--import', 'tsx', '--report-on-signal', `--report-directory=${reportDir}`,
    '--test-reporter=spec', '--test-reporter-destination=stdout',
    '--test-reporter=tap', `--test-reporter-destination=${tap}`, file];
  const command = [...meter, ...(prefix ?? []), ...(options.wrap ? [options.wrap] : []), ...node];
  const started = performance.now();
  return new Promise((resolvePromise) => {
    const child = spawn(command[0], command.slice(1), { cwd: options.cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    const chunks = [];
    child.stdout.on('data', (c) => chunks.push(c));
    child.stderr.on('data', (c) => chunks.push(c));
    let overran = null;
    const limit = setTimeout(async () => {
      const diagnosis = await diagnose(child, reportDir);
      overran = `\n[${options.name}] ${file} was still running after ${options.fileLimit} s and was stopped:\n${diagnosis}\n`;
      await stop(child);
    }, options.fileLimit * 1000);
    child.on('close', (code, signal) => {
      clearTimeout(limit);
      const seconds = (performance.now() - started) / 1000;
      if (overran) chunks.push(Buffer.from(overran));
      resolvePromise({ file, tap, code: overran ? 1 : code ?? (signal ? 1 : 0), overran: Boolean(overran), seconds, cpu: readCpu(cpuFile), output: Buffer.concat(chunks).toString() });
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
      // The file's tests never finished, or it failed outside any test: one failure of its own.
      // (An error thrown outside the file's tests, say by a timer a finished test left, ends it
      // with a failing status after all its tests passed.)
      body.push(r.overran
        ? `not ok - ${r.file}: still running after its time limit, stopped`
        : finished
          ? `not ok - ${r.file}: its process ended with status ${r.code} after its tests: an error outside them (its report says which)`
          : `not ok - ${r.file}: its process ended with status ${r.code ?? 'none'} before its tests finished`);
      // The end of what it printed, stack frames left out, for the summary: the failure is in no
      // test's report.
      const tail = r.output.replace(/\x1b\[[0-9;]*m/g, '').split('\n').map((l) => l.trimEnd())
        .filter((l) => l && !/^\s*at |^Node\.js v\d|^\s*[{}]$/.test(l)).slice(-4);
      if (tail.length) body.push('  ---', '  error: |-', ...tail.map((l) => `    ${l}`), '  ...');
      sums.tests += 1;
      sums.fail += 1;
    }
  }
  body.push(`1..${sums.tests}`);
  for (const k of COUNTS) body.push(`# ${k} ${sums[k]}`);
  return body.join('\n') + '\n';
}

// n processes that keep a core busy each until stopped: stress-ng's where it is installed.
function startLoad(n) {
  if (n <= 0) return () => {};
  const stress = spawnSync('sh', ['-c', 'command -v stress-ng'], { stdio: 'ignore' }).status === 0;
  const children = stress
    ? [spawn('stress-ng', ['--cpu', String(n), '--quiet'], { stdio: 'ignore', detached: true })]
    : Array.from({ length: n }, () => spawn('sh', ['-c', 'while :; do :; done'], { stdio: 'ignore', detached: true }));
  console.log(`load: ${n} busy processes beside the files (${stress ? 'stress-ng' : 'shell loops'})`);
  return () => {
    for (const child of children) {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // ended
      }
    }
  };
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const prefix = isolation();
  const python = meterPython();
  const jobs = prefix ? options.jobs : 1;
  if (!prefix && options.jobs > 1) console.log(`[${options.name}] no network namespace can be made here: one file at a time`);
  const timesFile = join(ROOT, 'build/test-times', `${options.name}.json`);
  const times = loadTimes(timesFile);
  const knownTimes = { ...(options.times ? loadTimes(options.times) : {}), ...times };
  const queue = order(options.files, knownTimes, options.cwd).flatMap((f) => Array(options.repeat).fill(f));
  const stopLoad = startLoad(options.load);
  process.on('exit', stopLoad);
  const tapDir = mkdtempSync(join(tmpdir(), `vyt-${options.name}-`));
  const started = performance.now();
  console.log(`[${options.name}] ${queue.length} files, ${jobs} at a time${options.maxJobs > jobs && prefix ? ` (up to ${options.maxJobs} while cores stand idle)` : ''}`);
  const results = [];
  const maxJobs = prefix ? options.maxJobs : 1;
  let next = 0;
  let running = 0;
  // Idle cores, smoothed over about eight seconds, kept by the timer below. A file's load comes in
  // bursts (a page loading, a conversion, a wait), so that a sample of a second or two swings
  // between no idle core and several: a file added or let go on such a sample left one and a half
  // to three cores idle on average over a whole run on eight.
  let idleCores = 0;
  const cpus = allowedCpus();
  const cores = cpus?.size ?? availableParallelism();
  // One more file starts while a core and a half stand idle (on fewer than four cores, three
  // eighths of them), and one started beyond --jobs is followed by another while a core does: a
  // file more at a single idle core cost more CPU than the idle core gave (docs/decisions.md).
  const startIdle = Math.min(1.5, cores * 0.375);
  const keepIdle = Math.min(1, cores * 0.25);
  const overall = idleMeter(cpus, cores);
  const workers = [];
  async function worker() {
    running += 1;
    while (next < queue.length) {
      const index = next;
      next += 1;
      const result = await runFile(queue[index], index, options, prefix, tapDir, python);
      results.push(result);
      const mark = result.code === 0 ? 'passed' : 'FAILED';
      const cpu = result.cpu === null ? '' : `, ${result.cpu.toFixed(1)} CPU-s`;
      const head = `── ${result.file}: ${mark} in ${result.seconds.toFixed(1)} s${cpu} (${results.length}/${queue.length})`;
      process.stdout.write(`\n${head}\n${result.output}`);
      progress(`[${options.name}] ${head.slice(3)}`);
      // A file started beyond --jobs is followed by another only while cores stand idle.
      if (running > jobs && idleCores < keepIdle) break;
    }
    running -= 1;
  }
  for (let i = 0; i < Math.min(jobs, queue.length); i += 1) workers.push(worker());
  if (maxJobs > jobs) {
    const idle = idleMeter(cpus, cores);
    const smoothing = 1 - Math.exp(-1 / 8);
    // One more file at most every five seconds (a file takes a few seconds to reach its load), and
    // the core it will take counted as taken at once, so that the next is added only if the meter
    // still shows one idle once the file has started.
    let lastAdded = 0;
    const timer = setInterval(() => {
      idleCores += (idle() - idleCores) * smoothing;
      const now = performance.now();
      if (next < queue.length && running < maxJobs && idleCores >= startIdle && now - lastAdded >= 5000) {
        lastAdded = now;
        workers.push(worker());
        console.log(`[${options.name}] ${running} files at a time: ${idleCores.toFixed(1)} cores stood idle`);
        idleCores -= 1;
      }
    }, 1000);
    while (next < queue.length) await new Promise((r) => setTimeout(r, 1000));
    clearInterval(timer);
  }
  // Workers started late are in the list by the time the queue is empty.
  await Promise.all(workers);
  stopLoad();
  results.sort((a, b) => queue.indexOf(a.file) - queue.indexOf(b.file));
  if (options.tap) {
    mkdirSync(dirname(options.tap), { recursive: true });
    writeFileSync(options.tap, mergeTaps(results));
  }
  if (options.repeat === 1 && options.load === 0) {
    mkdirSync(dirname(timesFile), { recursive: true });
    writeFileSync(timesFile, JSON.stringify({ ...times, ...Object.fromEntries(results.map((r) => [r.file, Math.round(r.seconds * 10) / 10])) }, null, 1));
  }
  rmSync(tapDir, { recursive: true, force: true });
  const failed = results.filter((r) => r.code !== 0).map((r) => r.file);
  const wall = (performance.now() - started) / 1000;
  const metered = results.filter((r) => r.cpu !== null);
  if (metered.length > 0) {
    const cpu = metered.reduce((sum, r) => sum + r.cpu, 0);
    const fileSeconds = results.reduce((sum, r) => sum + r.seconds, 0);
    console.log(`\n[${options.name}] CPU: ${cpu.toFixed(0)} CPU-s in ${fileSeconds.toFixed(0)} file-seconds` +
      `${metered.length < results.length ? ` (${results.length - metered.length} files not metered)` : ''}; the most:`);
    for (const r of [...metered].sort((a, b) => b.cpu - a.cpu).slice(0, 15)) {
      console.log(`  ${r.cpu.toFixed(1).padStart(7)} CPU-s ${r.seconds.toFixed(1).padStart(7)} s  ${r.file}`);
    }
  }
  if (options.repeat > 1) {
    const counts = new Map();
    for (const f of failed) counts.set(f, (counts.get(f) ?? 0) + 1);
    console.log(`\n[${options.name}] ${options.files.length} files ${options.repeat} times each in ${wall.toFixed(0)} s`);
    console.log(counts.size ? [...counts].map(([f, n]) => `  failed ${n} of ${options.repeat}: ${f}`).join('\n') : '  every run passed');
  } else {
    console.log(`\n[${options.name}] ${results.length} files in ${wall.toFixed(0)} s${failed.length ? `; failed: ${failed.join(', ')}` : ''}`);
    console.log(`[${options.name}] ${overall().toFixed(1)} of ${cores} cores stood idle on average while it ran`);
  }
  process.exit(failed.length ? 1 : 0);
}

await main();
