// Folds the agent's stream into the chat store, one service message at a
// time. Text and thinking pieces are gathered and written once per animation
// frame; any other message of that conversation writes them first, so the
// order the service sent is the order the store sees. What a frame asks the
// client to do has its own module: deliveredFiles, localReadRequests,
// meetingFrames.
import { createUuid } from '../core/api/uuid';
import { toast } from '../core/notices/toast';
import { useUIStore } from '../core/ui/uiStore';
import { toTodoList } from './chatApi';
import { findStoredMessage, useChatStore } from './chatStore';
import { foldFileDownload } from './deliveredFiles';
import { findConversation, lastAssistant, placeholder, streamingOf, textOrEmpty, type Incoming } from './frameTargets';
import { foldLocalRead, resetLocalReadRequestsForTests } from './localReadRequests';
import { foldMeetingFrame, isMeetingType } from './meetingFrames';
import { IGNORED_TYPES } from './protocol';
import { storeLinks } from './storeLinks';
import { toolLabel } from './toolLabels';
import {
  clearStreamingMessageId,
  getStreamingMessageId,
  markTurnInactive,
  resolveConversationId,
  setStreamingMessageId,
} from './turnMaps';
import type { Message, Subtask, Todo } from './types';

// ---- pieces waiting for the next frame ---------------------------------

interface Pending {
  messageId: string;
  text: string;
  thinking: string;
}

const pending = new Map<string, Pending>();
let frameScheduled = false;

function schedule(): void {
  if (frameScheduled) return;
  frameScheduled = true;
  const run = () => {
    frameScheduled = false;
    flushAgentDeltas();
  };
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(run);
  else setTimeout(run, 16);
}

function writePending(p: Pending): void {
  const found = findStoredMessage(p.messageId);
  if (!found) return;
  const fields: Partial<Message> = {};
  if (p.text) fields.content = found.message.content + p.text;
  if (p.thinking) fields.thinking = (found.message.thinking ?? '') + p.thinking;
  useChatStore.getState().updateMessage(p.messageId, fields);
}

/** Writes the gathered pieces of one conversation, or of all when none is named. */
export function flushAgentDeltas(conversationId?: string): void {
  if (conversationId !== undefined) {
    const p = pending.get(conversationId);
    if (!p) return;
    pending.delete(conversationId);
    writePending(p);
    return;
  }
  const all = [...pending.values()];
  pending.clear();
  for (const p of all) writePending(p);
}

function queueDelta(conversationId: string, messageId: string, kind: 'text' | 'thinking', delta: string): void {
  let p = pending.get(conversationId);
  if (p && p.messageId !== messageId) {
    flushAgentDeltas(conversationId);
    p = undefined;
  }
  if (!p) {
    p = { messageId, text: '', thinking: '' };
    pending.set(conversationId, p);
  }
  if (kind === 'text') p.text += delta;
  else p.thinking += delta;
  schedule();
}

// ---- a stopped turn's late end -----------------------------------------

interface StopMark {
  /** The stopped turn's own `agent_start` may still come: the service had not started it when stopped. */
  startMayCome: boolean;
  /** The service was seen running the stopped turn, so its end will come. */
  endWillCome: boolean;
}

/** Conversations whose turn the user stopped, until the stopped turn ends or a new one starts. */
const stoppedTurns = new Map<string, StopMark>();
/** Conversations whose turn the service has said it started and not yet ended. */
const startedTurns = new Set<string>();

function isUntouchedPlaceholder(m: Message | undefined): boolean {
  return !!m && m.status === 'pending' && m.content === '' && !m.thinking && !(m.events?.length ?? 0) && !(m.files?.length ?? 0);
}

/**
 * The user stopped the conversation's turn: an end that arrives before the
 * next turn starts belongs to the stopped one and is dropped. Until then,
 * pieces that come while nothing new was sent are the stopped turn's too: its
 * reply ends with the stop note, so they are dropped.
 */
export function noteTurnStopped(conversationId: string): void {
  if (!conversationId) return;
  const streamingId = getStreamingMessageId(conversationId);
  const reply = streamingId === null ? undefined : findStoredMessage(streamingId)?.message;
  const started = startedTurns.has(conversationId);
  stoppedTurns.set(conversationId, {
    // Only a reply the client still waits on may have a start on its way; a turn stopped without
    // one had started at the service, if anything runs there at all.
    startMayCome: reply !== undefined && !started,
    endWillCome: started || (reply !== undefined && (reply.waitingForUser === true || !isUntouchedPlaceholder(reply))),
  });
}

