// The page's side of the socket worker against a fake worker that the test plays: what the page
// posts, and what it makes of the worker's reports, as a WebSocket on the page would.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SocketOrder, SocketReport } from './socketRelay';
import { PIECE_CHARS, socketOpener, WorkerSocket, type AgentSocket, type SocketWorkerPort } from './workerSocket';

class FakeWorker implements SocketWorkerPort {
  orders: SocketOrder[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<SocketReport>) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;

  postMessage(order: SocketOrder): void {
    this.orders.push(structuredClone(order));
  }
  terminate(): void {
    this.terminated = true;
  }
  report(r: SocketReport): void {
    this.onmessage?.(new MessageEvent('message', { data: r }));
  }
  /** As a worker whose script did not load, or that threw. */
  fail(): void {
    this.onerror?.(new Event('error', { cancelable: true }));
  }
}

/** A plain socket for the fallback, driven by the test. */
class DirectSocket extends EventTarget {
  readyState = 0;
  sent: unknown[] = [];
  onopen: ((e: Event) => void) | null = null;
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: ((e: Event) => void) | null = null;
  onclose: ((e: CloseEvent) => void) | null = null;
  constructor(readonly url: string) {
    super();
  }
  send(data: unknown): void {
    this.sent.push(data);
  }
  close(): void {
    this.readyState = 2;
  }
}

let workers: FakeWorker[];
let direct: DirectSocket[];
let tasks: (() => void)[];
let open: (url: string) => AgentSocket;
let warn: ReturnType<typeof vi.spyOn>;

const URL_A = 'ws://127.0.0.1:9/ws?sessionId=a';
const URL_B = 'ws://127.0.0.1:9/ws?sessionId=b';

function opener(startWorker: () => SocketWorkerPort = () => workers[workers.push(new FakeWorker()) - 1]!) {
  return socketOpener(startWorker, {
    openDirect: (url) => direct[direct.push(new DirectSocket(url)) - 1] as unknown as WebSocket,
    nextTask: (fn) => tasks.push(fn),
  });
}

function runTasks(): number {
  let n = 0;
  while (tasks.length > 0) {
    tasks.shift()!();
    n++;
  }
  return n;
}

/** Every event of the socket, by handler property and by listener, as one line each. */
function record(ws: AgentSocket): string[] {
  const seen: string[] = [];
  const line = (how: string, e: Event) => {
    if (e.type === 'message') return `${how} message ${String((e as MessageEvent).data)}`;
    if (e.type === 'close') {
      const c = e as CloseEvent;
      return `${how} close ${c.code} ${c.reason || '-'} ${c.wasClean ? 'clean' : 'unclean'} state ${ws.readyState}`;
    }
    return `${how} ${e.type} state ${ws.readyState}`;
  };
  ws.onopen = (e) => seen.push(line('handler', e));
  ws.onmessage = (e) => seen.push(line('handler', e));
  ws.onerror = (e) => seen.push(line('handler', e));
  ws.onclose = (e) => seen.push(line('handler', e));
  for (const type of ['open', 'message', 'error', 'close']) ws.addEventListener(type, (e) => seen.push(line('listener', e)));
  return seen;
}

beforeEach(() => {
  workers = [];
  direct = [];
  tasks = [];
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  open = opener();
});

afterEach(() => {
  expect(tasks).toEqual([]);
});

