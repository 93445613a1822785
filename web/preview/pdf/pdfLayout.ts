// The arithmetic of the PDF preview, without pdf.js or the page: zoom steps and label, how many
// device pixels a page's canvas gets, and where the scroll goes when the zoom changes.

export const PREVIEW_ZOOM_MIN = 0.5;
export const PREVIEW_ZOOM_MAX = 4;
export const PREVIEW_ZOOM_STEP = 0.2;

/**
 * Pixels one page canvas may hold: 2^24 (64 MiB of RGBA), the limit pdf.js's own viewer long used.
 * An A4 page stays at the full ratio of a 2x screen up to about 280 %; beyond, it is drawn at a
 * lower ratio with the same CSS size, so no page needs hundreds of MB.
 */
export const MAX_CANVAS_PIXELS = 16_777_216;
/** Longest side of a page canvas: web views refuse larger canvases, or draw them blank. */
export const MAX_CANVAS_SIDE = 16_384;

const round2 = (value: number) => Math.round(value * 100) / 100;

export function zoomIn(scale: number): number {
  return Math.min(PREVIEW_ZOOM_MAX, round2(scale + PREVIEW_ZOOM_STEP));
}

export function zoomOut(scale: number): number {
  return Math.max(PREVIEW_ZOOM_MIN, round2(scale - PREVIEW_ZOOM_STEP));
}

export function zoomLabel(scale: number): string {
  return `${Math.round(scale * 100)}%`;
}

/** The window's device pixel ratio, or 1 when it is not known. */
export function devicePixelRatioOf(value: number | undefined): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 1;
}

/**
 * Device pixels per CSS pixel for a page canvas of the given CSS size: the screen's ratio, lowered
 * only as far as the pixel budget and the side limit ask.
 */
export function canvasRatio(
  cssWidth: number,
  cssHeight: number,
  pixelRatio: number,
  maxPixels: number = MAX_CANVAS_PIXELS,
  maxSide: number = MAX_CANVAS_SIDE,
): number {
  let ratio = devicePixelRatioOf(pixelRatio);
  if (!(cssWidth > 0) || !(cssHeight > 0)) return ratio;
  if (cssWidth * cssHeight * ratio * ratio > maxPixels) ratio = Math.sqrt(maxPixels / (cssWidth * cssHeight));
  const longest = Math.max(cssWidth, cssHeight);
  if (longest * ratio > maxSide) ratio = maxSide / longest;
  return ratio;
}

export interface ScrollBox {
  scrollTop: number;
  scrollLeft: number;
  clientHeight: number;
  clientWidth: number;
  scrollHeight: number;
  scrollWidth: number;
}

/** Where the middle of the view lies, as fractions of the scrolled content. */
export function viewCentre(box: ScrollBox): { x: number; y: number } {
  const along = (offset: number, client: number, total: number) => (total > 0 ? (offset + client / 2) / total : 0);
  return {
    x: along(box.scrollLeft, box.clientWidth, box.scrollWidth),
    y: along(box.scrollTop, box.clientHeight, box.scrollHeight),
  };
}

/** The scroll offsets that put the same point of the content (now resized) back in the middle. */
export function scrollForCentre(centre: { x: number; y: number }, box: ScrollBox): { top: number; left: number } {
  const offset = (fraction: number, client: number, total: number) =>
    Math.max(0, Math.min(total - client, Math.round(fraction * total - client / 2)));
  return {
    top: offset(centre.y, box.clientHeight, box.scrollHeight),
    left: offset(centre.x, box.clientWidth, box.scrollWidth),
  };
}
