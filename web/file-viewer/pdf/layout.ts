// The arithmetic of the PDF view: zoom and rotation steps, page scale and box sizes, the summary,
// the blank-page test and the reason shown for a file that does not open. No pdf.js in here.
import type { ViewerFit, ViewerSize } from '../types';
import { PDF_TEXTS } from './texts';

export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 4;
export const ZOOM_STEP = 0.15;
export const SCALE_MIN = 0.05;
export const SCALE_MAX = 5;
export const OUTPUT_RATIO_MAX = 2.5;
/** Beyond this many pages, pages far from the view are dropped again. */
export const UNLOAD_ABOVE_PAGES = 8;

export const PDF_COMMANDS = ['zoom-in', 'zoom-out', 'zoom-reset', 'rotate-right', 'rotate-left'] as const;
export type PdfCommand = (typeof PDF_COMMANDS)[number];

export interface ViewState {
  zoom: number;
  /** 0, 90, 180 or 270. */
  rotation: number;
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

export function clampPdfZoom(zoom: number | undefined): number {
  const value = typeof zoom === 'number' && Number.isFinite(zoom) ? zoom : 1;
  return clamp(value, ZOOM_MIN, ZOOM_MAX);
}

export function normalizeRotation(degrees: number): number {
  return ((degrees % 360) + 360) % 360;
}

export function isPdfCommand(name: string): name is PdfCommand {
  return (PDF_COMMANDS as readonly string[]).includes(name);
}

/** The state after a viewer command; null for a command the view does not answer. */
export function applyViewCommand(state: ViewState, name: string): ViewState | null {
  switch (name) {
    case 'zoom-in':
      return { ...state, zoom: Math.min(ZOOM_MAX, state.zoom + ZOOM_STEP) };
    case 'zoom-out':
      return { ...state, zoom: Math.max(ZOOM_MIN, state.zoom - ZOOM_STEP) };
    case 'zoom-reset':
      return { zoom: 1, rotation: 0 };
    case 'rotate-right':
      return { ...state, rotation: normalizeRotation(state.rotation + 90) };
    case 'rotate-left':
      return { ...state, rotation: normalizeRotation(state.rotation - 90) };
    default:
      return null;
  }
}

export function rotatedSize(size: ViewerSize, rotation: number): ViewerSize {
  return rotation === 90 || rotation === 270 ? { width: size.height, height: size.width } : size;
}

/** The width a page may fill: the viewport less its side gaps, never below one pixel. */
export function availableWidth(viewportWidth: number): number {
  if (!Number.isFinite(viewportWidth) || viewportWidth <= 0) return 1;
  return Math.max(1, viewportWidth - (viewportWidth < 160 ? 16 : 32));
}

/** The scale a page is drawn at: the zoom alone for "actual", else the width fitted and zoomed. */
export function pageScale(base: ViewerSize, state: ViewState, size: ViewerSize, fit: ViewerFit): number {
  if (fit === 'actual') return state.zoom;
  const page = rotatedSize(base, state.rotation);
  return clamp((availableWidth(size.width) / page.width) * state.zoom, SCALE_MIN, SCALE_MAX);
}

/** The page's box in the column, in whole CSS pixels. */
export function pageBox(base: ViewerSize, rotation: number, scale: number): ViewerSize {
  const page = rotatedSize(base, rotation);
  return { width: Math.floor(page.width * scale), height: Math.floor(page.height * scale) };
}

/** Canvas pixels per CSS pixel: the device's ratio, kept within 1 to 2.5. */
export function outputRatio(devicePixelRatio: number | undefined): number {
  const ratio = typeof devicePixelRatio === 'number' && Number.isFinite(devicePixelRatio) ? devicePixelRatio : 1;
  return clamp(ratio, 1, OUTPUT_RATIO_MAX);
}

/** Up to four page sizes, most frequent first, "595 x 842 (3)" for a size several pages share. */
export function describePageSizes(sizes: readonly ViewerSize[]): string[] {
  const counts = new Map<string, number>();
  for (const { width, height } of sizes) {
    const key = `${Math.round(width)} x ${Math.round(height)}`;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  // Array sort is stable: equal counts keep the order of first appearance.
  return [...counts]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 4)
    .map(([key, count]) => (count > 1 ? `${key} (${count})` : key));
}

export function summaryPairs(sizes: readonly ViewerSize[], fit: ViewerFit, zoom: number): Array<[string, string]> {
  const pairs: Array<[string, string]> = [[PDF_TEXTS.pageCount, String(sizes.length)]];
  const described = describePageSizes(sizes);
  if (described.length > 0) pairs.push([PDF_TEXTS.pageSize, described.join(', ')]);
  pairs.push([PDF_TEXTS.fit, fit === 'actual' ? PDF_TEXTS.fitActual : PDF_TEXTS.fitWidth]);
  pairs.push([PDF_TEXTS.zoom, `${Math.round(zoom * 100)}%`]);
  return pairs;
}

/** What the blank-page test needs of a canvas context. */
export interface PixelSource {
  getImageData(x: number, y: number, width: number, height: number): { data: ArrayLike<number> };
}

const INK_SHARE = 0.002;

/**
 * Whether a drawn page shows nothing: about 96 × 96 single pixels on a grid, where ink is a pixel
 * that is not transparent and not near white. Decided at the first ink sample that makes up more
 * than 0.2 % of the samples so far; unreadable pixels count as not blank.
 */
export function isBlankCanvas(canvas: { width: number; height: number }, context: Partial<PixelSource> | null): boolean {
  const { width, height } = canvas;
  if (width <= 0 || height <= 0 || typeof context?.getImageData !== 'function') return false;
  const stepX = Math.max(1, Math.floor(width / Math.min(width, 96)));
  const stepY = Math.max(1, Math.floor(height / Math.min(height, 96)));
  let samples = 0;
  let ink = 0;
  try {
    for (let y = 0; y < height; y += stepY) {
      // One read per sampled row instead of one per pixel.
      const row = context.getImageData(0, y, width, 1).data;
      for (let x = 0; x < width; x += stepX) {
        samples++;
        const at = x * 4;
        const isInk = row[at + 3] > 8 && (row[at] < 248 || row[at + 1] < 248 || row[at + 2] < 248);
        if (isInk) {
          ink++;
          if (ink > samples * INK_SHARE) return false;
        }
      }
    }
  } catch {
    return false;
  }
  return samples > 0;
}

/** The reason shown for a file pdf.js would not open. */
export function describePdfError(error: unknown): string {
  const name = typeof error === 'object' && error !== null && 'name' in error ? String(error.name) : '';
  const message =
    error instanceof Error
      ? error.message
      : typeof error === 'object' && error !== null && 'message' in error
        ? String(error.message)
        : error === undefined || error === null
          ? ''
          : String(error);
  const text = [name, message].filter(Boolean).join(' ').toLowerCase();
  return /invalid|missing|corrupt/.test(text) ? PDF_TEXTS.damaged : PDF_TEXTS.unsupported;
}

/** The extension shown for a file: what follows the name's last dot, else "pdf". */
export function pdfExtensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(dot + 1) : 'pdf';
}