/**
 * A new turn of the conversation starts (the user sent a message). When the service was not
 * seen running the stopped turn it may have had nothing to end and sends no end: the mark is
 * over, and the new turn's first end or error is its own. Otherwise the stopped turn's end is
 * still on its way and comes first.
 */
export function noteTurnStarting(conversationId: string): void {
  if (stoppedTurns.get(conversationId)?.endWillCome !== true) stoppedTurns.delete(conversationId);
}

/** The service starts a turn: the stopped turn's own start, or a new turn that ends the mark. */
function foldAgentStart(convId: string | null): void {
  if (!convId) return;
  const mark = stoppedTurns.get(convId);
  if (mark?.startMayCome) mark.startMayCome = false;
  else stoppedTurns.delete(convId);
  startedTurns.add(convId);
}

/** A frame of the stopped turn still running at the service: nothing was sent since the stop. */
function isStoppedTail(convId: string | null): convId is string {
  return convId !== null && stoppedTurns.has(convId) && getStreamingMessageId(convId) === null;
}

// ---- helpers -------------------------------------------------------------

function finish(messageId: string): void {
  useChatStore.getState().updateMessage(messageId, { isStreaming: false, status: 'delivered' });
}

function optionsOf(v: unknown): string[] | undefined {
  if (!Array.isArray(v)) return undefined;
  return v.filter((o): o is string => typeof o === 'string' && o.trim() !== '');
}

function positive(v: unknown): number | undefined {
  return typeof v === 'number' && v > 0 ? v : undefined;
}

/** The open question a frame raises, whether as a tool start or as `ask_user`. */
function questionFields(question: string | undefined, message: Incoming): Partial<Message> {
  return {
    waitingForUser: true,
    pendingQuestion: question || '请回复',
    pendingOptions: optionsOf(message.options),
    pendingAskTimeoutSec: positive(message.timeoutSec),
  };
}

function asNumber(v: unknown): number {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
}

function isEmptyValue(v: unknown): boolean {
  return v === undefined || v === null || v === '';
}

function closeRunningSubtasks(conversationId: string, summary: string): void {
  const conv = findConversation(conversationId);
  if (!conv?.subtasks?.some((s) => s.phase === 'running')) return;
  const list = conv.subtasks.map((s): Subtask => {
    if (s.phase !== 'running') return s;
    return { ...s, phase: 'done', summary: s.summary || summary };
  });
  useChatStore.getState().updateConversationSubtasks(conversationId, list);
}

function failUnfinishedTodos(conversationId: string): void {
  const conv = findConversation(conversationId);
  if (!conv?.todos?.some((t) => t.status === 'pending' || t.status === 'in_progress')) return;
  const todos = conv.todos.map((t): Todo =>
    t.status === 'pending' || t.status === 'in_progress' ? { ...t, status: 'failed' } : t,
  );
  useChatStore.getState().updateConversationTodos(conversationId, todos);
}

function nextQueuedOrReload(conversationId: string | null): void {
  const sent = storeLinks().processNextQueued(conversationId ?? undefined);
  if (!sent && conversationId) void useChatStore.getState().loadMessages(conversationId);
}

const QUESTION_CLEARED: Partial<Message> = {
  waitingForUser: false,
  pendingOptions: undefined,
  pendingAskTimeoutSec: undefined,
};

function waitingMessages(conversationId: string | null): Message[] {
  const conv = findConversation(conversationId);
  return conv ? conv.messages.filter((m) => m.waitingForUser === true) : [];
}

const warnedUnknown = new Set<string>();

function warnIfUnknown(convId: string, type: string): void {
  if (warnedUnknown.has(convId) || findConversation(convId) || getStreamingMessageId(convId)) return;
  warnedUnknown.add(convId);
  console.warn('[Chat] 未知会话的消息，已忽略:', convId, type);
}

// ---- the handler ----------------------------------------------------------

