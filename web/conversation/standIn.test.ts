// The chat store and the stream folding against the running stand-in: real HTTP for the
// conversation calls, a real agent socket whose frames go through handleAgentMessage.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../core/config';
import { toast } from '../core/notices/toast';
import { useUIStore } from '../core/ui/uiStore';
import { useAuthStore } from '../core/session/authStore';
import { startStandIn, type StandInProcess } from '../test/standInProcess';
import { getCachedAttachmentData, resetAttachmentCachesForTests } from './attachmentCache';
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
  /** The types of the frames received, in order. */
  types: string[];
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
  const types: string[] = [];
  socket.addEventListener('message', (e) => {
    const message = JSON.parse(String(e.data)) as Record<string, unknown>;
    types.push(String(message.type));
    if (message.type === 'ready') {
      conversationId = message.sessionId as string;
      readyDone(message as never);
      return;
    }
    if (message.type === 'pong') return;
    handleAgentMessage(message, conversationId);
  });
  return { socket, types, ready, closed, send: (m) => socket.send(JSON.stringify(m)) };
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

// ---- each folding rule, as the service sends it ------------------------------------------------

interface Outcome {
  id: string;
  conv: Conversation;
  /** The reply as it ended (undefined once a reload replaced it) and every state it went through. */
  reply: Message | undefined;
  states: Message[];
  toasts: [string, string][];
  queuedFor: (string | undefined)[];
}

const PDF = btoa('%PDF-1.4 '.repeat(12));

