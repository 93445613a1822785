// What the tests of the stream folding share: a conversation with a streaming reply, folding one
// frame and writing its pieces at once, and a clean engine before each test.
import { vi } from 'vitest';
import { useUIStore } from '../../core/ui/uiStore';
import { resetAttachmentCachesForTests } from '../attachmentCache';
import { resetChatStoreForTests, useChatStore } from '../chatStore';
import { flushAgentDeltas, handleAgentMessage, resetFoldingForTests } from '../folding';
import { resetStoreLinksForTests } from '../storeLinks';
import { markTurnActive, resetTurnMapsForTests, setStreamingMessageId } from '../turnMaps';
import type { Conversation, Message } from '../types';

export const C = 'conv-1';

export function msg(id: string, fields: Partial<Message> = {}): Message {
  return { id, conversationId: C, role: 'assistant', content: '', contentType: 'text', status: 'pending', timestamp: 1, isStreaming: true, ...fields };
}

export function conv(fields: Partial<Conversation> = {}): Conversation {
  return { id: C, title: 't', createdAt: 1, updatedAt: 1, messages: [], todos: null, subtasks: null, ...fields };
}

/** A conversation whose reply `live` is streaming. */
export function streamingSetup(fields: Partial<Message> = {}, convFields: Partial<Conversation> = {}): void {
  useChatStore.setState({ conversations: [conv({ messages: [msg('user', { role: 'user', status: 'sent', isStreaming: false }), msg('live', fields)], ...convFields })] });
  setStreamingMessageId(C, 'live');
  markTurnActive(C, 'w');
}

export const fold = (m: Record<string, unknown>, id: string | null = C) => {
  handleAgentMessage(m, id);
  flushAgentDeltas();
};
export const conversation = () => useChatStore.getState().conversations.find((c) => c.id === C) as Conversation;
export const message = (id: string) => conversation().messages.find((m) => m.id === id) as Message;

/** Empties the stores, caches and links the folding writes and reads, and quiets the console. */
export function resetFolding(): void {
  resetChatStoreForTests();
  resetTurnMapsForTests();
  resetAttachmentCachesForTests();
  resetFoldingForTests();
  resetStoreLinksForTests();
  useUIStore.setState({ broadcasts: [], pendingLocalRead: null });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
}
