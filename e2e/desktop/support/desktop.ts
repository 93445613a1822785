// The program under test on an X display with a notification area: fresh user folders per test,
// starting it directly or under WebKitWebDriver, and looking at its windows through the display's
// X helper (xHelper.ts).
import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { childPids, Driver, until, waitFor, type Session } from './webdriver.ts';
import { CommandError, xdotool, XHelper } from './xHelper.ts';

const HERE = dirname(fileURLToPath(import.meta.url));
export const REPO = resolve(HERE, '../../..');
export const SHELL_EXE = process.env.VYT_SHELL_EXE ?? join(REPO, 'build/shell/src/platform/linux/vyt-assistant');
/** The close-request helper, built with a test build of the program (C against Xlib). */
export const WM_DELETE_EXE = process.env.VYT_WM_DELETE_EXE ?? join(REPO, 'build/shell/src/platform/linux/vyt-wm-delete');
/** The drag source, a GTK window offering files as a file manager does (built with a test build too). */
export const DRAG_SOURCE_EXE = process.env.VYT_DRAG_SOURCE_EXE ?? join(REPO, 'build/shell/src/platform/linux/vyt-drag-source');
/** The clipboard owner, holding copied files as a file manager does (built with a test build too). */
export const CLIPBOARD_FILES_EXE = process.env.VYT_CLIPBOARD_FILES_EXE ?? join(REPO, 'build/shell/src/platform/linux/vyt-clipboard-files');
/** A StatusNotifier watcher on a session bus, as a panel runs one (built with a test build too). */
export const SNI_WATCHER_EXE = process.env.VYT_SNI_WATCHER_EXE ?? join(REPO, 'build/shell/src/platform/linux/vyt-sni-watcher');
export const IDENTIFIER = 'cn.zentravo.assistant';
export const PRODUCT = '岚序小助';

export function requireDisplay(): string {
  const display = process.env.DISPLAY;
  if (!display) throw new Error('DISPLAY names the X server these tests run on (e2e/desktop/run.sh starts one)');
  if (!existsSync(SHELL_EXE)) throw new Error(`no test build of the program at ${SHELL_EXE} (VYT_SHELL_EXE overrides)`);
  return display;
}

/** A user of their own: home, XDG folders, runtime folder and a PATH whose xdg-open records what it is given. */
export class Profile {
  readonly root = mkdtempSync(join(tmpdir(), 'vyt-desktop-'));
  readonly home = join(this.root, 'home');
  readonly dataHome = join(this.root, 'data');
  readonly configHome = join(this.root, 'config');
  readonly cacheHome = join(this.root, 'cache');
  readonly runtime = join(this.root, 'runtime');
  readonly bin = join(this.root, 'bin');
  readonly openedLog = join(this.root, 'xdg-open.log');
  /**
   * WebKit composites on the CPU: Xvfb has no GPU, and its GPU painting would run on Mesa's
   * software GL, a quarter of the desktop tests' CPU for pictures no test reads. A benchmark of
   * what users get sets it false.
   */
  cpuCompositing = true;
  /**
   * The address of a session bus the program is to use. Unless set, an address where nothing
   * listens. With no address at all GLib looks for a bus by forking dbus-launch, four times in a
   * start of the program (the desktop scheme, GTK's drop targets, WebKit twice): forks of a
   * process that big cost a start about 0.55 of its 4.4 CPU-s to the first page. Users have a bus.
   */
  sessionBus: string | undefined;
  /**
   * A file of script that every page of the application runs at its start, before its own (a test
   * build under the driver only): a sampler of what each frame shows. None unless set.
   */
  pageScript: string | undefined;

