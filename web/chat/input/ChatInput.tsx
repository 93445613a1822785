// The input area under the message list: queue, waiting attachments, upload progress, compaction
// control and the input box.
import type { ReactNode, RefObject } from 'react';

export interface ChatInputProps {
  /** Called right before a send, so the page follows the list's end. */
  onBeforeSend: () => void;
  /** The text box, so the page can focus it (after a template was written into it). */
  textareaRef?: RefObject<HTMLTextAreaElement | null>;
  /** Drawn right of the input box (the meeting buttons). */
  trailing?: ReactNode;
}

export function ChatInput(props: ChatInputProps) {
  void props;
  return null;
}

/**
 * Escape stops the open conversation's reply while nothing else uses the key; the page installs it
 * once while mounted.
 */
export function useStopKey(): void {}

/**
 * Files dragged onto `target` (from the page) or dropped onto the window (from other programs, in the
 * desktop shell) become attachments; `isDragging` drives the drop zone's look.
 */
export function useAttachmentDrop(target: RefObject<HTMLElement | null>, enabled: boolean): { isDragging: boolean } {
  void target;
  void enabled;
  return { isDragging: false };
}
