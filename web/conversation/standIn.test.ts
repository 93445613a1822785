// The chat store and the stream folding against the running stand-in: real HTTP for the
// conversation calls, a real agent socket whose frames go through handleAgentMessage.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../core/config';
import { useAuthStore } from '../core/session/authStore';
import { startStandIn, type StandInProcess } from '../test/standInProcess';
import { resetAttachmentCachesForTests } from './attachmentCache';
import { resetChatStoreForTests, useChatStore } from './chatStore';
import { flushAgentDeltas, handleAgentMessage, resetFoldingForTests } from './folding';
import { linkStore, resetStoreLinksForTests } from './storeLinks';
import { getStreamingMessageId, resetTurnMapsForTests, setStreamingMessageId } from './turnMaps';
import type { Conversation, Message } from './types';

const CLIENT_TOKEN = 'vyt-desktop-agent';
const DEMO_PHONE = '13800000000';
const WAIT = { timeout: 30_000, interval: 20 };

let standIn: StandInProcess;
let session: { token: string; user: { id: string; name: string }; workspaces: { id: string; name: string }[] };
const realFetch = globalThis.fetch;
const sockets: WebSocket[] = [];

beforeAll(async () => {
  standIn = await startStandIn();
});

afterAll(async () => {
  await standIn?.stop();
});

