// A session bus of a test's own (dbus-daemon) with a StatusNotifier watcher on it, as the panels
// of today's desktops run one, and calls to what is on the bus through gdbus.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { killGroup, SNI_WATCHER_EXE } from './desktop.ts';
import { waitFor } from './webdriver.ts';

const run = promisify(execFile);
const PORTAL_SETTINGS = fileURLToPath(new URL('../tools/portal-settings.py', import.meta.url));

/** A process whose standard output is read line by line. */
class Lines {
  readonly lines: string[] = [];
  private partial = '';
  constructor(readonly child: ChildProcess) {
    child.stdout!.on('data', (d: Buffer) => {
      const parts = (this.partial + d.toString()).split('\n');
      this.partial = parts.pop()!;
      this.lines.push(...parts);
    });
  }
  stop() {
    if (this.child.pid) killGroup(this.child.pid);
  }
}

export class SessionBus {
  private constructor(private readonly daemon: Lines, readonly address: string, private readonly watcher: Lines) {}

  /** A bus listening in `folder`, with the watcher owning its name on it. */
  static async start(folder: string): Promise<SessionBus> {
    const daemon = new Lines(spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1', `--address=unix:dir=${folder}`], {
      // Its complaints about the descriptor limit of a user who may not raise it are no test's business.
      stdio: ['ignore', 'pipe', 'ignore'], detached: true,
    }));
    let watcher: Lines | undefined;
    try {
      const address = await waitFor('the session bus', () => daemon.lines[0] || undefined, 10000);
      watcher = new Lines(spawn(SNI_WATCHER_EXE, [], {
        env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address }, stdio: ['ignore', 'pipe', 'inherit'], detached: true,
      }));
      const started = watcher;
      await waitFor('the StatusNotifier watcher', () => started.lines.includes('watching') || undefined, 10000);
      return new SessionBus(daemon, address, started);
    } catch (error) {
      watcher?.stop();
      daemon.stop();
      throw error;
    }
  }

  /** The bus name and object path of the first item that registered with the watcher. */
  item(timeoutMs = 20000): Promise<{ name: string; path: string }> {
    return waitFor('an item to register with the watcher', () => {
      const line = this.watcher.lines.find((l) => l.startsWith('item '));
      if (!line) return undefined;
      const [, name, path] = line.split(' ');
      return { name, path };
    }, timeoutMs);
  }

  /** Calls `method` (interface and name) of the object at `path` of `name`; gdbus's text of the answer. */
  async call(name: string, path: string, method: string, ...args: string[]): Promise<string> {
    const { stdout } = await run('gdbus', ['call', '--session', '--dest', name, '--object-path', path, '--method', method, '--', ...args], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: this.address },
    });
    return stdout.trim();
  }

  stop() {
    this.watcher.stop();
    this.daemon.stop();
  }
}

/**
 * A desktop portal on the bus that knows the appearance's color-scheme (0 no preference, 1 dark,
 * 2 light), answers its reads and announces its changes (tools/portal-settings.py).
 */
export class SchemePortal {
  private constructor(private readonly portal: Lines) {}

  /** `older`: a portal that knows Read alone, as before ReadOne came. */
  static async start(bus: SessionBus, scheme: number, older = false): Promise<SchemePortal> {
    const portal = new Lines(spawn(PORTAL_SETTINGS, [String(scheme), ...(older ? ['--without-read-one'] : [])], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address }, stdio: ['pipe', 'pipe', 'inherit'], detached: true,
    }));
    try {
      await waitFor('the portal to own its name', () => portal.lines.includes('ready') || undefined, 10000);
    } catch (error) {
      portal.stop();
      throw error;
    }
    return new SchemePortal(portal);
  }

  /** Changes the scheme; resolves once the portal has sent its SettingChanged. */
  async set(scheme: number): Promise<void> {
    const done = this.portal.lines.length;
    this.portal.child.stdin!.write(`set ${scheme}\n`);
    await waitFor(`the portal to announce scheme ${scheme}`,
      () => this.portal.lines.slice(done).includes(`set ${scheme}`) || undefined, 10000);
  }

  stop() {
    this.portal.child.stdin?.destroy();
    this.portal.stop();
  }
}