  constructor(readonly display = requireDisplay()) {
    for (const dir of [this.home, this.dataHome, this.configHome, this.cacheHome, this.runtime, this.bin]) {
      mkdirSync(dir, { recursive: true, mode: 0o700 });
    }
    const fake = join(this.bin, 'xdg-open');
    writeFileSync(fake, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${this.openedLog}'\n`);
    chmodSync(fake, 0o755);
    // The desktop knows an application for the addresses the tests open: the opener asks for one
    // before it runs xdg-open, and the test machines have none for mailto: or tel:.
    const apps = join(this.dataHome, 'applications');
    mkdirSync(apps, { recursive: true });
    const schemes = ['http', 'https', 'mailto', 'tel'].map((s) => `x-scheme-handler/${s}`);
    writeFileSync(join(apps, 'vyt-test-browser.desktop'),
      `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${fake} %u\nMimeType=${schemes.join(';')};\n`);
    writeFileSync(join(apps, 'mimeinfo.cache'), `[MIME Cache]\n${schemes.map((s) => `${s}=vyt-test-browser.desktop;`).join('\n')}\n`);
  }

  get appDataDir() { return join(this.dataHome, IDENTIFIER); }
  /** Whether the program, given this profile's PATH, finds `command` on it. */
  onPath(command: string) { return (this.env().PATH ?? '').split(':').some((dir) => dir && existsSync(join(dir, command))); }
  get socketPath() { return join(this.runtime, `${IDENTIFIER}.sock`); }

  env(display = this.display): NodeJS.ProcessEnv {
    return {
      PATH: `${this.bin}:${process.env.PATH ?? '/usr/bin:/bin'}`,
      DISPLAY: display,
      HOME: this.home,
      XDG_DATA_HOME: this.dataHome,
      XDG_CONFIG_HOME: this.configHome,
      XDG_CACHE_HOME: this.cacheHome,
      XDG_RUNTIME_DIR: this.runtime,
      GDK_BACKEND: 'x11',
      NO_AT_BRIDGE: '1',
      LANG: 'C.UTF-8',
      ...(this.cpuCompositing ? { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } : {}),
      DBUS_SESSION_BUS_ADDRESS: this.sessionBus || `unix:path=${join(this.root, 'no-session-bus')}`,
      ...(this.pageScript ? { VYT_TEST_PAGE_SCRIPT: this.pageScript } : {}),
    };
  }

  /** What the fake xdg-open was given, one call a line. */
  opened(): string[] {
    return existsSync(this.openedLog) ? readFileSync(this.openedLog, 'utf8').split('\n').filter(Boolean) : [];
  }

  /**
   * Whether a call of the fake xdg-open still runs. The program starts it detached, and it is
   * running under its own name before the program's call returns; once none runs, every call
   * started until then has written its line.
   */
  openerRunning(): boolean {
    const fake = `${this.bin}/xdg-open`;
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        if (readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').includes(fake)) return true;
      } catch {
        // ended meanwhile
      }
    }
    return false;
  }

  mode(path: string) { return statSync(path).mode & 0o777; }

  remove() { rmSync(this.root, { recursive: true, force: true }); }
}

/** Ends what is left of a process group this module started (web processes outliving their program). */
export function killGroup(pgid: number) {
  try {
    process.kill(-pgid, 'SIGKILL');
  } catch {
    // nothing left
  }
}

/** The program started directly, as a user starts it. */
export class Launched {
  readonly output: string[] = [];
  readonly exited: Promise<number | null>;

  constructor(readonly child: ChildProcess) {
    child.stdout?.on('data', (d: Buffer) => this.output.push(d.toString()));
    child.stderr?.on('data', (d: Buffer) => this.output.push(d.toString()));
    this.exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  }

  get pid() { return this.child.pid!; }
  get running() { return this.child.exitCode === null && this.child.signalCode === null; }

  async exitCode(timeoutMs = 15000): Promise<number | null> {
    let timer: NodeJS.Timeout | undefined;
    const late = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(`the program did not end within ${timeoutMs} ms`)), timeoutMs);
    });
    try {
      return await Promise.race([this.exited, late]);
    } finally {
      clearTimeout(timer);
    }
  }

  /** Ends the program and its web processes: it was started as a process group of its own. */
  async kill() {
    if (this.running) {
      try {
        process.kill(-this.pid, 'SIGKILL');
      } catch {
        this.child.kill('SIGKILL');
      }
      await this.exited;
    }
    killGroup(this.pid);
    this.child.stdout?.destroy();
    this.child.stderr?.destroy();
  }
}

export function launch(profile: Profile, args: string[] = [], display?: string, exe = SHELL_EXE): Launched {
  return new Launched(spawn(exe, args, { env: profile.env(display), stdio: ['ignore', 'pipe', 'pipe'], detached: true }));
}

/** The program started by WebKitWebDriver with a session on its web view. */
export interface Driven {
  driver: Driver;
  session: Session;
  pid: number;
}