/** Folds one service message that arrived on the connection of `conversationId`. */
export function handleAgentMessage(message: Incoming, conversationId?: string | null): void {
  const type = typeof message.type === 'string' ? message.type : '';
  const given = conversationId || useChatStore.getState().currentConversationId || null;
  const convId = given ? resolveConversationId(given) : null;

  if (convId && !isMeetingType(type) && !IGNORED_TYPES.has(type)) warnIfUnknown(convId, type);
  if (type === 'message_update') {
    foldDelta(message, convId);
    return;
  }
  if (convId) flushAgentDeltas(convId);
  if (convId && type !== 'agent_end' && type !== 'error' && !IGNORED_TYPES.has(type) && !isStoppedTail(convId)) stoppedTurns.delete(convId);
  if (convId && (type === 'agent_end' || type === 'error')) startedTurns.delete(convId);
  if (type === 'agent_start') return foldAgentStart(convId);

  switch (type) {
    case 'message_start':
      return foldMessageStart(convId);
    case 'tool_execution_start':
      return foldToolStart(message, convId);
    case 'tool_progress':
      return foldToolProgress(message, convId);
    case 'tool_execution_update':
      return foldToolEvent(convId, 'tool_progress', message.content);
    case 'tool_execution_end':
      return foldToolEvent(convId, 'tool_result', message.result);
    case 'ask_user':
      return foldAskUser(message, convId);
    case 'ask_auto_selected':
      return foldAutoSelected(message, convId);
    case 'ask_expired':
      return foldAskExpired(convId);
    case 'local_read_request':
      return foldLocalRead(message, convId);
    case 'file_download':
      return foldFileDownload(message, convId);
    case 'todo_update': {
      const target = typeof message.conversationId === 'string' && message.conversationId ? message.conversationId : convId;
      if (target) useChatStore.getState().updateConversationTodos(target, toTodoList(message.todos));
      return;
    }
    case 'subtask':
      return foldSubtask(message, convId);
    case 'context_status':
      if (!convId) return;
      useChatStore.getState().setConversationContext(convId, {
        contextTokens: typeof message.tokens === 'number' ? message.tokens : null,
        suggestCompact: Boolean(message.suggestCompact),
        compacting: Boolean(message.compacting),
      });
      return;
    case 'context_compacted':
      return foldCompacted(message, convId);
    case 'agent_end':
      return foldAgentEnd(type, convId);
    case 'error':
      return foldError(message, convId);
    case 'meeting_transcript':
    case 'meeting_error':
    case 'meeting_credit_exhausted':
      return foldMeetingFrame(type, message);
    case 'meeting_started':
    case 'meeting_stopped':
      // The recorder's answers, read by its own listener: known, and nothing for the chat.
      return;
    default:
      if (IGNORED_TYPES.has(type)) return;
      console.warn('[Chat] Unknown message type:', type, message);
  }
}

function foldDelta(message: Incoming, convId: string | null): void {
  if (isStoppedTail(convId)) return;
  const event = message.assistantMessageEvent as Incoming | undefined;
  const kind = event?.type === 'text_delta' ? 'text' : event?.type === 'thinking_delta' ? 'thinking' : null;
  let target = streamingOf(convId);
  if (!target && convId && kind && findConversation(convId)) {
    target = placeholder('recover-', convId, true);
    useChatStore.getState().addMessage(target);
    setStreamingMessageId(convId, target.id);
    console.log('[Chat] recovery streaming placeholder created:', target.id, 'conv:', convId);
  }
  if (!target || !kind || !convId) return;
  stoppedTurns.delete(convId);
  const delta = textOrEmpty(event?.delta);
  if (delta) queueDelta(convId, target.id, kind, delta);
}

function foldMessageStart(convId: string | null): void {
  const m = streamingOf(convId);
  if (!m || m.content.trim() === '') return;
  const store = useChatStore.getState();
  store.appendEvent(m.id, { type: 'tool_progress', content: m.content });
  store.updateMessage(m.id, { content: '' });
}