beforeEach(async () => {
  await standIn.control('POST', '/__control/reset');
  session = await standIn.control('POST', '/__control/session', { account: DEMO_PHONE });
  // The build's service address is not the stand-in's: calls to it are forwarded there.
  vi.stubGlobal('fetch', (input: string | URL | Request, init?: RequestInit) => {
    const url = String(input);
    return realFetch(url.startsWith(API_BASE_URL) ? standIn.url + url.slice(API_BASE_URL.length) : url, init);
  });
  resetChatStoreForTests();
  resetTurnMapsForTests();
  resetAttachmentCachesForTests();
  resetFoldingForTests();
  resetStoreLinksForTests();
  useAuthStore.getState().setLogin(session.token, session.user, session.workspaces);
  useAuthStore.getState().selectWorkspace(session.workspaces[0].id);
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

afterEach(() => {
  for (const s of sockets.splice(0)) s.close();
  vi.unstubAllGlobals();
  useAuthStore.getState().logout();
});

const state = () => useChatStore.getState();
const find = (id: string) => state().conversations.find((c) => c.id === id) as Conversation;

interface Listed {
  id: string;
  title: string;
  pinned: boolean;
  messageCount: number;
}

async function listed(): Promise<Listed[]> {
  const res = await realFetch(`${standIn.url}/api/conversations`, { headers: { Authorization: `Bearer ${session.token}` } });
  return ((await res.json()) as { conversations: Listed[] }).conversations;
}

function store(fields: Record<string, unknown>): Promise<{ id: string; messageIds: string[] }> {
  return standIn.control('POST', '/__control/agent/conversations', { userId: session.user.id, workspaceId: session.workspaces[0].id, ...fields });
}

describe('conversations over REST', () => {
  it('lists, pages through history, renames, pins and deletes on the service', async () => {
    const long = await store({ title: '长对话', generate: 120 });
    const short = await store({ title: '短对话', generate: 2 });
    await store({ title: '空对话', messages: [] });

    await state().loadConversations();
    expect(new Set(state().conversations.map((c) => c.id))).toEqual(new Set([long.id, short.id]));
    const first = (await listed()).find((c) => c.messageCount > 0)?.id;
    expect(state().currentConversationId).toBe(first);

    await state().loadMessages(long.id);
    expect(find(long.id).messages).toHaveLength(50);
    expect(find(long.id).hasMore).toBe(true);
    expect(await state().loadOlderMessages(long.id)).toBe(true);
    expect(await state().loadOlderMessages(long.id)).toBe(true);
    expect(find(long.id).hasMore).toBe(false);
    expect(await state().loadOlderMessages(long.id)).toBe(false);
    const ids = find(long.id).messages.map((m) => m.id);
    expect(ids).toEqual(long.messageIds);
    const stamps = find(long.id).messages.map((m) => m.timestamp);
    expect(stamps).toEqual([...stamps].sort((a, b) => a - b));

    state().renameConversation(short.id, '改名了');
    await state().togglePin(short.id, true);
    expect(state().conversations[0].id).toBe(short.id);
    await vi.waitFor(async () => expect((await listed()).find((c) => c.id === short.id)).toMatchObject({ title: '改名了', pinned: true }), WAIT);

    state().deleteConversation(long.id);
    await vi.waitFor(async () => expect((await listed()).map((c) => c.id)).not.toContain(long.id), WAIT);
  });

  it('a refused pin reaches the caller and changes nothing', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const conv = await store({ title: 'x', generate: 2 });
    await state().loadConversations();
    await standIn.control('POST', '/__control/fail', { method: 'PUT', path: `/api/conversations/${conv.id}/pin`, status: 503, error: '服务维护中', times: 1 });
    await expect(state().togglePin(conv.id, true)).rejects.toThrow('服务维护中');
    expect(find(conv.id).pinned).toBe(false);
  });
});

// ---- the agent socket, read raw -----------------------------------------------

interface Agent {
  socket: WebSocket;
  ready: Promise<{ sessionId: string; isNew: boolean; turnActive: boolean }>;
  closed: Promise<number>;
  send(message: object): void;
}

function connect(sessionId: string): Agent {
  const q = new URLSearchParams();
  q.append('token', CLIENT_TOKEN);
  q.append('userId', session.user.id);
  q.append('deviceId', 'test-device');
  q.append('workspaceId', session.workspaces[0].id);
  q.append('platform', 'linux');
  q.append('sessionId', sessionId);
  q.append('authToken', session.token);
  const socket = new WebSocket(`${standIn.url.replace(/^http/, 'ws')}/ws?${q.toString()}`);
  sockets.push(socket);
  let readyDone: (r: { sessionId: string; isNew: boolean; turnActive: boolean }) => void = () => {};
  const ready = new Promise<{ sessionId: string; isNew: boolean; turnActive: boolean }>((r) => (readyDone = r));
  const closed = new Promise<number>((r) => socket.addEventListener('close', (e) => r(e.code)));
  let conversationId = sessionId;
  socket.addEventListener('message', (e) => {
    const message = JSON.parse(String(e.data)) as Record<string, unknown>;
    if (message.type === 'ready') {
      conversationId = message.sessionId as string;
      readyDone(message as never);
      return;
    }
    if (message.type === 'pong') return;
    handleAgentMessage(message, conversationId);
  });
  return { socket, ready, closed, send: (m) => socket.send(JSON.stringify(m)) };
}

/** A local conversation named by the service, with a user message and its waiting reply. */
async function startTurn(text: string): Promise<{ agent: Agent; id: string; replyId: string }> {
  const clientId = state().createConversation();
  const agent = connect(clientId);
  const ready = await agent.ready;
  state().reconcileConversation(clientId, ready.sessionId);
  const id = ready.sessionId;
  const now = Date.now();
  const user: Message = { id: `u-${now}`, conversationId: id, role: 'user', content: text, contentType: 'text', status: 'sent', timestamp: now };
  const reply: Message = { id: `waiting-${now}`, conversationId: id, role: 'assistant', content: '', contentType: 'text', status: 'pending', timestamp: now + 1, isStreaming: true };
  state().addMessage(user);
  state().addMessage(reply);
  setStreamingMessageId(id, reply.id);
  return { agent, id, replyId: reply.id };
}

const reply = (id: string, replyId: string) => find(id)?.messages.find((m) => m.id === replyId) as Message;

describe('folding a real turn', () => {
  it('folds text, thinking, tools, tasks, sub-tasks and a file; a reload then shows the stored reply', async () => {
    const queuedFor: (string | undefined)[] = [];
    linkStore({
      processNextQueued: (conversationId) => {
        queuedFor.push(conversationId);
        return true;
      },
    });
    await standIn.control('POST', '/__control/agent/script', {
      steps: [
        { thinking: '先想一想', chunk: 3 },
        { text: '你好，这是第一段。', chunk: 4 },
        { send: { type: 'message_start' } },
        { send: { type: 'tool_execution_start', toolName: 'bash' } },
        { send: { type: 'tool_progress', toolName: 'bash', elapsedSec: 2, limitSec: 30 } },
        { send: { type: 'tool_execution_update', content: 'ls 输出' } },
        { send: { type: 'tool_execution_end', result: { ok: true } } },
        { send: { type: 'todo_update', todos: [{ content: '写报告', status: 'in_progress' }, { content: '检查', status: 'completed' }] } },
        { send: { type: 'subtask', id: 's1', phase: 'start', description: '查资料' } },
        { send: { type: 'file_download', filename: 'a.txt', content: 'aGVsbG8=' } },
        { text: '第二段。', chunk: 2 },
        { send: { type: 'agent_end' } },
      ],
    });
    const { agent, id, replyId } = await startTurn('开始');
    agent.send({ type: 'chat', content: '开始', images: [] });

    await vi.waitFor(() => expect(queuedFor).toEqual([id]), WAIT);
    expect(getStreamingMessageId(id)).toBeNull();
    expect(reply(id, replyId)).toMatchObject({
      content: '第二段。',
      thinking: '先想一想',
      status: 'delivered',
      isStreaming: false,
      toolRunningName: 'bash',
      toolElapsedSec: 2,
      toolLimitSec: 30,
    });
    expect(reply(id, replyId).events).toEqual([
      { type: 'tool_progress', content: '你好，这是第一段。' },
      { type: 'tool_call', content: '执行命令' },
      { type: 'tool_progress', content: 'ls 输出' },
      { type: 'tool_result', content: { ok: true } },
    ]);
    expect(reply(id, replyId).files).toMatchObject([{ filename: 'a.txt', mimeType: 'text/plain', data: 'aGVsbG8=' }]);
    const conv = find(id);
    expect(conv.todos).toEqual([{ content: '写报告', status: 'failed' }, { content: '检查', status: 'completed' }]);
    expect(conv.subtasks).toEqual([{ id: 's1', description: '查资料', phase: 'done', summary: '已结束' }]);

    // The stored turn replaces the streamed placeholder: one user message, one reply.
    await state().loadMessages(id);
    const after = find(id).messages;
    expect(after.map((m) => m.role)).toEqual(['user', 'assistant']);
    expect(after[1].id).not.toBe(replyId);
    expect(after[1].content).toContain('第二段。');
    expect(after[1].files?.[0]).toMatchObject({ filename: 'a.txt', url: expect.stringMatching(/^http/) });
  });

  it('a turn resumed on a new socket after a drop ends in one bubble with every piece once', async () => {
    linkStore({ processNextQueued: () => true });
    const parts = Array.from({ length: 40 }, (_, i) => `片段${i};`);
    await standIn.control('POST', '/__control/agent/script', {
      steps: [
        { text: parts.slice(0, 20).join(''), chunk: 5 },
        { drop: true },
        // Goes on once the next connection is there, so the rest streams live on it.
        { waitAnswer: true, timeoutMs: 60_000 },
        { text: parts.slice(20).join(''), chunk: 5 },
        { send: { type: 'agent_end' } },
      ],
    });
    const { agent, id, replyId } = await startTurn('长回复');
    agent.send({ type: 'chat', content: '长回复', images: [] });
    expect(await agent.closed).toBe(1011);
    flushAgentDeltas();
    const again = connect(id);
    expect(await again.ready).toMatchObject({ sessionId: id, isNew: false, turnActive: true });
    again.send({ type: 'user_answer', answer: 'go' });
    await vi.waitFor(() => expect(reply(id, replyId).status).toBe('delivered'), WAIT);
    expect(reply(id, replyId).content).toBe(parts.join(''));
    expect(find(id).messages.filter((m) => m.role === 'assistant')).toHaveLength(1);
  });

  it('soak: 100 drops during a 20,000-delta turn end with exactly the text sent, never showing a piece twice', async () => {
    linkStore({ processNextQueued: () => true });
    const DROPS = 100;
    const TOTAL = 20_000;
    const sizes = Array.from({ length: DROPS + 1 }, (_, i) => Math.floor(TOTAL / (DROPS + 1)) + (i < TOTAL % (DROPS + 1) ? 1 : 0));
    // Each segment's deltas, a marker the folding ignores, a wait for the test's word (sent when the
    // marker arrives) and, but for the last, a drop: every drop hits an open connection mid-turn,
    // and the turn is still running whenever the next connection comes, so what it sent meanwhile
    // is handed over. The marker goes out in the same task that starts the wait.
    const steps: object[] = [];
    sizes.forEach((count, i) => {
      steps.push({ deltas: count, intervalMs: 0, batch: 50 }, { send: { type: 'turn_end', segment: i } });
      steps.push({ waitAnswer: true, timeoutMs: 60_000 });
      if (i < DROPS) steps.push({ drop: true });
    });
    steps.push({ send: { type: 'agent_end' } });
    // Delta i of a step is i in six digits and a blank, counted from 0 in each step.
    const expected = sizes.map((count) => Array.from({ length: count }, (_, i) => `${String(i).padStart(6, '0')} `).join('')).join('');
    await standIn.control('POST', '/__control/agent/script', { steps });

    const { agent, id, replyId } = await startTurn('压力');
    let badSnapshot: string | null = null;
    const unsubscribe = useChatStore.subscribe(() => {
      const content = reply(id, replyId)?.content ?? '';
      if (badSnapshot === null && !expected.startsWith(content)) badSnapshot = content.slice(-80);
    });
    let deltas = 0;
    let segment = 0;
    let reconnects = 0;
    const follow = (a: Agent) => {
      a.socket.addEventListener('message', (e) => {
        const m = JSON.parse(String(e.data)) as { type: string; segment?: number };
        if (m.type === 'message_update') deltas++;
        if (m.type === 'turn_end' && m.segment === segment) {
          segment++;
          a.send({ type: 'user_answer', answer: 'go' });
        }
      });
      void a.closed.then((code) => {
        if (code !== 1011) return;
        reconnects++;
        follow(connect(id));
      });
    };
    follow(agent);
    agent.send({ type: 'chat', content: '压力', images: [] });

    await vi.waitFor(() => expect(reply(id, replyId).status).toBe('delivered'), { timeout: 120_000, interval: 50 });
    unsubscribe();
    expect(badSnapshot).toBeNull();
    expect(reconnects).toBe(DROPS);
    expect(deltas).toBe(TOTAL);
    expect(reply(id, replyId).content).toBe(expected);
  });

  it('text after a resume that announced no running turn lands in a recovery placeholder', async () => {
    const made = await store({ title: 'r', generate: 2 });
    await state().loadConversations();
    await state().loadMessages(made.id);
    const agent = connect(made.id);
    await agent.ready;
    await standIn.control('POST', '/__control/agent/turn', { sessionId: made.id, steps: [{ text: '接着说', chunk: 2 }] });
    await vi.waitFor(() => {
      flushAgentDeltas();
      const last = find(made.id).messages.at(-1) as Message;
      expect(last.id).toMatch(/^recover-/);
      expect(last.content).toBe('接着说');
    }, WAIT);
  });
});
