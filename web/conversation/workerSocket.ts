// The agent sockets off the page's thread. The browser does a WebSocket send's work on the thread
// that owns the socket: one 16 MiB inline attachment (a 22 MB text frame) held the page for more
// than a second. So one worker of the page (socketWorker.ts) owns every agent socket, and the page
// holds a `WorkerSocket` for each: the part of the WebSocket surface that the socket manager and
// the meeting recorder use, kept in step with the worker's events. Posting a text to the worker
// copies it on the page's thread, so a long frame goes in pieces, one a task, cut from the parts it
// is made of (`sendParts`); the worker joins them and sends one text frame. The worker ends once
// its last socket has closed; a new socket starts another. Where no worker can run (no `Worker`, a
// page policy or an engine refusing it) the sockets are plain WebSockets on the page, as before.
import type { SocketOrder, SocketReport } from './socketRelay';

/** What the engine uses of a socket: a WebSocket, or a `WorkerSocket` standing in for one. */
export interface AgentSocket extends EventTarget {
  readonly readyState: number;
  onopen: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
  send(data: string | ArrayBuffer | ArrayBufferView | Blob): void;
  /**
   * Sends the parts joined as one text frame without joining them here (a `WorkerSocket` can):
   * joining a 16 MiB attachment's frame on the page held it for up to 175 ms.
   */
  sendParts?(parts: readonly string[]): void;
  close(code?: number, reason?: string): void;
  addEventListener<K extends keyof WebSocketEventMap>(type: K, listener: (event: WebSocketEventMap[K]) => void, options?: boolean | AddEventListenerOptions): void;
  addEventListener(type: string, listener: EventListenerOrEventListenerObject | null, options?: boolean | AddEventListenerOptions): void;
  removeEventListener<K extends keyof WebSocketEventMap>(type: K, listener: (event: WebSocketEventMap[K]) => void, options?: boolean | EventListenerOptions): void;
  removeEventListener(type: string, listener: EventListenerOrEventListenerObject | null, options?: boolean | EventListenerOptions): void;
}

/** What the page uses of a Worker. */
export interface SocketWorkerPort {
  postMessage(order: SocketOrder): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<SocketReport>) => void) | null;
  onerror: ((event: Event) => void) | null;
}

const CONNECTING = 0;
const OPEN = 1;
const CLOSING = 2;
const CLOSED = 3;

type Handler = ((event: never) => void) | null;
type SocketData = string | ArrayBuffer | ArrayBufferView | Blob;

/** Where a socket's sends and close go: the worker, or a plain WebSocket after a fallback. */
interface Link {
  send(data: SocketData): void;
  sendParts?(parts: readonly string[]): void;
  close(code?: number, reason?: string): void;
}

function socketAddress(url: string): string {
  // As the WebSocket constructor resolves and refuses addresses, so that a bad one throws here.
  let parsed: URL;
  try {
    parsed = new URL(url, typeof document === 'undefined' ? undefined : document.baseURI);
  } catch {
    throw new DOMException(`The URL '${url}' is invalid.`, 'SyntaxError');
  }
  if (parsed.protocol === 'http:') parsed.protocol = 'ws:';
  else if (parsed.protocol === 'https:') parsed.protocol = 'wss:';
  if (parsed.protocol !== 'ws:' && parsed.protocol !== 'wss:') {
    throw new DOMException(`The URL's scheme must be either 'http', 'https', 'ws', or 'wss'. '${parsed.protocol}' is not allowed.`, 'SyntaxError');
  }
  if (parsed.hash || url.includes('#')) throw new DOMException(`The URL contains a fragment identifier ('${parsed.hash}').`, 'SyntaxError');
  return parsed.href;
}

export class WorkerSocket extends EventTarget implements AgentSocket {
  static readonly CONNECTING = CONNECTING;
  static readonly OPEN = OPEN;
  static readonly CLOSING = CLOSING;
  static readonly CLOSED = CLOSED;

  private state = CONNECTING;
  private readonly handlers = new Map<string, Handler>();

  constructor(private link: Link) {
    super();
  }

  get readyState(): number {
    return this.state;
  }

  get onopen(): ((event: Event) => void) | null {
    return this.handler('open') as ((event: Event) => void) | null;
  }
  set onopen(fn: ((event: Event) => void) | null) {
    this.setHandler('open', fn);
  }
  get onmessage(): ((event: MessageEvent) => void) | null {
    return this.handler('message') as ((event: MessageEvent) => void) | null;
  }
  set onmessage(fn: ((event: MessageEvent) => void) | null) {
    this.setHandler('message', fn);
  }
  get onerror(): ((event: Event) => void) | null {
    return this.handler('error') as ((event: Event) => void) | null;
  }
  set onerror(fn: ((event: Event) => void) | null) {
    this.setHandler('error', fn);
  }
  get onclose(): ((event: CloseEvent) => void) | null {
    return this.handler('close') as ((event: CloseEvent) => void) | null;
  }
  set onclose(fn: ((event: CloseEvent) => void) | null) {
    this.setHandler('close', fn);
  }

