// Prints the desktop program's own resident memory (not its web processes') while the page saves
// a 100 MiB file object with writeBlobToPath: before the save, the highest during it, and the
// growth as a multiple of the file's size, whose goal is under 1.5×. The file is made in the page
// of the test build's check page before the figures start. Beside it, the same figures of the
// page's web process while the page reads a 40 MiB file with readFile (goal under 1.5× too). Each
// run is a fresh program under WebKitWebDriver on an X server of the benchmark's own, BENCH_RUNS
// runs.
import { join } from 'node:path';
import {
  launchOnCheckPage, makeBlobInPage, MiB, PageProfile, patternHash, PeakResident, readIntoPage, sha256File, startInPage,
  writePatternFile,
} from '../e2e/desktop/support/checks.ts';
import { endDriven, startXvfb } from '../e2e/desktop/support/desktop.ts';
import { median } from './stats.ts';

const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const SIZE_MIB = 100;
const READ_MIB = 40;
const GOAL = 1.5;

interface Sample { before: number; peak: number; ms: number }

async function measureRead(display: string, expected: string): Promise<Sample> {
  const profile = new PageProfile(display);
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
  const driven = await launchOnCheckPage(profile);
  try {
    await makeBlobInPage(driven.session, SIZE_MIB);
    const target = join(profile.folders.downloads, 'bench.bin');
    const memory = new PeakResident(driven.pid);
    const started = performance.now();
    let figures: { before: number; peak: number };
    try {
      const saving = await startInPage(driven.session, 'await checks.writeBlobToPath(args[0], window.__bigBlob);', target);
      await saving.value(300000);
    } finally {
      figures = memory.stop();
    }
    const ms = performance.now() - started;
    if (sha256File(target) !== expected) throw new Error(`the saved file differs from the page's ${SIZE_MIB} MiB`);
    return { ...figures, ms };
  } finally {
    await endDriven(driven);
    profile.remove();
  }
}

const mib = (bytes: number) => `${(bytes / MiB).toFixed(1)} MiB`;

function row(name: string, s: Sample, growth = s.peak - s.before, size = SIZE_MIB) {
  return `${name.padEnd(8)} ${mib(s.before).padStart(11)} ${mib(s.peak).padStart(11)} ${mib(growth).padStart(11)}`
    + ` ${`${(growth / (size * MiB)).toFixed(2)}×`.padStart(8)} ${`${s.ms.toFixed(0)} ms`.padStart(9)}`;
}

function table(samples: Sample[], size: number) {
  samples.forEach((s, i) => console.log(row(`run ${i + 1}`, s, s.peak - s.before, size)));
  console.log(row('median', {
    before: median(samples.map((s) => s.before)),
    peak: median(samples.map((s) => s.peak)),
    ms: median(samples.map((s) => s.ms)),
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
    console.log(`(the program's own resident memory: before the save, the highest during it, the growth and its multiple of the file's size; goal under ${GOAL}×)`);
    console.log(HEADER);
    table(samples, SIZE_MIB);
    console.log(`reading a ${READ_MIB} MiB file into the page with readFile, ${programs}`);
    console.log(`(the page's web process: before the read, the highest during it, the growth and its multiple of the file's size; goal under ${GOAL}×)`);
    console.log(HEADER);
    table(reads, READ_MIB);
  } finally {
    await xvfb.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
