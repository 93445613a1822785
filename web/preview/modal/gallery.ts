// The gallery's zoom and rotation steps and its keys.

export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 5;
export const ZOOM_STEP = 0.25;

export interface GalleryView {
  index: number;
  zoom: number;
  rotation: number;
}

const clampZoom = (zoom: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom));

export function zoomIn(zoom: number): number {
  return clampZoom(zoom + ZOOM_STEP);
}

export function zoomOut(zoom: number): number {
  return clampZoom(zoom - ZOOM_STEP);
}

export function rotateRight(rotation: number): number {
  return (rotation + 90) % 360;
}

/** A new image starts unzoomed and unrotated. */
export function showImage(view: GalleryView, index: number, count: number): GalleryView {
  const next = Math.min(count - 1, Math.max(0, index));
  return next === view.index ? view : { index: next, zoom: 1, rotation: 0 };
}

/** What a key press does to the gallery; null for a key it ignores. */
export function galleryKey(view: GalleryView, key: string, count: number): GalleryView | null {
  switch (key) {
    case 'ArrowLeft':
      return showImage(view, view.index - 1, count);
    case 'ArrowRight':
      return showImage(view, view.index + 1, count);
    case '+':
    case '=':
      return { ...view, zoom: zoomIn(view.zoom) };
    case '-':
      return { ...view, zoom: zoomOut(view.zoom) };
    case 'r':
    case 'R':
      return { ...view, rotation: rotateRight(view.rotation) };
    case '0':
      return { ...view, zoom: 1, rotation: 0 };
    default:
      return null;
  }
}

/** Wheel up (a negative vertical delta) zooms in one step, anything else out. */
export function galleryWheel(view: GalleryView, deltaY: number): GalleryView {
  return { ...view, zoom: deltaY < 0 ? zoomIn(view.zoom) : zoomOut(view.zoom) };
}
