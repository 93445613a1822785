// The program on the check page of the test build (web/checks/), whose desktop functions the
// tests call as the application does: a profile with the user's folders, calls that outlive a
// WebDriver script, contents made the same way in the page and here, and the program's memory.
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { endDriven, launchDriven, Profile, type Driven } from './desktop.ts';
import { childPids, waitFor, type Session } from './webdriver.ts';
import { APP_SIGN_IN } from './signIn.ts';

export const CHECK_PAGE = 'vytapp://app/checks/desktop.html';
const SIGN_IN = APP_SIGN_IN;

/** The user folders of a profile, as the save targets name them, and their folder names. */
export const USER_FOLDERS = {
  downloads: { key: 'XDG_DOWNLOAD_DIR', name: '下载' },
  desktop: { key: 'XDG_DESKTOP_DIR', name: '桌面' },
  documents: { key: 'XDG_DOCUMENTS_DIR', name: '文档' },
  pictures: { key: 'XDG_PICTURES_DIR', name: '图片' },
  videos: { key: 'XDG_VIDEOS_DIR', name: '视频' },
} as const;
export type UserFolder = keyof typeof USER_FOLDERS;

/**
 * A profile with the user's folders under Chinese names, as a Chinese desktop sets them up, and
 * a system temporary folder of its own: the program clears scratch folders in its temporary
 * folder at start, and another run on the machine must not share it.
 */
export class PageProfile extends Profile {
  readonly tmp = join(this.root, 'tmp');
  readonly folders = {} as Record<UserFolder, string>;

  constructor(display?: string) {
    super(display);
    mkdirSync(this.tmp, { mode: 0o700 });
    const lines: string[] = [];
    for (const [target, { key, name }] of Object.entries(USER_FOLDERS) as [UserFolder, (typeof USER_FOLDERS)[UserFolder]][]) {
      this.folders[target] = join(this.home, name);
      mkdirSync(this.folders[target]);
      lines.push(`${key}="$HOME/${name}"`);
    }
    writeFileSync(join(this.configHome, 'user-dirs.dirs'), `${lines.join('\n')}\n`);
  }

  override env(display?: string): NodeJS.ProcessEnv {
    return { ...super.env(display), TMPDIR: this.tmp };
  }
}

/** Loads the check page and waits until its functions are there. */
export async function openCheckPage(session: Session) {
  await session.navigate(CHECK_PAGE);
  await waitFor('the check page', () => session.execute<boolean>('return window.__desktopChecks !== undefined'));
}

/**
 * Starts the program and brings it to the check page. The application's own page loads first, as
 * at every start; a page opened while that load is still going may be left without the shell.
 */
export async function launchOnCheckPage(profile: Profile): Promise<Driven> {
  const driven = await launchDriven(profile);
  await waitFor('the sign-in form', () => driven.session.find(SIGN_IN), 30000);
  await openCheckPage(driven.session);
  return driven;
}

/**
 * Starts the program in a fresh profile and opens one of the views' check pages (`page` under
 * checks/), once the application's own page has loaded and until the page's `global` is there.
 */
export async function openViewCheckPage(page: string, global: string): Promise<{ profile: PageProfile; driven: Driven; session: Session }> {
  const profile = new PageProfile();
  const driven = await launchDriven(profile);
  const { session } = driven;
  await waitFor('the sign-in form', () => session.find(SIGN_IN), 30000);
  await session.navigate(`vytapp://app/checks/${page}`);
  await waitFor(`the check page ${page}`, () => session.execute<boolean>(`return window.${global} !== undefined`));
  return { profile, driven, session };
}

/** Ends the program and removes its profile, of a start that may have failed half way. */
export async function endInProgram(driven: Driven | undefined, profile: Profile | undefined): Promise<void> {
  if (driven) await endDriven(driven);
  profile?.remove();
}

export type Settled = { ok: true; value: unknown } | { ok: false; error: string };

/** A call started in the page that goes on after the WebDriver script returned (a dialog may stand in its way). */
export class PageRun {
  constructor(private readonly session: Session, readonly id: string) {}

  /** Waits for the call to end, however it ends. */
  settled(timeoutMs = 30000): Promise<Settled> {
    return waitFor(`the page's call ${this.id}`, () =>
      this.session.execute<Settled | false>('const r = window.__runs[arguments[0]]; return r || false;', this.id), timeoutMs);
  }

  /** Waits for the call's value; a rejection fails. */
  async value<T>(timeoutMs?: number): Promise<T> {
    const r = await this.settled(timeoutMs);
    if (!r.ok) throw new Error(`the page's call ${this.id} failed: ${r.error}`);
    return r.value as T;
  }

  /** Whether the call is still going. */
  async pending(): Promise<boolean> {
    return this.session.execute<boolean>('return !window.__runs[arguments[0]];', this.id);
  }
}

let runs = 0;

/**
 * Runs `body` (the body of an async function of `args`, with `checks` standing for the check
 * page's functions) in the page without waiting for it; its value or rejection is kept there.
 */
export async function startInPage(session: Session, body: string, ...args: unknown[]): Promise<PageRun> {
  const id = `run-${++runs}`;
  await session.execute(`const id = arguments[0];
    const runs = (window.__runs = window.__runs || {});
    const checks = window.__desktopChecks;
    (async (...args) => { ${body} })(...arguments[1]).then(
      (value) => { runs[id] = { ok: true, value: value === undefined ? null : value }; },
      (e) => { runs[id] = { ok: false, error: e instanceof Error ? e.message : String(e) }; });`, id, args);
  return new PageRun(session, id);
}

