// A turn as the user starts it: the send, the uploads of large files first, the send queue while
// a reply streams, answers to the agent's questions, stop and compaction.
import { create } from 'zustand';
import { uploadWithProgress } from '../core/api/request';
import { createUuid } from '../core/api/uuid';
import { toast } from '../core/notices/toast';
import { useAuthStore } from '../core/session/authStore';
import type { Attachment } from '../core/ui/types';
import { INPUT_HISTORY_LIMIT, useUIStore } from '../core/ui/uiStore';
import { agentSocket } from './agentSocket';
import { cacheAttachmentData, cacheAttachmentFile } from './attachmentCache';
import { useChatStore } from './chatStore';
import { flushAgentDeltas, noteTurnStarting, noteTurnStopped } from './folding';
import type { FileMessage } from './protocol';
import {
  clearStreamingMessageId,
  getStreamingMessageId,
  markTurnActive,
  markTurnInactive,
  renameActiveTurn,
  resolveConversationId,
  setStreamingMessageId,
} from './turnMaps';
import type { Message } from './types';
import { messageOf } from '../core/api/apiError';

export const UPLOAD_BUSY_TEXT = '文件正在上传，请稍候…';
export const STOPPED_TEXT = '⏹ 已终止任务';
/** Files above this size are held as file objects and go through the chat upload first. */
export const LARGE_FILE_BYTES = 16 * 1024 * 1024;

export interface UploadProgress {
  name: string;
  percent: number;
  index: number;
  total: number;
}

interface SendState {
  uploading: boolean;
  uploadProgress: UploadProgress | null;
}

/**
 * Resolves once what was put on the page has been drawn: after the paint of the frame that follows
 * the next (a render scheduled now may miss the first). A hidden page draws nothing and waits for
 * nothing; a page that draws no frame in a second is not waited for longer.
 */
function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== 'function' || document.visibilityState === 'hidden') {
      resolve();
      return;
    }
    const timer = setTimeout(resolve, 1000);
    requestAnimationFrame(() =>
      requestAnimationFrame(() =>
        setTimeout(() => {
          clearTimeout(timer);
          resolve();
        }, 0),
      ),
    );
  });
}

/** Upload state of the send under way; one dispatch runs at a time on the page. */
export const useSendStore = create<SendState>()(() => ({ uploading: false, uploadProgress: null }));

let dispatching = false;
/** Conversations whose next queued message was put back while a dispatch ran. */
const deferred = new Set<string | undefined>();

function conversationMessages(conversationId: string | null): Message[] {
  if (!conversationId) return [];
  return useChatStore.getState().conversations.find((c) => c.id === conversationId)?.messages ?? [];
}

function streams(conversationId: string): boolean {
  const id = getStreamingMessageId(conversationId);
  return id !== null && conversationMessages(conversationId).some((m) => m.id === id);
}

function contentTypeOf(attachments: Attachment[]): string {
  if (attachments.length === 0) return 'text';
  return attachments.some((a) => a.type === 'image') ? 'mixed' : 'file';
}

function uploadedFileName(a: Attachment): string {
  return a.file?.name ?? a.name;
}

interface UploadReply {
  serverPath?: unknown;
  size?: unknown;
  mimeType?: unknown;
}

/** Uploads the attachments that hold a file and no server path yet; false after the first failure. */
async function uploadLarge(attachments: Attachment[], conversationId: string): Promise<boolean> {
  const pending = attachments.filter((a) => a.file && !a.serverPath);
  if (pending.length === 0) return true;
  useSendStore.setState({ uploading: true });
  toast.info(pending.length === 1 ? `正在上传「${pending[0]!.name}」…` : `正在上传 ${pending.length} 个文件…`);
  for (const [i, attachment] of pending.entries()) {
    const progress = (percent: number) =>
      useSendStore.setState({ uploadProgress: { name: attachment.name, percent, index: i + 1, total: pending.length } });
    progress(0);
    const form = new FormData();
    form.append('file', attachment.file!, uploadedFileName(attachment));
    try {
      const reply = await uploadWithProgress<UploadReply>(
        `/api/files/chat-upload?sessionId=${encodeURIComponent(conversationId)}`,
        form,
        (fraction) => progress(Math.round(fraction * 100)),
      );
      if (typeof reply?.serverPath !== 'string' || !reply.serverPath) throw new Error('上传失败');
      // Changed in place: a queued copy or a retry sees the file as uploaded.
      attachment.serverPath = reply.serverPath;
      if (typeof reply.size === 'number') attachment.size = reply.size;
      if (typeof reply.mimeType === 'string' && reply.mimeType) attachment.mimeType = reply.mimeType;
      cacheAttachmentFile(resolveConversationId(conversationId), attachment.name, attachment.file!);
    } catch (err) {
      toast.error(`文件「${attachment.name}」上传失败：${messageOf(err, '请稍后重试')}`);
      return false;
    }
  }
  return true;
}

