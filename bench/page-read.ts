// Prints how long the page waits for its calls to the program while it reads a 40 MiB file with
// readFile: the page asks the program whether a file exists, again 20 ms after each answer, for as
// long as the read goes on, and times each answer. Figures for a quiet machine and for one with two
// busy processes per core beside it (stress-ng where installed, else shell loops); the goal is the
// slowest answer under 1.5 s, loaded too. Each run is a fresh program under WebKitWebDriver on an X
// server of the benchmark's own, BENCH_RUNS runs per load; BENCH_LOAD sets the busy processes.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { cpus } from 'node:os';
import { join } from 'node:path';
import { launchOnCheckPage, PageProfile, patternHash, startInPage, writePatternFile } from '../e2e/desktop/support/checks.ts';
import { endDriven, startXvfb } from '../e2e/desktop/support/desktop.ts';
import { judge, median, QUICK, runs, sized, verdict } from './stats.ts';

const RUNS = runs(3);
const READ_MIB = sized(40, 2);
const GOAL_MS = 1500;
const LOADS = QUICK ? [0] : [0, Number(process.env.BENCH_LOAD ?? 2 * cpus().length)];

interface Sample { ms: number; answers: number[] }

/** n processes that keep a core busy each, until the returned function is called. */
function startLoad(n: number): () => void {
  if (n <= 0) return () => {};
  const stress = spawnSync('sh', ['-c', 'command -v stress-ng'], { stdio: 'ignore' }).status === 0;
  const children: ChildProcess[] = stress
    ? [spawn('stress-ng', ['--cpu', String(n), '--quiet'], { stdio: 'ignore', detached: true })]
    : Array.from({ length: n }, () => spawn('sh', ['-c', 'while :; do :; done'], { stdio: 'ignore', detached: true }));
  return () => {
    for (const child of children) {
      try {
        process.kill(-child.pid!, 'SIGKILL');
      } catch {
        // ended
      }
    }
  };
}

// In the page: the read, and beside it a call every 20 ms after the last answer until the read ends.
const READ_WHILE_ASKING = `const [path] = args;
  let reading = true;
  const answers = [];
  const asking = (async () => {
    while (reading) {
      const t0 = performance.now();
      if (!(await checks.exists(path))) throw new Error('the file is gone');
      answers.push(performance.now() - t0);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  })();
  const started = performance.now();
  let bytes;
  try {
    bytes = await checks.readFile(path);
  } finally {
    reading = false;
  }
  const ms = performance.now() - started;
  await asking;
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  const hash = Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
  return { ms, answers, hash };`;

async function measure(display: string, expected: string): Promise<Sample> {
  const profile = new PageProfile(display);
  profile.cpuCompositing = false; // as users run it
  const driven = await launchOnCheckPage(profile);
  try {
    const path = join(profile.home, 'bench-read.bin');
    writePatternFile(path, READ_MIB);
    const run = await startInPage(driven.session, READ_WHILE_ASKING, path);
    const seen = await run.value<{ ms: number; answers: number[]; hash: string }>(300_000);
    if (seen.hash !== expected) throw new Error(`the page read other bytes than the ${READ_MIB} MiB file`);
    if (seen.answers.length === 0) throw new Error('no call was answered during the read');
    return { ms: seen.ms, answers: seen.answers };
  } finally {
    await endDriven(driven);
    profile.remove();
  }
}

const ms = (v: number) => `${v.toFixed(0)} ms`.padStart(9);

function quantile(values: readonly number[], q: number): number {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
}

async function main() {
  const expected = patternHash(READ_MIB);
  const xvfb = await startXvfb();
  let slowestLoaded = 0;
  try {
    console.log(`reading a ${READ_MIB} MiB file into the page with readFile while the page calls the program every 20 ms, ${RUNS} fresh program${RUNS === 1 ? '' : 's'} per load`);
    console.log('(the read\'s time; the calls answered during it, the median answer, the 95th percentile and the slowest)');
    console.log(`${'load'.padEnd(14)} ${''.padEnd(7)} ${'read'.padStart(9)} ${'calls'.padStart(6)} ${'median'.padStart(9)} ${'p95'.padStart(9)} ${'slowest'.padStart(9)}`);
    for (const load of LOADS) {
      const stop = startLoad(load);
      const samples: Sample[] = [];
      try {
        for (let i = 0; i < RUNS; i++) samples.push(await measure(xvfb.display, expected));
      } finally {
        stop();
      }
      const name = load === 0 ? 'quiet' : `${load} busy`;
      samples.forEach((s, i) => console.log(`${name.padEnd(14)} ${`run ${i + 1}`.padEnd(7)} ${ms(s.ms)} ${String(s.answers.length).padStart(6)}`
        + ` ${ms(median(s.answers))} ${ms(quantile(s.answers, 0.95))} ${ms(Math.max(...s.answers))}`));
      const all = samples.flatMap((s) => s.answers);
      const slowest = Math.max(...all);
      console.log(`${name.padEnd(14)} ${'all'.padEnd(7)} ${ms(median(samples.map((s) => s.ms)))} ${String(all.length).padStart(6)}`
        + ` ${ms(median(all))} ${ms(quantile(all, 0.95))} ${ms(slowest)}`);
      slowestLoaded = Math.max(slowestLoaded, slowest);
    }
    const met = slowestLoaded < GOAL_MS;
    console.log(`slowest answer ${slowestLoaded.toFixed(0)} ms; goal under ${GOAL_MS} ms: ${verdict(met)}`);
    judge(met);
  } finally {
    await xvfb.stop();
  }
}

await main();
