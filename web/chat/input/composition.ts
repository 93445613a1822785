// Whether an input method is composing in the chat input box. The box sets it; Enter and the
// Escape stop read it. Cleared a tick after the composition ends, so the Enter that confirms a
// candidate still counts as part of it.
let composing = false;
let clearTimer: ReturnType<typeof setTimeout> | undefined;

export function isInputComposing(): boolean {
  return composing;
}

export function compositionStarted(): void {
  clearTimeout(clearTimer);
  composing = true;
}

export function compositionEnded(): void {
  clearTimeout(clearTimer);
  clearTimer = setTimeout(() => {
    composing = false;
  }, 0);
}
