// Escape stops the open conversation's reply, but only while nothing else on the page uses the
// key: an event already handled, focus in another field, an open layer or a composition all keep
// it. There is no stop button; this is the one way to stop from the chat page.
import { useEffect } from 'react';
import {
  getStreamingMessageId,
  isTurnActive,
  setStreamingMessageId,
  stopTurn,
  useChatStore,
} from '../../conversation';
import { isTextField, OPEN_LAYER_SELECTOR } from '../../core/ui/escapeLayers';
import { isInputComposing } from '../../core/ui/composition';

/** The chat input box carries this attribute; focus there does not keep Escape from stopping. */
export const CHAT_INPUT_ATTR = 'data-chat-input';

export { OPEN_LAYER_SELECTOR };

/** A place where Escape belongs to the field: an editable element other than the chat input box. */
function isOtherField(element: Element | null): boolean {
  return element !== null && !element.hasAttribute(CHAT_INPUT_ATTR) && isTextField(element);
}

/** Whether this key press is an Escape that nothing else on the page claims. */
export function escapeIsFree(event: KeyboardEvent, doc: Document = document): boolean {
  if (event.key !== 'Escape') return false;
  if (event.defaultPrevented || event.isComposing || isInputComposing()) return false;
  if (isOtherField(doc.activeElement)) return false;
  return doc.querySelector(OPEN_LAYER_SELECTOR) === null;
}

function hasOpenTasks(todos: { status: string }[] | null): boolean {
  return (todos ?? []).some((t) => t.status === 'pending' || t.status === 'in_progress');
}

/**
 * Stops the open conversation's reply (or its running turn without a reply shown). False when
 * there was nothing to stop.
 */
export function stopOpenConversation(): boolean {
  const chat = useChatStore.getState();
  const id = chat.currentConversationId;
  const conversation = id ? chat.conversations.find((c) => c.id === id) : undefined;
  if (!id || !conversation) return false;
  const message =
    conversation.messages.find((m) => m.isStreaming) ?? conversation.messages.find((m) => m.waitingForUser);
  if (!message) {
    if (!isTurnActive(id) && !hasOpenTasks(conversation.todos)) return false;
    stopTurn(id);
    return true;
  }
  // The engine closes the message its pointer names: make that the one found here.
  if (!message.waitingForUser && getStreamingMessageId(id) !== message.id) setStreamingMessageId(id, message.id);
  stopTurn(id);
  return true;
}

/**
 * Installs the Escape stop on the window while the calling component is mounted. The press is
 * judged twice: as it starts (the window's capture, before any handler) and when it has passed
 * every handler. A field or layer that takes Escape may close itself in its own handler, so by the
 * end neither focus nor the layer is there to show that the key was theirs.
 */
export function useStopKey(): void {
  useEffect(() => {
    const claimed = new WeakSet<KeyboardEvent>();
    const onKeyDownStart = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !escapeIsFree(event)) claimed.add(event);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (claimed.has(event) || !escapeIsFree(event)) return;
      if (stopOpenConversation()) event.preventDefault();
    };
    window.addEventListener('keydown', onKeyDownStart, true);
    window.addEventListener('keydown', onKeyDown);
    return () => {
      window.removeEventListener('keydown', onKeyDownStart, true);
      window.removeEventListener('keydown', onKeyDown);
    };
  }, []);
}
