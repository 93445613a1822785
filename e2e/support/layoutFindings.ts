// What a screen shows wrongly by its layout, found in the page itself. The function carries no
// imports and no helpers from outside it, so it can be sent as source into any engine's page: into
// Chromium through playwright, or into the program's WebKit as a script.

export interface LayoutFinding {
  kind: 'clipped' | 'squeezed' | 'covered' | 'dialog';
  /** The element, as "tag.class "text"". */
  what: string;
  detail: string;
}

/**
 * - clipped: text cut by a box that hides its overflow, is no scroller, and shows no ellipsis
 *   for that cut (one line cut sideways under text-overflow: ellipsis, or lines cut under a line clamp),
 *   and a field's placeholder longer than the field;
 * - squeezed: an icon drawn narrower or shorter than the shape it was drawn for;
 * - covered: a control whose centre is taken by another element (only those of the topmost open
 *   dialog or menu while one is open);
 * - dialog: a dialog that passes the window's edges.
 */
export function layoutFindings(): LayoutFinding[] {
  const findings: LayoutFinding[] = [];
  const vw = window.innerWidth;
  const vh = window.innerHeight;
  const SLACK = 1;

  const describe = (el: Element): string => {
    const cls = typeof el.className === 'string' ? el.className.trim().split(/\s+/).filter(Boolean).slice(0, 2).join('.') : '';
    const label = el.getAttribute('aria-label') ?? el.getAttribute('title') ?? el.textContent ?? '';
    return `${el.tagName.toLowerCase()}${cls ? `.${cls}` : ''} "${label.replace(/\s+/g, ' ').trim().slice(0, 40)}"`;
  };
  const shown = (el: Element): boolean => {
    if (el.getClientRects().length === 0) return false;
    if (getComputedStyle(el).visibility !== 'visible') return false;
    for (let a: Element | null = el; a; a = a.parentElement) {
      if (Number(getComputedStyle(a).opacity) === 0) return false;
    }
    return true;
  };
  // Accessible-only text: a box of a pixel or two, or cut to nothing on purpose.
  const hiddenOnPurpose = (el: Element, r: DOMRect, s: CSSStyleDeclaration): boolean =>
    r.width <= 2 || r.height <= 2 || (s.clip !== 'auto' && s.clip !== '') || (s.clipPath !== 'none' && s.clipPath !== '');

  // --- Clipped text: every text node is measured against the nearest box that cuts it.
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  const reported = new Set<Element>();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent || node.textContent.trim() === '') continue;
    const parent = node.parentElement;
    if (!parent || parent.closest('input, textarea, select, option, script, style, svg, [aria-hidden="true"]')) continue;
    if (!shown(parent)) continue;
    range.selectNodeContents(node);
    const lines = Array.from(range.getClientRects()).filter((r) => r.width > 0.5 && r.height > 0.5);
    if (lines.length === 0) continue;
    // The nearest ancestor that cuts: one whose overflow is not visible.
    let box: Element | null = parent;
    let style: CSSStyleDeclaration | null = null;
    for (; box && box !== document.documentElement; box = box.parentElement) {
      const s = getComputedStyle(box);
      if (s.overflowX !== 'visible' || s.overflowY !== 'visible') {
        style = s;
        break;
      }
    }
    if (!box || !style || box === document.documentElement || reported.has(box)) continue;
    const scrolls = (v: string) => v === 'auto' || v === 'scroll';
    const b = box.getBoundingClientRect();
    if (hiddenOnPurpose(box, b, style)) continue;
    // A box folded shut (a collapsed section) hides on purpose.
    if (box.clientHeight < 2 || box.clientWidth < 2) continue;
    // The padding box: where content is cut.
    const bl = b.left + box.clientLeft;
    const bt = b.top + box.clientTop;
    const br = bl + box.clientWidth;
    const bb = bt + box.clientHeight;
    const cutX = !scrolls(style.overflowX) && lines.some((r) => r.left < bl - SLACK || r.right > br + SLACK);
    const cutY = !scrolls(style.overflowY) && lines.some((r) => r.top < bt - SLACK || r.bottom > bb + SLACK);
    if (!cutX && !cutY) continue;
    // Cut on purpose: one line run out sideways under an ellipsis, or lines under a clamp.
    // (An ellipsised line comes as two boxes on the same top: the whole run and the part shown.)
    const oneLine = new Set(lines.map((r) => Math.round(r.top))).size === 1;
    const ellipsis = style.textOverflow === 'ellipsis' && oneLine && !cutY;
    const clamp = style.webkitLineClamp !== 'none' && style.webkitLineClamp !== '' && !cutX;
    if (ellipsis || clamp) continue;
    // A text past the box's end that the box scrolls to is not cut (a scroller in one direction).
    reported.add(box);
    const text = node.textContent.replace(/\s+/g, ' ').trim().slice(0, 40);
    const widest = Math.max(...lines.map((r) => r.right)) - Math.min(...lines.map((r) => r.left));
    const tallest = Math.max(...lines.map((r) => r.bottom)) - Math.min(...lines.map((r) => r.top));
    findings.push({
      kind: 'clipped',
      what: describe(box),
      detail: `"${text}" (${Math.round(widest)}x${Math.round(tallest)}) cut ${cutX ? 'sideways' : ''}${cutX && cutY ? ' and ' : ''}${cutY ? 'below or above' : ''} by a ${Math.round(b.width)}x${Math.round(b.height)} box`,
    });
  }

  // A field's placeholder is text too: cut by the field's own box unless it ends in an ellipsis.
  const measure = document.createElement('canvas').getContext('2d');
  for (const field of Array.from(document.querySelectorAll<HTMLInputElement>('input[placeholder]'))) {
    if (!measure || field.value !== '' || !field.placeholder || !shown(field)) continue;
    const s = getComputedStyle(field);
    const placeholder = getComputedStyle(field, '::placeholder');
    if (placeholder.textOverflow === 'ellipsis' || s.textOverflow === 'ellipsis') continue;
    measure.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
    const room = field.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
    const width = measure.measureText(field.placeholder).width;
    if (width > room + SLACK) {
      findings.push({ kind: 'clipped', what: describe(field), detail: `placeholder "${field.placeholder.slice(0, 40)}" (${Math.round(width)} px) cut by a field of ${Math.round(room)} px` });
    }
  }

  // --- Squeezed icons: drawn at another shape than their own.
  for (const el of Array.from(document.querySelectorAll('svg, img'))) {
    if (el.parentElement?.closest('svg') || !shown(el)) continue;
    const r = el.getBoundingClientRect();
    let w = 0;
    let h = 0;
    if (el instanceof HTMLImageElement) {
      if (!el.complete || el.naturalWidth === 0 || getComputedStyle(el).objectFit !== 'fill') continue;
      w = el.naturalWidth;
      h = el.naturalHeight;
    } else {
      const vb = (el as SVGSVGElement).viewBox?.baseVal;
      const aw = Number(el.getAttribute('width'));
      const ah = Number(el.getAttribute('height'));
      if (aw > 0 && ah > 0) [w, h] = [aw, ah];
      else if (vb && vb.width > 0 && vb.height > 0) [w, h] = [vb.width, vb.height];
      else continue;
      // An SVG keeps its shape inside a box of another one unless told not to.
      if ((el.getAttribute('preserveAspectRatio') ?? '') !== 'none' && !(aw > 0 && ah > 0)) continue;
    }
    // Only icon-sized pictures: a picture is laid out as the page decides.
    if (w > 64 || h > 64) continue;
    const expectedW = (r.height * w) / h;
    if (r.width < expectedW - SLACK - 0.5 || r.height < (r.width * h) / w - SLACK - 0.5) {
      findings.push({ kind: 'squeezed', what: describe(el.closest('button, a, [role], li, div') ?? el), detail: `${w}x${h} drawn at ${r.width.toFixed(1)}x${r.height.toFixed(1)}` });
    }
  }

  // --- Covered controls.
  const layerSelector = '[role="dialog"], [role="alertdialog"], dialog[open], [aria-modal="true"], [role="menu"], [role="listbox"]';
  const layers = Array.from(document.querySelectorAll(layerSelector)).filter(shown);
  // The topmost open layer is the one the window's hit test reaches over its own middle.
  const onTop = (layer: Element): boolean => {
    const r = layer.getBoundingClientRect();
    const hit = document.elementFromPoint(Math.min(Math.max(r.left + r.width / 2, 0), vw - 1), Math.min(Math.max(r.top + Math.min(r.height / 2, 20), 0), vh - 1));
    return !!hit && (layer.contains(hit) || hit.contains(layer));
  };
  // A layer opened inside another (a dialog over a full-window panel) is the one on top.
  const reached = layers.filter(onTop);
  const topLayers = reached.filter((l) => !reached.some((o) => o !== l && l.contains(o)));
  const controlSelector = 'button, a[href], input:not([type="hidden"]), select, textarea, summary, [role="button"], [role="tab"], [role="menuitem"], [role="menuitemradio"], [role="option"], [role="switch"], [role="checkbox"], [role="radio"], [role="link"]';
  for (const el of Array.from(document.querySelectorAll<HTMLElement>(controlSelector))) {
    if (topLayers.length > 0 ? !topLayers.some((l) => l.contains(el)) : layers.some((l) => l.contains(el))) continue;
    if (el.parentElement?.closest(controlSelector)) continue;
    if ((el as HTMLButtonElement).disabled || el.getAttribute('aria-disabled') === 'true' || el.closest('[inert]')) continue;
    if (!shown(el)) continue;
    const s = getComputedStyle(el);
    if (s.pointerEvents === 'none') continue;
    const r = el.getBoundingClientRect();
    if (hiddenOnPurpose(el, r, s)) continue;
    // The part not cut by the boxes around it nor the window.
    let box = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    for (let a = el.parentElement; a && box.right > box.left && box.bottom > box.top; a = a.parentElement) {
      const as = getComputedStyle(a);
      if (as.overflowX === 'visible' && as.overflowY === 'visible') continue;
      const c = a.getBoundingClientRect();
      box = { left: Math.max(box.left, c.left), top: Math.max(box.top, c.top), right: Math.min(box.right, c.right), bottom: Math.min(box.bottom, c.bottom) };
    }
    box = { left: Math.max(box.left, 0), top: Math.max(box.top, 0), right: Math.min(box.right, vw), bottom: Math.min(box.bottom, vh) };
    if (box.right - box.left < 2 || box.bottom - box.top < 2) continue;
    const x = (box.left + box.right) / 2;
    const y = (box.top + box.bottom) / 2;
    const hit = document.elementFromPoint(x, y);
    if (!hit || el.contains(hit)) continue;
    // A field's own label passes the click on.
    if (hit instanceof HTMLLabelElement && (hit.control === el || hit.contains(el))) continue;
    if (hit.closest('label')?.contains(el)) continue;
    findings.push({ kind: 'covered', what: describe(el), detail: `at ${Math.round(x)},${Math.round(y)} under ${describe(hit)}` });
  }

  // --- Dialogs past the window.
  for (const el of Array.from(document.querySelectorAll('[role="dialog"], [role="alertdialog"], dialog[open]')).filter(shown)) {
    const r = el.getBoundingClientRect();
    if (r.left < -SLACK || r.top < -SLACK || r.right > vw + SLACK || r.bottom > vh + SLACK) {
      findings.push({ kind: 'dialog', what: describe(el), detail: `${Math.round(r.width)}x${Math.round(r.height)} at ${Math.round(r.left)},${Math.round(r.top)} in a ${vw}x${vh} window` });
    }
  }
  return findings;
}