function foldToolStart(message: Incoming, convId: string | null): void {
  const m = streamingOf(convId);
  if (!m) return;
  const store = useChatStore.getState();
  if (message.toolName === 'ask_user') {
    const keys = ['question', 'prompt', 'query', 'content', 'text', 'message'];
    const question = keys.map((k) => message[k]).find((v): v is string => typeof v === 'string' && v !== '');
    console.log('[WS] ask_user payload:', message);
    store.updateMessage(m.id, questionFields(question, message));
    return;
  }
  store.appendEvent(m.id, { type: 'tool_call', content: toolLabel(message.toolName) });
  store.updateMessage(m.id, {
    toolElapsedSec: 0,
    toolLimitSec: 0,
    toolRunningName: typeof message.toolName === 'string' ? message.toolName : '',
  });
}

function foldToolProgress(message: Incoming, convId: string | null): void {
  const m = streamingOf(convId);
  if (!m) return;
  useChatStore.getState().updateMessage(m.id, {
    toolElapsedSec: asNumber(message.elapsedSec),
    toolLimitSec: asNumber(message.limitSec),
    toolRunningName: typeof message.toolName === 'string' ? message.toolName : '',
  });
}

function foldToolEvent(convId: string | null, type: 'tool_progress' | 'tool_result', content: unknown): void {
  const m = streamingOf(convId);
  if (!m || isEmptyValue(content)) return;
  useChatStore.getState().appendEvent(m.id, { type, content });
}

function foldAskUser(message: Incoming, convId: string | null): void {
  // A stopped turn's question would open its closed reply again.
  if (isStoppedTail(convId)) return;
  const streaming = streamingOf(convId);
  const question = textOrEmpty(message.question);
  console.log('[Chat] ask_user received:', question, 'conv:', convId, 'msgId:', streaming?.id);
  const fields = questionFields(question, message);
  const store = useChatStore.getState();
  if (streaming) {
    store.updateMessage(streaming.id, fields);
    return;
  }
  const last = lastAssistant(convId);
  if (!last || !convId) return;
  console.log('[Chat] ask_user fallback to last assistant msg:', last.id);
  store.updateMessage(last.id, { ...fields, isStreaming: true });
  setStreamingMessageId(convId, last.id);
}

function foldAutoSelected(message: Incoming, convId: string | null): void {
  const answer = message.answer === undefined || message.answer === null ? '' : String(message.answer);
  const timeout = typeof message.timeoutSec === 'number' ? message.timeoutSec : 120;
  const store = useChatStore.getState();
  for (const m of waitingMessages(convId)) {
    store.updateMessage(m.id, { ...QUESTION_CLEARED, askExpired: false, autoSelectedAnswer: answer });
  }
  const minutes = Math.max(1, Math.floor(timeout / 60 + 0.5));
  toast.info(`超过 ${minutes} 分钟未选择，已自动采用推荐项：${answer}`);
}

function foldAskExpired(convId: string | null): void {
  const store = useChatStore.getState();
  for (const m of waitingMessages(convId)) {
    store.updateMessage(m.id, { ...QUESTION_CLEARED, askExpired: true, isStreaming: false, status: 'delivered' });
    if (convId && getStreamingMessageId(convId) === m.id) clearStreamingMessageId(convId);
  }
}

function foldSubtask(message: Incoming, convId: string | null): void {
  const id = textOrEmpty(message.id);
  const conv = findConversation(convId);
  if (!conv || !id) return;
  const list = [...(conv.subtasks ?? [])];
  const index = list.findIndex((s) => s.id === id);
  if (message.phase === 'start') {
    if (index < 0) list.push({ id, description: textOrEmpty(message.description) || '子任务', phase: 'running' });
  } else if (message.phase === 'progress') {
    if (index >= 0) list[index] = { ...list[index], tool: textOrEmpty(message.tool), detail: textOrEmpty(message.detail) };
  } else if (message.phase === 'end') {
    if (index >= 0) {
      const ended: Subtask = { ...list[index], phase: message.ok === true ? 'done' : 'failed', summary: textOrEmpty(message.summary) };
      delete ended.tool;
      delete ended.detail;
      list[index] = ended;
    }
  }
  useChatStore.getState().updateConversationSubtasks(conv.id, list);
}

function foldCompacted(message: Incoming, convId: string | null): void {
  if (convId) useChatStore.getState().setConversationContext(convId, null);
  if (message.ok === true) {
    toast.success(message.source === 'auto' ? '上下文过长，已自动压缩' : '上下文已压缩');
  } else {
    toast.error(`上下文压缩失败：${textOrEmpty(message.message) || '未知错误'}`);
  }
}