/** Runs `body` in the page as startInPage does and waits for its value. */
export async function inPage<T>(session: Session, body: string, ...args: unknown[]): Promise<T> {
  return (await startInPage(session, body, ...args)).value<T>();
}

export interface Notice { type: 'success' | 'error'; text: string }

/** The notices the page's desktop functions have shown so far. */
export const notices = (session: Session) => session.execute<Notice[]>('return window.__desktopNotices');

/**
 * Piece `index` of a test content, made alike in the page and here: a xorshift stream seeded by
 * the index, so that a piece out of place or out of order shows. `size` is a multiple of 4.
 */
export const PATTERN_SOURCE = `function patternPiece(index, size) {
  const words = new Uint32Array(size / 4);
  let x = (Math.imul(index + 1, 2654435761) >>> 0) || 1;
  for (let i = 0; i < words.length; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    words[i] = x;
  }
  return new Uint8Array(words.buffer);
}`;
export const patternPiece = new Function(`${PATTERN_SOURCE}; return patternPiece;`)() as (index: number, size: number) => Uint8Array;

export const MiB = 1024 * 1024;
export const PATTERN_PIECE = MiB;

/** Makes `window.__bigBlob`, `count` pieces of one MiB each, in the page. */
export async function makeBlobInPage(session: Session, count: number) {
  await inPage(session, `${PATTERN_SOURCE}
    const [count, size] = args;
    const parts = [];
    for (let i = 0; i < count; i++) parts.push(patternPiece(i, size));
    window.__bigBlob = new Blob(parts, { type: 'application/octet-stream' });
    return window.__bigBlob.size;`, count, PATTERN_PIECE);
}

/** The SHA-256 of the content makeBlobInPage makes. */
export function patternHash(count: number): string {
  const hash = createHash('sha256');
  for (let i = 0; i < count; i++) hash.update(patternPiece(i, PATTERN_PIECE));
  return hash.digest('hex');
}

export function sha256File(path: string): string {
  return createHash('sha256').update(readFileSync(path)).digest('hex');
}

function statusBytes(pid: number, field: 'VmRSS' | 'VmHWM'): number {
  const kb = new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  if (!kb) throw new Error(`no ${field} for process ${pid}`);
  return Number(kb[1]) * 1024;
}

/** Resident memory of one process, in bytes. */
export const residentBytes = (pid: number) => statusBytes(pid, 'VmRSS');

/**
 * The highest resident memory of one process (not its web processes) from now until stop(): the
 * kernel's high-water mark, reset to the current size at the start, and samples every few
 * milliseconds where the mark cannot be reset.
 */
export class PeakResident {
  readonly before: number;
  private peak: number;
  private readonly markReset: boolean;
  private readonly timer: NodeJS.Timeout | undefined;

  constructor(private readonly pid: number) {
    this.before = residentBytes(pid);
    this.peak = this.before;
    let reset = false;
    try {
      writeFileSync(`/proc/${pid}/clear_refs`, '5');
      reset = true;
    } catch {
      // Kernels and sandboxes that refuse it leave the samples.
    }
    this.markReset = reset;
    // The mark is exact where it could be reset; a read of the process's status every 5 ms cost
    // the test process a few per cent of a core for nothing then.
    this.timer = reset ? undefined : setInterval(() => this.sample(), 5);
  }

  private sample() {
    try {
      this.peak = Math.max(this.peak, residentBytes(this.pid));
    } catch {
      // the process ended; stop() reports what was seen
    }
  }

  /** Stops sampling: the resident memory at the start and the highest since. */
  stop(): { before: number; peak: number } {
    clearInterval(this.timer);
    this.sample();
    if (this.markReset) this.peak = Math.max(this.peak, statusBytes(this.pid, 'VmHWM'));
    return { before: this.before, peak: this.peak };
  }
}

/** The web process that shows the program's page: its largest WebKitWebProcess child. */
export function pageProcess(programPid: number): number {
  const web = childPids(programPid).filter((p) => {
    try {
      return readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
  if (web.length === 0) throw new Error(`the program ${programPid} has no web process`);
  return web.sort((a, b) => residentBytes(b) - residentBytes(a))[0];
}

/** Writes the content makeBlobInPage makes, `count` MiB of it, to `path`. */
export function writePatternFile(path: string, count: number) {
  const parts: Uint8Array[] = [];
  for (let i = 0; i < count; i++) parts.push(patternPiece(i, PATTERN_PIECE));
  writeFileSync(path, Buffer.concat(parts));
}

/**
 * Reads `path` into the page with the page's readFile (kept in `window.__readBytes` until the hash
 * is taken) while the page's web process is watched: its memory before and at the highest, and the
 * SHA-256 of what arrived.
 */
export async function readIntoPage(session: Session, programPid: number, path: string) {
  const memory = new PeakResident(pageProcess(programPid));
  let figures: { before: number; peak: number };
  try {
    // A hundred MiB through the bridge took over half a minute on two cores busy with the rest of
    // the suite: slow is not wrong here, the figures and the hash are what is checked.
    const reading = await startInPage(session, 'window.__readBytes = await checks.readFile(args[0]); return window.__readBytes.byteLength;', path);
    await reading.value(180_000);
  } finally {
    figures = memory.stop();
  }
  const hash = await inPage<string>(session, `const digest = await crypto.subtle.digest('SHA-256', window.__readBytes);
    delete window.__readBytes;
    return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');`);
  return { ...figures, hash };
}