  send(data: SocketData): void {
    if (this.sendable()) this.link.send(data);
  }

  sendParts(parts: readonly string[]): void {
    if (!this.sendable()) return;
    if (this.link.sendParts) this.link.sendParts(parts);
    else this.link.send(parts.join(''));
  }

  private sendable(): boolean {
    if (this.state === CONNECTING) throw new DOMException("Failed to execute 'send' on 'WebSocket': Still in CONNECTING state.", 'InvalidStateError');
    // A closing or closed socket drops what it is given, as a WebSocket does.
    return this.state === OPEN;
  }

  close(code?: number, reason?: string): void {
    if (code !== undefined && code !== 1000 && !(code >= 3000 && code <= 4999)) {
      throw new DOMException(`The close code must be either 1000, or between 3000 and 4999. ${code} is neither.`, 'InvalidAccessError');
    }
    if (reason !== undefined && new TextEncoder().encode(reason).length > 123) {
      throw new DOMException('The close reason must not be greater than 123 UTF-8 bytes.', 'SyntaxError');
    }
    if (this.state === CLOSING || this.state === CLOSED) return;
    this.state = CLOSING;
    this.link.close(code, reason);
  }

  // ---- what the link reports ----

  /** @internal */
  opened(): void {
    // A socket closed while connecting never reports open, as a WebSocket's does not.
    if (this.state !== CONNECTING) return;
    this.state = OPEN;
    this.dispatchEvent(new Event('open'));
  }

  /** @internal */
  received(data: unknown): void {
    if (this.state === OPEN || this.state === CLOSING) this.dispatchEvent(new MessageEvent('message', { data }));
  }

  /** @internal */
  failed(): void {
    if (this.state !== CLOSED) this.dispatchEvent(new Event('error'));
  }

  /** @internal */
  closed(code: number, reason: string, wasClean: boolean): void {
    if (this.state === CLOSED) return;
    this.state = CLOSED;
    this.dispatchEvent(new CloseEvent('close', { code, reason, wasClean }));
  }

  /** @internal Carries on over a plain WebSocket: the worker could not start. */
  adopt(open: () => WebSocket): void {
    if (this.state !== CONNECTING) {
      // Closed while it waited: what a WebSocket closed while connecting reports.
      this.failed();
      this.closed(1006, '', false);
      return;
    }
    const ws = open();
    this.link = ws;
    ws.onopen = () => this.opened();
    ws.onmessage = (e: MessageEvent) => this.received(e.data);
    ws.onerror = () => this.failed();
    ws.onclose = (e: CloseEvent) => this.closed(e.code, e.reason, e.wasClean);
  }

  // The handler properties sit among the listeners where first set, as a WebSocket's do.
  private handler(type: string): Handler {
    return this.handlers.get(type) ?? null;
  }

  private setHandler(type: string, fn: Handler): void {
    if (!this.handlers.has(type)) {
      this.addEventListener(type, (event) => (this.handlers.get(type) as ((e: Event) => void) | null)?.call(this, event));
    }
    this.handlers.set(type, fn);
  }
}

/**
 * A text longer than this goes to the worker in pieces of this length, one a task: a piece takes
 * the page about 8 ms to post, a 16 MiB attachment's frame in one piece 150 ms or more.
 */
export const PIECE_CHARS = 1 << 20;

/** Runs a function in a task of its own. */
export type NextTask = (fn: () => void) => void;

// A message to itself, not a timer: a page in the background has its timers slowed to one a second.
function messageTasks(): NextTask {
  if (typeof MessageChannel === 'undefined') return (fn) => setTimeout(fn, 0);
  const channel = new MessageChannel();
  const waiting: (() => void)[] = [];
  channel.port1.onmessage = () => waiting.shift()?.();
  return (fn) => {
    waiting.push(fn);
    channel.port2.postMessage(null);
  };
}

/** One worker and the sockets it owns. */
class SocketHost {
  private readonly sockets = new Map<number, { socket: WorkerSocket; url: string }>();
  private nextId = 1;
  private alive = false;
  private ended = false;
  /** Orders behind a long text's pieces, in the order given. */
  private readonly outbox: SocketOrder[] = [];
  private pumping = false;

  constructor(
    private readonly worker: SocketWorkerPort,
    private readonly openDirect: (url: string) => WebSocket,
    private readonly nextTask: NextTask,
    /** Told once when the host ends: with the reason when its worker never ran. */
    private readonly onEnd: (host: SocketHost, refusal: string | null) => void,
  ) {
    worker.onmessage = (event) => this.report(event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      // A script that failed to load gives a plain event; an error thrown in the worker has its message.
      const message = (event as ErrorEvent).message;
      this.broke(typeof message === 'string' && message ? message : 'the worker failed to start');
    };
  }

