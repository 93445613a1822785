// Escape closes the topmost of the page's own layers: the full-window panels, the dialogs inside
// them and the dialogs a page registers. A press that another layer (a menu, a preview sheet, a
// dialog of its own), a field or an input method has for itself is left to it.
import { useLayoutEffect, useRef } from 'react';

/**
 * Layers that take Escape for themselves while open: dialogs and modals by their roles, menus,
 * and the full-window overlays of the page's families (previews, settings, confirm, sign-in elsewhere).
 * A new layer is covered when it carries one of the roles or `data-escape-layer`.
 */
export const OPEN_LAYER_SELECTOR = [
  '[role="dialog"]',
  '[role="alertdialog"]',
  '[aria-modal="true"]',
  '[role="menu"]',
  '[data-escape-layer]',
  '.settings-overlay',
  '.file-preview-overlay',
  '.img-preview-overlay',
  '.kicked-overlay',
].join(',');

interface Layer {
  /** The layer's dialog element, the one that matches the open-layer selector. */
  element: () => Element | null;
  close: () => void;
}

const layers: Layer[] = [];

/** An element where Escape belongs to what is typed: a text field, a list box or editable text. */
export function isTextField(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement) return true;
  if (element instanceof HTMLInputElement) {
    return !['button', 'submit', 'reset', 'checkbox', 'radio', 'image', 'file', 'range', 'color'].includes(element.type);
  }
  // The attribute too: not every engine reports isContentEditable (the tests' document does not).
  return element instanceof HTMLElement && (element.isContentEditable || element.closest('[contenteditable]:not([contenteditable="false"])') !== null);
}

/** The last opened layer on the page, or a layer inside it (a dialog of a panel opened with it). */
function topmost(): { layer: Layer; element: Element } | null {
  const shown = layers.map((layer) => ({ layer, element: layer.element() })).filter((l): l is { layer: Layer; element: Element } => l.element?.isConnected === true);
  let top = shown.at(-1) ?? null;
  for (let moved = true; top && moved; ) {
    moved = false;
    const inner = shown.findLast((l) => l !== top && top!.element.contains(l.element));
    if (inner) {
      top = inner;
      moved = true;
    }
  }
  return top;
}

function onKeyDown(event: KeyboardEvent): void {
  if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing || event.keyCode === 229) return;
  const top = topmost();
  if (!top) return;
  const ours = layers.map((l) => l.element()).filter((e): e is Element => e !== null);
  // A registered layer's own wrapper (an overlay around its dialog) is part of it, not another layer.
  const isOurs = (element: Element) => ours.some((o) => element === o || element.contains(o));
  const other = Array.from(document.querySelectorAll(OPEN_LAYER_SELECTOR)).some((element) => !isOurs(element));
  if (other || isTextField(document.activeElement)) return;
  // Handled: nothing after this (the chat's stop among them) takes the press.
  event.preventDefault();
  top.layer.close();
}

function register(layer: Layer): () => void {
  if (layers.length === 0) window.addEventListener('keydown', onKeyDown, true);
  layers.push(layer);
  return () => {
    layers.splice(layers.indexOf(layer), 1);
    if (layers.length === 0) window.removeEventListener('keydown', onKeyDown, true);
  };
}

/**
 * While `active`, Escape closes this layer when it is the topmost. `element` names the layer's
 * dialog element (the one with its role); `close` is read anew on each press.
 */
export function useEscapeLayer(element: () => Element | null, close: () => void, active = true): void {
  const latest = useRef({ element, close });
  // Layout effects: the layer takes Escape from the frame it is first drawn in. A plain effect may
  // run a frame after the paint, and a press in between would go to the layer beneath.
  useLayoutEffect(() => {
    latest.current = { element, close };
  });
  useLayoutEffect(() => {
    if (!active) return undefined;
    return register({ element: () => latest.current.element(), close: () => latest.current.close() });
  }, [active]);
}
