// A page of the test builds only (VYT_CHECK_PAGES=1): the chat input against the real stores and
// the agent sockets of the signed-in session, with a bare message list that takes drops, so the
// end-to-end tests drive the input as a user does before the chat page hosts it.
import '../core/styles/base.css';
import './styles/chatInput.css';
import { useRef } from 'react';
import { createRoot } from 'react-dom/client';
import { ChatInput, extractLocalDocumentText, useAttachmentDrop, useStopKey } from '../chat';
import { useChat, useAgentConnection, useChatStore, useSendStore } from '../conversation';
import { mountConfirmRoot, mountToastRoot } from '../core/notices/mountRoots';
import { hasRestored, onRestored } from '../core/session/authStore';
import { applyThemeMode } from '../core/settings/theme';
import { useUIStore } from '../core/ui/uiStore';

let followed = 0;

const checks = {
  chat: useChatStore,
  ui: useUIStore,
  send: useSendStore,
  applyThemeMode,
  /** The text the agent's local reads get of a document, from its bytes in Base64. */
  documentText: (base64: string, extension: string) =>
    extractLocalDocumentText(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)), extension),
  /** How many sends told the page to follow the list's end. */
  followed: () => followed,
};

declare global {
  interface Window {
    __chatInputChecks?: typeof checks;
  }
}

function Harness() {
  const { messages } = useChat();
  useAgentConnection();
  useStopKey();
  const listRef = useRef<HTMLDivElement | null>(null);
  const { isDragging } = useAttachmentDrop(listRef, true);
  return (
    <div className="checks-chat">
      <div ref={listRef} className="checks-chat-list" data-dragging={isDragging ? 'true' : 'false'}>
        {messages.map((m) => (
          <div key={m.id} className="checks-chat-message" data-role={m.role} data-streaming={m.isStreaming ? 'true' : 'false'}>
            {m.content}
          </div>
        ))}
      </div>
      <ChatInput onBeforeSend={() => void (followed += 1)} />
    </div>
  );
}

function start() {
  createRoot(document.getElementById('root')!).render(<Harness />);
  mountToastRoot();
  mountConfirmRoot();
  window.__chatInputChecks = checks;
}

applyThemeMode(new URLSearchParams(location.search).get('theme') === 'light' ? 'light' : 'dark');
if (hasRestored()) start();
else onRestored(start);
