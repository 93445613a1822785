// Ties the socket side to the chat store: what the store and the folding call of the sockets,
// sending and local reads, and the chat-store steps of session resumption.
import { agentSocket, type AgentSocketManager } from './agentSocket';
import { useChatStore } from './chatStore';
import { placeholder } from './frameTargets';
import { isLocalPathGranted, primeHomeDirectory, readGrantedLocalPath } from './localFiles';
import type { ClientMessage } from './protocol';
import { processNextQueued } from './sending';
import { linkStore } from './storeLinks';
import {
  clearStreamingMessageId,
  getStreamingMessageId,
  markTurnActive,
  markTurnInactive,
  setStreamingMessageId,
} from './turnMaps';

function conversation(id: string) {
  return useChatStore.getState().conversations.find((c) => c.id === id) ?? null;
}

let linked = false;

/** Links once per page; later calls change nothing. */
export function linkEngine(): void {
  if (linked) return;
  linked = true;
  linkStore({
    renameConnection: (oldId, newId) => agentSocket.renameConnection(oldId, newId),
    disconnect: (id) => agentSocket.disconnect(id),
    // The folding builds its frames from the protocol's own fields.
    send: (message, id) => agentSocket.send(message as unknown as ClientMessage, id),
    processNextQueued,
    isLocalPathGranted,
    readLocalPath: (path, kind) => readGrantedLocalPath(path, kind),
  });
  linkSessionSteps(agentSocket);
  void primeHomeDirectory();
}

/** The chat-store steps that a manager's session resumption takes. */
export function linkSessionSteps(manager: AgentSocketManager): void {
  manager.setSessionSteps({
    updateConversationTodos: (id, todos) => useChatStore.getState().updateConversationTodos(id, todos),
    markTurnActive: (id, workspaceId) => markTurnActive(id, workspaceId ?? ''),
    markTurnInactive,
    messageCount: (id) => conversation(id)?.messages.length ?? null,
    loadMessages: (id) => useChatStore.getState().loadMessages(id),
    getStreamingMessageId,
    hasMessage: (id, messageId) => conversation(id)?.messages.some((m) => m.id === messageId) ?? false,
    addRecoveryPlaceholder,
    finishStreamingMessage: (id) => {
      const messageId = getStreamingMessageId(id);
      if (messageId) useChatStore.getState().updateMessage(messageId, { isStreaming: false, status: 'delivered' });
      clearStreamingMessageId(id);
    },
  });
}

/**
 * An empty streaming assistant message standing in for a reply that runs on the service while this
 * page has none of it yet; the resumed stream fills it.
 */
export function addRecoveryPlaceholder(conversationId: string): string {
  const message = placeholder(`recover-${conversationId}-`, conversationId, true);
  useChatStore.getState().addMessage(message);
  setStreamingMessageId(conversationId, message.id);
  return message.id;
}
