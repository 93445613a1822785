// Where a service frame lands: its conversation, the message that streams there, the last reply,
// and the placeholder made when a frame needs a message and none is there. Shared by the folding
// and the modules for what a frame asks to do (delivered files, local reads, meetings).
import { findStoredMessage, useChatStore } from './chatStore';
import { getStreamingMessageId } from './turnMaps';
import type { Conversation, Message } from './types';

export type Incoming = Record<string, unknown>;

export function findConversation(id: string | null): Conversation | undefined {
  if (!id) return undefined;
  return useChatStore.getState().conversations.find((c) => c.id === id);
}

export function streamingOf(conversationId: string | null): Message | undefined {
  if (!conversationId) return undefined;
  const id = getStreamingMessageId(conversationId);
  if (!id) return undefined;
  return findStoredMessage(id)?.message;
}

export function lastAssistant(conversationId: string | null): Message | undefined {
  const conv = findConversation(conversationId);
  if (!conv) return undefined;
  for (let i = conv.messages.length - 1; i >= 0; i--) if (conv.messages[i].role === 'assistant') return conv.messages[i];
  return undefined;
}

export function placeholder(prefix: string, conversationId: string, streaming: boolean): Message {
  const now = Date.now();
  return {
    id: `${prefix}${now}`,
    conversationId,
    role: 'assistant',
    content: '',
    contentType: 'text',
    status: 'delivered',
    timestamp: now,
    isStreaming: streaming,
  };
}

export function textOrEmpty(v: unknown): string {
  return typeof v === 'string' ? v : '';
}