describe('a socket through the worker', () => {
  it('asks the worker to open it and tells the worker’s events in order, its state in step', () => {
    const ws = open(URL_A);
    expect(ws).toBeInstanceOf(WorkerSocket);
    expect(ws.readyState).toBe(WorkerSocket.CONNECTING);
    expect(workers[0]!.orders).toEqual([{ op: 'open', id: 1, url: URL_A }]);
    const seen = record(ws);
    const worker = workers[0]!;
    worker.report({ ev: 'alive' });
    worker.report({ ev: 'open', id: 1 });
    worker.report({ ev: 'message', id: 1, data: '{"type":"ready"}' });
    worker.report({ ev: 'message', id: 1, data: '{"type":"pong"}' });
    worker.report({ ev: 'error', id: 1 });
    worker.report({ ev: 'close', id: 1, code: 1006, reason: '', wasClean: false });
    expect(seen).toEqual([
      'handler open state 1',
      'listener open state 1',
      'handler message {"type":"ready"}',
      'listener message {"type":"ready"}',
      'handler message {"type":"pong"}',
      'listener message {"type":"pong"}',
      'handler error state 1',
      'listener error state 1',
      'handler close 1006 - unclean state 3',
      'listener close 1006 - unclean state 3',
    ]);
    // Nothing after the close.
    worker.report({ ev: 'message', id: 1, data: 'late' });
    expect(seen).toHaveLength(10);
  });

  it.each([
    ['a normal close', 1000, 'bye', true],
    ['the sign-in is no longer valid', 4001, 'auth', true],
    ['signed in elsewhere', 4002, '', true],
    ['a dropped connection', 1006, '', false],
  ])('passes the close code of %s through', (_, code, reason, wasClean) => {
    const ws = open(URL_A);
    let closed: CloseEvent | null = null;
    ws.onclose = (e) => (closed = e);
    workers[0]!.report({ ev: 'open', id: 1 });
    workers[0]!.report({ ev: 'close', id: 1, code, reason, wasClean });
    expect(closed).toBeInstanceOf(CloseEvent);
    expect([closed!.code, closed!.reason, closed!.wasClean]).toEqual([code, reason, wasClean]);
  });

  it('refuses a send before open as a WebSocket does, and drops sends once closing', () => {
    const ws = open(URL_A);
    const worker = workers[0]!;
    expect(() => ws.send('early')).toThrow(expect.objectContaining({ name: 'InvalidStateError' }));
    expect(() => ws.sendParts!(['ea', 'rly'])).toThrow(expect.objectContaining({ name: 'InvalidStateError' }));
    worker.report({ ev: 'open', id: 1 });
    ws.send('{"type":"ping"}');
    const pcm = new Uint8Array([1, 2, 3]).buffer;
    ws.send(pcm);
    ws.sendParts!(['{"a":', '"b"}']);
    ws.close();
    expect(ws.readyState).toBe(WorkerSocket.CLOSING);
    ws.send('after close');
    ws.close(4000);
    expect(worker.orders.slice(1)).toEqual([
      { op: 'send', id: 1, data: '{"type":"ping"}' },
      { op: 'send', id: 1, data: pcm },
      { op: 'send', id: 1, data: '{"a":"b"}' },
      { op: 'close', id: 1 },
    ]);
  });

  it('passes the close code and reason to the worker and refuses those a WebSocket refuses', () => {
    const ws = open(URL_A);
    expect(() => ws.close(1001)).toThrow(expect.objectContaining({ name: 'InvalidAccessError' }));
    expect(() => ws.close(4000, '长'.repeat(42))).toThrow(expect.objectContaining({ name: 'SyntaxError' }));
    expect(ws.readyState).toBe(WorkerSocket.CONNECTING);
    ws.close(4000, '再见');
    expect(workers[0]!.orders.at(-1)).toEqual({ op: 'close', id: 1, code: 4000, reason: '再见' });
    // A socket closed while connecting does not report open afterwards.
    const seen = record(ws);
    workers[0]!.report({ ev: 'open', id: 1 });
    workers[0]!.report({ ev: 'close', id: 1, code: 1005, reason: '', wasClean: true });
    expect(seen).toEqual(['handler close 1005 - clean state 3', 'listener close 1005 - clean state 3']);
  });

  it.each([
    ['a scheme a socket cannot use', 'ftp://127.0.0.1/ws'],
    ['a fragment', 'ws://127.0.0.1/ws#part'],
    ['an address that does not parse', 'ws://[::1/ws'],
  ])('throws at once for %s, as the WebSocket constructor does', (_, url) => {
    expect(() => open(url)).toThrow(expect.objectContaining({ name: 'SyntaxError' }));
    expect(workers.flatMap((w) => w.orders)).toEqual([]);
  });
});

describe('the worker’s life', () => {
  it('is one worker for every socket, ended when its last socket has closed; the next socket starts another', () => {
    const a = open(URL_A);
    const b = open(URL_B);
    expect(workers).toHaveLength(1);
    const worker = workers[0]!;
    expect(worker.orders.map((o) => [o.op, o.id])).toEqual([
      ['open', 1],
      ['open', 2],
    ]);
    worker.report({ ev: 'open', id: 1 });
    worker.report({ ev: 'open', id: 2 });
    a.close();
    worker.report({ ev: 'close', id: 1, code: 1005, reason: '', wasClean: true });
    expect(worker.terminated).toBe(false);
    b.close();
    // Closing is asked, not done: the worker stays until the socket has closed.
    expect(worker.terminated).toBe(false);
    // A socket opened from the close listener already goes to a new worker.
    let reopened: AgentSocket | null = null;
    b.onclose = () => (reopened = open(URL_B));
    worker.report({ ev: 'close', id: 2, code: 1005, reason: '', wasClean: true });
    expect(worker.terminated).toBe(true);
    expect(workers).toHaveLength(2);
    expect(reopened).toBeInstanceOf(WorkerSocket);
    expect(workers[1]!.orders).toEqual([{ op: 'open', id: 1, url: URL_B }]);
  });

  it('drops every socket as a lost connection when the running worker fails', () => {
    const a = open(URL_A);
    const b = open(URL_B);
    const worker = workers[0]!;
    worker.report({ ev: 'alive' });
    worker.report({ ev: 'open', id: 1 });
    const seenA = record(a);
    const seenB = record(b);
    worker.fail();
    expect(worker.terminated).toBe(true);
    expect(seenA.filter((l) => l.startsWith('handler'))).toEqual(['handler error state 1', 'handler close 1006 - unclean state 3']);
    expect(seenB.filter((l) => l.startsWith('handler'))).toEqual(['handler error state 0', 'handler close 1006 - unclean state 3']);
    expect(direct).toEqual([]);
    expect(warn).not.toHaveBeenCalled();
  });
});

