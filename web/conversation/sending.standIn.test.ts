// The socket manager, sending and local reads against the running stand-in: real sockets and real
// HTTP, the chat store and the folding as the chat page will use them.
import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { createElement } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../core/config';
import { useAuthStore } from '../core/session/authStore';
import type { Attachment } from '../core/ui/types';
import { useUIStore } from '../core/ui/uiStore';
import { installFakeShell, type FakeShell } from '../test/fakeShell';
import { startStandIn, type StandInProcess } from '../test/standInProcess';
import { agentSocket, AgentSocketManager, HEARTBEAT_INTERVAL_MS, PONG_TIMEOUT_MS } from './agentSocket';
import { resetAttachmentCachesForTests } from './attachmentCache';
import { resetChatStoreForTests, useChatStore } from './chatStore';
import { flushAgentDeltas, handleAgentMessage, resetFoldingForTests } from './folding';
import { addLocalFileGrant, BROWSER_TEXT, clearLocalFileGrants } from './localFiles';
import { LocalReadConsentDialog } from './LocalReadConsentDialog';
import { AGENT_WS_BASE_URL } from './protocol';
import {
  LARGE_FILE_BYTES,
  processNextQueued,
  requestCompaction,
  resetSendingForTests,
  sendMessage,
  sendUserAnswer,
  stopTurn,
  useSendStore,
  type UploadProgress,
} from './sending';
import { getStreamingMessageId, resetTurnMapsForTests } from './turnMaps';
import type { Message } from './types';
import { useAgentConnection, useChat } from './useChat';
import { createManualClock } from '../test/manualClock';
import { linkSessionSteps } from './wiring';

const DEMO_PHONE = '13800000000';
const WAIT = { timeout: 30_000, interval: 10 };

let standIn: StandInProcess;
let session: { token: string; user: { id: string; name: string }; workspaces: { id: string; name: string }[] };
let shell: FakeShell | null = null;
const RealWebSocket = globalThis.WebSocket;
const RealXhr = globalThis.XMLHttpRequest;
const realFetch = globalThis.fetch;
/** Chat uploads seen so far, and the ones (by 0-based number) that meet a network that is down. */
let uploadsSeen = 0;
let uploadsLost = new Set<number>();
const NOWHERE = 'http://127.0.0.1:1';

interface Frame {
  kind: string;
  type?: string;
  sessionId?: string;
  message?: Record<string, unknown>;
  params?: [string, string][];
  code?: number;
}

beforeAll(async () => {
  standIn = await startStandIn();
});

afterAll(async () => {
  await standIn?.stop();
});

function toStandIn(url: string): string {
  if (url.startsWith(API_BASE_URL)) return standIn.url + url.slice(API_BASE_URL.length);
  if (url.startsWith(AGENT_WS_BASE_URL)) return standIn.url.replace(/^http/, 'ws') + url.slice(AGENT_WS_BASE_URL.length);
  return url;
}

beforeEach(async () => {
  await standIn.control('POST', '/__control/reset');
  session = await standIn.control('POST', '/__control/session', { account: DEMO_PHONE });
  // The build's service addresses are not the stand-in's: sockets, fetches and uploads are sent there.
  vi.stubGlobal('fetch', (input: string | URL | Request, init?: RequestInit) => realFetch(toStandIn(String(input)), init));
  vi.stubGlobal(
    'WebSocket',
    class extends RealWebSocket {
      constructor(url: string | URL) {
        super(toStandIn(String(url)));
      }
    },
  );
  vi.stubGlobal(
    'XMLHttpRequest',
    class extends RealXhr {
      open(method: string, url: string | URL, async = true): void {
        let target = toStandIn(String(url));
        if (target.includes('/api/files/chat-upload') && uploadsLost.has(uploadsSeen++)) target = NOWHERE + '/api/files/chat-upload';
        super.open(method, target, async);
      }
    },
  );
  uploadsSeen = 0;
  uploadsLost = new Set();
  resetChatStoreForTests();
  resetTurnMapsForTests();
  resetAttachmentCachesForTests();
  resetFoldingForTests();
  resetSendingForTests();
  clearLocalFileGrants();
  useUIStore.setState({ messageQueue: [], inputText: '', attachments: [], broadcasts: [], pendingLocalRead: null, inputHistoryMap: {} });
  agentSocket.resetKicked();
  useAuthStore.getState().setLogin(session.token, session.user, session.workspaces);
  useAuthStore.getState().selectWorkspace(session.workspaces[0]!.id);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  useAuthStore.getState().logout();
  agentSocket.disconnect();
  shell?.uninstall();
  shell = null;
  vi.unstubAllGlobals();
});