const rules: [string, object[], (o: Outcome) => void][] = [
  [
    'a tool of another name, its progress read as numbers, and delta kinds that are not text',
    [
      { send: { type: 'message_update', assistantMessageEvent: { type: 'toolcall_delta', delta: '不显示' } } },
      { send: { type: 'tool_execution_start', toolName: 'mystery' } },
      { send: { type: 'tool_progress', toolName: 'mystery', elapsedSec: '12' } },
      { send: { type: 'tool_execution_update', content: '' } },
      { send: { type: 'tool_execution_end', result: [1, 2] } },
      { send: { type: 'agent_end' } },
    ],
    (o) => {
      expect(o.reply).toMatchObject({ content: '', status: 'delivered', toolRunningName: 'mystery', toolElapsedSec: 12, toolLimitSec: 0 });
      expect(o.reply?.events).toEqual([{ type: 'tool_call', content: '调用工具' }, { type: 'tool_result', content: [1, 2] }]);
    },
  ],
  [
    'a question as a tool start that expires: finished, then the end reloads and sends the next queued',
    [
      { send: { type: 'tool_execution_start', toolName: 'ask_user', prompt: '继续吗？', options: ['是', '否'], timeoutSec: 1 } },
      { waitAnswer: true, timeoutMs: 50 },
      { send: { type: 'agent_end' } },
    ],
    (o) => {
      expect(o.states.some((m) => m.waitingForUser === true && m.pendingQuestion === '继续吗？' && m.pendingAskTimeoutSec === 1)).toBe(true);
      // Finished by the expiry itself, before the end arrives.
      expect(o.states.find((m) => m.askExpired === true)).toMatchObject({ waitingForUser: false, isStreaming: false, status: 'delivered' });
      expect(o.queuedFor).toEqual([o.id]);
      expect(getStreamingMessageId(o.id)).toBeNull();
    },
  ],
  [
    'a question taken over by the recommended option',
    [
      { send: { type: 'ask_user', question: '选一个', options: ['甲', '乙'], timeoutSec: 30 } },
      { waitAnswer: true, timeoutMs: 50, onTimeout: { type: 'ask_auto_selected', answer: '甲', timeoutSec: 30 } },
      { text: '按$answer继续' },
      { send: { type: 'agent_end' } },
    ],
    (o) => {
      expect(o.reply).toMatchObject({ content: '按甲继续', waitingForUser: false, askExpired: false, autoSelectedAnswer: '甲', pendingQuestion: '选一个', status: 'delivered' });
      expect(o.toasts).toContainEqual(['info', '超过 1 分钟未选择，已自动采用推荐项：甲']);
    },
  ],
  [
    'an error 452 mid-reply: broadcast, recharge card, the reply failed with the service text',
    [{ text: '写到一半' }, { send: { type: 'subtask', id: 's', phase: 'start', description: '查' } }, { send: { type: 'error', code: 452, message: '积分不足' } }],
    (o) => {
      expect(o.reply).toMatchObject({ content: '积分不足', status: 'error', isStreaming: false });
      expect(useUIStore.getState().broadcasts).toEqual([{ code: 452, message: '积分不足' }]);
      expect(o.conv.messages.filter((m) => m.card === 'recharge')).toHaveLength(1);
      expect(o.conv.subtasks).toEqual([{ id: 's', description: '查', phase: 'done', summary: '已终止' }]);
      expect(o.queuedFor).toEqual([o.id]);
    },
  ],
  [
    'an error without a message',
    [{ send: { type: 'error' } }],
    (o) => {
      expect(o.reply).toMatchObject({ content: '处理失败', status: 'error' });
      expect(useUIStore.getState().broadcasts).toEqual([]);
    },
  ],
  [
    'sub-tasks that progress, fail and stay running until the end',
    [
      { send: { type: 'subtask', id: 's1', phase: 'start', description: '查资料' } },
      { send: { type: 'subtask', id: 's1', phase: 'progress', tool: 'grep', detail: '关键词' } },
      { send: { type: 'subtask', id: 'ghost', phase: 'progress', tool: 'x', detail: 'y' } },
      { send: { type: 'subtask', id: 's1', phase: 'end', ok: false, summary: '没找到' } },
      { send: { type: 'subtask', id: 's2', phase: 'start' } },
      { send: { type: 'agent_end' } },
    ],
    (o) => {
      expect(o.conv.subtasks).toEqual([
        { id: 's1', description: '查资料', phase: 'failed', summary: '没找到' },
        { id: 's2', description: '子任务', phase: 'done', summary: '已结束' },
      ]);
    },
  ],
  [
    'a context report and the service compacting on its own',
    [
      { send: { type: 'context_status', tokens: 98_000, suggestCompact: true, compacting: false } },
      { send: { type: 'context_compacted', ok: true, source: 'auto' } },
      { send: { type: 'context_status', tokens: 1200, suggestCompact: false, compacting: false } },
      { send: { type: 'context_compacted', ok: false } },
      { send: { type: 'agent_end' } },
    ],
    (o) => {
      expect(o.conv).toMatchObject({ contextTokens: null, suggestCompact: false, compacting: false });
      expect(o.toasts).toEqual([['success', '上下文过长，已自动压缩'], ['error', '上下文压缩失败：未知错误']]);
    },
  ],
  [
    'a file to save at once in a plain browser: the card, and the failure notice',
    [{ send: { type: 'file_download', filename: 'report.PDF', content: PDF, saveTo: 'desktop' } }, { send: { type: 'agent_end' } }],
    (o) => {
      expect(o.reply?.files).toMatchObject([{ filename: 'report.PDF', mimeType: 'application/pdf', data: PDF }]);
      expect(getCachedAttachmentData(o.id, 'report.PDF')).toBe(PDF);
      expect(o.toasts).toContainEqual(['error', '「report.PDF」保存失败，可点卡片重新下载']);
    },
  ],
  [
    'meeting messages, quiet types and unknown types',
    [
      { send: { type: 'meeting_transcript', text: '大家好' } },
      { send: { type: 'meeting_credit_exhausted' } },
      { send: { type: 'turn_start' } },
      { send: { type: 'file_received' } },
      { send: { type: 'mystery_event', n: 1 } },
      { send: { type: 'agent_end' } },
    ],
    (o) => {
      expect(state()).toMatchObject({ meetingTranscript: '大家好', meetingError: '积分已用尽，会议已终止。请充值后重新开始会议。' });
      expect(useUIStore.getState().broadcasts).toEqual([{ code: 452, message: '积分已用尽，会议已终止。请充值后重新开始会议。' }]);
      const warned = vi.mocked(console.warn).mock.calls.filter((c) => c[0] === '[Chat] Unknown message type:').map((c) => c[1]);
      expect(warned).toEqual(['mystery_event']);
      expect(o.reply?.status).toBe('delivered');
    },
  ],
];

describe('each folding rule over a real socket', () => {
  it.each(rules)('%s', async (_name, steps, check) => {
    const toasts: [string, string][] = [];
    for (const kind of ['success', 'error', 'info'] as const) {
      vi.spyOn(toast, kind).mockImplementation((text: string) => {
        toasts.push([kind, text]);
      });
    }
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    useUIStore.setState({ broadcasts: [] });
    const queuedFor: (string | undefined)[] = [];
    linkStore({
      processNextQueued: (conversationId) => {
        queuedFor.push(conversationId);
        return true;
      },
    });
    await standIn.control('POST', '/__control/agent/script', { steps });
    const { agent, id, replyId } = await startTurn('规则');
    const states: Message[] = [];
    const off = useChatStore.subscribe(() => {
      const now = reply(id, replyId);
      if (now && now !== states.at(-1)) states.push(now);
    });
    agent.send({ type: 'chat', content: '规则', images: [] });
    await vi.waitFor(() => expect(agent.types.some((t) => t === 'agent_end' || t === 'error')).toBe(true), WAIT);
    await vi.waitFor(() => {
      flushAgentDeltas();
      check({ id, conv: find(id), reply: reply(id, replyId), states, toasts, queuedFor });
    }, WAIT);
    off();
  });
});
