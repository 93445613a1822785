// Prints the time and peak memory to verify and install a 30 MiB update package held in memory
// (prehashed and legacy signatures), beside the time to copy the same file. Each measurement is a
// process of its own (build/shell's vyt-update-bench), so its peak memory is its own; medians of
// BENCH_RUNS runs after one warm-up, alternating so that a slow moment weighs on all alike.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { median, runs, sized } from './stats.ts';

const RUNS = runs(7);
const SIZE = sized(30, 8) * 1024 * 1024;
const REPO = resolve(import.meta.dirname, '..');
const BENCH_EXE = process.env.VYT_UPDATE_BENCH_EXE ?? join(REPO, 'build/shell/src/platform/linux/vyt-update-bench');

interface Sample { ms: number; verifyMs?: number; rssKib: number }

const mib = (kib: number) => `${(kib / 1024).toFixed(1)} MiB`;

function run(args: string[]): Sample {
  const out = spawnSync(BENCH_EXE, args, { encoding: 'utf8' });
  if (out.status !== 0) throw new Error(`vyt-update-bench ${args[0]} failed: ${out.stderr}`);
  const r = JSON.parse(out.stdout) as { ms?: number; install_ms?: number; verify_ms?: number; peak_rss_kib: number };
  return { ms: r.install_ms ?? r.ms ?? 0, verifyMs: r.verify_ms, rssKib: r.peak_rss_kib };
}

function main() {
  if (!existsSync(BENCH_EXE)) throw new Error(`missing ${BENCH_EXE}: build the shell (cmake --build build/shell)`);
  const dir = mkdtempSync(join(tmpdir(), 'vyt-update-bench-'));
  try {
    // An ELF header of this machine (the benchmark program's own) followed by random bytes.
    const head = readFileSync(BENCH_EXE);
    const pkg = Buffer.concat([head, randomBytes(SIZE - head.length)]);
    const pkgPath = join(dir, 'package');
    writeFileSync(pkgPath, pkg);
    execFileSync('minisign', ['-G', '-W', '-p', join(dir, 'key.pub'), '-s', join(dir, 'key.sec')], { stdio: 'ignore' });
    const b64 = (path: string) => readFileSync(path).toString('base64');
    writeFileSync(join(dir, 'key.b64'), b64(join(dir, 'key.pub')));
    for (const [form, flags] of [['prehashed', []], ['legacy', ['-l']]] as const) {
      execFileSync('minisign', ['-S', ...flags, '-t', 'version:1.0.1', '-s', join(dir, 'key.sec'), '-m', pkgPath, '-x', join(dir, `${form}.minisig`)],
        { stdio: 'ignore' });
      writeFileSync(join(dir, `${form}.b64`), b64(join(dir, `${form}.minisig`)));
    }
    const program = join(dir, 'vyt-assistant');
    const install = (form: string) => {
      writeFileSync(program, 'the running program');
      chmodSync(program, 0o755);
      return run(['install', pkgPath, join(dir, `${form}.b64`), join(dir, 'key.b64'), program]);
    };
    const copy = () => run(['copy', pkgPath, join(dir, 'copy')]);

    const samples: Record<string, Sample[]> = { prehashed: [], legacy: [], copy: [] };
    for (let i = 0; i <= RUNS; i++) {
      const round = { prehashed: install('prehashed'), legacy: install('legacy'), copy: copy() };
      if (i === 0) continue;
      for (const [k, v] of Object.entries(round)) samples[k].push(v);
    }
    const row = (name: string, xs: Sample[]) => {
      const verify = xs[0].verifyMs === undefined ? '' : `${median(xs.map((x) => x.verifyMs ?? 0)).toFixed(0)} ms`;
      return `${name.padEnd(32)} ${`${median(xs.map((x) => x.ms)).toFixed(0)} ms`.padStart(9)} ${verify.padStart(9)} ${mib(median(xs.map((x) => x.rssKib))).padStart(11)}`;
    };
    console.log(`update install of a ${mib(SIZE / 1024)} package, median of ${RUNS} runs (peak resident memory of the process)`);
    console.log(`${''.padEnd(32)} ${'total'.padStart(9)} ${'verify'.padStart(9)} ${'memory'.padStart(11)}`);
    console.log(row('verify + install, prehashed', samples.prehashed));
    console.log(row('verify + install, legacy', samples.legacy));
    console.log(row('copy of the file (synced)', samples.copy));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

main();