/** Mounts the two hooks as the chat page does. */
function mountChat() {
  renderHook(() => useAgentConnection());
  return renderHook(() => useChat());
}

const chat = () => useChatStore.getState();
const messagesOf = (id: string): Message[] => chat().conversations.find((c) => c.id === id)?.messages ?? [];
const current = () => chat().currentConversationId!;

async function frames(query = ''): Promise<Frame[]> {
  return standIn.control<Frame[]>('GET', `/__control/agent/frames${query}`);
}

async function sentTexts(sessionId: string): Promise<Frame[]> {
  const all = await frames(`?sessionId=${encodeURIComponent(sessionId)}`);
  return all.filter((f) => f.kind === 'text' && f.type !== 'ping');
}

function script(steps: unknown[], sessionId?: string) {
  return standIn.control('POST', '/__control/agent/script', sessionId ? { steps, sessionId } : { steps });
}

async function type(text: string, attachments: Attachment[] = []): Promise<void> {
  useUIStore.setState({ inputText: text, attachments });
  await act(() => sendMessage());
}

function lastReply(id: string): Message | undefined {
  return messagesOf(id).filter((m) => m.role === 'assistant').at(-1);
}

describe('the first send of a new conversation', () => {
  it('opens the socket with its parameters in order, queues until ready, and moves to the service’s id', async () => {
    await standIn.control('PUT', '/__control/agent/behaviour', { withholdReady: true });
    await script([{ text: '你好，我在。' }, { send: { type: 'agent_end' } }]);
    mountChat();
    await type('  第一条消息 ');
    const clientId = current();
    expect(messagesOf(clientId).map((m) => [m.role, m.content, m.status])).toEqual([
      ['user', '第一条消息', 'sent'],
      ['assistant', '', 'pending'],
    ]);
    expect(chat().conversations[0]!.title).toBe('第一条消息');

    await vi.waitFor(async () => expect((await frames()).some((f) => f.kind === 'open')).toBe(true), WAIT);
    const open = (await frames()).find((f) => f.kind === 'open')!;
    expect(open.params!.map(([k]) => k)).toEqual(['token', 'userId', 'deviceId', 'workspaceId', 'platform', 'sessionId', 'authToken']);
    expect(Object.fromEntries(open.params!)).toMatchObject({
      userId: session.user.id,
      workspaceId: session.workspaces[0]!.id,
      sessionId: clientId,
      authToken: '***',
    });
    // Nothing left the client before ready.
    expect((await frames()).filter((f) => f.kind === 'text')).toEqual([]);

    await standIn.control('POST', '/__control/agent/ready', {});
    await vi.waitFor(() => expect(current()).not.toBe(clientId), WAIT);
    const serviceId = current();
    await vi.waitFor(() => expect(lastReply(serviceId)?.status).toBe('delivered'), WAIT);
    flushAgentDeltas();
    expect(messagesOf(serviceId).map((m) => [m.role, m.content])).toEqual([
      ['user', '第一条消息'],
      ['assistant', '你好，我在。'],
    ]);
    expect((await sentTexts(serviceId)).map((f) => f.message)).toEqual([{ type: 'chat', content: '第一条消息', images: [] }]);
    expect(agentSocket.getActiveConversationId()).toBe(serviceId);
    expect(useUIStore.getState().inputText).toBe('');
  });
});

describe('the first send of a stored conversation', () => {
  it.each([
    ['the socket is not open yet: the message waits in the connection’s queue', false],
    ['the socket is open and ready withheld: the message goes out at once', true],
  ])('%s, and the idle resume of ready leaves its reply alone', async (_what, openFirst) => {
    const stored = await standIn.control<{ id: string }>('POST', '/__control/agent/conversations', {
      userId: session.user.id,
      workspaceId: session.workspaces[0]!.id,
      title: '旧对话',
      generate: 2,
    });
    await script([{ text: '接着聊', chunk: 2 }, { send: { type: 'agent_end' } }]);
    mountChat();
    await act(() => chat().loadConversations());
    expect(current()).toBe(stored.id);
    await vi.waitFor(() => expect(messagesOf(stored.id)).toHaveLength(2), WAIT);
    agentSocket.disconnect();
    if (openFirst) {
      await standIn.control('PUT', '/__control/agent/behaviour', { withholdReady: true });
      act(() => agentSocket.ensureSession(stored.id));
      await vi.waitFor(() => expect(agentSocket.getRawSocket(stored.id)).not.toBeNull(), WAIT);
    }
    // The reply must stream into the send's own placeholder; the reload after the end replaces it.
    let ended: Message | undefined;
    let recovered = false;
    const off = useChatStore.subscribe(() => {
      const list = messagesOf(stored.id);
      recovered ||= list.some((m) => m.id.startsWith('recover-'));
      ended = list.find((m) => m.id.startsWith('waiting-') && m.status === 'delivered') ?? ended;
    });
    await type('还在吗');
    expect(lastReply(stored.id)!.id).toMatch(/^waiting-/);
    if (openFirst) {
      await vi.waitFor(async () => expect((await frames(`?sessionId=${stored.id}&type=chat`)).length).toBe(1), WAIT);
      await standIn.control('POST', '/__control/agent/ready', { sessionId: stored.id });
    }
    await vi.waitFor(() => expect(ended).toMatchObject({ content: '接着聊', isStreaming: false }), WAIT);
    await vi.waitFor(() => {
      flushAgentDeltas();
      expect(messagesOf(stored.id).map((m) => [m.role, m.content, m.isStreaming === true])).toEqual([
        ['user', '消息 1', false],
        ['assistant', '消息 2', false],
        ['user', '还在吗', false],
        ['assistant', '接着聊', false],
      ]);
    }, WAIT);
    off();
    expect(recovered).toBe(false);
  });
});