export async function launchDriven(profile: Profile, binary = SHELL_EXE): Promise<Driven> {
  const driver = await Driver.start(profile.env());
  // The driver adds no argument of its own for a named binary; a test build takes --automation.
  const session = await driver.newSession(binary, ['--automation']).catch(async (error: unknown) => {
    await driver.stop();
    throw error;
  });
  const pid = await waitFor('the program under the driver', () => driver.browserPids()[0]);
  return { driver, session, pid };
}

/** Ends the session (which ends the program) and the driver. */
export async function endDriven(driven: Driven) {
  await driven.session.delete().catch(() => {});
  await waitFor('the program to end with its session', () => !existsSync(`/proc/${driven.pid}`) || undefined, 10000)
    .catch(() => process.kill(driven.pid, 'SIGKILL'));
  await driven.driver.stop();
}

// --- the X display, through xdotool ------------------------------------------------------------

export interface Geometry { x: number; y: number; width: number; height: number }

export class Screen {
  constructor(readonly display = requireDisplay()) {}

  /** xdotool's commands, run by the display's helper (xHelper.ts): what they printed. */
  private async xdotool(...args: string[]): Promise<string> {
    return (await xdotool(this.display, ...args)).trim();
  }

  /**
   * Visible windows of a process (its main window, its icon in the notification area, its boxes).
   * The looks at windows and the pointer's moves go to the display's helper, which asks the X
   * server over one connection: the waits below ask several times a second.
   */
  async windowsOf(pid: number): Promise<string[]> {
    try {
      return await XHelper.on(this.display).windowsOf(pid);
    } catch (error) {
      // A window that went in the middle of the search, as xdotool's search failed then.
      if (error instanceof CommandError) return [];
      throw error;
    }
  }

  async geometry(id: string): Promise<Geometry> {
    const [{ x, y, width, height }] = await XHelper.on(this.display).geometry([id]);
    return { x, y, width, height };
  }

  /** The visible windows of `pid` with their places and sizes; fails when one went meanwhile. */
  async placed(pid: number): Promise<(Geometry & { id: string })[]> {
    const ids = await this.windowsOf(pid);
    if (ids.length === 0) return [];
    return XHelper.on(this.display).geometry(ids);
  }

  name(id: string) { return XHelper.on(this.display).name(id); }
  focused() { return this.xdotool('getwindowfocus'); }
  async size(): Promise<{ width: number; height: number }> {
    const [width, height] = (await this.xdotool('getdisplaygeometry')).split(' ').map(Number);
    return { width, height };
  }
  resize(id: string, width: number, height: number) { return this.xdotool('windowsize', id, String(width), String(height)); }
  key(...keys: string[]) { return this.xdotool('key', '--clearmodifiers', ...keys); }
  focus(id: string) { return this.xdotool('windowfocus', '--sync', id); }
  /**
   * Answers the save dialog `id` with `path`. Only ASCII is typed: xdotool types other characters by
   * remapping a key first, which a busy program may read before the remap. The trailing "~" and its
   * BackSpace drop GTK's completion of the name before the Return takes it.
   */
  async saveAs(id: string, path: string) {
    if (!/^[\x20-\x7e]+$/.test(path)) throw new Error(`a typed path is ASCII: ${path}`);
    await this.focus(id);
    await this.key('ctrl+a');
    await this.xdotool('type', '--delay', '20', `${path}~`);
    await this.key('BackSpace');
    await this.key('Return');
  }
  // Not --sync: that waits for a motion event, and there is none when the pointer is already there.
  // The X server has moved the pointer when xdotool returns, and programs get their events in order.
  async moveTo(x: number, y: number) {
    await XHelper.on(this.display).moveTo(Math.round(x), Math.round(y));
  }
  press(button: number) { return this.xdotool('mousedown', String(button)); }
  release(button: number) { return this.xdotool('mouseup', String(button)); }
  click(button: number) { return this.xdotool('click', String(button)); }
  /** Holds `keys` (xdotool names: ctrl, shift, alt, super) around one click. */
  async clickWithKeys(button: number, keys: string[]) {
    if (keys.length) await this.xdotool('keydown', ...keys);
    try {
      await this.click(button);
    } finally {
      if (keys.length) await this.xdotool('keyup', ...keys);
    }
  }