/**
 * The end of a stopped turn is dropped. With nothing sent since the stop, the
 * messages queued during the reply go now; a message sent since then waits
 * for its own turn, and the queue with it.
 */
function isStaleEnd(convId: string | null, streaming: Message | undefined): boolean {
  if (!convId || !stoppedTurns.has(convId)) return false;
  stoppedTurns.delete(convId);
  if (streaming === undefined) {
    storeLinks().processNextQueued(convId);
    return true;
  }
  return isUntouchedPlaceholder(streaming);
}

function foldAgentEnd(type: string, convId: string | null): void {
  const streaming = streamingOf(convId);
  console.log('[Chat] end event:', type, 'conv:', convId, 'streamingMsgId:', streaming?.id);
  if (isStaleEnd(convId, streaming)) return;
  if (streaming) {
    if (streaming.waitingForUser === true) return;
    finish(streaming.id);
    if (convId) {
      clearStreamingMessageId(convId);
      markTurnInactive(convId);
    }
    const holder = findStoredMessage(streaming.id)?.conversationId;
    if (holder) {
      closeRunningSubtasks(holder, '已结束');
      failUnfinishedTodos(holder);
    }
    nextQueuedOrReload(convId);
    return;
  }
  if (!convId || !findConversation(convId)) return;
  const target = convId;
  void (async () => {
    const noted = (findConversation(target)?.messages ?? []).filter((m) => m.isStreaming === true).map((m) => m.id);
    await useChatStore.getState().loadMessages(target);
    for (const id of noted) if (findStoredMessage(id)) finish(id);
    clearStreamingMessageId(target);
    markTurnInactive(target);
    closeRunningSubtasks(target, '已结束');
    failUnfinishedTodos(target);
    storeLinks().processNextQueued(target);
  })();
}

function failMessage(m: Message, text: string, conversationId: string | undefined): void {
  useChatStore.getState().updateMessage(m.id, {
    isStreaming: false,
    status: 'error',
    content: text,
    toolRunningName: '',
    toolElapsedSec: 0,
    toolLimitSec: 0,
    waitingForUser: false,
    pendingQuestion: undefined,
    pendingOptions: undefined,
    pendingAskTimeoutSec: undefined,
  });
  if (conversationId) closeRunningSubtasks(conversationId, '已终止');
}

function foldError(message: Incoming, convId: string | null): void {
  const streaming = streamingOf(convId);
  if (isStaleEnd(convId, streaming)) return;
  const listed = convId !== null && findConversation(convId) !== undefined;
  if (convId) markTurnInactive(convId);
  const raw = message.message;
  const text = typeof raw === 'string' ? raw : (JSON.stringify(raw) ?? '处理失败');
  const store = useChatStore.getState();
  if (typeof message.code === 'number') useUIStore.getState().pushBroadcast(message.code, text);
  if (message.code === 452) {
    const home = listed ? convId : streaming ? findStoredMessage(streaming.id)?.conversationId : undefined;
    if (home) {
      store.addMessage({
        id: createUuid(),
        conversationId: home,
        role: 'assistant',
        content: '',
        contentType: 'text',
        status: 'sent',
        timestamp: Date.now(),
        card: 'recharge',
      });
    }
  }
  console.error('[Chat] Error:', text);
  if (streaming) {
    failMessage(streaming, text, findStoredMessage(streaming.id)?.conversationId);
    if (convId) clearStreamingMessageId(convId);
    storeLinks().processNextQueued(convId ?? undefined);
    return;
  }
  const conv = findConversation(convId);
  const still = conv ? [...conv.messages].reverse().find((m) => m.isStreaming === true) : undefined;
  if (!still || !conv) return;
  failMessage(still, text, conv.id);
  markTurnInactive(conv.id);
  storeLinks().processNextQueued(conv.id);
}

/** Test-only: forget gathered pieces, stopped turns and waiting reads. */
export function resetFoldingForTests(): void {
  pending.clear();
  frameScheduled = false;
  stoppedTurns.clear();
  startedTurns.clear();
  warnedUnknown.clear();
  resetLocalReadRequestsForTests();
}