describe('attachments', () => {
  it('sends one file frame per attachment with the typed text, uploading a large file first with progress', async () => {
    await script([{ text: '收到两个文件' }, { send: { type: 'agent_end' } }]);
    mountChat();
    const big = new File([new Uint8Array(LARGE_FILE_BYTES + 4 * 1024 * 1024)], 'big.bin', { type: 'application/octet-stream' });
    const attachments: Attachment[] = [
      { type: 'file', name: 'big.bin', mimeType: 'application/octet-stream', data: '', size: big.size, file: big },
      { type: 'image', name: 'small.png', mimeType: 'image/png', data: 'iVBORw0KGgo=', size: 8 },
    ];
    const progress: UploadProgress[] = [];
    const off = useSendStore.subscribe((s) => s.uploadProgress && progress.push(s.uploadProgress));
    await type('看看这两个', attachments);
    off();
    const id = current();
    await vi.waitFor(() => expect(lastReply(id)?.status).toBe('delivered'), WAIT);

    expect(progress[0]).toEqual({ name: 'big.bin', percent: 0, index: 1, total: 1 });
    // The test page's request object reports no upload progress of its own; what it reports is whole and rising.
    expect(progress.every((p) => Number.isInteger(p.percent) && p.percent >= 0 && p.percent <= 100)).toBe(true);
    expect(progress.map((p) => p.percent)).toEqual([...progress.map((p) => p.percent)].sort((a, b) => a - b));
    const sent = (await sentTexts(id)).map((f) => f.message!);
    expect(sent.map((m) => m.type)).toEqual(['file', 'file']);
    expect(sent[0]).toMatchObject({ filename: 'big.bin', content: '', description: '看看这两个', size: big.size });
    expect(String(sent[0]!.serverPath)).not.toBe('');
    expect(sent[1]).toEqual({ type: 'file', filename: 'small.png', content: 'iVBORw0KGgo=', size: 8, mimeType: 'image/png', description: '看看这两个' });
    expect(messagesOf(id)[0]).toMatchObject({ role: 'user', content: '看看这两个', contentType: 'mixed' });
    expect(useSendStore.getState()).toMatchObject({ uploading: false, uploadProgress: null });
  });

  it('keeps the input after a failed upload and uploads only what is missing on the next send', async () => {
    await script([{ text: '收到' }, { send: { type: 'agent_end' } }]);
    mountChat();
    const files = ['a.txt', 'b.txt', 'c.txt'].map((name) => new File([new Uint8Array(1024)], name));
    const attachments: Attachment[] = files.map((file) => ({ type: 'file', name: file.name, mimeType: 'text/plain', data: '', size: 1024, file }));
    // The second upload meets a network that is down.
    uploadsLost = new Set([1]);
    await type('三个文件', attachments);
    expect(useUIStore.getState().inputText).toBe('三个文件');
    expect(attachments.map((a) => Boolean(a.serverPath))).toEqual([true, false, false]);
    expect(messagesOf(current())).toEqual([]);
    const firstPath = attachments[0]!.serverPath;

    await act(() => sendMessage());
    expect(uploadsSeen).toBe(4);
    expect(attachments[0]!.serverPath).toBe(firstPath);
    expect(attachments.every((a) => a.serverPath)).toBe(true);
    expect(useUIStore.getState().inputText).toBe('');
    await vi.waitFor(() => expect(current()).toMatch(/^conv-/), WAIT);
    const id = current();
    await vi.waitFor(async () => expect((await sentTexts(id)).map((f) => f.message!.serverPath)).toEqual(attachments.map((a) => a.serverPath)), WAIT);
  });

  it('sends a blank message with one attachment as one file frame without description', async () => {
    await script([{ send: { type: 'agent_end' } }]);
    mountChat();
    await type('', [{ type: 'file', name: 'n.txt', mimeType: 'text/plain', data: 'aGk=', size: 2 }]);
    await vi.waitFor(() => expect(current()).toMatch(/^conv-/), WAIT);
    const id = current();
    await vi.waitFor(async () => expect((await sentTexts(id)).length).toBe(1), WAIT);
    expect((await sentTexts(id))[0]!.message).toEqual({ type: 'file', filename: 'n.txt', content: 'aGk=', size: 2, mimeType: 'text/plain' });
    expect(messagesOf(id)[0]).toMatchObject({ content: '', contentType: 'file' });
  });
});