  /**
   * The windows of `pid` sorted into what they are, by size: the icon is tray-sized and on the
   * screen. GTK keeps small helper windows of its own mapped off the screen (10 × 10 at -100,-100
   * while a menu is open, for its grab), which are neither.
   */
  async parts(pid: number) {
    const all = await this.placed(pid);
    return {
      all,
      icon: all.find((w) => w.width <= 64 && w.height <= 64 && w.x >= 0 && w.y >= 0),
      big: all.filter((w) => w.width > 64 || w.height > 64),
    };
  }

  /**
   * Waits for the main window of a program: its one visible window titled with the product name
   * and larger than the icon. Given the program as started here, a window that never comes fails
   * with whether it still runs and all it printed.
   */
  async mainWindow(program: number | Launched, timeoutMs = 20000) {
    const pid = typeof program === 'number' ? program : program.pid;
    try {
      return await waitFor('the main window', async () => {
        for (const w of (await this.parts(pid)).big) {
          if (w.width >= 300 && (await this.name(w.id)) === PRODUCT) return w;
        }
        return undefined;
      }, timeoutMs);
    } catch (error) {
      if (typeof program === 'number') throw error;
      const state = program.running ? 'still runs' : `ended (${program.child.exitCode ?? program.child.signalCode})`;
      throw new Error(`${error instanceof Error ? error.message : String(error)} on ${this.display}; the program ${state}; its output:\n${program.output.join('')}`);
    }
  }

  /** The big windows of `pid` besides its main window `mainId`: dialogs and message boxes. */
  async dialogsOf(pid: number, mainId: string) {
    return (await this.parts(pid)).big.filter((w) => w.id !== mainId);
  }

  /** Waits for a window of `pid` titled `title` besides its icon: a dialog or a message box. */
  windowTitled(pid: number, title: string, timeoutMs = 20000) {
    return waitFor(`the window ${title}`, async () => {
      for (const w of (await this.parts(pid)).big) if ((await this.name(w.id)) === title) return w;
      return undefined;
    }, timeoutMs);
  }

  /** Answers a box of `pid` with a key and waits for it to close. */
  async answerBox(pid: number, box: { id: string }, key: 'Return' | 'Escape') {
    await this.focus(box.id);
    await this.key(key);
    await waitFor('the box to close', async () => !(await this.isVisible(pid, box.id)), 5000);
  }

  /** Closes by Escape what a failed test left open (a modal dialog would take the next tests' input). */
  closeDialogs(pid: number, mainId: string) {
    return waitFor('no dialog left open', async () => {
      const open = await this.dialogsOf(pid, mainId);
      if (open.length === 0) return true;
      await this.focus(open[0].id).catch(() => {});
      await this.key('Escape').catch(() => {});
      return false;
    }, 20000, 200);
  }

  /**
   * The icon once the notification area has laid it out: the area shows a new icon narrow first
   * and widens it a moment later, so it counts when two looks 100 ms apart find it in one place.
   */
  trayIcon(pid: number, timeoutMs = 20000) {
    let last: (Geometry & { id: string }) | undefined;
    return waitFor('the notification-area icon', async () => {
      const icon = (await this.parts(pid)).icon;
      const settled = icon && last && (['id', 'x', 'y', 'width', 'height'] as const).every((k) => icon[k] === last![k]);
      last = icon;
      return settled ? icon : undefined;
    }, timeoutMs, 100);
  }

  async isVisible(pid: number, id: string) { return (await this.windowsOf(pid)).includes(id); }

  /** Sends WM_DELETE_WINDOW, as a window manager's close button does (the tests run without one). */
  async requestClose(id: string) {
    await XHelper.on(this.display).run([WM_DELETE_EXE, id]);
  }