describe('where no worker can run', () => {
  it('opens plain sockets on the page, telling the console once, when the worker cannot be made', () => {
    open = opener(() => {
      throw new Error('no Worker in this engine');
    });
    const a = open(URL_A);
    const b = open(URL_B);
    expect(direct.map((d) => d.url)).toEqual([URL_A, URL_B]);
    expect([a, b]).toEqual(direct);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0]!.slice(1))).toContain('no Worker in this engine');
  });

  it('carries a socket over to a plain one when the worker fails before it ran, and opens plain ones after', () => {
    const ws = open(URL_A);
    const seen = record(ws);
    const worker = workers[0]!;
    worker.fail();
    expect(worker.terminated).toBe(true);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(direct.map((d) => d.url)).toEqual([URL_A]);
    const plain = direct[0]!;
    expect(ws.readyState).toBe(WorkerSocket.CONNECTING);
    plain.onopen!(new Event('open'));
    expect(ws.readyState).toBe(WorkerSocket.OPEN);
    ws.sendParts!(['{"type":"chat","content":"', 'x', '"}']);
    ws.send('{"type":"ping"}');
    expect(plain.sent).toEqual(['{"type":"chat","content":"x"}', '{"type":"ping"}']);
    plain.onmessage!(new MessageEvent('message', { data: '{"type":"pong"}' }));
    plain.onclose!(new CloseEvent('close', { code: 4001, wasClean: true }));
    expect(seen.filter((l) => l.startsWith('handler'))).toEqual([
      'handler open state 1',
      'handler message {"type":"pong"}',
      'handler close 4001 - clean state 3',
    ]);
    // Later sockets are plain from the start; the console heard of it once.
    expect(open(URL_B)).toBe(direct[1]);
    expect(workers).toHaveLength(1);
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it('closes a socket closed while the worker was failing as one closed while connecting', () => {
    const ws = open(URL_A);
    const seen = record(ws);
    ws.close();
    workers[0]!.fail();
    expect(direct).toEqual([]);
    expect(seen.filter((l) => l.startsWith('handler'))).toEqual(['handler error state 2', 'handler close 1006 - unclean state 3']);
  });
});

describe('a long frame', () => {
  const head = '{"type":"file","filename":"资料.txt","content":"';
  const content = 'QUJD'.repeat(Math.ceil((2.5 * PIECE_CHARS) / 4));
  const tail = '"}';

  it('goes in pieces, one a task, that join to the frame, and what is sent meanwhile waits behind it', () => {
    const ws = open(URL_A);
    const worker = workers[0]!;
    worker.report({ ev: 'open', id: 1 });
    worker.orders = [];
    ws.sendParts!([head, content, tail]);
    ws.send('{"type":"ping"}');
    ws.close();
    // Nothing of it is posted in the task that sent it.
    expect(worker.orders).toEqual([]);
    const perTask: string[][] = [];
    while (tasks.length > 0) {
      const before = worker.orders.length;
      tasks.shift()!();
      perTask.push(worker.orders.slice(before).map((o) => o.op));
    }
    expect(perTask).toEqual([['part'], ['part'], ['part'], ['part'], ['send', 'send', 'close']]);
    const parts = worker.orders.filter((o) => o.op === 'part').map((o) => o.text);
    expect(Math.max(...parts.map((p) => p.length))).toBeLessThanOrEqual(PIECE_CHARS);
    const frame = worker.orders[4]!;
    expect(frame.op === 'send' && parts.join('') + (frame.data as string)).toBe(head + content + tail);
    expect(worker.orders.slice(5)).toEqual([
      { op: 'send', id: 1, data: '{"type":"ping"}' },
      { op: 'close', id: 1 },
    ]);
  });

  it('goes in pieces when given whole too, and a short one goes at once', () => {
    const ws = open(URL_A);
    const worker = workers[0]!;
    worker.report({ ev: 'open', id: 1 });
    worker.orders = [];
    ws.send('x'.repeat(PIECE_CHARS));
    expect(worker.orders).toEqual([{ op: 'send', id: 1, data: 'x'.repeat(PIECE_CHARS) }]);
    ws.send('y'.repeat(PIECE_CHARS + 1));
    expect(runTasks()).toBe(2);
    expect(worker.orders.slice(1).map((o) => [o.op, o.op === 'part' ? o.text.length : o.op === 'send' ? (o.data as string).length : 0])).toEqual([
      ['part', PIECE_CHARS],
      ['send', 1],
    ]);
  });

  it('is dropped with the rest when the worker ends', () => {
    const ws = open(URL_A);
    const worker = workers[0]!;
    worker.report({ ev: 'open', id: 1 });
    ws.sendParts!([head, content, tail]);
    worker.report({ ev: 'close', id: 1, code: 1006, reason: '', wasClean: false });
    expect(worker.terminated).toBe(true);
    runTasks();
    expect(worker.orders.map((o) => o.op)).toEqual(['open']);
  });
});
