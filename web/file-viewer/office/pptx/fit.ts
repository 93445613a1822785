// Scales drawn slides down to the viewer's width (never above 1, as the PDF pages fit theirs) and
// follows the office zoom. A slide keeps its layout size in pixels; its frame takes the scaled size
// and clips to it, so nothing is cut at the right edge and the column is as tall as what it shows.
import { officeZoomOf } from '../zoom';

function layoutSize(frame: HTMLElement): { width: number; height: number } {
  // Offsets ignore transforms: the slide's own size, whatever scale it is drawn at.
  const slide = frame.firstElementChild as HTMLElement | null;
  return { width: slide?.offsetWidth ?? 0, height: slide?.offsetHeight ?? 0 };
}

export function formatSlideScale(scale: number): string {
  return String(Number(scale.toFixed(4)));
}

export function fitSlides(viewer: HTMLElement): () => void {
  const panel = viewer.closest<HTMLElement>('.qvw-office') ?? viewer.parentElement;
  const fit = () => {
    const frames = Array.from(viewer.querySelectorAll<HTMLElement>(':scope > [data-slide-index]'));
    // All reads before any write: one layout for the whole column.
    const available = viewer.clientWidth;
    const zoom = officeZoomOf(panel);
    const sizes = frames.map(layoutSize);
    frames.forEach((frame, index) => {
      const { width, height } = sizes[index];
      if (width <= 0 || available <= 0) return;
      const scale = Math.min(1, available / width) * zoom;
      frame.style.setProperty('--qvw-slide-scale', formatSlideScale(scale));
      frame.style.width = `${width * scale}px`;
      frame.style.height = `${height * scale}px`;
    });
  };

  fit();
  panel?.addEventListener('qvw-office-zoom', fit);
  let observer: ResizeObserver | undefined;
  if (typeof ResizeObserver === 'function') {
    observer = new ResizeObserver(() => fit());
    observer.observe(viewer);
  } else {
    window.addEventListener('resize', fit);
  }
  return () => {
    panel?.removeEventListener('qvw-office-zoom', fit);
    if (observer) observer.disconnect();
    else window.removeEventListener('resize', fit);
  };
}
