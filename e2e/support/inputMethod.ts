// Chinese input as an input method gives it, through the browser's own protocol: the letters are
// composed, and the Enter that confirms the candidate arrives while the composition is open (key
// code 229), as a real input method sends it.
import type { CDPSession } from 'playwright-core';

/** Composes `letters` in the focused field and confirms `text` with Enter. */
export async function confirmWithEnter(cdp: CDPSession, letters: string, text: string): Promise<void> {
  await cdp.send('Input.imeSetComposition', { text: letters, selectionStart: letters.length, selectionEnd: letters.length });
  await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 });
  await cdp.send('Input.insertText', { text });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 229 });
}