/**
 * Sends one user message now: uploads first, then the user's record, the waiting placeholder and
 * one `file` per attachment or one `chat`. False when refused or an upload failed.
 */
export async function dispatchChatMessage(
  text: string,
  attachments: Attachment[],
  conversationId?: string,
): Promise<boolean> {
  if (dispatching) {
    toast.info(UPLOAD_BUSY_TEXT);
    return false;
  }
  dispatching = true;
  try {
    const chat = useChatStore.getState();
    let target = conversationId ?? chat.currentConversationId ?? null;
    if (!target) target = chat.createConversation();
    agentSocket.ensureSession(target);

    const toUpload = attachments.filter((a) => a.file && !a.serverPath);
    if (!(await uploadLarge(attachments, target))) return false;
    // The service's ready may have renamed the conversation during the uploads.
    target = resolveConversationId(target);
    if (toUpload.length > 0) {
      toast.success(toUpload.length === 1 ? `「${toUpload[0]!.name}」上传完成，正在发送…` : `${toUpload.length} 个文件上传完成，正在发送…`);
      // Sending a large inline attachment beside it takes the page a while: the notice is drawn first.
      await afterPaint();
      target = resolveConversationId(target);
    }

    markTurnActive(target, useAuthStore.getState().currentWorkspaceId ?? '');
    if (text.trim() && conversationId === undefined) useUIStore.getState().pushInputHistory(target, text);

    const now = Date.now();
    const store = useChatStore.getState();
    const user: Message = {
      id: createUuid(),
      conversationId: target,
      role: 'user',
      content: text,
      contentType: contentTypeOf(attachments),
      status: 'sent',
      timestamp: now,
    };
    if (attachments.length > 0) user.attachments = attachments.map((a) => ({ ...a }));
    store.addMessage(user);
    const placeholderId = `waiting-${now}`;
    store.addMessage({
      id: placeholderId,
      conversationId: target,
      role: 'assistant',
      content: '',
      contentType: 'text',
      status: 'pending',
      timestamp: now,
      isStreaming: true,
    });
    setStreamingMessageId(target, placeholderId);
    noteTurnStarting(target);
    useUIStore.getState().setProcessing(true);

    for (const a of attachments) {
      if (a.data) cacheAttachmentData(target, a.name, a.data);
      const message: FileMessage = {
        type: 'file',
        filename: a.name,
        content: a.serverPath ? '' : a.data,
        size: a.size,
        mimeType: a.mimeType,
      };
      if (a.serverPath) message.serverPath = a.serverPath;
      if (text) message.description = text;
      agentSocket.send(message, target);
    }
    if (attachments.length === 0) agentSocket.send({ type: 'chat', content: text, images: [] }, target);
    return true;
  } finally {
    dispatching = false;
    useSendStore.setState({ uploading: false, uploadProgress: null });
    const waiting = [...deferred];
    deferred.clear();
    for (const id of waiting) if (id === undefined || !streams(resolveConversationId(id))) processNextQueued(id);
  }
}

/** Sends the conversation's next queued message (any conversation's without an id). */
export function processNextQueued(conversationId?: string): boolean {
  const ui = useUIStore.getState();
  const next = conversationId !== undefined ? ui.dequeueMessageFor(conversationId) : ui.dequeueMessage();
  if (!next) {
    ui.setProcessing(false);
    return false;
  }
  if (dispatching) {
    // Another send still uploads: the message goes back to the head of the queue, not lost.
    useUIStore.setState({ messageQueue: [next, ...useUIStore.getState().messageQueue] });
    deferred.add(conversationId);
    return true;
  }
  void dispatchChatMessage(next.text, next.attachments, next.conversationId);
  return true;
}

const QUESTION_FIELDS: Partial<Message> = {
  waitingForUser: undefined,
  pendingQuestion: undefined,
  pendingOptions: undefined,
  pendingAskTimeoutSec: undefined,
};

