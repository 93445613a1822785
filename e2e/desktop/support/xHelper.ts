// The test's X client (tools/x-helper.py), one per display and test process: looks at windows and
// moves the pointer over one connection, and runs xdotool's other commands for the test.
//
// Every xdotool run cost about 17 ms of CPU to start on the test machines, and spawning it as much
// again in the test's Node process (30 ms with a large heap): the waits below poll the program's
// windows several times a second, and the commands went to a third of a desktop file's CPU.
import { spawn, type ChildProcess } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const HELPER = join(dirname(fileURLToPath(import.meta.url)), '../tools/x-helper.py');

type Reply = { id: number; ok: true; value: unknown } | { id: number; ok: false; code: number; stderr: string };

/** A command that failed, as execFile reports one: its exit code and what it printed. */
export class CommandError extends Error {
  constructor(readonly command: string, readonly code: number, readonly stderr: string) {
    super(`${command} failed (${code})${stderr ? `: ${stderr.trim()}` : ''}`);
  }
}

export class XHelper {
  private readonly child: ChildProcess;
  private readonly pending = new Map<number, { resolve(value: unknown): void; reject(error: Error): void; what: string }>();
  private next = 1;
  private errText = '';
  private ended: Error | undefined;

  private constructor(readonly display: string) {
    this.child = spawn('python3', [HELPER, display], { stdio: ['pipe', 'pipe', 'pipe'] });
    let partial = '';
    this.child.stdout!.on('data', (d: Buffer) => {
      const lines = (partial + d.toString()).split('\n');
      partial = lines.pop()!;
      for (const line of lines) if (line) this.settle(JSON.parse(line) as Reply);
    });
    // libxdo says so when a window it is asked about has gone; kept for the report of an end.
    this.child.stderr!.on('data', (d: Buffer) => { this.errText = (this.errText + d.toString()).slice(-2000); });
    this.child.stdin!.on('error', () => {});
    this.child.once('exit', (code, signal) => {
      this.ended = new Error(`the X helper on ${display} ended (${code ?? signal}): ${this.errText.trim()}`);
      for (const p of this.pending.values()) p.reject(this.ended);
      this.pending.clear();
      if (helpers.get(display) === this) helpers.delete(display);
    });
    this.idle();
  }

  /** The helper for `display`, started on first use. */
  static on(display: string): XHelper {
    let helper = helpers.get(display);
    if (!helper) helpers.set(display, (helper = new XHelper(display)));
    return helper;
  }

  /** Ends the helper of `display`, if one runs: before its X server stops, whose number a later one may take. */
  static close(display: string) {
    const helper = helpers.get(display);
    if (!helper) return;
    helpers.delete(display);
    helper.child.kill();
  }

  // The test process may end while the helper still runs: only a request on its way holds it.
  private idle() {
    this.child.unref();
    (this.child.stdout as unknown as { unref(): void }).unref();
    (this.child.stderr as unknown as { unref(): void }).unref();
    (this.child.stdin as unknown as { unref(): void }).unref();
  }

  private busy() {
    this.child.ref();
    (this.child.stdout as unknown as { ref(): void }).ref();
  }

  private settle(reply: Reply) {
    const p = this.pending.get(reply.id);
    if (!p) return;
    this.pending.delete(reply.id);
    if (this.pending.size === 0) this.idle();
    if (reply.ok) p.resolve(reply.value);
    else p.reject(new CommandError(p.what, reply.code, reply.stderr));
  }

  private request<T>(what: string, body: Record<string, unknown>): Promise<T> {
    if (this.ended) return Promise.reject(this.ended);
    const id = this.next++;
    this.busy();
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (v: unknown) => void, reject, what });
      this.child.stdin!.write(`${JSON.stringify({ id, ...body })}\n`);
    });
  }

  /** The visible windows of process `pid` (xdotool search --onlyvisible --pid), in xdotool's order. */
  windowsOf(pid: number) { return this.request<string[]>(`the windows of ${pid}`, { op: 'search', pid }); }

  /** Places and sizes of windows (xdotool getwindowgeometry); fails when one has gone. */
  geometry(ids: string[]) {
    return this.request<{ id: string; x: number; y: number; width: number; height: number }[]>(
      `the geometry of ${ids.join(', ')}`, { op: 'geometry', ids: ids.map(Number) });
  }

  /** A window's title (xdotool getwindowname). */
  name(id: string) { return this.request<string>(`the name of ${id}`, { op: 'name', window: Number(id) }); }

  /** Moves the pointer; the X server has moved it when this returns. */
  moveTo(x: number, y: number) { return this.request<null>(`the pointer to ${x},${y}`, { op: 'move', x, y }); }

  /** Runs a command with DISPLAY set to this display, and gives what it printed. */
  run(argv: string[]) { return this.request<string>(argv.join(' '), { op: 'run', argv }); }
}

const helpers = new Map<string, XHelper>();

/** xdotool with `args` on `display`, started by the display's helper; its output. */
export const xdotool = (display: string, ...args: string[]) => XHelper.on(display).run(['xdotool', ...args]);