  /**
   * Opens the icon's menu with a right click. The program has handled every event before the click
   * once the menu is up.
   */
  async openTrayMenu(pid: number, itemCount = MENU_ITEMS): Promise<TrayMenu> {
    const icon = await this.trayIcon(pid);
    const before = new Set(await this.windowsOf(pid));
    await this.moveTo(icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2));
    await this.click(3);
    try {
      return await this.newMenu(pid, before, performance.now(), itemCount);
    } catch (error) {
      // Where the icon was clicked and where it is now, beside every window the program shows.
      const now = await this.parts(pid).catch(() => undefined);
      const place = (g: Geometry) => `${g.width}x${g.height} at ${g.x},${g.y}`;
      throw new Error(`${error instanceof Error ? error.message : String(error)}: the icon was ${place(icon)} when clicked; ` +
        `the program's windows now: ${now?.all.map((w) => `${w.id} ${place(w)}`).join(', ') ?? 'unknown'}`);
    }
  }

  /**
   * Waits for a menu of `pid` among windows that are not in `before`; as long as a program just
   * started and busy with its page may take to get to the click.
   */
  async newMenu(pid: number, before: Set<string>, openedAt: number, itemCount = MENU_ITEMS): Promise<TrayMenu> {
    const menu = await waitFor('the icon menu', async () =>
      (await this.placed(pid)).find((w) => !before.has(w.id) && w.height >= itemCount * 15), 15000);
    return { ...menu, openedAt, itemCount };
  }

  /** Clicks the item at `index` of an open menu and waits for the menu to close, as it does on a choice. */
  async chooseMenuItem(pid: number, menu: TrayMenu, index: number) {
    // Items share the menu's height evenly apart from a thin frame.
    const y = menu.y + Math.round((menu.height * (2 * index + 1)) / (2 * menu.itemCount));
    const x = menu.x + Math.round(menu.width / 2);
    // GTK takes a button release within 500 ms of the press that opened a menu for the end of
    // that click, not for a choice; that press was stamped before `openedAt`.
    await this.moveTo(x, y);
    await until(menu.openedAt + GTK_MENU_CLICK_MS + 20);
    // On a loaded machine the menu can miss the first click (the item not yet under the pointer
    // for GTK); a menu still shown means nothing was chosen, so the pointer moves over the item
    // again and clicks once more.
    for (let attempt = 0; ; attempt++) {
      if (attempt > 0) await this.moveTo(x + (attempt % 2), y);
      await this.click(1);
      const closed = await waitFor('the menu to close', async () => !(await this.isVisible(pid, menu.id)), 2500).then(() => true, () => false);
      if (closed) return;
      if (attempt === 3) throw new Error('timed out waiting for the menu to close');
    }
  }

  /** Opens the icon's menu with a right click and chooses the item at `index`. */
  async chooseTrayItem(pid: number, index: number, itemCount = MENU_ITEMS) {
    await this.chooseMenuItem(pid, await this.openTrayMenu(pid, itemCount), index);
  }

  /** Closes an open menu with Escape. */
  async closeMenu(pid: number, menu: TrayMenu) {
    // GTK takes the keyboard for a menu just after showing it; an Escape that came before went
    // elsewhere, so it is pressed again while the menu stays.
    await waitFor('the menu to close', async () => {
      await this.key('Escape');
      return waitFor('the menu to go', async () => !(await this.isVisible(pid, menu.id)), 1000).catch(() => false);
    }, 10000, 0);
  }
}

/** The items of the icon's menu: 打开主界面, 检查更新, 退出. */
const MENU_ITEMS = 3;
/** GTK's own limit below which a release in a menu belongs to the click that opened it. */
const GTK_MENU_CLICK_MS = 500;

export interface TrayMenu extends Geometry {
  id: string;
  /** performance.now() once the X server had handled the right click that opened it. */
  openedAt: number;
  itemCount: number;
}

/**
 * An X server of its own, for a test that needs a display without a notification area. It does not
 * reset when its last client leaves (as display.sh's): nothing else holds a connection to it, so
 * every xdotool call would be that client, and one connecting during the reset fails or hangs.
 */
export async function startXvfb(): Promise<{ display: string; stop(): Promise<void> }> {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise<string>((resolve, reject) => {
    let text = '';
    child.stdio[3]!.on('data', (d: Buffer) => {
      text += d.toString();
      if (text.includes('\n')) resolve(text.trim());
    });
    child.once('exit', () => reject(new Error('Xvfb ended before it was ready')));
  });
  return {
    display: `:${number}`,
    stop: async () => {
      XHelper.close(`:${number}`);
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    },
  };
}

/** Resident memory of a process and all of its descendants, in bytes. */
export function treeRss(pid: number): number {
  let total = 0;
  const visit = (p: number) => {
    try {
      const status = readFileSync(`/proc/${p}/status`, 'utf8');
      const kb = /VmRSS:\s+(\d+) kB/.exec(status);
      if (kb) total += Number(kb[1]) * 1024;
    } catch {
      return;
    }
    for (const child of childPids(p)) visit(child);
  };
  visit(pid);
  return total;
}
