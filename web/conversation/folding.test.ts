import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../core/notices/toast';
import { useUIStore } from '../core/ui/uiStore';
import { useChatStore } from './chatStore';
import { flushAgentDeltas, handleAgentMessage, noteTurnStopped } from './folding';
import { agentSocket } from './agentSocket';
import { dispatchChatMessage, stopTurn } from './sending';
import { linkStore } from './storeLinks';
import { C, conv, conversation, fold, message, msg, resetFolding, streamingSetup } from './test/foldingSetup';
import { mimeTypeFromFilename, toolLabel } from './toolLabels';
import { getStreamingMessageId, isTurnActive, markTurnActive } from './turnMaps';
import type { Conversation, Message } from './types';

let queued: (string | undefined)[];
let sent: { message: Record<string, unknown>; conv?: string }[];
let nextQueuedResult: boolean;

beforeEach(() => {
  resetFolding();
  queued = [];
  sent = [];
  nextQueuedResult = true;
  linkStore({
    processNextQueued: (id) => {
      queued.push(id);
      return nextQueuedResult;
    },
    send: (message, convId) => sent.push({ message, conv: convId }),
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('labels and types', () => {
  it.each([
    ['bash', '执行命令'],
    ['read', '读取文件'],
    ['write', '写入文件'],
    ['edit', '编辑文件'],
    ['grep', '搜索内容'],
    ['glob', '查找文件'],
    ['todo_write', '更新任务清单'],
    ['knowledge_query', '查询知识库'],
    ['knowledge_search_nodes', '查询知识库'],
    ['ask_user', '向你确认'],
    ['request_local_file', '读取本机文件（需授权）'],
    ['send_file_to_user', '发送文件'],
    ['download_file', '下载文件'],
    ['file_download', '下载文件'],
    ['memory_add', '记录记忆'],
    ['memory_search', '检索记忆'],
    ['web_search', '搜索网页'],
    ['web-search', '搜索网页'],
    ['ocr', '识别图片文字'],
    ['tts', '合成语音'],
    ['asr', '识别语音'],
    ['image_gen', '生成图片'],
    ['image_edit', '编辑图片'],
    ['latentsync', '生成数字人视频'],
    ['calculator', '计算'],
    ['get_time', '查询时间'],
    ['db_query', '查询数据'],
    ['upload', '上传文件'],
    ['Bash', '调用工具'],
    ['toString', '调用工具'],
    [undefined, '调用工具'],
    ['', '调用工具'],
  ])('toolLabel(%s) is %s', (name, label) => {
    expect(toolLabel(name)).toBe(label);
  });

  it.each([
    ['report.PDF', 'application/pdf'],
    ['a.tar.ZIP', 'application/zip'],
    ['slides.pptx', 'application/vnd.openxmlformats-officedocument.presentationml.presentation'],
    ['md', 'text/markdown'],
    ['noext', 'application/octet-stream'],
    ['x.jpeg', 'image/jpeg'],
    ['page.html', 'text/html'],
    ['page.HTM', 'text/html'],
    ['a.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
    ['a.xlsx', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'],
    ['a.doc', 'application/msword'],
    ['a.xls', 'application/vnd.ms-excel'],
    ['a.ppt', 'application/vnd.ms-powerpoint'],
    ['a.txt', 'text/plain'],
    ['a.csv', 'text/csv'],
    ['a.png', 'image/png'],
    ['a.jpg', 'image/jpeg'],
    ['a.gif', 'image/gif'],
    ['a.webp', 'image/webp'],
    ['a.json', 'application/json'],
    ['a.xml', 'text/xml'],
    ['a.pdf.exe', 'application/octet-stream'],
    ['archive.', 'application/octet-stream'],
    ['a.constructor', 'application/octet-stream'],
  ])('mimeTypeFromFilename(%s) is %s', (name, type) => {
    expect(mimeTypeFromFilename(name)).toBe(type);
  });
});

describe('text and thinking', () => {
  it('appends deltas once per frame and keeps other conversations and messages as they were', () => {
    const other: Conversation = { ...conv(), id: 'other', messages: [msg('o')] };
    streamingSetup();
    useChatStore.setState({ conversations: [...useChatStore.getState().conversations, other] });
    const userMsg = message('user');
    const seen: string[] = [];
    const unsubscribe = useChatStore.subscribe((s) => seen.push(s.conversations[0].messages[1].content));
    for (const d of ['a', 'b', 'c']) handleAgentMessage({ type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: d } }, C);
    handleAgentMessage({ type: 'message_update', assistantMessageEvent: { type: 'thinking_delta', delta: 'hm' } }, C);
    handleAgentMessage({ type: 'message_update', assistantMessageEvent: { type: 'other', delta: 'zz' } }, C);
    expect(message('live').content).toBe('');
    flushAgentDeltas();
    unsubscribe();
    expect(seen).toEqual(['abc']);
    expect(message('live')).toMatchObject({ content: 'abc', thinking: 'hm' });
    expect(message('user')).toBe(userMsg);
    expect(useChatStore.getState().conversations.find((c) => c.id === 'other')).toBe(other);
  });

  it('writes gathered text before any other message of the conversation', () => {
    streamingSetup();
    handleAgentMessage({ type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: 'before tool' } }, C);
    handleAgentMessage({ type: 'message_start' }, C);
    expect(message('live').content).toBe('');
    expect(message('live').events).toEqual([{ type: 'tool_progress', content: 'before tool' }]);
  });

  it('writes gathered text on the next animation frame without a call', async () => {
    streamingSetup();
    handleAgentMessage({ type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: 'x' } }, C);
    await vi.waitFor(() => expect(message('live').content).toBe('x'));
  });

  it('makes a recovery placeholder when no message streams; ignores an unknown conversation', () => {
    useChatStore.setState({ conversations: [conv()] });
    fold({ type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: 'resumed' } });
    const [placeholder] = conversation().messages;
    expect(placeholder.id).toMatch(/^recover-\d+$/);
    expect(placeholder).toMatchObject({ role: 'assistant', content: 'resumed', status: 'delivered', isStreaming: true, contentType: 'text' });
    expect(getStreamingMessageId(C)).toBe(placeholder.id);
    expect(console.log).toHaveBeenCalledWith('[Chat] recovery streaming placeholder created:', placeholder.id, 'conv:', C);
    fold({ type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: 'x' } }, 'unknown');
    expect(useChatStore.getState().conversations).toHaveLength(1);
  });

  it('message_start leaves blank content alone', () => {
    streamingSetup({ content: '   ' });
    fold({ type: 'message_start' });
    expect(message('live')).toMatchObject({ content: '   ' });
    expect(message('live').events).toBeUndefined();
  });
});

describe('tools', () => {
  it('start, progress, update and end make rows and running fields', () => {
    streamingSetup();
    fold({ type: 'tool_execution_start', toolName: 'bash' });
    expect(message('live')).toMatchObject({ toolRunningName: 'bash', toolElapsedSec: 0, toolLimitSec: 0 });
    fold({ type: 'tool_progress', toolName: 'bash', elapsedSec: '12' });
    expect(message('live')).toMatchObject({ toolElapsedSec: 12, toolLimitSec: 0, toolRunningName: 'bash' });
    fold({ type: 'tool_execution_update', content: { line: 1 } });
    fold({ type: 'tool_execution_update', content: '' });
    fold({ type: 'tool_execution_end', result: 'done' });
    fold({ type: 'tool_execution_end' });
    fold({ type: 'tool_execution_start' });
    expect(message('live').events).toEqual([
      { type: 'tool_call', content: '执行命令' },
      { type: 'tool_progress', content: { line: 1 } },
      { type: 'tool_result', content: 'done' },
      { type: 'tool_call', content: '调用工具' },
    ]);
    expect(message('live').toolRunningName).toBe('');
  });

  it('an ask_user tool start raises the question instead of a row', () => {
    streamingSetup();
    const start = { type: 'tool_execution_start', toolName: 'ask_user', question: '', prompt: '选哪个？', options: ['A', ' ', 'B', 3], timeoutSec: 0 };
    fold(start);
    expect(message('live')).toMatchObject({ waitingForUser: true, pendingQuestion: '选哪个？', pendingOptions: ['A', 'B'] });
    expect(message('live').pendingAskTimeoutSec).toBeUndefined();
    expect(message('live').events).toBeUndefined();
    expect(console.log).toHaveBeenCalledWith('[WS] ask_user payload:', start);
  });

  it.each([
    ['the first non-empty field in order', { question: '', prompt: '', query: '查询？', content: '内容？' }, '查询？'],
    ['content before text and message', { content: '内容？', text: '文本？', message: '消息？' }, '内容？'],
    ['message last', { text: '', message: '消息？' }, '消息？'],
    ['a field that is not text is passed over', { question: 7, text: '文本？' }, '文本？'],
    ['no field at all', {}, '请回复'],
  ])('an ask_user tool start takes the question from %s', (_what, fields, question) => {
    streamingSetup();
    fold({ type: 'tool_execution_start', toolName: 'ask_user', options: 'not a list', timeoutSec: 45, ...fields });
    expect(message('live')).toMatchObject({ waitingForUser: true, pendingQuestion: question, pendingAskTimeoutSec: 45 });
    expect(message('live').pendingOptions).toBeUndefined();
    expect(message('live').toolRunningName).toBeUndefined();
  });

  it('drops tool messages when nothing streams', () => {
    useChatStore.setState({ conversations: [conv({ messages: [msg('done', { isStreaming: false })] })] });
    const before = useChatStore.getState().conversations;
    for (const type of ['message_start', 'tool_execution_start', 'tool_progress', 'tool_execution_update', 'tool_execution_end']) fold({ type, content: 'x', result: 'y' });
    expect(useChatStore.getState().conversations).toBe(before);
  });
});

describe('questions', () => {
  it('ask_user on the streaming message survives agent_end', () => {
    streamingSetup();
    fold({ type: 'ask_user', question: '', options: ['是'], timeoutSec: 60 });
    expect(message('live')).toMatchObject({ waitingForUser: true, pendingQuestion: '请回复', pendingOptions: ['是'], pendingAskTimeoutSec: 60 });
    expect(console.log).toHaveBeenCalledWith('[Chat] ask_user received:', '', 'conv:', C, 'msgId:', 'live');
    fold({ type: 'agent_end' });
    expect(message('live').isStreaming).toBe(true);
    expect(getStreamingMessageId(C)).toBe('live');
    expect(queued).toEqual([]);
  });

  it('ask_user without a streaming message falls back to the last assistant message', () => {
    useChatStore.setState({ conversations: [conv({ messages: [msg('a1', { isStreaming: false, status: 'delivered' }), msg('u', { role: 'user' })] })] });
    fold({ type: 'ask_user', question: '继续吗' });
    expect(message('a1')).toMatchObject({ waitingForUser: true, pendingQuestion: '继续吗', isStreaming: true });
    expect(getStreamingMessageId(C)).toBe('a1');
    expect(console.log).toHaveBeenCalledWith('[Chat] ask_user fallback to last assistant msg:', 'a1');
  });

  it('ask_user with no assistant message to carry it changes nothing', () => {
    useChatStore.setState({ conversations: [conv({ messages: [msg('u', { role: 'user', isStreaming: false })] })] });
    const before = useChatStore.getState().conversations;
    fold({ type: 'ask_user', question: '在吗' });
    expect(useChatStore.getState().conversations).toBe(before);
    expect(getStreamingMessageId(C)).toBeNull();
  });

  it.each([
    ['a number', 2, '2'],
    ['absent', undefined, ''],
  ])('ask_auto_selected reads an answer that is %s as text', (_what, answer, text) => {
    const info = vi.spyOn(toast, 'info');
    streamingSetup({ waitingForUser: true, pendingQuestion: 'q' });
    fold({ type: 'ask_auto_selected', answer, timeoutSec: 60 });
    expect(message('live').autoSelectedAnswer).toBe(text);
    expect(info).toHaveBeenCalledWith(`超过 1 分钟未选择，已自动采用推荐项：${text}`);
  });

  it.each([
    [30, '超过 1 分钟未选择，已自动采用推荐项：A'],
    [150, '超过 3 分钟未选择，已自动采用推荐项：A'],
    [undefined, '超过 2 分钟未选择，已自动采用推荐项：A'],
  ])('ask_auto_selected with timeoutSec %s', (timeoutSec, text) => {
    const info = vi.spyOn(toast, 'info');
    streamingSetup({ waitingForUser: true, pendingQuestion: 'q', pendingOptions: ['A'], pendingAskTimeoutSec: 30 });
    fold({ type: 'ask_auto_selected', answer: 'A', timeoutSec });
    expect(info).toHaveBeenCalledWith(text);
    expect(message('live')).toMatchObject({ waitingForUser: false, askExpired: false, autoSelectedAnswer: 'A', pendingQuestion: 'q' });
    expect(message('live').pendingOptions).toBeUndefined();
  });

  it('ask_expired finishes the waiting message; a later agent_end reloads and sends the next queued', async () => {
    streamingSetup({ waitingForUser: true, pendingQuestion: 'q' });
    fold({ type: 'ask_expired' });
    expect(message('live')).toMatchObject({ waitingForUser: false, askExpired: true, isStreaming: false, status: 'delivered' });
    expect(getStreamingMessageId(C)).toBeNull();
    expect(isTurnActive(C)).toBe(true);
    const load = vi.spyOn(useChatStore.getState(), 'loadMessages').mockResolvedValue();
    fold({ type: 'agent_end' });
    await vi.waitFor(() => expect(queued).toEqual([C]));
    expect(load).toHaveBeenCalledWith(C);
    expect(isTurnActive(C)).toBe(false);
  });
});

describe('turn ends', () => {
  it('agent_end finishes, closes sub-tasks, fails unfinished tasks and sends the next queued', () => {
    streamingSetup({}, {
      todos: [{ content: 'a', status: 'pending' }, { content: 'b', status: 'in_progress' }, { content: 'c', status: 'completed' }],
      subtasks: [{ id: 's1', description: 'd', phase: 'running' }, { id: 's2', description: 'd', phase: 'running', summary: '自有' }],
    });
    fold({ type: 'agent_end' });
    expect(message('live')).toMatchObject({ isStreaming: false, status: 'delivered' });
    expect(conversation().todos?.map((t) => t.status)).toEqual(['failed', 'failed', 'completed']);
    expect(conversation().subtasks?.map((s) => [s.phase, s.summary])).toEqual([['done', '已结束'], ['done', '自有']]);
    expect(getStreamingMessageId(C)).toBeNull();
    expect(isTurnActive(C)).toBe(false);
    expect(queued).toEqual([C]);
  });

  it('agent_end without a streaming message reloads first, then ends what still streamed and sends the next queued', async () => {
    useChatStore.setState({
      conversations: [conv({
        messages: [msg('old', { isStreaming: true, status: 'pending' }), msg('done', { isStreaming: false, status: 'delivered' })],
        todos: [{ content: 'a', status: 'in_progress' }, { content: 'b', status: 'completed' }],
        subtasks: [{ id: 's', description: 'd', phase: 'running' }],
      })],
    });
    markTurnActive(C, 'w');
    let reloaded: () => void = () => {};
    const load = vi.spyOn(useChatStore.getState(), 'loadMessages').mockImplementation(() => new Promise<void>((done) => (reloaded = done)));
    fold({ type: 'agent_end' });
    expect(console.log).toHaveBeenCalledWith('[Chat] end event:', 'agent_end', 'conv:', C, 'streamingMsgId:', undefined);
    expect(load).toHaveBeenCalledWith(C);
    // Nothing ends before the reload is back.
    expect(message('old').isStreaming).toBe(true);
    expect(queued).toEqual([]);
    reloaded();
    await vi.waitFor(() => expect(queued).toEqual([C]));
    expect(message('old')).toMatchObject({ isStreaming: false, status: 'delivered' });
    expect(isTurnActive(C)).toBe(false);
    expect(conversation().todos?.map((t) => t.status)).toEqual(['failed', 'completed']);
    expect(conversation().subtasks?.[0]).toMatchObject({ phase: 'done', summary: '已结束' });
  });

  it('agent_end without a streaming message or a known conversation does nothing', () => {
    fold({ type: 'agent_end' }, 'nowhere');
    fold({ type: 'agent_end' }, null);
    expect(queued).toEqual([]);
  });

  it('agent_end reloads the conversation when nothing was queued', () => {
    nextQueuedResult = false;
    streamingSetup();
    const load = vi.spyOn(useChatStore.getState(), 'loadMessages').mockResolvedValue();
    fold({ type: 'agent_end' });
    expect(load).toHaveBeenCalledWith(C);
  });

  it.each([
    ['code 452', { code: 452, message: '积分不足' }, '积分不足', true],
    ['no message', {}, '处理失败', false],
    ['object message', { code: 500, message: { why: 1 } }, '{"why":1}', false],
  ])('error (%s) fails the reply', (_name, fields, text, card) => {
    streamingSetup({ content: 'partial', toolRunningName: 'bash', toolElapsedSec: 3, waitingForUser: true, pendingQuestion: 'q' }, {
      todos: [{ content: 'a', status: 'pending' }],
      subtasks: [{ id: 's', description: 'd', phase: 'running' }],
    });
    fold({ type: 'error', ...fields });
    expect(message('live')).toMatchObject({ status: 'error', isStreaming: false, content: text, toolRunningName: '', toolElapsedSec: 0, toolLimitSec: 0, waitingForUser: false });
    expect(message('live').pendingQuestion).toBeUndefined();
    expect(conversation().subtasks?.[0]).toMatchObject({ phase: 'done', summary: '已终止' });
    expect(conversation().todos?.[0].status).toBe('pending');
    const code = (fields as { code?: number }).code;
    expect(useUIStore.getState().broadcasts).toEqual(code === undefined ? [] : [{ code, message: text }]);
    const cards = conversation().messages.filter((m) => m.card === 'recharge');
    expect(cards).toHaveLength(card ? 1 : 0);
    if (card) expect(cards[0]).toMatchObject({ role: 'assistant', status: 'sent', content: '' });
    expect(getStreamingMessageId(C)).toBeNull();
    expect(isTurnActive(C)).toBe(false);
    expect(queued).toEqual([C]);
    expect(console.error).toHaveBeenCalledWith('[Chat] Error:', text);
  });

  it('error with a code and no message raises the broadcast with the default text', () => {
    streamingSetup();
    fold({ type: 'error', code: 500 });
    expect(useUIStore.getState().broadcasts).toEqual([{ code: 500, message: '处理失败' }]);
    expect(message('live')).toMatchObject({ status: 'error', content: '处理失败' });
  });

  it('error 452 without a streaming message still adds the recharge card to the conversation', () => {
    useChatStore.setState({ conversations: [conv({ messages: [msg('done', { isStreaming: false, status: 'delivered' })] })] });
    fold({ type: 'error', code: 452, message: '积分不足' });
    const card = conversation().messages.at(-1) as Message;
    expect(card).toMatchObject({ role: 'assistant', card: 'recharge', status: 'sent', content: '', contentType: 'text' });
    expect(card.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(message('done')).toMatchObject({ status: 'delivered', content: '' });
    expect(queued).toEqual([]);
  });

  it('error without a streaming message fails the last streaming one, or does nothing more', () => {
    useChatStore.setState({ conversations: [conv({ messages: [msg('old', { isStreaming: true })] })] });
    fold({ type: 'error', message: '断了' });
    expect(message('old')).toMatchObject({ status: 'error', content: '断了' });
    expect(queued).toEqual([C]);
    fold({ type: 'error', message: '再次' });
    expect(queued).toEqual([C]);
  });

  it.each([
    ['agent_end', { type: 'agent_end' }],
    ['error', { type: 'error', code: 500, message: '已中止' }],
  ])('a stopped reply the service was streaming: its late %s after a new send leaves the new turn untouched', async (_type, lateEnd) => {
    vi.spyOn(agentSocket, 'send').mockImplementation(() => {});
    vi.spyOn(agentSocket, 'ensureSession').mockImplementation(() => {});
    streamingSetup({ content: '写到一半' });
    useChatStore.setState({ currentConversationId: C });
    stopTurn(C);
    expect(await dispatchChatMessage('再来', [])).toBe(true);
    const next = conversation().messages.at(-1)!.id;
    fold(lateEnd);
    expect(message(next)).toMatchObject({ status: 'pending', isStreaming: true });
    expect(getStreamingMessageId(C)).toBe(next);
    expect(isTurnActive(C)).toBe(true);
    expect(queued).toEqual([]);
    fold({ type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: 'new turn' } });
    fold({ type: 'agent_end' });
    expect(message(next)).toMatchObject({ status: 'delivered', content: 'new turn' });
  });

  // Escape while the turn is still marked running but nothing runs at the service: no end comes.
  const stopWithNothingRunning = () => {
    vi.spyOn(agentSocket, 'send').mockImplementation(() => {});
    vi.spyOn(agentSocket, 'ensureSession').mockImplementation(() => {});
    useChatStore.setState({ conversations: [conv()], currentConversationId: C });
    markTurnActive(C, 'w');
    stopTurn(C);
  };
  it.each<[string, Record<string, unknown>, Partial<Message>]>([
    ['error 452', { type: 'error', code: 452, message: '积分不足' }, { status: 'error', content: '积分不足', isStreaming: false }],
    ['agent_end', { type: 'agent_end' }, { status: 'delivered', isStreaming: false }],
  ])('after a stop with no end to come, the next turn\'s immediate %s is its own', async (_label, frame, reply) => {
    stopWithNothingRunning();
    expect(await dispatchChatMessage('再来', [])).toBe(true);
    const placeholder = conversation().messages.at(-1)!;
    expect(placeholder).toMatchObject({ role: 'assistant', status: 'pending' });
    fold(frame);
    expect(message(placeholder.id)).toMatchObject(reply);
    expect(getStreamingMessageId(C)).toBeNull();
    expect(isTurnActive(C)).toBe(false);
    expect(queued).toEqual([C]);
    if (frame.code === 452) {
      expect(conversation().messages.at(-1)?.card).toBe('recharge');
      expect(useUIStore.getState().broadcasts.map((b) => b.code)).toEqual([452]);
    }
  });

  it('after a stop with no end to come, a turn the service starts by itself keeps its text', () => {
    stopWithNothingRunning();
    fold({ type: 'agent_start' });
    fold({ type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: '定时任务的回答' } });
    fold({ type: 'agent_end' });
    expect(conversation().messages.map((m) => [m.content, m.status])).toEqual([['定时任务的回答', 'delivered']]);
  });

  it('a turn stopped before the service started it: its own start and pieces are still the stopped turn\'s', () => {
    vi.spyOn(agentSocket, 'send').mockImplementation(() => {});
    streamingSetup({ status: 'pending' });
    stopTurn(C);
    fold({ type: 'agent_start' });
    fold({ type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: '迟到' } });
    fold({ type: 'agent_end' });
    expect(conversation().messages.map((m) => [m.id, m.content])).toEqual([['user', ''], ['live', '⏹ 已终止任务']]);
    expect(queued).toEqual([C]);
    // The next start is a new turn's.
    fold({ type: 'agent_start' });
    fold({ type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: '新的' } });
    expect(conversation().messages.at(-1)?.content).toBe('新的');
  });

  const late = (type: 'text_delta' | 'thinking_delta', delta: string) => ({ type: 'message_update', assistantMessageEvent: { type, delta } });
  it.each<[string, Record<string, unknown>[], Record<string, unknown>]>([
    ['text pieces, then its agent_end', [late('text_delta', '48|'), late('text_delta', '49|')], { type: 'agent_end' }],
    ['thinking and text pieces, then its agent_end', [late('thinking_delta', '再想想'), late('text_delta', '48|')], { type: 'agent_end' }],
    ['text pieces, then its error', [late('text_delta', '48|')], { type: 'error', message: '已中止' }],
    ['no piece, its agent_end', [], { type: 'agent_end' }],
    ['question, then its agent_end', [{ type: 'ask_user', question: '继续吗？', options: ['继续'] }, late('text_delta', '48|')], { type: 'agent_end' }],
  ])('after a stop the stopped turn\'s %s: the stop note stays the end of the reply and the queue moves at the end', (_label, tail, end) => {
    vi.spyOn(agentSocket, 'send').mockImplementation(() => {});
    streamingSetup({ content: '47|', thinking: '想' });
    fold(late('text_delta', 'x|'));
    stopTurn(C);
    const stopped = { content: '47|x|\n\n⏹ 已终止任务', thinking: '想', isStreaming: false, status: 'delivered' };
    expect(message('live')).toMatchObject(stopped);
    for (const frame of tail) fold(frame);
    expect(message('live')).toMatchObject(stopped);
    expect(conversation().messages.map((m) => m.id)).toEqual(['user', 'live']);
    expect(getStreamingMessageId(C)).toBeNull();
    expect(queued).toEqual([]);
    fold(end);
    expect(queued).toEqual([C]);
    expect(message('live')).toMatchObject(stopped);
    expect(conversation().messages.map((m) => m.id)).toEqual(['user', 'live']);
  });

  it('a stop whose end never comes does not swallow the next turn\'s end once it has streamed', () => {
    streamingSetup();
    noteTurnStopped(C);
    fold({ type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: 'x' } });
    fold({ type: 'agent_end' });
    expect(message('live').status).toBe('delivered');
  });
});