describe('the send queue', () => {
  it('holds messages while the reply streams and sends them in order as each turn ends', async () => {
    // The first turn holds until the test has queued the others.
    await script([{ waitAnswer: true, timeoutMs: 600_000 }, { text: '一' }, { send: { type: 'agent_end' } }]);
    await script([{ text: '二' }, { send: { type: 'agent_end' } }]);
    await script([{ text: '三' }, { send: { type: 'agent_end' } }]);
    mountChat();
    await type('A');
    await vi.waitFor(() => expect(current()).toMatch(/^conv-/), WAIT);
    const id = current();
    await type('B');
    await type('C');
    expect(useUIStore.getState().messageQueue.map((m) => m.text)).toEqual(['B', 'C']);
    expect(useUIStore.getState().inputText).toBe('');
    agentSocket.send({ type: 'user_answer', answer: 'go' }, id);
    await vi.waitFor(() => {
      flushAgentDeltas();
      expect(messagesOf(id).map((m) => m.content)).toEqual(['A', '一', 'B', '二', 'C', '三']);
    }, WAIT);
    expect((await sentTexts(id)).filter((f) => f.type === 'chat').map((f) => f.message!.content)).toEqual(['A', 'B', 'C']);
    // Each send was recorded in the input history once, when typed; the first moved with the rename.
    expect(useUIStore.getState().inputHistoryMap[id]).toEqual(['A', 'B', 'C']);
    expect(Object.keys(useUIStore.getState().inputHistoryMap)).toEqual([id]);
  });

  it('puts a queued message back at the head when another send still uploads, and sends it afterwards', async () => {
    await script([{ send: { type: 'agent_end' } }]);
    await script([{ send: { type: 'agent_end' } }]);
    await script([{ send: { type: 'agent_end' } }]);
    mountChat();
    const convId = chat().createConversation();
    useUIStore.getState().enqueueMessage({ id: 'q1', conversationId: convId, text: '排队的', attachments: [] });
    useUIStore.getState().enqueueMessage({ id: 'q2', conversationId: convId, text: '排在后面的', attachments: [] });
    const file = new File([new Uint8Array(2 * 1024 * 1024)], 'up.bin');
    const uploading = type('上传中', [{ type: 'file', name: 'up.bin', mimeType: 'application/octet-stream', data: '', size: file.size, file }]);
    await vi.waitFor(() => expect(useSendStore.getState().uploading).toBe(true), WAIT);
    expect(processNextQueued(convId)).toBe(true);
    // Back where it was, ahead of the one queued after it.
    expect(useUIStore.getState().messageQueue.map((m) => m.id)).toEqual(['q1', 'q2']);
    await uploading;
    const id = current();
    await vi.waitFor(async () => expect((await sentTexts(id)).map((f) => f.message!.type)).toEqual(['file', 'chat', 'chat']), WAIT);
    expect((await sentTexts(id)).filter((f) => f.type === 'chat').map((f) => f.message!.content)).toEqual(['排队的', '排在后面的']);
    expect(useUIStore.getState().messageQueue).toEqual([]);
  });
});

