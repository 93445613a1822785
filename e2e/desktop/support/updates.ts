// What the update tests need besides the program: its next version, the key that signs packages,
// copies of the program to install over, and programs that a driver can reach after a restart.
import { after, afterEach, before, type TestContext } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, mkdirSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { StandIn } from '../../../stand-in/src/server.ts';
import type { StandInControl } from '../../support/standIn.ts';
import { sha256File } from './checks.ts';
import { Launched, Profile, REPO, SHELL_EXE } from './desktop.ts';
import { startStandIn } from './program.ts';
import { Driver, freePort, waitFor, type Session } from './webdriver.ts';

/** The same program at the next version, the package the tests install. */
export const NEXT_EXE = process.env.VYT_SHELL_NEXT_EXE ?? join(REPO, 'build/shell/src/platform/linux/vyt-assistant-next');
/** The secret key whose public key the test build carries (scripts/test.sh makes the pair). */
export const SECRET_KEY = process.env.VYT_UPDATE_SECRET_KEY ?? join(REPO, 'build/update-key/test.key');

/**
 * Base64 of a minisign signature of `file` made with `key`, as a manifest carries it. The trusted
 * comment names the version the package is signed as (`version:<version>`, docs/updates.md): the
 * next version unless a test says otherwise.
 */
export function signature(file: string, key = SECRET_KEY, trustedComment = 'version:1.0.1'): string {
  const sig = `${file}.minisig`;
  execFileSync('minisign', ['-S', '-s', key, '-m', file, '-x', sig, '-t', trustedComment], { stdio: 'ignore' });
  return readFileSync(sig).toString('base64');
}

/** A key pair of its own, for a package signed with the wrong key. */
export function otherKey(dir: string): string {
  const key = join(dir, 'other.key');
  execFileSync('minisign', ['-G', '-W', '-p', join(dir, 'other.pub'), '-s', key], { stdio: 'ignore' });
  return key;
}

/** A copy of the program (the build output is never installed over) in `dir`, as a user installs it. */
export function installedCopy(dir: string, from = SHELL_EXE): string {
  mkdirSync(dir, { recursive: true });
  const exe = join(dir, 'vyt-assistant');
  copyFileSync(from, exe);
  chmodSync(exe, 0o755);
  return exe;
}

/** Writes `bytes` to a file of the profile's and answers its path. */
export function fileOf(profile: Profile, name: string, bytes: Uint8Array): string {
  const path = join(profile.root, name);
  writeFileSync(path, bytes);
  return path;
}

/**
 * The program started directly, with its output read, its automation allowed and WebKit's
 * inspector server on a port of its own: a driver can open sessions on it, and on the program it
 * restarts into, which inherits the same address.
 */