  open(url: string): WorkerSocket {
    const id = this.nextId++;
    const socket = new WorkerSocket({
      send: (data) => (typeof data === 'string' ? this.sendParts(id, [data]) : this.post({ op: 'send', id, data })),
      sendParts: (parts) => this.sendParts(id, parts),
      close: (code, reason) => this.post({ op: 'close', id, ...(code === undefined ? {} : { code, reason }) }),
    });
    this.sockets.set(id, { socket, url });
    this.post({ op: 'open', id, url });
    return socket;
  }

  private post(order: SocketOrder): void {
    if (this.outbox.length === 0) this.worker.postMessage(order);
    else this.outbox.push(order);
  }

  /** A short text at once; a long one in pieces cut from its parts, which the worker joins. */
  private sendParts(id: number, parts: readonly string[]): void {
    const length = parts.reduce((sum, part) => sum + part.length, 0);
    if (length <= PIECE_CHARS) {
      this.post({ op: 'send', id, data: parts.length === 1 ? parts[0]! : parts.join('') });
      return;
    }
    const pieces: string[] = [];
    for (const part of parts) {
      // A slice of a flat string is made without copying it.
      for (let at = 0; at < part.length; at += PIECE_CHARS) pieces.push(part.slice(at, at + PIECE_CHARS));
    }
    const last = pieces.pop()!;
    for (const text of pieces) this.outbox.push({ op: 'part', id, text });
    this.outbox.push({ op: 'send', id, data: last });
    if (!this.pumping) {
      this.pumping = true;
      this.nextTask(() => this.pump());
    }
  }

  /** Posts one piece a task, and what follows it up to the next piece. */
  private pump(): void {
    let posted = false;
    while (!this.ended && this.outbox.length > 0) {
      const order = this.outbox[0]!;
      if (posted && (order.op === 'part' || order.op === 'send')) break;
      this.outbox.shift();
      this.worker.postMessage(order);
      if (order.op === 'part') posted = true;
    }
    if (!this.ended && this.outbox.length > 0) this.nextTask(() => this.pump());
    else this.pumping = false;
  }

  private report(r: SocketReport): void {
    if (r.ev === 'alive') {
      this.alive = true;
      return;
    }
    const entry = this.sockets.get(r.id);
    if (!entry) return;
    switch (r.ev) {
      case 'open':
        entry.socket.opened();
        return;
      case 'message':
        entry.socket.received(r.data);
        return;
      case 'error':
        entry.socket.failed();
        return;
      case 'close':
        this.sockets.delete(r.id);
        // Before the close is told: a socket opened from its listener goes to a new worker.
        if (this.sockets.size === 0) this.end(null);
        entry.socket.closed(r.code, r.reason, r.wasClean);
    }
  }

  /** The worker failed: before it ran, its sockets go on as plain WebSockets; after, they dropped. */
  private broke(detail: string): void {
    if (this.ended) return;
    const started = this.alive;
    const waiting = [...this.sockets.values()];
    this.sockets.clear();
    this.end(started ? null : detail);
    for (const { socket, url } of waiting) {
      if (started) {
        socket.failed();
        socket.closed(1006, '', false);
      } else socket.adopt(() => this.openDirect(url));
    }
  }

  private end(refusal: string | null): void {
    this.ended = true;
    this.outbox.length = 0;
    this.worker.terminate();
    this.onEnd(this, refusal);
  }
}

/**
 * The socket factory of a page: sockets owned by one worker from `startWorker` while it runs,
 * plain WebSockets from `openDirect` once a worker could not start (told once on the console).
 */
export function socketOpener(
  startWorker: () => SocketWorkerPort,
  { openDirect = (url) => new WebSocket(url), nextTask }: { openDirect?: (url: string) => WebSocket; nextTask?: NextTask } = {},
): (url: string) => AgentSocket {
  let tasks = nextTask;
  let host: SocketHost | null = null;
  let refused = false;
  const refuse = (why: string) => {
    refused = true;
    console.warn('[WS] agent sockets stay on the page: no socket worker here:', why);
  };
  return (url) => {
    if (refused) return openDirect(url);
    const address = socketAddress(url);
    if (!host) {
      let worker: SocketWorkerPort;
      try {
        worker = startWorker();
      } catch (err) {
        refuse(err instanceof Error ? err.message : String(err));
        return openDirect(url);
      }
      tasks ??= messageTasks();
      host = new SocketHost(worker, openDirect, tasks, (gone, refusal) => {
        if (host === gone) host = null;
        if (refusal !== null) refuse(refusal);
      });
    }
    return host.open(address);
  };
}

function startSocketWorker(): SocketWorkerPort {
  if (typeof Worker === 'undefined') throw new Error('no Worker in this engine');
  return new Worker(new URL('./socketWorker.ts', import.meta.url), { type: 'module', name: 'agent-sockets' }) as unknown as SocketWorkerPort;
}

/** The page's socket factory. */
export const openAgentSocket = socketOpener(startSocketWorker);
