// The chat page's two hooks: the chat itself and the connection behind it.
import { useEffect, useRef } from 'react';
import { useAuthStore } from '../core/session/authStore';
import { useUIStore } from '../core/ui/uiStore';
import {
  agentSocket,
  onConnectionRenamed,
  onTurnInactive,
  setCurrentConversationIdGetter,
  setReadyHandler,
  useConnectionStore,
} from './agentSocket';
import { useChatStore } from './chatStore';
import { handleAgentMessage } from './folding';
import { moveConversationBookkeeping, processNextQueued, sendMessage, sendUserAnswer, useSendStore } from './sending';
import type { Message } from './types';
import { linkEngine } from './wiring';

const NO_MESSAGES: Message[] = [];

export function useChat() {
  const currentConversationId = useChatStore((s) => s.currentConversationId);
  const conversations = useChatStore((s) => s.conversations);
  const setCurrentConversation = useChatStore((s) => s.setCurrentConversation);
  const deleteConversation = useChatStore((s) => s.deleteConversation);
  const messages = useChatStore(
    (s) => s.conversations.find((c) => c.id === s.currentConversationId)?.messages ?? NO_MESSAGES,
  );
  const messageQueue = useUIStore((s) => s.messageQueue);
  const removeQueuedMessage = useUIStore((s) => s.removeQueuedMessage);
  const updateQueuedMessage = useUIStore((s) => s.updateQueuedMessage);
  const uploading = useSendStore((s) => s.uploading);
  const uploadProgress = useSendStore((s) => s.uploadProgress);

  // A stable wrapper: the socket keeps one listener, which calls the latest handler.
  const handlerRef = useRef(handleAgentMessage);
  useEffect(() => {
    handlerRef.current = handleAgentMessage;
  });

  useEffect(() => {
    linkEngine();
    const offMessage = agentSocket.onMessage((message, id) => handlerRef.current(message as never, id));
    const offRename = onConnectionRenamed(moveConversationBookkeeping);
    const offInactive = onTurnInactive((id) => void processNextQueued(id));
    return () => {
      offMessage();
      offRename();
      offInactive();
    };
  }, []);

  return {
    messages,
    sendMessage,
    sendUserAnswer,
    currentConversationId,
    conversations,
    setCurrentConversation,
    deleteConversation,
    messageQueue,
    removeQueuedMessage,
    updateQueuedMessage,
    uploading,
    uploadProgress,
  };
}

export function useAgentConnection(): void {
  const userId = useAuthStore((s) => s.user?.id ?? null);
  useEffect(() => {
    linkEngine();
    setCurrentConversationIdGetter(() => useChatStore.getState().currentConversationId);
    setReadyHandler((sessionId, conversationId) => useChatStore.getState().reconcileConversation(conversationId, sessionId));
    const store = useConnectionStore.getState();
    const off = agentSocket.onStatusChange((status) => {
      if (status === 'connecting') store.setConnecting();
      else if (status === 'connected') store.setConnected();
      else if (status === 'disconnected') store.setDisconnected();
      else store.setError('Connection failed');
    });
    if (useAuthStore.getState().isAuthenticated() && userId) agentSocket.connect();
    return off;
  }, [userId]);
}
