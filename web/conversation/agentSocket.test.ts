// The socket manager against a bare loopback peer with a clock the test moves: what goes on the
// wire, when, and what the manager does when the peer closes, stalls or talks nonsense.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../core/session/authStore';
import { useUIStore } from '../core/ui/uiStore';
import { createManualClock, waitUntil, type ManualClock } from '../test/manualClock';
import { startSocketPeer, type PeerConnection, type SocketPeer } from '../test/socketPeer';
import {
  AgentSocketManager,
  HEARTBEAT_INTERVAL_MS,
  PONG_TIMEOUT_MS,
  type ConnectionStatus,
  type SessionSteps,
} from './agentSocket';
import { FIXED_CLIENT_TOKEN, type ClientMessage } from './protocol';

let peer: SocketPeer;
let clock: ManualClock;
let manager: AgentSocketManager;
let statuses: ConnectionStatus[];
let unbind: () => void;

function signIn(workspaceId: string | null = 'ws-1'): void {
  useAuthStore.setState({
    token: 'sign-in-token',
    user: { id: 'user-1', name: '测试' },
    workspaces: [],
    currentWorkspaceId: workspaceId,
    loginAt: Date.now(),
    kickedReason: null,
  });
}

beforeEach(async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  localStorage.setItem('vyt-device-id', 'device-9');
  signIn();
  useUIStore.setState({ messageQueue: [], broadcasts: [] });
  peer = await startSocketPeer();
  clock = createManualClock();
  manager = new AgentSocketManager({ clock, baseUrl: peer.baseUrl });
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

async function readyConnection(n: number, ready: object = {}): Promise<PeerConnection> {
  const conn = await peer.connection(n);
  const id = conn.params.find(([k]) => k === 'sessionId')![1];
  conn.send({ type: 'ready', sessionId: id, isNew: true, turnActive: false, ...ready });
  return conn;
}

function openSocket(id: string) {
  return manager.getRawSocket(id);
}

describe('the address', () => {
  it('carries the parameters in order with the sign-in token last', async () => {
    manager.ensureSession('conv-a');
    const conn = await peer.connection(0);
    expect(conn.params.map(([k]) => k)).toEqual([
      'token', 'userId', 'deviceId', 'workspaceId', 'platform', 'sessionId', 'authToken',
    ]);
    expect(Object.fromEntries(conn.params)).toMatchObject({
      token: FIXED_CLIENT_TOKEN,
      userId: 'user-1',
      deviceId: 'device-9',
      workspaceId: 'ws-1',
      sessionId: 'conv-a',
      authToken: 'sign-in-token',
    });
  });

  it('leaves workspaceId out without a workspace, and opens nothing without a user', async () => {
    signIn(null);
    manager.ensureSession('conv-a');
    const conn = await peer.connection(0);
    expect(conn.params.map(([k]) => k)).not.toContain('workspaceId');

    useAuthStore.setState({ user: null, token: null });
    manager.ensureSession('conv-b');
    expect(manager.getActiveConversationId()).toBe('conv-b');
    manager.send({ type: 'chat', content: 'x', images: [] }, 'conv-b');
    expect(peer.connections).toHaveLength(1);
  });

  it('never writes the sign-in token to the console', async () => {
    manager.ensureSession('conv-a');
    const conn = await readyConnection(0);
    await waitUntil(() => statuses.includes('connected'), 'ready');
    conn.close(1011);
    await waitUntil(() => clock.pendingTimeouts().length > 0, 'reconnect scheduled');
    const logged = JSON.stringify([...vi.mocked(console.log).mock.calls, ...vi.mocked(console.error).mock.calls]);
    expect(logged).not.toContain('sign-in-token');
    expect(logged).not.toContain(FIXED_CLIENT_TOKEN);
  });
});

describe('queue until ready', () => {
  it('holds sends made before the socket opened and flushes them in order after ready, before any ping', async () => {
    manager.send({ type: 'chat', content: 'one', images: [] }, 'conv-a');
    manager.send({ type: 'chat', content: 'two', images: [] }, 'conv-a');
    const conn = await peer.connection(0);
    await waitUntil(() => openSocket('conv-a') !== null, 'open');
    manager.send({ type: 'compact_context' }, 'conv-a');
    await waitUntil(() => conn.received.length === 1, 'the message sent after opening');
    expect(conn.received[0]!.type).toBe('compact_context');

    conn.send({ type: 'ready', sessionId: 'conv-a', isNew: true, turnActive: false });
    await waitUntil(() => conn.received.length === 3, 'the flush');
    clock.advance(HEARTBEAT_INTERVAL_MS);
    await waitUntil(() => conn.received.length === 4, 'the first ping');
    expect(conn.received.map((m) => m.type === 'chat' ? m.content : m.type)).toEqual([
      'compact_context', 'one', 'two', 'ping',
    ]);
    expect(conn.rawFrames[1]).toBe('{"type":"chat","content":"one","images":[]}');
  });

  it('moves what waited on a connection that died before ready to the next connection', async () => {
    manager.send({ type: 'chat', content: 'kept', images: [] }, 'conv-a');
    const first = await peer.connection(0);
    first.close(1011);
    await waitUntil(() => clock.pendingTimeouts().length === 1, 'reconnect scheduled');
    clock.advance(1000);
    const second = await readyConnection(1);
    await waitUntil(() => second.received.length === 1, 'the carried message');
    expect(second.received[0]).toEqual({ type: 'chat', content: 'kept', images: [] });
    expect(first.received).toEqual([]);
  });

  it('drops the waiting messages of a conversation the user closed', async () => {
    manager.send({ type: 'chat', content: 'gone', images: [] }, 'conv-a');
    await peer.connection(0);
    manager.disconnect('conv-a');
    manager.ensureSession('conv-a');
    const second = await readyConnection(1);
    manager.send({ type: 'abort' }, 'conv-a');
    await waitUntil(() => second.received.length === 1, 'the later message');
    expect(second.received).toEqual([{ type: 'abort' }]);
  });

  it('logs and drops a send without any conversation', () => {
    manager.send({ type: 'abort' });
    expect(console.log).toHaveBeenCalledWith('[WS]', 'Send failed: no conversation id');
    expect(peer.connections).toHaveLength(0);
  });
});

describe('heartbeat and watchdog', () => {
  it('pings every interval after ready and tears a silent connection down after the timeout', async () => {
    manager.ensureSession('conv-a');
    const conn = await readyConnection(0);
    await waitUntil(() => statuses.at(-1) === 'connected', 'ready');
    clock.advance(HEARTBEAT_INTERVAL_MS - 1);
    expect(conn.received).toEqual([]);
    clock.advance(1);
    await waitUntil(() => conn.received.length === 1, 'ping');
    // A ping awaiting its answer is not followed by another.
    clock.advance(PONG_TIMEOUT_MS - 1);
    expect(openSocket('conv-a')).not.toBeNull();
    clock.advance(1);
    await waitUntil(() => conn.closed, 'the stalled socket closed');
    expect(clock.pendingTimeouts()).toEqual([1000]);
    expect(conn.received.map((m) => m.type)).toEqual(['ping']);
    clock.advance(1000);
    await peer.connection(1);
  });

  it.each([
    ['pong', JSON.stringify({ type: 'pong' })],
    ['another message', JSON.stringify({ type: 'turn_end' })],
    ['unreadable text', '{"type": "message_update", '],
    ['a binary frame', Buffer.from([1, 2, 3])],
  ])('counts %s as the answer', async (_what, frame) => {
    manager.ensureSession('conv-a');
    const conn = await readyConnection(0);
    await waitUntil(() => statuses.at(-1) === 'connected', 'ready');
    clock.advance(HEARTBEAT_INTERVAL_MS);
    await waitUntil(() => conn.received.length === 1, 'ping');
    conn.sendRaw(frame);
    await waitUntil(() => vi.mocked(console.log).mock.calls.length > 0 && clock.pendingTimeouts().length === 0, 'watchdog cleared');
    clock.advance(PONG_TIMEOUT_MS);
    expect(conn.closed).toBe(false);
    clock.advance(HEARTBEAT_INTERVAL_MS - PONG_TIMEOUT_MS);
    await waitUntil(() => conn.received.length === 2, 'the next ping');
  });
});

describe('reconnection', () => {
  it('waits 1, 2, 4, 8, 15 and 15 s, and starts again at 1 s after a ready', async () => {
    manager.ensureSession('conv-a');
    const delays: number[] = [];
    for (let n = 0; n < 6; n++) {
      const conn = await peer.connection(n);
      conn.close(1011);
      await waitUntil(() => clock.pendingTimeouts().length === 1, `reconnect ${n}`);
      delays.push(clock.pendingTimeouts()[0]!);
      clock.advance(delays[n]!);
    }
    expect(delays).toEqual([1000, 2000, 4000, 8000, 15000, 15000]);
    const ready = await readyConnection(6);
    await waitUntil(() => statuses.at(-1) === 'connected', 'ready');
    ready.close(1011);
    await waitUntil(() => clock.pendingTimeouts().length === 1, 'reconnect after ready');
    expect(clock.pendingTimeouts()).toEqual([1000]);
  });

  it('reconnects only the active conversation, and cancels a pending reconnect when the conversation is closed', async () => {
    manager.ensureSession('task');
    const task = await readyConnection(0);
    manager.ensureSession('chat');
    const chat = await readyConnection(1);
    await waitUntil(() => openSocket('chat') !== null && openSocket('task') !== null, 'both open');
    task.close(1011);
    await waitUntil(() => task.closed && manager.getRawSocket('task') === manager.getRawSocket('chat'), 'task closed');
    expect(clock.pendingTimeouts()).toEqual([]);

    chat.close(1011);
    await waitUntil(() => clock.pendingTimeouts().length === 1, 'chat reconnect');
    manager.disconnect('chat');
    expect(clock.pendingTimeouts()).toEqual([]);
    clock.advance(60_000);
    expect(peer.connections).toHaveLength(2);
  });

  it('keeps a new connection when the old one closes late', async () => {
    manager.ensureSession('conv-a');
    const first = await readyConnection(0);
    manager.disconnect('conv-a');
    manager.ensureSession('conv-a');
    const second = await readyConnection(1);
    await waitUntil(() => first.closed, 'old closed');
    await waitUntil(() => manager.getRawSocket('conv-a') !== null, 'new open');
    manager.send({ type: 'abort' }, 'conv-a');
    await waitUntil(() => second.received.length === 1, 'sent on the new one');
    expect(clock.pendingTimeouts()).toEqual([]);
  });

  it('forceReconnect replaces the socket at once; without any conversation it reports the network state', async () => {
    manager.ensureSession('conv-a');
    const first = await readyConnection(0);
    await waitUntil(() => openSocket('conv-a') !== null, 'open');
    manager.forceReconnect();
    await peer.connection(1);
    await waitUntil(() => first.closed, 'old closed');

    const idle = new AgentSocketManager({ clock, baseUrl: peer.baseUrl });
    const seen: ConnectionStatus[] = [];
    idle.onStatusChange((s) => seen.push(s));
    idle.forceReconnect();
    expect(seen).toEqual(['connecting', 'connected']);
  });
});

describe('what the service closes or says', () => {
  it('signs out on 4001 and closes the other sockets', async () => {
    manager.ensureSession('task');
    const task = await readyConnection(0);
    manager.ensureSession('chat');
    const chat = await readyConnection(1);
    await waitUntil(() => openSocket('chat') !== null && openSocket('task') !== null, 'both open');
    chat.close(4001);
    await waitUntil(() => task.closed, 'the other socket closed');
    expect(useAuthStore.getState().token).toBeNull();
    expect(useAuthStore.getState().kickedReason).toBeNull();
    expect(statuses.at(-1)).toBe('error');
    expect(clock.pendingTimeouts()).toEqual([]);
  });

  it.each([
    ['close code 4002', (c: PeerConnection) => c.close(4002)],
    ['kicked', (c: PeerConnection) => c.send({ type: 'kicked' })],
  ])('after %s signs out, sets the notice and opens nothing until the next sign-in', async (_what, act) => {
    manager.ensureSession('chat');
    const chat = await readyConnection(0);
    await waitUntil(() => openSocket('chat') !== null, 'open');
    act(chat);
    await waitUntil(() => useAuthStore.getState().token === null, 'signed out');
    expect(useAuthStore.getState().kickedReason).toBe('账号在其他设备登录，已自动下线');
    await waitUntil(() => chat.closed, 'closed');

    signIn();
    window.dispatchEvent(new Event('online'));
    manager.reconnect();
    manager.send({ type: 'abort' }, 'chat');
    clock.advance(60_000);
    expect(peer.connections).toHaveLength(1);

    manager.resetKicked();
    manager.send({ type: 'abort' }, 'chat');
    await peer.connection(1);
  });

  it('drops unreadable frames with one console line and keeps the socket', async () => {
    const seen: string[] = [];
    manager.onMessage((m) => seen.push(m.type));
    manager.ensureSession('conv-a');
    const conn = await readyConnection(0);
    const bad = '{"type":"file_download","content":"AAAA';
    conn.sendRaw(bad);
    conn.sendRaw('[1,2]');
    conn.sendRaw(Buffer.from([0, 1]));
    conn.send({ type: 'agent_end' });
    await waitUntil(() => seen.length === 1, 'the good message');
    const errors = vi.mocked(console.error).mock.calls;
    expect(errors).toHaveLength(3);
    expect(errors[0]!.slice(0, 2)).toEqual(['[WS]', 'WS 消息解析失败:']);
    expect(errors[0]!.slice(3)).toEqual(['type:', 'file_download', 'bytes:', bad.length, 'head:', bad]);
    expect(errors[1]!.slice(3, 5)).toEqual(['type:', '?']);
    expect(useUIStore.getState().broadcasts).toEqual([
      { code: 505, message: '文件接收失败（数据过大或损坏），请让 AI 重新发送该文件' },
    ]);
    expect(seen).toEqual(['agent_end']);
    expect(conn.closed).toBe(false);
  });

  it('drops frames whose fields cannot be used as it drops unreadable ones, and hands on the rest checked', async () => {
    const seen: unknown[] = [];
    manager.onMessage((m) => seen.push(m));
    manager.ensureSession('conv-a');
    const conn = await readyConnection(0);
    for (const filename of [null, 0, true, [], {}]) conn.send({ type: 'file_download', filename, content: 'AAAA', mimeType: 'text/plain' });
    conn.send({ type: 'subtask', id: 's1', phase: 'start', description: { text: 'x' } });
    await waitUntil(() => seen.length === 1, 'the usable message');
    const errors = vi.mocked(console.error).mock.calls;
    expect(errors.map((line) => line.slice(0, 5))).toEqual(
      Array.from({ length: 5 }, () => ['[WS]', 'WS 消息解析失败:', 'file_download: filename is not text', 'type:', 'file_download']),
    );
    expect(useUIStore.getState().broadcasts.map((b) => b.code)).toContain(505);
    expect(seen).toEqual([{ type: 'subtask', id: 's1', phase: 'start', description: '', tool: '', detail: '', ok: false, summary: '' }]);
    expect(conn.closed).toBe(false);
  });

  it('hands other messages to the listeners with the connection’s current conversation id', async () => {
    const seen: [string, string][] = [];
    manager.onMessage((m, id) => seen.push([m.type, id]));
    const renames: [string, string][] = [];
    manager.onConnectionRenamed((a, b) => renames.push([a, b]));
    manager.setReadyHandler((sessionId, convId) => manager.renameConnection(convId, sessionId));
    manager.ensureSession('local-uuid');
    const conn = await peer.connection(0);
    conn.send({ type: 'ready', sessionId: 'conv-service', isNew: true, turnActive: false });
    conn.send({ type: 'message_start' });
    await waitUntil(() => seen.length === 1, 'message');
    expect(seen).toEqual([['message_start', 'conv-service']]);
    expect(renames).toEqual([['local-uuid', 'conv-service']]);
    expect(manager.getActiveConversationId()).toBe('conv-service');
    manager.send({ type: 'abort' });
    await waitUntil(() => conn.received.length === 1, 'sent on the renamed connection');
  });
});

describe('session resumption', () => {
  function recordingSteps(messages: number | null, streaming: string | null = null) {
    const calls: string[] = [];
    const steps: SessionSteps = {
      updateConversationTodos: (id, todos) => calls.push(`todos ${id} ${JSON.stringify(todos)}`),
      markTurnActive: (id, ws) => calls.push(`active ${id} ${ws}`),
      markTurnInactive: (id) => calls.push(`inactive ${id}`),
      messageCount: () => messages,
      loadMessages: async (id) => calls.push(`load ${id}`),
      getStreamingMessageId: () => streaming,
      hasMessage: () => false,
      addRecoveryPlaceholder: (id) => calls.push(`placeholder ${id}`),
      finishStreamingMessage: (id) => calls.push(`finish ${id}`),
    };
    manager.setSessionSteps(steps);
    return calls;
  }

  it('resumes a running turn into a recovery placeholder', async () => {
    const calls = recordingSteps(0);
    manager.ensureSession('conv-a');
    await readyConnection(0, { isNew: false, turnActive: true });
    await waitUntil(() => calls.length === 3, 'resumption');
    expect(calls).toEqual(['active conv-a ws-1', 'load conv-a', 'placeholder conv-a']);
  });

  it.each([
    ['isNew missing', { isNew: undefined }, false],
    ['turnActive not exactly true', { isNew: false, turnActive: 'yes' }, true],
  ])('with %s takes the matching path', async (_what, ready, idle) => {
    const calls = recordingSteps(3, 'waiting-1');
    manager.ensureSession('conv-a');
    await readyConnection(0, ready);
    await waitUntil(() => statuses.at(-1) === 'connected', 'ready');
    if (idle) await waitUntil(() => calls.length === 3, 'idle path');
    expect(calls).toEqual(idle ? ['finish conv-a', 'inactive conv-a', 'load conv-a'] : []);
  });

  it('tells the turn-inactive listeners after the reload when the send queue holds a message', async () => {
    recordingSteps(3);
    useUIStore.setState({ messageQueue: [{ id: 'q1', conversationId: 'conv-a', text: 'next', attachments: [] }] });
    const inactive: string[] = [];
    manager.onTurnInactive((id) => inactive.push(id));
    manager.ensureSession('conv-a');
    await readyConnection(0, { isNew: false, turnActive: false });
    await waitUntil(() => inactive.length === 1, 'turn inactive');
    expect(inactive).toEqual(['conv-a']);
  });

  it('leaves a first send alone: the idle path does not end the placeholder of a message still queued', async () => {
    const calls = recordingSteps(3, 'waiting-1');
    useUIStore.setState({ messageQueue: [{ id: 'q1', conversationId: 'conv-a', text: 'next', attachments: [] }] });
    const inactive: string[] = [];
    manager.onTurnInactive((id) => inactive.push(id));
    manager.send({ type: 'chat', content: 'first', images: [] }, 'conv-a');
    const conn = await readyConnection(0, { isNew: false, turnActive: false });
    await waitUntil(() => conn.received.length === 1, 'the first send');
    expect(calls).toEqual([]);
    expect(inactive).toEqual([]);
  });

  it.each<[string, ClientMessage, string[]]>([
    ['a user message: its turn starts after ready, so the idle path stays out', { type: 'chat', content: 'first', images: [] }, []],
    ['anything else: the idle path runs', { type: 'abort' }, ['finish conv-a', 'inactive conv-a', 'load conv-a']],
  ])('a send on the open socket before ready, %s', async (_what, message, expected) => {
    const calls = recordingSteps(3, 'waiting-1');
    manager.ensureSession('conv-a');
    const conn = await peer.connection(0);
    await waitUntil(() => openSocket('conv-a') !== null, 'the socket open');
    manager.send(message, 'conv-a');
    await waitUntil(() => conn.received.length === 1, 'sent before ready');
    conn.send({ type: 'ready', sessionId: 'conv-a', isNew: false, turnActive: false });
    await waitUntil(() => statuses.at(-1) === 'connected', 'ready');
    await waitUntil(() => calls.length === expected.length, 'the resume steps');
    expect(calls).toEqual(expected);
  });

  it('replaces the task list only when ready carries the field', async () => {
    const calls = recordingSteps(3);
    manager.ensureSession('a');
    await readyConnection(0, { todos: null });
    manager.ensureSession('b');
    await readyConnection(1, { todos: [{ content: 't', status: 'pending' }] });
    manager.ensureSession('c');
    await readyConnection(2);
    await waitUntil(() => openSocket('c') !== null && statuses.at(-1) === 'connected', 'all ready');
    await waitUntil(() => calls.length === 2, 'todos');
    expect(calls).toEqual(['todos a null', 'todos b [{"content":"t","status":"pending"}]']);
  });
});

describe('raw sockets and status', () => {
  it('getRawSocket falls back to another open socket', async () => {
    manager.ensureSession('task');
    await readyConnection(0);
    await waitUntil(() => openSocket('task') !== null, 'open');
    const taskSocket = openSocket('task');
    manager.ensureSession('chat');
    expect(manager.getRawSocket('chat')).toBe(taskSocket);
    expect(manager.getRawSocket()).toBe(taskSocket);
  });

  it('gives a new status listener "connected" at once while a socket is open, and polls the status', async () => {
    const stop = manager.startWatching(null);
    manager.ensureSession('conv-a');
    const conn = await readyConnection(0);
    await waitUntil(() => statuses.at(-1) === 'connected', 'ready');
    const late: ConnectionStatus[] = [];
    manager.onStatusChange((s) => late.push(s));
    expect(late).toEqual(['connected']);

    manager.disconnect();
    await waitUntil(() => conn.closed, 'closed');
    clock.advance(3000);
    expect(statuses.at(-1)).toBe('disconnected');
    stop();
  });
});
