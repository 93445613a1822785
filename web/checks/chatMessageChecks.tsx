// A page of the test builds only (VYT_CHECK_PAGES=1): it draws the messages of one conversation of
// the real chat store with the chat page's message items, the confirm question and the toasts, so
// the end-to-end tests can put any state of a message on screen and act on it as a user.
import '../core/styles/base.css';
import './styles/chatMessage.css';
import { createRoot } from 'react-dom/client';
import { MemoMessageItem } from '../chat';
import { useChatStore, type Message } from '../conversation';
import { ConfirmDialogHost } from '../core/notices/ConfirmDialogHost';
import { subscribeToasts, type Toast } from '../core/notices/toast';
import { ToastContainer } from '../core/notices/ToastContainer';
import { useAuthStore } from '../core/session/authStore';
import type { User } from '../core/session/types';
import { applyThemeMode } from '../core/settings/theme';

const CONVERSATION = 'c-check';
const answers: string[] = [];
const toasts: Pick<Toast, 'type' | 'message'>[] = [];
const seenToasts = new Set<number>();

subscribeToasts((list) => {
  for (const t of list) {
    if (seenToasts.has(t.id)) continue;
    seenToasts.add(t.id);
    toasts.push({ type: t.type, message: t.message });
  }
});

const checks = {
  /** Replaces the conversation's messages (their conversation id is set to the page's). */
  show(messages: Message[], conversationId = CONVERSATION) {
    const list = messages.map((m) => ({ ...m, conversationId }));
    useChatStore.setState({
      conversations: [{ id: conversationId, title: '检查', createdAt: 0, updatedAt: 0, messages: list, todos: null, subtasks: null }],
      currentConversationId: conversationId,
    });
  },
  update(id: string, fields: Partial<Message>) {
    useChatStore.getState().updateMessage(id, fields);
  },
  ids(): string[] {
    return useChatStore.getState().conversations[0]?.messages.map((m) => m.id) ?? [];
  },
  signIn(token: string, user: User) {
    useAuthStore.getState().setLogin(token, user, []);
  },
  theme(mode: 'light' | 'dark') {
    applyThemeMode(mode);
  },
  /** What the question cards answered, in order. */
  answers,
  /** Every notice shown, in order. */
  toasts,
};

declare global {
  interface Window {
    __messageChecks?: typeof checks;
  }
}

const answer = (text: string) => void answers.push(text);

function MessageList() {
  const messages = useChatStore((s) => s.conversations[0]?.messages);
  return (
    <div className="check-message-list app-scroll">
      {(messages ?? []).map((m) => (
        <MemoMessageItem key={m.id} msg={m} sendUserAnswer={answer} />
      ))}
    </div>
  );
}

window.__messageChecks = checks;
createRoot(document.getElementById('root')!).render(
  <>
    <MessageList />
    <ConfirmDialogHost />
    <ToastContainer />
  </>,
);
