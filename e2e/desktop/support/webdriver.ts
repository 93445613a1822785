// A small W3C WebDriver client over node:http with kept-open connections, talking to WebKitWebDriver.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { Agent, request } from 'node:http';
import { createServer } from 'node:net';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** A program as the tests' own PATH finds it (its name when none does). */
function onPath(name: string): string {
  for (const dir of (process.env.PATH ?? '').split(':')) {
    if (dir && existsSync(`${dir}/${name}`)) return `${dir}/${name}`;
  }
  return name;
}

export interface ElementRef {
  [ELEMENT]: string;
}

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

export const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Waits until performance.now() reaches `time`: for rules that are themselves about time. */
export const until = (time: number) => sleep(Math.max(0, time - performance.now()));

/**
 * How much longer than its stated deadline a wait may take. A deadline only bounds a hang: the
 * wait ends as soon as its condition holds, and a save dialog that closes at once on a quiet
 * machine missed its 10 s at a load of fifty on eight cores.
 */
const DEADLINE_SLACK = 4;

/**
 * Polls `probe` until it returns a value other than undefined/false, or throws after `timeoutMs`
 * (stretched by the slack above).
 */
export async function waitFor<T>(what: string, probe: () => Promise<T | undefined | false> | T | undefined | false,
  timeoutMs = 15000, intervalMs = 50): Promise<T> {
  const deadline = Date.now() + timeoutMs * DEADLINE_SLACK;
  let last: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== false) return value as T;
    } catch (err) {
      last = err;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? ` (last error: ${String(last)})` : ''}`);
    await sleep(intervalMs);
  }
}

/** Process ids of the direct children of `pid`. */
export function childPids(pid: number): number[] {
  const out: number[] = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const text = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
      if (text) out.push(...text.split(/\s+/).map(Number));
    }
  } catch {
    // the process is gone
  }
  return out;
}

// The driver's connections stay open between commands. A test polls the page through the driver
// several times a second, and fetch() took about 2.8 ms of the test process's CPU per command,
// half of all a command cost; a plain request on an open connection takes a fraction of that.
const agent = new Agent({ keepAlive: true });

function send(url: URL, method: string, body: string | undefined): Promise<{ status: number; text: string }> {
  return new Promise((resolve, reject) => {
    const req = request(url, {
      method,
      agent,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(body) },
    }, (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (d: Buffer) => chunks.push(d));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, text: Buffer.concat(chunks).toString('utf8') }));
      res.on('error', reject);
    });
    req.on('error', (error: NodeJS.ErrnoException) => {
      // An open connection the driver closed meanwhile fails before the command reached it.
      if (req.reusedSocket && (error.code === 'ECONNRESET' || error.code === 'EPIPE')) send(url, method, body).then(resolve, reject);
      else reject(error);
    });
    req.end(body);
  });
}

async function call<T>(base: string, method: string, path: string, body?: unknown): Promise<T> {
  const res = await send(new URL(base + path), method, body === undefined ? undefined : JSON.stringify(body));
  const text = res.text;
  const json = text ? (JSON.parse(text) as { value: unknown }) : { value: null };
  const value = json.value as { error?: string; message?: string } | null;
  if (res.status < 200 || res.status > 299 || (value && typeof value === 'object' && typeof value.error === 'string')) {
    throw new WebDriverError(value?.error ?? String(res.status), value?.message ?? text);
  }
  return json.value as T;
}

/** One WebKitWebDriver process on a port of its own. */
export class Driver {
  private constructor(
    readonly url: string,
    readonly process: ChildProcess,
    readonly log: string[],
  ) {}

  static async start(env: NodeJS.ProcessEnv): Promise<Driver> {
    // The driver takes a port number only: one free a moment ago can be taken by the time it
    // binds it (another run on this machine), and then it ends at once; it gets another one.
    for (let attempt = 1; ; attempt++) {
      const port = await freePort();
      // A process group of its own, so that the driver and everything it started end together.
      // Found on the tests' own PATH: the program's may leave out the system's folders.
      const child = spawn(onPath('WebKitWebDriver'), [`--port=${port}`], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
      const log: string[] = [];
      let ended = false; // with all of its output read
      child.stdout!.on('data', (d: Buffer) => log.push(d.toString()));
      child.stderr!.on('data', (d: Buffer) => log.push(d.toString()));
      child.once('close', () => (ended = true));
      const driver = new Driver(`http://127.0.0.1:${port}`, child, log);
      const outcome = await waitFor('WebKitWebDriver to listen', async () => {
        if (ended) return 'ended';
        const status = await call<{ ready: boolean }>(driver.url, 'GET', '/status');
        return status.ready && 'ready';
      }, 10000);
      if (outcome === 'ready') return driver;
      if (attempt === 5 || !/Unable to listen/.test(log.join(''))) {
        throw new Error(`WebKitWebDriver ended: ${log.join('').trim()}`);
      }
    }
  }

  /** Starts `binary` with `args` under automation and opens a session on its web view. */
  async newSession(binary: string, args: string[]): Promise<Session> {
    const opening = call<{ sessionId: string; capabilities: Record<string, unknown> }>(this.url, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    // The driver waits for the program's inspector without a deadline of its own: a program that
    // never gets that far would hold the test until its file is stopped, with nothing to say why.
    opening.catch(() => {});
    let timer: NodeJS.Timeout | undefined;
    const late = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        const pids = this.browserPids();
        reject(new Error(`timed out waiting for a session on ${binary} (${pids.length ? `the program ${pids.join(', ')} runs, ` +
          `its children ${pids.flatMap(childPids).join(', ') || 'none'}` : 'no program started'}); ` +
          `the driver and the program wrote: ${this.log.join('').trim().slice(-4000) || 'nothing'}`));
      }, 30000 * DEADLINE_SLACK);
    });
    try {
      const reply = await Promise.race([opening, late]);
      return new Session(this.url, reply.sessionId, reply.capabilities);
    } finally {
      clearTimeout(timer);
    }
  }

  /**
   * Opens a session on a program that is already running with its inspector server at
   * `address` ("127.0.0.1:<port>", from WEBKIT_INSPECTOR_SERVER) and automation allowed.
   */
  async attach(address: string): Promise<Session> {
    const reply = await call<{ sessionId: string; capabilities: Record<string, unknown> }>(this.url, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { targetAddress: address } } },
    });
    return new Session(this.url, reply.sessionId, reply.capabilities);
  }

  /** The programs the driver started (one per open session). */
  browserPids(): number[] {
    return this.process.pid ? childPids(this.process.pid) : [];
  }

  async stop(): Promise<void> {
    const pid = this.process.pid!;
    if (this.process.exitCode === null && this.process.signalCode === null) {
      const exited = new Promise((resolve) => this.process.once('exit', resolve));
      this.process.kill('SIGTERM');
      await exited;
    }
    try {
      process.kill(-pid, 'SIGKILL');
    } catch {
      // the group is empty
    }
    this.process.stdout?.destroy();
    this.process.stderr?.destroy();
  }
}

