// The text box's keys: ↑/↓ walk the open conversation's sent texts, Enter sends. Nothing happens
// while an input method composes, so confirming a candidate never sends.
import { useEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import { useUIStore } from '../../core/ui/uiStore';
import { useChatStore } from '../../conversation';
import { isCompositionKey } from '../../core/ui/composition';

const NO_HISTORY: string[] = [];

/** Not browsing: index −1 and no draft. */
const IDLE = { index: -1, draft: '' };

export function useInputHistory(boxRef: RefObject<HTMLTextAreaElement | null>, send: () => void) {
  const conversationId = useChatStore((s) => s.currentConversationId);
  const cursor = useRef({ ...IDLE });

  useEffect(() => {
    cursor.current = { ...IDLE };
  }, [conversationId]);

  const show = (text: string) => {
    useUIStore.getState().setInputText(text);
    // After React wrote the new text into the box.
    requestAnimationFrame(() => {
      const box = boxRef.current;
      if (box) box.setSelectionRange(box.value.length, box.value.length);
    });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (isCompositionKey(event)) return;
    const box = event.currentTarget;
    const ui = useUIStore.getState();
    const history = (conversationId ? ui.inputHistoryMap[conversationId] : undefined) ?? NO_HISTORY;
    const c = cursor.current;

    if (event.key === 'ArrowUp' && !box.value.slice(0, box.selectionStart).includes('\n')) {
      if (history.length === 0) return;
      event.preventDefault();
      if (c.index === -1) {
        c.draft = box.value;
        c.index = history.length - 1;
      } else if (c.index > 0) {
        c.index -= 1;
      }
      show(history[Math.min(c.index, history.length - 1)] ?? '');
      return;
    }

    if (event.key === 'ArrowDown' && !box.value.slice(box.selectionEnd).includes('\n')) {
      if (c.index === -1) return;
      event.preventDefault();
      if (c.index < history.length - 1) {
        c.index += 1;
        show(history[c.index] ?? '');
      } else {
        const draft = c.draft;
        cursor.current = { ...IDLE };
        show(draft);
      }
      return;
    }

    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      if (ui.inputText.trim() || ui.attachments.length > 0) send();
    }
  };

  return {
    onKeyDown,
    /** A user's edit ends browsing. */
    reset: () => {
      cursor.current = { ...IDLE };
    },
  };
}