describe('questions, stop and compaction', () => {
  it('answers a question and the turn goes on with the answer', async () => {
    await script([
      { send: { type: 'ask_user', question: '选哪个？', options: ['甲', '乙', 3, ' '], timeoutSec: 60 } },
      { waitAnswer: true },
      { text: '你选了$answer' },
      { send: { type: 'agent_end' } },
    ]);
    mountChat();
    await type('问我');
    await vi.waitFor(() => expect(lastReply(current())?.waitingForUser).toBe(true), WAIT);
    expect(lastReply(current())).toMatchObject({ pendingQuestion: '选哪个？', pendingOptions: ['甲', '乙'] });
    act(() => sendUserAnswer('乙'));
    expect(lastReply(current())?.waitingForUser).toBeFalsy();
    await vi.waitFor(() => expect(lastReply(current())?.status).toBe('delivered'), WAIT);
    flushAgentDeltas();
    expect(lastReply(current())?.content).toBe('你选了乙');
  });

  it('stops a turn locally and the stopped turn’s late end does not finish the next reply', async () => {
    await script([{ text: '很长的回答', chunk: 1, after: 0 }, { text: '……', after: 60_000 }, { send: { type: 'agent_end' } }]);
    await script([{ text: '第二个回答', after: 500 }, { send: { type: 'agent_end' } }]);
    mountChat();
    await type('说很多');
    await vi.waitFor(() => expect(current()).toMatch(/^conv-/), WAIT);
    const id = current();
    await vi.waitFor(() => {
      flushAgentDeltas();
      expect(lastReply(id)?.content).toBe('很长的回答');
    }, WAIT);
    act(() => stopTurn(id));
    expect(lastReply(id)).toMatchObject({ content: '很长的回答\n\n⏹ 已终止任务', isStreaming: false, status: 'delivered' });
    expect(getStreamingMessageId(id)).toBeNull();
    await type('再来');
    // The service's end of the stopped turn arrives while the new placeholder waits.
    await vi.waitFor(async () => expect((await sentTexts(id)).some((f) => f.type === 'agent_end')).toBe(false), WAIT);
    await vi.waitFor(async () => expect((await frames(`?sessionId=${id}&type=abort`)).length).toBe(1), WAIT);
    expect(lastReply(id)).toMatchObject({ status: 'pending', isStreaming: true });
    await vi.waitFor(() => expect(lastReply(id)?.status).toBe('delivered'), WAIT);
    flushAgentDeltas();
    expect(lastReply(id)?.content).toBe('第二个回答');
  });

  it('asks for compaction and shows the context while it runs and after', async () => {
    await script([{ text: '好' }, { send: { type: 'agent_end' } }]);
    mountChat();
    await type('你好');
    await vi.waitFor(() => expect(lastReply(current())?.status).toBe('delivered'), WAIT);
    const id = current();
    const compacting: unknown[] = [];
    const off = useChatStore.subscribe((s) => {
      const value = s.conversations.find((c) => c.id === id)?.compacting;
      if (value !== compacting.at(-1)) compacting.push(value);
    });
    act(() => requestCompaction(id));
    await vi.waitFor(() => expect(compacting).toEqual([true, false]), WAIT);
    off();
    expect((await sentTexts(id)).map((f) => f.type)).toEqual(['chat', 'compact_context']);
  });
});

describe('what the service closes', () => {
  it.each([
    [4001, null],
    [4002, '账号在其他设备登录，已自动下线'],
  ])('signs out on %i', async (code, notice) => {
    await script([{ text: '慢', after: 60_000 }]);
    mountChat();
    await type('你好');
    await vi.waitFor(() => expect(current()).toMatch(/^conv-/), WAIT);
    await standIn.control('POST', '/__control/agent/close', { userId: session.user.id, code });
    await vi.waitFor(() => expect(useAuthStore.getState().token).toBeNull(), WAIT);
    expect(useAuthStore.getState().kickedReason).toBe(notice);
    expect(agentSocket.isKicked()).toBe(code === 4002);
  });

  it('is refused with 4001 when the sign-in token does not match the user', async () => {
    mountChat();
    useAuthStore.setState({ token: 'not-a-live-session' });
    // Only the socket: a REST call with that token would sign out on its own 401.
    act(() => agentSocket.ensureSession(chat().createConversation()));
    await vi.waitFor(() => expect(useAuthStore.getState().token).toBeNull(), WAIT);
    // The client saw the service's 4001 (its own close line), not some other way out.
    expect(vi.mocked(console.log).mock.calls.some((c) => c[0] === '[WS]' && c[1] === 'Closed:' && c[2] === 4001)).toBe(true);
  });
});

