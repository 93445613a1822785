// The workspace reset: whenever the signed-in user's workspace is set or changes, every agent
// socket closes, the chat state empties, the workspace's conversations load and its still-running
// conversations resume.
import { useEffect } from 'react';
import {
  addRecoveryPlaceholder,
  agentSocket,
  clearAllStreamingMessageIds,
  getActiveTurnConversations,
  getStreamingMessageId,
  useChatStore,
} from '../../conversation';
import { useAuthStore } from '../../core/session/authStore';
import { useUIStore } from '../../core/ui/uiStore';
import { afterNextFrame } from '../page/afterNextFrame';

/**
 * Re-opens the workspace's running conversations once its list has arrived. Their sockets open
 * after the frame that shows the list: opening one takes the page a while, and nothing is sent
 * before it is ready anyway.
 */
function resumeRunning(workspaceId: string, cancelled: () => boolean): void {
  const chat = useChatStore.getState();
  const listed = new Set(chat.conversations.map((c) => c.id));
  const running = getActiveTurnConversations(workspaceId).filter((id) => listed.has(id));
  if (running.length === 0) {
    const current = chat.currentConversationId;
    if (current) afterNextFrame(() => cancelled() || agentSocket.ensureSession(current));
    return;
  }
  chat.setCurrentConversation(running[0]);
  running.forEach((id, index) => {
    if (getStreamingMessageId(id) === null) addRecoveryPlaceholder(id);
    if (index > 0) void useChatStore.getState().loadMessages(id);
  });
  afterNextFrame(() => cancelled() || running.forEach((id) => agentSocket.ensureSession(id)));
}

// The engine runs one list load at a time and ignores a call meanwhile, so each reset's load waits
// for the previous one (whose late list the engine drops) before it asks. Kept for the page's life,
// not the sidebar's: leaving the chat page and coming back in another workspace is the same case.
let lastLoad: Promise<void> = Promise.resolve();

export function useWorkspaceReset(): void {
  const workspaceId = useAuthStore((s) => s.currentWorkspaceId);

  useEffect(() => {
    if (!workspaceId) return;
    let cancelled = false;
    agentSocket.disconnect();
    useChatStore.setState({ conversations: [], currentConversationId: null, loaded: false });
    useUIStore.setState({ messageQueue: [], isProcessing: false });
    clearAllStreamingMessageIds();
    const load = lastLoad.then(() => {
      if (!cancelled) return useChatStore.getState().loadConversations();
    });
    lastLoad = load;
    void load.then(() => {
      if (!cancelled) resumeRunning(workspaceId, () => cancelled);
    });
    return () => {
      cancelled = true;
    };
  }, [workspaceId]);
}
