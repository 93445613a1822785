// The quick pass's runner (bench/run.sh --quick): benches one after another in this one Node
// process, each imported once (a bench is a module that runs when imported), with one Chromium lent
// to all of them. Several runners may share a plan: each claims a bench before running it, so that
// they take the benches as each comes free; --backward takes the plan from its end, so that two
// runners meet somewhere in the middle whatever the benches cost.
//
//   node --expose-gc --import tsx quick.ts <plan> <logs> [--backward]
//
// <plan>: one bench a line, tab-separated: its name, how it runs ("import", or "process": in a
// Node process of its own, for a bench that loads the web's own modules into Node, whose state
// another such bench would find), its working folder, its file and the variables it is given
// (NAME=value). Per bench, <logs> gets name.log (what it printed) and
// name.status ("ran in …" or "FAILED …", with the CPU its processes took beside the wall time).
// A bench fails when importing it throws or it leaves a non-zero exit code. One that has not ended
// after QUICK_CAP_S (300 s unless set) fails and ends this runner, taking with it whatever the bench
// still holds (the stand-in's port among it); run.sh starts another for the benches left unclaimed.
import { spawn } from 'node:child_process';
import { closeSync, mkdirSync, openSync, readFileSync, readdirSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import type { Browser } from 'playwright-core';
import { launchChromium } from '../e2e/support/browser.ts';
import { closeContexts, lendBrowser } from './browser.ts';

interface Bench { name: string; mode: string; cwd: string; file: string; env: Record<string, string> }

const [planFile, logs, direction] = process.argv.slice(2);
if (!planFile || !logs) throw new Error('usage: quick.ts <plan> <logs>');
const CAP_MS = Number(process.env.QUICK_CAP_S ?? 300) * 1000;
// The flags of every bench that asks its browser for more than the usual ones, but a marker of its own.
const BROWSER_ARGS = ['--enable-precise-memory-info', '--js-flags=--expose-gc'];

const plan: Bench[] = readFileSync(planFile, 'utf8').split('\n').filter(Boolean).map((line) => {
  const [name, mode, cwd, file, ...vars] = line.split('\t');
  const env = Object.fromEntries(vars.map((v) => [v.slice(0, v.indexOf('=')), v.slice(v.indexOf('=') + 1)]));
  return { name: name!, mode: mode!, cwd: cwd!, file: file!, env };
});

mkdirSync(join(logs, 'claims'), { recursive: true });
/** Claims `name` for this runner; false when another runner has. */
function claim(name: string): boolean {
  try {
    mkdirSync(join(logs, 'claims', name));
    return true;
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'EEXIST') return false;
    throw error;
  }
}

const TICKS = 100; // clock ticks per second of /proc/<pid>/stat on Linux

/** User and system CPU seconds of this process and its descendants, with the ended children they waited for. */
function treeCpu(): { user: number; system: number } {
  const parents = new Map<number, number[]>();
  const times = new Map<number, [number, number]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      // After the command: state, parent, …; utime, stime, cutime, cstime are the 12th to 15th.
      const parent = Number(fields[1]);
      parents.set(parent, [...(parents.get(parent) ?? []), Number(entry)]);
      times.set(Number(entry), [Number(fields[11]) + Number(fields[13]), Number(fields[12]) + Number(fields[14])]);
    } catch {
      // ended meanwhile
    }
  }
  let user = 0;
  let system = 0;
  const visit = (pid: number) => {
    const [u, s] = times.get(pid) ?? [0, 0];
    user += u;
    system += s;
    for (const child of parents.get(pid) ?? []) visit(child);
  };
  visit(process.pid);
  return { user: user / TICKS, system: system / TICKS };
}

// What a bench prints goes to its log: the writes of this process's streams are sent there while it runs.
let logFd: number | null = null;
for (const stream of [process.stdout, process.stderr]) {
  const write = stream.write.bind(stream);
  stream.write = ((chunk: string | Uint8Array, ...rest: unknown[]) => {
    if (logFd === null) return (write as (c: string | Uint8Array, ...r: unknown[]) => boolean)(chunk, ...rest);
    writeSync(logFd, typeof chunk === 'string' ? Buffer.from(chunk) : chunk);
    const done = rest.find((r) => typeof r === 'function') as (() => void) | undefined;
    done?.();
    return true;
  }) as typeof stream.write;
}

let browser: Browser | null = null;
async function lend(): Promise<void> {
  if (browser?.isConnected()) return;
  browser = await launchChromium(BROWSER_ARGS);
  lendBrowser(browser, BROWSER_ARGS);
}

/** Runs one bench: its module imported with its folder and variables, then put back. */
async function run(bench: Bench): Promise<void> {
  await lend();
  const home = process.cwd();
  const before = Object.fromEntries(Object.keys(bench.env).map((k) => [k, process.env[k]]));
  Object.assign(process.env, bench.env);
  process.chdir(bench.cwd);
  logFd = openSync(join(logs, `${bench.name}.log`), 'w');
  const start = performance.now();
  const cpuBefore = treeCpu();
  let outcome: string;
  let timer: NodeJS.Timeout | undefined;
  const cap = new Promise<'cap'>((resolve) => (timer = setTimeout(() => resolve('cap'), CAP_MS)));
  try {
    process.exitCode = 0;
    if (bench.mode === 'process') {
      const child = spawn(process.execPath, [...process.execArgv, bench.file], { stdio: ['ignore', logFd, logFd] });
      const ended = new Promise<number | string>((resolve) => child.on('close', (code, signal) => resolve(code ?? String(signal))));
      const code = await Promise.race([ended, cap]);
      if (code === 'cap') child.kill('SIGKILL');
      outcome = code === 'cap' ? `FAILED: still running after ${CAP_MS / 1000} s, killed` : code === 0 ? 'ran' : `FAILED with exit code ${code}`;
    } else {
      const ended = await Promise.race([import(pathToFileURL(bench.file).href).then(() => 'ended' as const), cap]);
      if (ended === 'cap') outcome = `FAILED: still running after ${CAP_MS / 1000} s`;
      else outcome = process.exitCode ? `FAILED with exit code ${process.exitCode}` : 'ran';
    }
  } catch (error) {
    console.error(error);
    outcome = 'FAILED';
  } finally {
    clearTimeout(timer);
  }
  process.exitCode = 0;
  const cpu = treeCpu();
  const wall = (performance.now() - start) / 1000;
  const user = cpu.user - cpuBefore.user;
  const system = cpu.system - cpuBefore.system;
  closeSync(logFd);
  logFd = null;
  writeFileSync(join(logs, `${bench.name}.status`),
    `${outcome} in ${wall.toFixed(1)} s (CPU ${(user + system).toFixed(1)} s: ${user.toFixed(1)} user, ${system.toFixed(1)} system)\n`);
  if (outcome.endsWith('still running after ' + CAP_MS / 1000 + ' s')) process.exit(1);
  process.chdir(home);
  for (const [k, v] of Object.entries(before)) {
    if (v === undefined) delete process.env[k];
    else process.env[k] = v;
  }
  // A bench that failed half-way may have left pages open.
  if (browser?.isConnected()) await closeContexts(browser);
}

try {
  for (const bench of direction === '--backward' ? plan.reverse() : plan) {
    if (claim(bench.name)) await run(bench);
  }
} finally {
  lendBrowser(null);
  await (browser as Browser | null)?.close();
}
// What a bench left behind (a server, a timer) must not keep the pass waiting.
process.exit(0);