describe('what the service sends that cannot be used', () => {
  it('logs a malformed, binary, unknown or failing frame once, raises 505 for a file, and keeps the socket', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    // A stored conversation: a new one would also send its title, a call of its own.
    const { id } = await standIn.control<{ id: string }>('POST', '/__control/agent/conversations', {
      userId: session.user.id,
      workspaceId: session.workspaces[0]!.id,
      title: '旧对话',
      generate: 2,
    });
    await script([{ text: '好' }, { send: { type: 'agent_end' } }]);
    await script([{ text: '还在' }, { send: { type: 'agent_end' } }]);
    mountChat();
    await act(() => chat().loadConversations());
    await type('你好');
    await vi.waitFor(() => {
      expect(lastReply(id)?.content).toBe('好');
      expect(lastReply(id)?.isStreaming).not.toBe(true);
    }, WAIT);
    const push = (body: object) => standIn.control('POST', '/__control/agent/send', { sessionId: id, ...body });
    const raw = '{"type":"message_update", oops';
    const nameless = { type: 'file_download', content: 'AAAA' };
    await push({ raw });
    await push({ binary: btoa('PCM\0abc') });
    await push({ message: { type: 'mystery_event' } });
    await push({ message: nameless });
    await vi.waitFor(() => expect(errors.mock.calls.filter((c) => c[1] === 'WS 消息解析失败:')).toHaveLength(3), WAIT);
    const lines = errors.mock.calls.filter((c) => c[1] === 'WS 消息解析失败:').map((c) => [c[0], c[3], c[4], c[5], c[6]]);
    expect(lines).toEqual([
      ['[WS]', 'type:', 'message_update', 'bytes:', raw.length],
      ['[WS]', 'type:', '?', 'bytes:', expect.any(Number)],
      ['[WS]', 'type:', 'file_download', 'bytes:', JSON.stringify(nameless).length],
    ]);
    expect(vi.mocked(console.warn).mock.calls.filter((c) => c[0] === '[Chat] Unknown message type:').map((c) => c[1])).toEqual(['mystery_event']);
    expect(useUIStore.getState().broadcasts).toEqual([{ code: 505, message: '文件接收失败（数据过大或损坏），请让 AI 重新发送该文件' }]);

    // The same socket carries the next turn.
    await type('还在吗');
    await vi.waitFor(() => {
      flushAgentDeltas();
      expect(lastReply(id)).toMatchObject({ content: '还在', status: 'delivered' });
    }, WAIT);
    expect((await frames(`?sessionId=${id}`)).filter((f) => f.kind === 'open' || f.kind === 'close')).toHaveLength(1);
  });
});

describe('local reads', () => {
  async function responses(id: string): Promise<Record<string, unknown>[]> {
    return (await standIn.control<{ responses: Record<string, unknown>[] }>('GET', `/__control/agent/local-read?id=${id}`)).responses;
  }

  async function readyConversation(): Promise<string> {
    await script([{ text: '好' }, { send: { type: 'agent_end' } }]);
    mountChat();
    await type('你好');
    await vi.waitFor(() => expect(lastReply(current())?.status).toBe('delivered'), WAIT);
    return current();
  }

  it('answers a granted path at once, and refuses a ".." escape out of the grant without asking', async () => {
    shell = installFakeShell({ files: { '/home/u/docs/a.md': '甲', '/home/u/secret.txt': '密' } });
    addLocalFileGrant('/home/u/docs');
    const id = await readyConversation();
    const granted = await standIn.control<{ id: string }>('POST', '/__control/agent/local-read', { sessionId: id, kind: 'read', path: '/home/u/docs/a.md' });
    await vi.waitFor(async () => expect(await responses(granted.id)).toEqual([{ type: 'local_read_response', id: granted.id, ok: true, content: '甲' }]), WAIT);

    const escape = await standIn.control<{ id: string }>('POST', '/__control/agent/local-read', { sessionId: id, kind: 'read', path: '/home/u/docs/../secret.txt' });
    await vi.waitFor(() => expect(useUIStore.getState().pendingLocalRead?.id).toBe(escape.id), WAIT);
    expect(await responses(escape.id)).toEqual([]);
  });

  it('asks for consent: each request of two that come together gets its own answer, and a consent covers later reads', async () => {
    shell = installFakeShell({ files: { '/home/u/docs/a.md': '甲', '/home/u/docs/b.md': '乙', '/home/u/other.txt': '丙' } });
    const id = await readyConversation();
    render(createElement(LocalReadConsentDialog, { convId: id }));
    const ask = (path: string) => standIn.control<{ id: string }>('POST', '/__control/agent/local-read', { sessionId: id, kind: 'read', path });
    const first = await ask('/home/u/docs/a.md');
    const second = await ask('/home/u/other.txt');
    await vi.waitFor(() => expect(useUIStore.getState().pendingLocalRead?.id).toBe(first.id), WAIT);
    fireEvent.click(screen.getByRole('button', { name: '同意并读取' }));
    await vi.waitFor(async () => expect(await responses(first.id)).toEqual([{ type: 'local_read_response', id: first.id, ok: true, content: '甲' }]), WAIT);
    // The second waited its turn instead of displacing the first.
    await vi.waitFor(() => expect(useUIStore.getState().pendingLocalRead?.id).toBe(second.id), WAIT);
    expect(await responses(second.id)).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: '拒绝' }));
    await vi.waitFor(async () => expect(await responses(second.id)).toEqual([{ type: 'local_read_response', id: second.id, ok: false, error: '用户未授权' }]), WAIT);

    const later = await ask('/home/u/docs/b.md');
    await vi.waitFor(async () => expect(await responses(later.id)).toEqual([{ type: 'local_read_response', id: later.id, ok: true, content: '乙' }]), WAIT);
    expect(useUIStore.getState().pendingLocalRead).toBeNull();
    expect(await responses(first.id)).toHaveLength(1);
  });

  it('answers in a plain browser with the browser text, one answer per request', async () => {
    addLocalFileGrant('/home/u/docs');
    const id = await readyConversation();
    const asked = await standIn.control<{ id: string }>('POST', '/__control/agent/local-read', { sessionId: id, kind: 'list', path: '/home/u/docs' });
    await vi.waitFor(async () => expect(await responses(asked.id)).toEqual([{ type: 'local_read_response', id: asked.id, ok: false, error: BROWSER_TEXT }]), WAIT);
  });
});