describe('conversation state', () => {
  it('todo_update follows conversationId or the connection; null clears', () => {
    useChatStore.setState({ conversations: [conv(), { ...conv(), id: 'b' }] });
    fold({ type: 'todo_update', todos: [{ content: 'x', status: 'in_progress' }] });
    fold({ type: 'todo_update', conversationId: 'b', todos: [{ content: 'y', status: 'completed' }] });
    expect(conversation().todos).toEqual([{ content: 'x', status: 'in_progress' }]);
    expect(useChatStore.getState().conversations[1].todos).toEqual([{ content: 'y', status: 'completed' }]);
    fold({ type: 'todo_update', todos: null });
    expect(conversation().todos).toBeNull();
  });

  it('subtask phases', () => {
    useChatStore.setState({ conversations: [conv()] });
    fold({ type: 'subtask', phase: 'start', description: '无编号' });
    fold({ type: 'subtask', id: 'x', phase: 'start' }, null);
    expect(conversation().subtasks).toBeNull();
    fold({ type: 'subtask', id: 'ghost', phase: 'progress', tool: 't', detail: 'd' });
    expect(conversation().subtasks).toEqual([]);
    fold({ type: 'subtask', id: 's', phase: 'start' });
    fold({ type: 'subtask', id: 's', phase: 'start', description: 'dup' });
    fold({ type: 'subtask', id: 's', phase: 'progress', tool: 'bash', detail: 'ls' });
    expect(conversation().subtasks).toEqual([{ id: 's', description: '子任务', phase: 'running', tool: 'bash', detail: 'ls' }]);
    fold({ type: 'subtask', id: 's', phase: 'end', ok: false, summary: '失败了' });
    expect(conversation().subtasks).toEqual([{ id: 's', description: '子任务', phase: 'failed', summary: '失败了' }]);
  });

  it.each([
    [{ ok: true, source: 'auto' }, 'success', '上下文过长，已自动压缩'],
    [{ ok: true, source: 'manual' }, 'success', '上下文已压缩'],
    [{ ok: false }, 'error', '上下文压缩失败：未知错误'],
    [{ ok: false, message: '太长' }, 'error', '上下文压缩失败：太长'],
  ] as const)('context_compacted %o', (fields, kind, text) => {
    const spy = vi.spyOn(toast, kind);
    useChatStore.setState({ conversations: [conv({ contextTokens: 9, suggestCompact: true, compacting: true })] });
    fold({ type: 'context_compacted', ...fields });
    expect(spy).toHaveBeenCalledWith(text);
    expect(conversation()).toMatchObject({ contextTokens: null, suggestCompact: false, compacting: false });
  });

  it('context_status sets the three fields', () => {
    useChatStore.setState({ conversations: [conv()] });
    fold({ type: 'context_status', tokens: 1234, suggestCompact: true, compacting: 0 });
    expect(conversation()).toMatchObject({ contextTokens: 1234, suggestCompact: true, compacting: false });
    fold({ type: 'context_status' });
    expect(conversation().contextTokens).toBeNull();
  });
});

