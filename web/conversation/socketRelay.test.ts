// The socket manager with its sockets in the socket worker (its relay run in the test's thread),
// against a bare loopback peer: what goes on the wire and what comes back are as on the page.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../core/session/authStore';
import { useUIStore } from '../core/ui/uiStore';
import { createManualClock, waitUntil, type ManualClock } from '../test/manualClock';
import { startSocketPeer, type PeerConnection, type SocketPeer } from '../test/socketPeer';
import { AgentSocketManager, HEARTBEAT_INTERVAL_MS, type ConnectionStatus } from './agentSocket';
import { frameText, type ClientMessage } from './protocol';
import { inProcessSocketWorker, type InProcessWorker } from './test/inProcessSocketWorker';
import { PIECE_CHARS, socketOpener, WorkerSocket } from './workerSocket';

let peer: SocketPeer;
let clock: ManualClock;
let manager: AgentSocketManager;
let workers: InProcessWorker[];
let statuses: ConnectionStatus[];
let unbind: () => void;

beforeEach(async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  localStorage.setItem('vyt-device-id', 'device-9');
  useAuthStore.setState({
    token: 'sign-in-token',
    user: { id: 'user-1', name: '测试' },
    workspaces: [],
    currentWorkspaceId: 'ws-1',
    loginAt: Date.now(),
    kickedReason: null,
  });
  useUIStore.setState({ messageQueue: [], broadcasts: [] });
  peer = await startSocketPeer();
  clock = createManualClock();
  workers = [];
  const createSocket = socketOpener(() => workers[workers.push(inProcessSocketWorker()) - 1]!);
  manager = new AgentSocketManager({ clock, baseUrl: peer.baseUrl, createSocket });
  unbind = manager.bindSession();
  statuses = [];
  manager.onStatusChange((s) => statuses.push(s));
});

afterEach(async () => {
  manager.disconnect();
  unbind();
  await peer.stop();
  localStorage.clear();
});

async function ready(n: number): Promise<PeerConnection> {
  const conn = await peer.connection(n);
  const id = conn.params.find(([k]) => k === 'sessionId')![1];
  conn.send({ type: 'ready', sessionId: id, isNew: true, turnActive: false });
  return conn;
}

describe('the manager over the socket worker', () => {
  it('queues until ready, then sends a long attachment as one frame, the same text as on the page, in order', async () => {
    const attachment: ClientMessage = {
      type: 'file',
      filename: '资料.txt',
      content: 'QUJD'.repeat(Math.ceil((2.5 * PIECE_CHARS) / 4)),
      size: 0,
      mimeType: 'text/plain',
      description: '请看',
    };
    manager.send({ type: 'chat', content: '先到', images: [] }, 'conv-a');
    manager.send(attachment, 'conv-a');
    manager.send({ type: 'chat', content: '后到', images: [] }, 'conv-a');
    expect(manager.getRawSocket('conv-a')).toBeNull();
    const conn = await ready(0);
    await waitUntil(() => conn.rawFrames.length === 3, 'the flush');
    expect(conn.rawFrames).toEqual([
      '{"type":"chat","content":"先到","images":[]}',
      frameText(attachment),
      '{"type":"chat","content":"后到","images":[]}',
    ]);
    expect(workers).toHaveLength(1);
    // It went to the worker in pieces.
    expect(workers[0]!.orders.filter((o) => o.op === 'part').length).toBeGreaterThan(1);
    expect(manager.getRawSocket('conv-a')).toBeInstanceOf(WorkerSocket);
  });

  it('pings after ready, and a pong keeps the connection', async () => {
    manager.ensureSession('conv-a');
    const conn = await ready(0);
    await waitUntil(() => statuses.at(-1) === 'connected' && manager.getRawSocket('conv-a') !== null, 'connected');
    clock.advance(HEARTBEAT_INTERVAL_MS);
    await waitUntil(() => conn.received.length === 1, 'the ping');
    expect(conn.received[0]).toEqual({ type: 'ping' });
    conn.send({ type: 'pong' });
    await new Promise((resolve) => setTimeout(resolve, 50));
    clock.advance(HEARTBEAT_INTERVAL_MS);
    await waitUntil(() => conn.received.length === 2, 'the second ping');
    expect(conn.closed).toBe(false);
  });

  it('hands a listener on the raw socket the frames, as the meeting recorder listens', async () => {
    manager.ensureSession('conv-a');
    const conn = await ready(0);
    await waitUntil(() => statuses.at(-1) === 'connected' && manager.getRawSocket('conv-a') !== null, 'ready');
    const heard: unknown[] = [];
    manager.getRawSocket('conv-a')!.addEventListener('message', (e) => heard.push(e.data));
    manager.getRawSocket('conv-a')!.send(JSON.stringify({ type: 'meeting_start' }));
    await waitUntil(() => conn.received.length === 1, 'meeting_start');
    conn.send({ type: 'meeting_started' });
    await waitUntil(() => heard.length === 1, 'the answer');
    expect(heard).toEqual(['{"type":"meeting_started"}']);
  });

  it('signs out on the service’s 4001 close and ends the worker with the last socket', async () => {
    manager.ensureSession('chat');
    const chat = await ready(0);
    manager.ensureSession('task');
    const task = await ready(1);
    await waitUntil(() => manager.getRawSocket('chat') !== null && manager.getRawSocket('task') !== null, 'both open');
    chat.close(4001);
    await waitUntil(() => useAuthStore.getState().token === null, 'signed out');
    await waitUntil(() => task.closed, 'the other socket closed');
    expect(statuses.at(-1)).toBe('error');
    await waitUntil(() => workers[0]!.terminated, 'the worker ended');
    expect(workers).toHaveLength(1);
  });

  it('closes the socket at the peer when the user closes the conversation, and ends the worker', async () => {
    manager.ensureSession('conv-a');
    const conn = await ready(0);
    await waitUntil(() => manager.getRawSocket('conv-a') !== null, 'open');
    manager.disconnect('conv-a');
    await waitUntil(() => conn.closed, 'closed at the peer');
    await waitUntil(() => workers[0]!.terminated, 'the worker ended');
    expect(clock.pendingTimeouts()).toEqual([]);

    // The next conversation starts a new worker.
    manager.ensureSession('conv-b');
    await ready(1);
    await waitUntil(() => manager.getRawSocket('conv-b') !== null, 'open');
    expect(workers).toHaveLength(2);
  });
});