describe('heartbeat against the service', () => {
  it('pings every 25 s after ready; a service that stops answering is left 10 s after a ping and reconnected 1 s later', async () => {
    const clock = createManualClock();
    const manager = new AgentSocketManager({ clock });
    const unbind = manager.bindSession();
    let readies = 0;
    manager.onStatusChange((s) => {
      if (s === 'connected') readies += 1;
    });
    const convId = chat().createConversation();
    const log = async (kind: string, type?: string) =>
      (await frames(`?sessionId=${encodeURIComponent(convId)}`)).filter((f) => f.kind === kind && (type === undefined || f.type === type));
    manager.ensureSession(convId);
    await vi.waitFor(() => expect(readies).toBe(1), WAIT);
    expect(await log('text', 'ping')).toEqual([]);

    clock.advance(HEARTBEAT_INTERVAL_MS);
    await vi.waitFor(async () => expect(await log('text', 'ping')).toHaveLength(1), WAIT);
    // The pong clears the watchdog: nothing fires when its time has come.
    await vi.waitFor(() => expect(clock.pendingTimeouts()).toEqual([]), WAIT);
    clock.advance(PONG_TIMEOUT_MS);
    expect(manager.getRawSocket(convId)).not.toBeNull();

    await standIn.control('PUT', '/__control/agent/behaviour', { answerPings: false });
    clock.advance(HEARTBEAT_INTERVAL_MS - PONG_TIMEOUT_MS);
    await vi.waitFor(async () => expect(await log('text', 'ping')).toHaveLength(2), WAIT);
    expect(clock.pendingTimeouts()).toEqual([PONG_TIMEOUT_MS]);
    clock.advance(PONG_TIMEOUT_MS - 1);
    expect(manager.getRawSocket(convId)).not.toBeNull();
    clock.advance(1);
    expect(manager.getRawSocket(convId)).toBeNull();
    await vi.waitFor(async () => expect(await log('close')).toHaveLength(1), WAIT);
    await vi.waitFor(() => expect(clock.pendingTimeouts()).toEqual([1000]), WAIT);
    clock.advance(1000);
    await vi.waitFor(() => expect(readies).toBe(2), WAIT);
    expect((await log('open')).length).toBe(2);
    manager.disconnect();
    unbind();
  });
});

describe('reconnection against the service', () => {
  it('backs off 1, 2, 4, 8, 15 and 15 s while the service drops each socket before ready, and 1 s again after a ready', async () => {
    await standIn.control('PUT', '/__control/agent/behaviour', { withholdReady: true });
    const clock = createManualClock();
    const manager = new AgentSocketManager({ clock });
    const unbind = manager.bindSession();
    let readies = 0;
    manager.onStatusChange((status) => {
      if (status === 'connected') readies += 1;
    });
    const convId = chat().createConversation();
    const opened = async () => (await frames(`?sessionId=${encodeURIComponent(convId)}`)).filter((f) => f.kind === 'open').length;
    manager.ensureSession(convId);
    const delays: number[] = [];
    for (let n = 1; n <= 6; n++) {
      await vi.waitFor(async () => expect(await opened()).toBe(n), WAIT);
      await standIn.control('POST', '/__control/agent/close', { sessionId: convId, code: 1011 });
      await vi.waitFor(() => expect(clock.pendingTimeouts()).toHaveLength(1), WAIT);
      delays.push(clock.pendingTimeouts()[0]!);
      clock.advance(delays.at(-1)!);
    }
    expect(delays).toEqual([1000, 2000, 4000, 8000, 15000, 15000]);
    await vi.waitFor(async () => expect(await opened()).toBe(7), WAIT);
    await standIn.control('POST', '/__control/agent/ready', { sessionId: convId });
    await vi.waitFor(() => expect(readies).toBe(1), WAIT);
    await standIn.control('POST', '/__control/agent/close', { sessionId: convId, code: 1011 });
    await vi.waitFor(() => expect(clock.pendingTimeouts()).toEqual([1000]), WAIT);
    manager.disconnect();
    unbind();
  });
});

