// Prints the desktop program's start-up figures beside a bare WebKitGTK window (one web view
// showing a page with the same field), the bare window once with WebKit's defaults and once with
// the program's own web view settings (--like-program: its compositing choice among them): the
// time from launch to the first frame that shows the sign-in form, and the memory of each side's
// processes (PSS, RSS and USS of the UI, web and network processes and their sum) once the form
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
import { median, QUICK, ratioOfPairs, runs, spread, verdict } from './stats.ts';
import { processTree } from './processTree.ts';

const RUNS = runs(7);
const BARE_EXE = process.env.VYT_BARE_WEBVIEW_EXE ?? join(REPO, 'build/shell/src/platform/linux/vyt-bare-webview');
const FORM = 'input[placeholder="请输入账号"]';
// Memory is read once the page has settled after the form appeared.
const SETTLE_MS = 1500;
// Against the bare window with WebKit's defaults: launch and PSS; against it with the program's settings: PSS.
const TIME_GOAL = 1.1;
const MEMORY_GOAL = 1.0;
const LIKE_MEMORY_GOAL = 1.25;

interface Figures { pss: number; rss: number; uss: number }
const KINDS = ['UI', 'web', 'network', 'other'] as const;
type Kind = (typeof KINDS)[number];
interface Memory extends Figures { processes: number; byKind: Record<Kind, Figures> }
// ms: launch to the first contentful paint; pageMs: the part from the page's navigation start.
interface Sample { ms: number; pageMs: number; memory: Memory }


/** Which of a program's processes this is: the program's own (UI), WebKit's web or network process. */
function kindOf(pid: number, root: number): Kind {
  if (pid === root) return 'UI';
  let name = '';
  try {
    name = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0].split('/').pop() ?? '';
  } catch {
    // ended meanwhile
  }
  if (name === 'WebKitWebProcess') return 'web';
  if (name === 'WebKitNetworkProcess') return 'network';
  return 'other';
}

/** PSS, RSS and USS (private clean + dirty) from smaps_rollup, per kind of process and summed. */
function treeMemory(root: number): Memory {
  const zero = (): Figures => ({ pss: 0, rss: 0, uss: 0 });
  const byKind = Object.fromEntries(KINDS.map((k) => [k, zero()])) as Record<Kind, Figures>;
  const memory: Memory = { ...zero(), processes: 0, byKind };
  for (const pid of processTree(root)) {
    let text: string;
    try {
      text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    } catch {
      continue;
    }
    const kb = (field: string) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0) * 1024;
    const figures = { pss: kb('Pss'), rss: kb('Rss'), uss: kb('Private_Clean') + kb('Private_Dirty') };
    for (const into of [memory, byKind[kindOf(pid, root)]]) {
      into.pss += figures.pss;
      into.rss += figures.rss;
      into.uss += figures.uss;
    }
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

async function measure(binary: string, args: string[], display: string): Promise<Sample> {
  const profile = new Profile(display);
  profile.cpuCompositing = false; // as users run it
  const port = await freePort();
  const address = `127.0.0.1:${port}`;
  const driver = await Driver.start(profile.env());
  const launchedAt = Date.now();
  const child = spawn(binary, ['--automation', ...args], {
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
    const sides = [
      { name: 'desktop program', exe: SHELL_EXE, args: [] as string[], samples: [] as Sample[] },
      { name: 'bare, defaults', exe: BARE_EXE, args: [], samples: [] as Sample[] },
      { name: 'bare, like it', exe: BARE_EXE, args: ['--like-program'], samples: [] as Sample[] },
    ];
    // Alternating runs, so that a slow moment of the machine weighs on all alike; one warm-up each (none when quick).
    for (let i = QUICK ? 1 : 0; i <= RUNS; i++) {
      for (const side of sides) {
        const sample = await measure(side.exe, side.args, xvfb.display);
        if (i > 0) side.samples.push(sample);
      }
    }
    const [shell, bare, like] = sides.map((side) => side.samples);
    const of = (xs: Sample[], f: (x: Sample) => number) => xs.map(f);
    const cells = (xs: Sample[], f: (x: Sample) => Figures) =>
      (['pss', 'rss', 'uss'] as const).map((k) => mib(median(of(xs, (x) => f(x)[k]))).padStart(10)).join(' ');
    console.log(`start-up, median of ${RUNS} side-by-side runs: launch to the first frame showing the sign-in form; memory ${SETTLE_MS} ms later`);
    console.log(`${''.padEnd(16)} ${'time'.padStart(9)} ${'(spread)'.padEnd(11)} ${'of it page'.padStart(10)} ${'PSS'.padStart(10)} ${'RSS'.padStart(10)} ${'USS'.padStart(10)}`);
    for (const side of sides) {
      const xs = side.samples;
      console.log(`${side.name.padEnd(16)} ${`${median(of(xs, (x) => x.ms)).toFixed(0)} ms`.padStart(9)} (${spread(of(xs, (x) => x.ms), 0)})` +
        ` ${`${median(of(xs, (x) => x.pageMs)).toFixed(0)} ms`.padStart(9)} ${cells(xs, (x) => x.memory)}  ${xs[0].memory.processes} processes`);
      for (const kind of KINDS) {
        if (xs.every((x) => x.memory.byKind[kind].rss === 0)) continue;
        console.log(`${`  ${kind}`.padEnd(16)} ${''.padStart(9)} ${''.padEnd(11)} ${''.padStart(10)} ${cells(xs, (x) => x.memory.byKind[kind])}`);
      }
    }
    const ratio = (a: Sample[], b: Sample[], f: (x: Sample) => number) => ratioOfPairs(of(a, f), of(b, f));
    const time = ratio(shell, bare, (x) => x.ms);
    const pss = ratio(shell, bare, (x) => x.memory.pss);
    const likePss = ratio(shell, like, (x) => x.memory.pss);
    console.log(`start-up time ratio, beside WebKit's defaults: ${time.text}; goal <= ${TIME_GOAL} x: ${verdict(time.median <= TIME_GOAL)}`);
    console.log(`memory ratio, PSS, beside WebKit's defaults: ${pss.text}; goal <= ${MEMORY_GOAL} x: ${verdict(pss.median <= MEMORY_GOAL)}`);
    console.log(`memory ratio, PSS, like for like: ${likePss.text}; goal <= ${LIKE_MEMORY_GOAL} x: ${verdict(likePss.median <= LIKE_MEMORY_GOAL)}`);
    console.log(`memory ratio beside WebKit's defaults, RSS: ${ratio(shell, bare, (x) => x.memory.rss).text}; USS: ${ratio(shell, bare, (x) => x.memory.uss).text}`);
    for (const kind of ['UI', 'web', 'network'] as const) {
      console.log(`  PSS of the ${kind} process(es) beside WebKit's defaults: ${ratio(shell, bare, (x) => x.memory.byKind[kind].pss).text};` +
        ` like for like: ${ratio(shell, like, (x) => x.memory.byKind[kind].pss).text}`);
    }
  } finally {
    await standIn.close();
    trayer.kill();
    await xvfb.stop();
  }
}

await main();
