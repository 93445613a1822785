// The page should feel like a desktop program: no browser context menu on
// plain surfaces, and Backspace/Delete never act outside a text field.

const EDITABLE = 'input, textarea, [contenteditable="true"]';

function insideEditable(target: EventTarget | null): boolean {
  if (!(target instanceof Node)) return false;
  const el = target instanceof Element ? target : target.parentElement;
  return !!el?.closest(EDITABLE);
}

function hasTextSelection(win: Window): boolean {
  const selection = win.getSelection();
  return !!selection && selection.toString().length > 0;
}

/** Installs both rules on the document; the returned function removes them. */
export function installPageRules(doc: Document = document): () => void {
  const win = doc.defaultView ?? window;

  const onContextMenu = (e: MouseEvent) => {
    // Copy and paste stay reachable where the user edits or has selected text.
    if (insideEditable(e.target) || hasTextSelection(win)) return;
    e.preventDefault();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== 'Backspace' && e.key !== 'Delete') return;
    if (insideEditable(e.target)) return;
    e.preventDefault();
  };

  doc.addEventListener('contextmenu', onContextMenu);
  doc.addEventListener('keydown', onKeyDown);
  return () => {
    doc.removeEventListener('contextmenu', onContextMenu);
    doc.removeEventListener('keydown', onKeyDown);
  };
}
