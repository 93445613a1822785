// Prints the desktop program's start-up figures beside a bare WebKitGTK window (one web view
// showing a page with the same field): the time from launch to the first frame that shows the
// sign-in form, and the memory of all the processes of each side (PSS, RSS and USS) once the form
// is shown and the page has settled. Each side is started by the bench itself, as a user starts
// it, on the X display and inspector port it is given, with its data on disk under a profile of
// its own (XDG folders); WebKitWebDriver only attaches to read the page. Runs alternate, side by
// side, BENCH_RUNS of them after one warm-up each; ratios are medians of the paired runs.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { REPO, SHELL_EXE, Profile, startXvfb } from '../e2e/desktop/support/desktop.ts';
import { Driver, freePort, sleep, waitFor, type Session } from '../e2e/desktop/support/webdriver.ts';
import { createStandIn } from '../stand-in/src/server.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { median, ratioOfPairs, runs, spread, verdict } from './stats.ts';
import { processTree } from './processTree.ts';

const RUNS = runs(7);
const BARE_EXE = process.env.VYT_BARE_WEBVIEW_EXE ?? join(REPO, 'build/shell/src/platform/linux/vyt-bare-webview');
const FORM = 'input[placeholder="请输入账号"]';
// Memory is read once the page has settled after the form appeared.
const SETTLE_MS = 1500;
const TIME_GOAL = 1.2;
const MEMORY_GOAL = 1.15;

interface Memory { pss: number; rss: number; uss: number; processes: number }
// ms: launch to the first contentful paint; pageMs: the part from the page's navigation start.
interface Sample { ms: number; pageMs: number; memory: Memory }


/** PSS, RSS and USS (private clean + dirty) summed over the processes, from smaps_rollup. */
function treeMemory(root: number): Memory {
  const memory: Memory = { pss: 0, rss: 0, uss: 0, processes: 0 };
  for (const pid of processTree(root)) {
    let text: string;
    try {
      text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    } catch {
      continue;
    }
    const kb = (field: string) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0) * 1024;
    memory.pss += kb('Pss');
    memory.rss += kb('Rss');
    memory.uss += kb('Private_Clean') + kb('Private_Dirty');
    memory.processes += 1;
  }
  return memory;
}

async function attach(driver: Driver, address: string, child: ChildProcess): Promise<Session> {
  // The inspector server listens once the program's web context is up.
  return waitFor('the driver to attach', async () => {
    if (child.exitCode !== null) throw new Error('the program ended before the driver could attach');
    try {
      return await driver.attach(address);
    } catch {
      return undefined;
    }
  }, 30000, 50);
}

async function measure(binary: string, display: string): Promise<Sample> {
  const profile = new Profile(display);
  profile.cpuCompositing = false; // as users run it
  const port = await freePort();
  const address = `127.0.0.1:${port}`;
  const driver = await Driver.start(profile.env());
  const launchedAt = Date.now();
  const child = spawn(binary, ['--automation'], {
    env: { ...profile.env(), WEBKIT_INSPECTOR_SERVER: address },
    stdio: 'ignore',
    detached: true,
  });
  try {
    const session = await attach(driver, address, child);
    await waitFor('the sign-in form', () =>
      session.execute<boolean>(`return document.querySelector(arguments[0]) !== null`, FORM), 30000, 20);
    // The first frame with content: the page's first contentful paint, in the wall clock. Before
    // the form neither page paints anything with content (the application's blank start screen
    // has none), so this is the frame that shows the form.
    const paintedAt = await waitFor('the first contentful paint', () =>
      session.execute<number | null>(`const p = performance.getEntriesByName('first-contentful-paint')[0];
        return p ? performance.timeOrigin + p.startTime : null;`) .then((t) => t ?? undefined), 10000, 20);
    // What comes before the navigation is the processes starting; after it, the page's own start.
    const navigatedAt = await session.execute<number>(`return performance.timeOrigin;`);
    await sleep(SETTLE_MS);
    const memory = treeMemory(child.pid!);
    await session.delete().catch(() => {});
    return { ms: paintedAt - launchedAt, pageMs: paintedAt - navigatedAt, memory };
  } finally {
    try {
      process.kill(-child.pid!, 'SIGKILL');
    } catch {
      // already gone
    }
    await driver.stop();
    profile.remove();
  }
}

const mib = (n: number) => `${(n / 1024 / 1024).toFixed(1)} MiB`;

async function main() {
  for (const exe of [SHELL_EXE, BARE_EXE]) {
    if (!existsSync(exe)) throw new Error(`missing ${exe}: build the shell with -DVYT_TEST_BUILD=ON`);
  }
  const xvfb = await startXvfb();
  const trayer = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '64',
    '--heighttype', 'pixel', '--height', '32'], { env: { ...process.env, DISPLAY: xvfb.display }, stdio: 'ignore' });
  const standIn = await createStandIn({ port: standInPort(), host: '127.0.0.1' });
  try {
    const shell: Sample[] = [];
    const bare: Sample[] = [];
    // Alternating runs, so that a slow moment of the machine weighs on both alike; one warm-up each.
    for (let i = 0; i <= RUNS; i++) {
      const s = await measure(SHELL_EXE, xvfb.display);
      const b = await measure(BARE_EXE, xvfb.display);
      if (i === 0) continue;
      shell.push(s);
      bare.push(b);
    }
    const of = (xs: Sample[], f: (x: Sample) => number) => xs.map(f);
    const row = (name: string, xs: Sample[]) =>
      `${name.padEnd(16)} ${`${median(of(xs, (x) => x.ms)).toFixed(0)} ms`.padStart(9)} (${spread(of(xs, (x) => x.ms), 0)})` +
      ` ${`${median(of(xs, (x) => x.pageMs)).toFixed(0)} ms`.padStart(9)}` +
      ` ${mib(median(of(xs, (x) => x.memory.pss))).padStart(10)} ${mib(median(of(xs, (x) => x.memory.rss))).padStart(10)}` +
      ` ${mib(median(of(xs, (x) => x.memory.uss))).padStart(10)}  ${xs[0].memory.processes} processes`;
    console.log(`start-up, median of ${RUNS} side-by-side runs: launch to the first frame showing the sign-in form; memory of all processes ${SETTLE_MS} ms later`);
    console.log(`${''.padEnd(16)} ${'time'.padStart(9)} ${'(spread)'.padEnd(11)} ${'of it page'.padStart(10)} ${'PSS'.padStart(10)} ${'RSS'.padStart(10)} ${'USS'.padStart(10)}`);
    console.log(row('desktop program', shell));
    console.log(row('bare web view', bare));
    const time = ratioOfPairs(of(shell, (x) => x.ms), of(bare, (x) => x.ms));
    const pss = ratioOfPairs(of(shell, (x) => x.memory.pss), of(bare, (x) => x.memory.pss));
    const rss = ratioOfPairs(of(shell, (x) => x.memory.rss), of(bare, (x) => x.memory.rss));
    const uss = ratioOfPairs(of(shell, (x) => x.memory.uss), of(bare, (x) => x.memory.uss));
    console.log(`start-up time ratio: ${time.text}; goal <= ${TIME_GOAL} x: ${verdict(time.median <= TIME_GOAL)}`);
    console.log(`memory ratio, PSS: ${pss.text}; goal <= ${MEMORY_GOAL} x: ${verdict(pss.median <= MEMORY_GOAL)}`);
    console.log(`memory ratio, RSS: ${rss.text}; USS: ${uss.text}`);
  } finally {
    await standIn.close();
    trayer.kill();
    await xvfb.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