export type Action =
  | { type: 'pointerMove'; x: number; y: number; origin?: ElementRef | 'viewport' | 'pointer' }
  | { type: 'pointerDown' | 'pointerUp'; button: number }
  | { type: 'keyDown' | 'keyUp'; value: string }
  | { type: 'pause'; duration: number };

export const KEY = { Alt: '\uE00A', Control: '\uE009', Shift: '\uE008', Meta: '\uE03D' } as const;

export class Session {
  constructor(
    private readonly driver: string,
    readonly id: string,
    readonly capabilities: Record<string, unknown>,
  ) {}

  private cmd<T>(method: string, path: string, body?: unknown): Promise<T> {
    return call<T>(this.driver, method, `/session/${this.id}${path}`, body);
  }

  url() { return this.cmd<string>('GET', '/url'); }
  navigate(url: string) { return this.cmd<null>('POST', '/url', { url }); }
  title() { return this.cmd<string>('GET', '/title'); }
  /** The top-level browsing contexts of the session: one per web view the program shows. */
  windowHandles() { return this.cmd<string[]>('GET', '/window/handles'); }
  execute<T = unknown>(script: string, ...args: unknown[]) {
    return this.cmd<T>('POST', '/execute/sync', { script, args });
  }
  /**
   * Runs `script` (with `args`) in the page, reloads it and returns once a new document has taken
   * the old one's place: a lookup right after `location.reload()` may still find the old
   * document's elements, which the reload then takes away from under the test.
   */
  async reload(script = '', ...args: unknown[]) {
    await this.execute(`${script}\n;window.__vytBeforeReload = true; location.reload();`, ...args);
    await waitFor('the page reloaded', async () => (await this.execute<boolean>('return !window.__vytBeforeReload;')) || undefined, 20000);
  }
  /** The rendered text of every element matching `css`, in document order. */
  innerTexts(css: string) {
    return this.execute<string[]>(`return Array.from(document.querySelectorAll(${JSON.stringify(css)}), (e) => e.innerText);`);
  }
  /** `script` finishes by calling `arguments[arguments.length - 1]` with its result. */
  executeAsync<T = unknown>(script: string, ...args: unknown[]) {
    return this.cmd<T>('POST', '/execute/async', { script, args });
  }
  /** Scripts and lookups go to the frame of `el` (an iframe element) from now on; null: the top frame. */
  switchToFrame(el: ElementRef | null) { return this.cmd<null>('POST', '/frame', { id: el }); }
  find(css: string) { return this.cmd<ElementRef>('POST', '/element', { using: 'css selector', value: css }); }
  findXPath(xpath: string) { return this.cmd<ElementRef>('POST', '/element', { using: 'xpath', value: xpath }); }
  click(el: ElementRef) { return this.cmd<null>('POST', `/element/${el[ELEMENT]}/click`, {}); }
  clear(el: ElementRef) { return this.cmd<null>('POST', `/element/${el[ELEMENT]}/clear`, {}); }
  type(el: ElementRef, text: string) { return this.cmd<null>('POST', `/element/${el[ELEMENT]}/value`, { text }); }
  /** Keyboard and mouse actions in one sequence each, released afterwards. */
  async perform(keys: Action[], pointer: Action[]) {
    const len = Math.max(keys.length, pointer.length);
    const pad = (a: Action[]) => [...a, ...Array.from({ length: len - a.length }, () => ({ type: 'pause', duration: 0 }) as Action)];
    await this.cmd('POST', '/actions', {
      actions: [
        { type: 'key', id: 'keyboard', actions: pad(keys) },
        { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: pad(pointer) },
      ],
    });
    await this.cmd('DELETE', '/actions');
  }
  /** A PNG of the page as shown, in Base64. */
  screenshot() { return this.cmd<string>('GET', '/screenshot'); }
  delete() { return this.cmd<null>('DELETE', ''); }
}
