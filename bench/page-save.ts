// Prints the desktop program's resident memory, all its processes together (the program, its web
// and network processes), while the page saves a 100 MiB file object with writeBlobToPath: before
// the save, the highest during it, and the growth as a multiple of the file's size, whose goal is
// under 1.5×. Meanwhile it checks that the window answers: the longest gap between the page's
// frames, and the slowest answer to a script call through the program. Beside it, the same memory
// figures of the page's web process while the page reads a 40 MiB file with readFile (goal under
// 1.5× too). The files are made before the figures start; each run is a fresh program under
// WebKitWebDriver on an X server of the benchmark's own, BENCH_RUNS runs.
import { join } from 'node:path';
import { readFileSync } from 'node:fs';
import {
  launchOnCheckPage, makeBlobInPage, MiB, PageProfile, patternHash, readIntoPage, sha256File, startInPage,
  writePatternFile,
} from '../e2e/desktop/support/checks.ts';
import { endDriven, startXvfb } from '../e2e/desktop/support/desktop.ts';
import { median, runs, sized, verdict } from './stats.ts';
import { processTree } from './processTree.ts';

const RUNS = runs(3);
const SIZE_MIB = sized(100, 4);
const READ_MIB = sized(40, 2);
const GOAL = 1.5;

interface Sample { before: number; peak: number; ms: number; frameGap?: number; answer?: number; processes?: number }


/** The resident memory of every process of the program, sampled until stopped. */
class TreeResident {
  readonly before: number;
  private peak: number;
  private readonly timer: NodeJS.Timeout;
  processes = 0;

  constructor(private readonly pid: number) {
    this.before = this.read();
    this.peak = this.before;
    this.timer = setInterval(() => (this.peak = Math.max(this.peak, this.read())), 10);
  }

  private read(): number {
    let total = 0;
    const pids = processTree(this.pid);
    this.processes = pids.length;
    for (const pid of pids) {
      try {
        const kb = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
        if (kb) total += Number(kb[1]) * 1024;
      } catch {
        // ended meanwhile
      }
    }
    return total;
  }

  stop(): { before: number; peak: number } {
    clearInterval(this.timer);
    this.peak = Math.max(this.peak, this.read());
    return { before: this.before, peak: this.peak };
  }
}

// In the page: the longest gap between two frames from now on.
const WATCH_FRAMES = `window.__frameGap = 0; window.__watching = true;
  let last = performance.now();
  const tick = (now) => { window.__frameGap = Math.max(window.__frameGap, now - last); last = now; if (window.__watching) requestAnimationFrame(tick); };
  requestAnimationFrame(tick);`;

async function measureRead(display: string, expected: string): Promise<Sample> {
  const profile = new PageProfile(display);
  profile.cpuCompositing = false; // as users run it
  const driven = await launchOnCheckPage(profile);
  try {
    const path = join(profile.home, 'bench-read.bin');
    writePatternFile(path, READ_MIB);
    const started = performance.now();
    const read = await readIntoPage(driven.session, driven.pid, path);
    const ms = performance.now() - started;
    if (read.hash !== expected) throw new Error(`the page read other bytes than the ${READ_MIB} MiB file`);
    return { before: read.before, peak: read.peak, ms };
  } finally {
    await endDriven(driven);
    profile.remove();
  }
}