/** Sends what the input holds, or queues it while the open conversation's reply streams. */
export async function sendMessage(): Promise<void> {
  const ui = useUIStore.getState();
  const text = ui.inputText.trim();
  const attachments = ui.attachments;
  if (!text && attachments.length === 0) return;

  const chat = useChatStore.getState();
  const current = chat.currentConversationId;
  let freed = false;
  if (current) {
    const streamingId = getStreamingMessageId(current);
    for (const m of conversationMessages(current)) {
      if (m.askExpired && m.id === streamingId) {
        clearStreamingMessageId(current);
        chat.updateMessage(m.id, { isStreaming: false, status: 'delivered' });
        freed = true;
      }
      if (m.waitingForUser) {
        clearStreamingMessageId(current);
        chat.updateMessage(m.id, { ...QUESTION_FIELDS, isStreaming: false, status: 'delivered' });
        freed = true;
      }
    }
  }

  if (!freed && current && streams(current)) {
    if (text) ui.pushInputHistory(current, text);
    ui.enqueueMessage({ id: createUuid(), conversationId: current, text, attachments: [...attachments] });
    ui.resetInput();
    return;
  }
  if (await dispatchChatMessage(text, attachments)) useUIStore.getState().resetInput();
}

/** Answers the agent's question on the open conversation (a new one when none is open). */
export function sendUserAnswer(answer: string): void {
  const chat = useChatStore.getState();
  const target = chat.currentConversationId ?? chat.createConversation();
  agentSocket.send({ type: 'user_answer', answer }, target);
  const streamingId = getStreamingMessageId(target);
  if (streamingId) chat.updateMessage(streamingId, QUESTION_FIELDS);
}

/**
 * Stops the conversation's running turn: `abort` on the wire and the reply closed here. The next
 * queued message waits for the service's end of the stopped turn.
 */
export function stopTurn(conversationId: string): void {
  agentSocket.send({ type: 'abort' }, conversationId);
  // Text still waiting for the next frame came before the stop: it goes in ahead of the note
  // (all of it, whichever id of the conversation it was gathered under).
  flushAgentDeltas();
  noteTurnStopped(conversationId);
  const chat = useChatStore.getState();
  const streamingId = getStreamingMessageId(conversationId);
  for (const m of conversationMessages(conversationId)) {
    if (m.id !== streamingId && !m.waitingForUser) continue;
    chat.updateMessage(m.id, {
      ...QUESTION_FIELDS,
      content: m.content ? `${m.content}\n\n${STOPPED_TEXT}` : STOPPED_TEXT,
      isStreaming: false,
      status: 'delivered',
      toolRunningName: undefined,
      toolElapsedSec: undefined,
      toolLimitSec: undefined,
    });
  }
  chat.updateConversationTodos(conversationId, null);
  clearStreamingMessageId(conversationId);
  markTurnInactive(conversationId);
}

/** Asks the service to compact the conversation's context. */
export function requestCompaction(conversationId: string): void {
  agentSocket.send({ type: 'compact_context' }, conversationId);
}

/** After the service renamed a conversation: its pointer, running turn and queued messages follow. */
export function moveConversationBookkeeping(oldId: string, newId: string): void {
  const streamingId = getStreamingMessageId(oldId);
  if (streamingId) {
    clearStreamingMessageId(oldId);
    setStreamingMessageId(newId, streamingId);
  }
  renameActiveTurn(oldId, newId);
  const queue = useUIStore.getState().messageQueue;
  if (queue.some((m) => m.conversationId === oldId)) {
    useUIStore.setState({ messageQueue: queue.map((m) => (m.conversationId === oldId ? { ...m, conversationId: newId } : m)) });
  }
  // The texts sent before the rename stay in the conversation's history, ahead of later ones.
  const { inputHistoryMap } = useUIStore.getState();
  const moved = inputHistoryMap[oldId];
  if (moved) {
    const rest = { ...inputHistoryMap };
    delete rest[oldId];
    useUIStore.setState({ inputHistoryMap: { ...rest, [newId]: [...moved, ...(rest[newId] ?? [])].slice(-INPUT_HISTORY_LIMIT) } });
  }
}

/** Test-only: forget a dispatch that a test left hanging. */
export function resetSendingForTests(): void {
  dispatching = false;
  deferred.clear();
  useSendStore.setState({ uploading: false, uploadProgress: null });
}
