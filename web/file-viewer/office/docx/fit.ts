// Scales the rendered pages down to the panel's width and follows the office zoom. The pages keep
// their layout size; each sits in a frame as tall as its scaled image, so the column scrolls right.
import { officeZoomOf } from '../zoom';

const FALLBACK_PAGE_WIDTH_PX = 794;
const LATE_FITS_MS = [0, 80, 240];

function declaredPixels(value: string): number {
  const match = /^\s*([\d.]+)\s*(pt|px)?\s*$/.exec(value);
  if (!match) return 0;
  return match[2] === 'px' ? Number(match[1]) : (Number(match[1]) * 4) / 3;
}

function pageWidth(page: HTMLElement): number {
  return page.offsetWidth || page.getBoundingClientRect().width || declaredPixels(page.style.width) || FALLBACK_PAGE_WIDTH_PX;
}

function pageHeight(page: HTMLElement): number {
  return (
    page.offsetHeight ||
    page.getBoundingClientRect().height ||
    declaredPixels(page.style.minHeight) ||
    declaredPixels(page.style.height)
  );
}

function officePanelOf(element: HTMLElement): HTMLElement | null {
  return element.closest<HTMLElement>('.qvw-office') ?? element.parentElement;
}

export function formatScale(scale: number): string {
  return String(Number(scale.toFixed(4)));
}

/** Puts every page of the wrapper in its frame, once; answers the pages. */
export function framePages(wrapper: Element): HTMLElement[] {
  const pages = Array.from(wrapper.querySelectorAll<HTMLElement>('section.qvw-docx'));
  for (const page of pages) {
    if (page.parentElement?.classList.contains('qvw-docx-page-frame')) continue;
    const frame = document.createElement('div');
    frame.className = 'qvw-docx-page-frame';
    page.replaceWith(frame);
    frame.append(page);
  }
  return pages;
}

export function fitDocxPages(documentElement: HTMLElement): () => void {
  const wrapper = documentElement.querySelector<HTMLElement>('.qvw-docx-wrapper');
  if (!wrapper) return () => {};

  const fit = () => {
    const pages = framePages(wrapper);
    if (pages.length === 0) {
      wrapper.style.removeProperty('--qvw-docx-scale');
      return;
    }
    // All reads before any write: one layout for the whole column, however many pages.
    const available = Math.max(1, documentElement.clientWidth - 48);
    const width = Math.max(1, ...pages.map(pageWidth));
    const heights = pages.map(pageHeight);
    const scale = Math.min(1, Math.max(0.35, available / width));
    const zoom = officeZoomOf(officePanelOf(documentElement));
    wrapper.style.setProperty('--qvw-docx-scale', formatScale(scale));
    wrapper.style.setProperty('--qvw-docx-page-width', `${width}px`);
    pages.forEach((page, index) => {
      if (heights[index] > 0) (page.parentElement as HTMLElement).style.height = `${Math.ceil(heights[index] * scale * zoom)}px`;
    });
  };

  fit();
  const timers = LATE_FITS_MS.map((delay) => setTimeout(fit, delay));
  const panel = officePanelOf(documentElement);
  panel?.addEventListener('qvw-office-zoom', fit);
  let observer: ResizeObserver | undefined;
  if (typeof ResizeObserver === 'function') {
    observer = new ResizeObserver(() => fit());
    observer.observe(documentElement);
    observer.observe(wrapper);
  } else {
    window.addEventListener('resize', fit);
  }

  return () => {
    for (const timer of timers) clearTimeout(timer);
    panel?.removeEventListener('qvw-office-zoom', fit);
    if (observer) observer.disconnect();
    else window.removeEventListener('resize', fit);
  };
}