describe('resumption', () => {
  it('ends 100 forced drops during one 20,000-delta turn with exactly the text sent, never showing a delta twice', async () => {
    const clock = createManualClock();
    const manager = new AgentSocketManager({ clock });
    const unbind = manager.bindSession();
    linkSessionSteps(manager);
    manager.setReadyHandler((sessionId, convId) => {
      chat().reconcileConversation(convId, sessionId);
      // The store re-keys the page's manager; this one follows as that one would.
      manager.renameConnection(convId, sessionId);
    });
    manager.onMessage((m, convId) => handleAgentMessage(m as never, convId));
    const convId = chat().createConversation();
    const expected = Array.from({ length: 20_000 }, (_, i) => `${String(i).padStart(6, '0')} `).join('');
    // 100 rounds of 200 deltas: half arrive live, then the socket drops and the turn goes on
    // unseen, so the other half waits on the service for the next connection. An answer from the
    // test releases the next round, so the drops do not outrun the reconnects on a slow machine.
    const ROUND = 1400;
    const steps: unknown[] = [];
    for (let k = 0; k < 100; k++) {
      steps.push(
        { text: expected.slice(k * ROUND, k * ROUND + ROUND / 2), chunk: 7 },
        { drop: true },
        { text: expected.slice(k * ROUND + ROUND / 2, (k + 1) * ROUND), chunk: 7 },
        { waitAnswer: true, timeoutMs: 600_000 },
      );
    }
    await script([...steps, { send: { type: 'agent_end' } }]);
    // Whatever the store holds at any moment is a prefix of the text sent: no piece ever shows twice.
    let badSnapshot: string | null = null;
    const unsubscribe = useChatStore.subscribe(() => {
      const text = messagesOf(current()).filter((m) => m.role === 'assistant').map((m) => m.content).join('');
      if (badSnapshot === null && !expected.startsWith(text)) badSnapshot = text.slice(-80);
    });
    let readies = 0;
    manager.onStatusChange((s) => {
      if (s === 'connected') readies += 1;
    });
    manager.send({ type: 'chat', content: '数数', images: [] }, convId);
    await vi.waitFor(() => expect(current()).toMatch(/^conv-/), WAIT);
    const id = current();
    const shown = () => {
      flushAgentDeltas(id);
      return messagesOf(id).filter((m) => m.role === 'assistant').map((m) => m.content).join('');
    };
    const expectPrefix = (length: number) => {
      const text = shown();
      expect(text.length).toBeGreaterThanOrEqual(length);
      expect(expected.startsWith(text)).toBe(true);
    };

    for (let k = 0; k < 100; k++) {
      // A ready since the last drop starts the back-off again at its first step.
      await vi.waitFor(() => expect(clock.pendingTimeouts()).toEqual([1000]), WAIT);
      expectPrefix(k * ROUND + ROUND / 2);
      clock.advance(1000);
      await vi.waitFor(() => expect(readies).toBe(k + 2), WAIT);
      await vi.waitFor(() => expect(shown().length).toBe((k + 1) * ROUND), WAIT);
      expectPrefix((k + 1) * ROUND);
      manager.send({ type: 'user_answer', answer: 'go' }, id);
    }
    // The reply streams into a recovery bubble, "delivered" from the start: the end shows as the
    // streaming flag going off (or gone, once the stored reply has been reloaded).
    await vi.waitFor(async () => {
      const [running] = await standIn.control<{ turnActive: boolean }[]>('GET', '/__control/agent/sessions');
      expect(running?.turnActive).toBe(false);
      expect(lastReply(id)?.isStreaming).not.toBe(true);
    }, WAIT);
    const final = shown();
    unsubscribe();
    expect(badSnapshot).toBeNull();
    // Compared by length and first difference: a failure message of 140,000 characters helps nobody.
    const firstDiff = [...final].findIndex((ch, i) => ch !== expected[i]);
    expect({ length: final.length, firstDiff, bubbles: messagesOf(id).filter((m) => m.role === 'assistant').length }).toEqual({
      length: expected.length,
      firstDiff: -1,
      bubbles: 1,
    });
    // Every call went to a conversation the service knows.
    await vi.waitFor(async () => {
      const calls = await standIn.control<{ path: string; status: number | null }[]>('GET', '/__control/requests');
      expect(calls.filter((r) => r.status !== 200)).toEqual([]);
    }, WAIT);
    manager.disconnect();
    unbind();
  }, 240_000);
});