async function measure(display: string, expected: string): Promise<Sample> {
  const profile = new PageProfile(display);
  profile.cpuCompositing = false; // as users run it
  const driven = await launchOnCheckPage(profile);
  try {
    await makeBlobInPage(driven.session, SIZE_MIB);
    const target = join(profile.folders.downloads, 'bench.bin');
    await driven.session.execute(WATCH_FRAMES);
    const memory = new TreeResident(driven.pid);
    const started = performance.now();
    let figures: { before: number; peak: number };
    let answer = 0;
    let saved = false;
    try {
      const saving = await startInPage(driven.session, 'await checks.writeBlobToPath(args[0], window.__bigBlob);', target);
      // The window answers meanwhile: a script call through the program every 50 ms, timed.
      const asking = (async () => {
        while (!saved) {
          const t0 = performance.now();
          await driven.session.execute('return 1');
          answer = Math.max(answer, performance.now() - t0);
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
      })();
      try {
        await saving.value(300000);
      } finally {
        saved = true;
        await asking;
      }
    } finally {
      figures = memory.stop();
    }
    const ms = performance.now() - started;
    const frameGap = await driven.session.execute<number>('window.__watching = false; return window.__frameGap;');
    if (sha256File(target) !== expected) throw new Error(`the saved file differs from the page's ${SIZE_MIB} MiB`);
    return { ...figures, ms, frameGap, answer, processes: memory.processes };
  } finally {
    await endDriven(driven);
    profile.remove();
  }
}

const mib = (bytes: number) => `${(bytes / MiB).toFixed(1)} MiB`;

function row(name: string, s: Sample, growth = s.peak - s.before, size = SIZE_MIB) {
  return `${name.padEnd(8)} ${mib(s.before).padStart(11)} ${mib(s.peak).padStart(11)} ${mib(growth).padStart(11)}`
    + ` ${`${(growth / (size * MiB)).toFixed(2)}×`.padStart(8)} ${`${s.ms.toFixed(0)} ms`.padStart(9)}`
    + (s.frameGap === undefined ? '' : ` ${`${s.frameGap.toFixed(0)} ms`.padStart(10)} ${`${(s.answer ?? 0).toFixed(0)} ms`.padStart(10)}`);
}

function table(samples: Sample[], size: number) {
  samples.forEach((s, i) => console.log(row(`run ${i + 1}`, s, s.peak - s.before, size)));
  const watched = samples[0].frameGap !== undefined;
  console.log(row('median', {
    before: median(samples.map((s) => s.before)),
    peak: median(samples.map((s) => s.peak)),
    ms: median(samples.map((s) => s.ms)),
    ...(watched ? { frameGap: median(samples.map((s) => s.frameGap ?? 0)), answer: median(samples.map((s) => s.answer ?? 0)) } : {}),
  }, median(samples.map((s) => s.peak - s.before)), size));
}

const HEADER = `${''.padEnd(8)} ${'before'.padStart(11)} ${'peak'.padStart(11)} ${'growth'.padStart(11)} ${'× size'.padStart(8)} ${'time'.padStart(9)}`;

async function main() {
  const expected = patternHash(SIZE_MIB);
  const expectedRead = patternHash(READ_MIB);
  const xvfb = await startXvfb();
  try {
    const samples: Sample[] = [];
    for (let i = 0; i < RUNS; i++) samples.push(await measure(xvfb.display, expected));
    const reads: Sample[] = [];
    for (let i = 0; i < RUNS; i++) reads.push(await measureRead(xvfb.display, expectedRead));
    const programs = `${RUNS} fresh program${RUNS === 1 ? '' : 's'}`;
    console.log(`saving a ${SIZE_MIB} MiB file object from the page with writeBlobToPath, ${programs}`);
    console.log(`(resident memory of all ${samples[0].processes} processes of the program: before the save, the highest during it, the growth and its multiple of the file's size, goal under ${GOAL}×;`);
    console.log(` meanwhile the longest gap between the page's frames and the slowest answer to a script call)`);
    console.log(`${HEADER} ${'frame gap'.padStart(10)} ${'answer'.padStart(10)}`);
    table(samples, SIZE_MIB);
    const growth = median(samples.map((s) => s.peak - s.before));
    console.log(`growth ${(growth / (SIZE_MIB * MiB)).toFixed(2)}× the file's size; goal under ${GOAL}×: ${verdict(growth / (SIZE_MIB * MiB) < GOAL)}`);
    console.log(`reading a ${READ_MIB} MiB file into the page with readFile, ${programs}`);
    console.log(`(the page's web process: before the read, the highest during it, the growth and its multiple of the file's size; goal under ${GOAL}×)`);
    console.log(HEADER);
    table(reads, READ_MIB);
    const readGrowth = median(reads.map((s) => s.peak - s.before));
    console.log(`growth ${(readGrowth / (READ_MIB * MiB)).toFixed(2)}× the file's size; goal under ${GOAL}×: ${verdict(readGrowth / (READ_MIB * MiB) < GOAL)}`);
  } finally {
    await xvfb.stop();
  }
}

await main();
