// Prints the desktop program's start-up figures beside a bare WebKitGTK window showing an empty
// page: the time from launch to the sign-in form being shown, and the resident memory of the
// program with its web processes once the form is shown. Both programs are started the same way,
// by WebKitWebDriver, on an X server of the benchmark's own; medians of BENCH_RUNS runs.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { REPO, SHELL_EXE, Profile, startXvfb, treeRss } from '../e2e/desktop/support/desktop.ts';
import { Driver, sleep, waitFor } from '../e2e/desktop/support/webdriver.ts';
import { createStandIn } from '../stand-in/src/server.ts';
import { standInPort } from '../e2e/support/testPort.ts';
import { median } from './stats.ts';

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const BARE_EXE = process.env.VYT_BARE_WEBVIEW_EXE ?? join(REPO, 'build/shell/src/platform/linux/vyt-bare-webview');
const FORM = 'input[placeholder="请输入账号"]';
// Memory is read once the page has settled after the form appeared.
const SETTLE_MS = 1500;

interface Sample { ms: number; rss: number }

async function measure(binary: string, display: string): Promise<Sample> {
  const profile = new Profile(display);
  const driver = await Driver.start(profile.env());
  try {
    const launched = Date.now();
    const session = await driver.newSession(binary, ['--automation']);
    await waitFor('the sign-in form', () =>
      session.execute<boolean>(`return document.querySelector(arguments[0]) !== null`, FORM), 30000, 10);
    const ms = Date.now() - launched;
    const pid = driver.browserPids()[0];
    await sleep(SETTLE_MS);
    const rss = treeRss(pid);
    await session.delete().catch(() => {});
    return { ms, rss };
  } finally {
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
    const row = (name: string, xs: Sample[]) =>
      `${name.padEnd(22)} ${`${median(xs.map((x) => x.ms)).toFixed(0)} ms`.padStart(9)} ${mib(median(xs.map((x) => x.rss))).padStart(11)}`;
    console.log(`start-up, median of ${RUNS} runs (launch to the sign-in form; resident memory of the process tree)`);
    console.log(`${''.padEnd(22)} ${'time'.padStart(9)} ${'memory'.padStart(11)}`);
    console.log(row('desktop program', shell));
    console.log(row('bare web view', bare));
    const ratio = (f: (x: Sample) => number) => (median(shell.map(f)) / median(bare.map(f))).toFixed(2);
    console.log(`${'ratio'.padEnd(22)} ${`${ratio((x) => x.ms)}×`.padStart(9)} ${`${ratio((x) => x.rss)}×`.padStart(11)}`);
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