describe('other messages', () => {
  it('warns once per unknown conversation and changes nothing', () => {
    useChatStore.setState({ conversations: [conv()] });
    const before = useChatStore.getState().conversations;
    fold({ type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: 'x' } }, 'ghost');
    fold({ type: 'tool_execution_start', toolName: 'bash' }, 'ghost');
    fold({ type: 'file_download', filename: 'f.txt', content: 'x' }, 'ghost');
    expect(vi.mocked(console.warn).mock.calls.filter((c) => c[0] === '[Chat] 未知会话的消息，已忽略:')).toEqual([['[Chat] 未知会话的消息，已忽略:', 'ghost', 'message_update']]);
    expect(useChatStore.getState().conversations).toBe(before);
  });

  it('ignores the quiet types and the recorder\'s answers, and warns about unknown ones', () => {
    useChatStore.setState({ conversations: [conv()] });
    const before = useChatStore.getState();
    for (const type of ['chat_start', 'turn_end', 'file_received']) fold({ type });
    fold({ type: 'meeting_started' });
    fold({ type: 'meeting_stopped', text: '会议纪要' });
    expect(console.warn).not.toHaveBeenCalled();
    expect(useChatStore.getState().conversations).toBe(before.conversations);
    expect(useChatStore.getState().meetingMinutes).toBe(before.meetingMinutes);
    const m = { type: 'mystery_event' };
    fold(m);
    expect(console.warn).toHaveBeenCalledWith('[Chat] Unknown message type:', 'mystery_event', m);
  });
});
