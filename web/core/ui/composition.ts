// Whether a key press belongs to an input method's composition, one rule for every text field
// with an Enter of its own (the chat input, the question card, renames, new folder names, the
// knowledge base's dialogs): the event's own flag, the key code 229 some
// engines send instead, or a composition under way in the field the key is pressed in. The field's
// mark is cleared a tick after its composition ends, so an Enter that confirms a candidate and comes
// right after the end (some engines send it so) still counts as part of it.
import type { CompositionEvent as ReactCompositionEvent, KeyboardEvent as ReactKeyboardEvent } from 'react';

let composingField: EventTarget | null = null;
let clearTimer: ReturnType<typeof setTimeout> | undefined;

/**
 * Whether a field composes now, or its composition ended less than a tick ago. A field that left
 * the page while composing (a question card answered meanwhile) never reports the end: it no
 * longer counts.
 */
export function isInputComposing(): boolean {
  return composingField instanceof Node && composingField.isConnected;
}

/** A field's `onCompositionStart`. */
export function compositionStarted(event: ReactCompositionEvent): void {
  clearTimeout(clearTimer);
  composingField = event.currentTarget;
}

/** A field's `onCompositionEnd`. */
export function compositionEnded(): void {
  clearTimeout(clearTimer);
  clearTimer = setTimeout(() => {
    composingField = null;
  }, 0);
}

/** Whether the key press is the input method's, not the field's: Enter then neither sends nor walks. */
export function isCompositionKey(event: ReactKeyboardEvent): boolean {
  const native = event.nativeEvent;
  return native.isComposing || native.keyCode === 229 || (event.currentTarget === composingField && isInputComposing());
}

/** The two handlers a field spreads so that its key handler can tell a composition's Enter. */
export const compositionHandlers = { onCompositionStart: compositionStarted, onCompositionEnd: compositionEnded } as const;