export async function launchInspectable(profile: Profile, exe: string): Promise<{ app: Launched; address: string }> {
  const address = `127.0.0.1:${await freePort()}`;
  const child = spawn(exe, ['--automation'], {
    env: { ...profile.env(), WEBKIT_INSPECTOR_SERVER: address },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  return { app: new Launched(child), address };
}

/** A driver with a session on the program at `address`, once its inspector server answers. */
export async function attach(profile: Profile, address: string): Promise<{ driver: Driver; session: Session }> {
  const driver = await Driver.start(profile.env());
  try {
    const session = await waitFor('a session on the running program', () => driver.attach(address), 30000, 200);
    return { driver, session };
  } catch (err) {
    await driver.stop();
    throw err;
  }
}

/** Processes, other than `except`, whose program file is `exe` (or was, before an install replaced it). */
export function processesOf(exe: string, except: number[] = []): number[] {
  const out: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || except.includes(Number(entry))) continue;
    try {
      const target = readlinkSync(`/proc/${entry}/exe`);
      if (target === exe || target === `${exe} (deleted)`) out.push(Number(entry));
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return out;
}

export type Answer = ['ok', unknown] | ['err', string];

/**
 * One call with the page's call function, on a page of the application's origin that does not run
 * the application (the application takes the function as it starts, and nobody gets it after).
 */
export async function rawCall(session: Session, cmd: string, args: object = {}): Promise<Answer> {
  await ensureBarePage(session);
  return session.executeAsync<Answer>(`const done = arguments[arguments.length - 1];
    window.__testCall(arguments[0], arguments[1])
      .then((v) => done(['ok', v === undefined ? null : v]), (e) => done(['err', e instanceof Error ? e.message : String(e)]));`,
  cmd, args);
}

/**
 * Calls `cmd` with a progress channel as `onEvent`, listening for `channel:<id>` events; the
 * messages are kept in the page as the JSON text of each payload, in order.
 */
export async function callWithChannel(session: Session, cmd: string, channel = 'e2e-channel-1'): Promise<Answer> {
  await ensureBarePage(session);
  await session.execute(`window.__messages = [];
    window.addEventListener('vyt-shell-event', (e) => {
      if (e.detail && e.detail.event === 'channel:' + arguments[0]) window.__messages.push(JSON.stringify(e.detail.payload));
    });`, channel);
  return rawCall(session, cmd, { onEvent: channel });
}

export function channelMessages(session: Session): Promise<string[]> {
  return session.execute<string[]>('return window.__messages || []');
}

const BARE_PAGE = 'vytapp://app/logo.png';

/** The bare page with the call function taken; a load of the application still under way when the
 * program has just started can take the page's place, so the page is opened until it holds it. */
async function ensureBarePage(session: Session) {
  const holds = () => session.execute<boolean>(`if (location.href !== arguments[0] || !window.__VYT_SHELL__) return false;
    if (!window.__testCall) window.__testCall = window.__VYT_SHELL__.connect();
    return typeof window.__testCall === 'function';`, BARE_PAGE);
  if (await holds().catch(() => false)) return;
  await waitFor('the bare page holding the call function', async () => {
    await session.navigate(BARE_PAGE);
    return holds();
  }, 30000, 500);
}

/** The stand-in's release endpoint and package store, as the update tests drive them. */
export function releaseControls(standInUrl: () => string) {
  async function control(method: string, path: string, body?: unknown, raw?: Uint8Array) {
    const send = () => fetch(standInUrl() + path, {
      method,
      headers: raw ? { 'Content-Type': 'application/octet-stream' } : body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: raw ? new Blob([Uint8Array.from(raw)]) : body === undefined ? undefined : JSON.stringify(body),
    });
    let res: Response;
    try {
      res = await send();
    } catch (err) {
      // fetch keeps connections for reuse: one the stand-in closed (a test's stand-in before this
      // one, or an idle one on a busy machine) can be picked before its close is read. Every
      // control call here is idempotent, so it is sent once more on a fresh connection.
      const code = (err as { cause?: { code?: string } }).cause?.code;
      if (code !== 'ECONNRESET' && code !== 'UND_ERR_SOCKET' && code !== 'EPIPE') throw err;
      res = await send();
    }
    if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  }
  const answerRelease = (body: object) => control('PUT', '/__control/release', body);
  /** Stores `bytes` as the stand-in's update file `name`, served at `/api/update-files/<name>`. */
  const putFile = (name: string, bytes: Uint8Array) => control('PUT', `/__control/update-files/${name}`, undefined, bytes);
  /** Serves `bytes` as version `version`'s package, signed as `sig` says, and publishes the release. */
  async function publish(version: string, bytes: Uint8Array, sig: string, serving?: object, notes = '修复了一些问题') {
    const name = `pkg-${version}-${createHash('sha256').update(bytes).digest('hex').slice(0, 12)}`;
    await putFile(name, bytes);
    if (serving) await control('POST', `/__control/update-files/${name}/serving`, serving);
    await answerRelease({
      manifest: {
        version,
        notes,
        pub_date: '2025-06-01T08:30:00Z',
        platforms: { 'linux-x86_64': { url: `${standInUrl()}/api/update-files/${name}`, signature: sig } },
      },
    });
  }
  return { answerRelease, publish, putFile };
}

/**
 * What a file of update tests starts with: the stand-in and the next version's bytes, in `rig`
 * once the file's `before` has run. What a test pushes on `rig.cleanups` is undone after it, last
 * first, and the stand-in is reset; `freshProfile()` is a profile removed that way.
 */
export function useUpdateRig() {
  const rig = { cleanups: [] } as unknown as { standIn: StandIn; service: StandInControl; next: Buffer; cleanups: (() => Promise<void> | void)[] };
  before(async () => {
    Object.assign(rig, await startStandIn());
    rig.next = readFileSync(NEXT_EXE);
  });
  after(async () => { await rig.standIn.close(); });
  afterEach(async () => {
    while (rig.cleanups.length) await rig.cleanups.pop()!();
    await rig.service.reset();
  });
  function freshProfile() {
    const profile = new Profile();
    rig.cleanups.push(() => profile.remove());
    return profile;
  }
  /**
   * A fresh profile with a copy of the program in `folder`, a file system of its own mounted read-only
   * (as root a chmod stops nothing); none when no tmpfs can be mounted here, the test then skipped
   * with `why`, what covers the case instead.
   */
  function readOnlyCopy(t: TestContext, why: string): { profile: Profile; folder: string; exe: string } | undefined {
    const profile = freshProfile();
    const folder = join(profile.root, 'readonly');
    mkdirSync(folder);
    try {
      execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=256m,mode=0755', 'tmpfs', folder], { stdio: 'ignore' });
    } catch {
      t.skip(why);
      return undefined;
    }
    rig.cleanups.push(() => { execFileSync('umount', ['-l', folder], { stdio: 'ignore' }); });
    const exe = installedCopy(folder);
    execFileSync('mount', ['-o', 'remount,ro', folder], { stdio: 'ignore' });
    return { profile, folder, exe };
  }
  /**
   * After an install started in `app` (driven by `first`, reachable at `address`): the old process
   * ends, a new one runs `exe`, the program file is the next version, and a driver attached anew
   * finds it answering as 1.0.1. Answers the new process.
   */
  async function expectRestartedAsNext(app: Launched, exe: string, first: { driver: Driver }, profile: Profile, address: string): Promise<number> {
    assert.equal(await app.exitCode(60000), 0, 'the old process ends');
    const [pid] = await waitFor('the new process', () => {
      const found = processesOf(exe, [app.pid]);
      return found.length > 0 && found;
    }, 20000);
    rig.cleanups.push(() => { try { process.kill(pid!, 'SIGKILL'); } catch { /* gone */ } });
    assert.notEqual(pid, app.pid);
    assert.equal(sha256File(exe), createHash('sha256').update(rig.next).digest('hex'), 'the program file is the next version');

    await first.driver.stop();
    const second = await attach(profile, address);
    rig.cleanups.push(() => second.driver.stop());
    assert.deepEqual(await rawCall(second.session, 'plugin:app|version'), ['ok', '1.0.1']);
    return pid!;
  }
  return { rig, freshProfile, readOnlyCopy, expectRestartedAsNext, ...releaseControls(() => rig.standIn.url) };
}
