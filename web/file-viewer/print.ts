// Prints a copy of the viewport through a hidden frame, so the page itself is never re-laid out.
import { resolveMessages } from './messages';

const FONT_STACK = 'Inter, ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, Segoe UI, sans-serif';

const BASE_PRINT_STYLES = `
*, *::before, *::after { box-sizing: border-box; }
html, body { margin: 0; padding: 0; background: #ffffff; color: #111827; font-family: ${FONT_STACK}; }
body { padding: 16px; }
img, video, canvas, svg { max-width: 100%; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; word-break: break-word; font: 12px/1.5 monospace; }
.qvw-viewport, .qvw-print-root {
  width: 100% !important; height: auto !important; overflow: visible !important; background: #ffffff !important;
  color: #111827 !important; border: 0 !important; box-shadow: none !important;
}
.qvw-pdf { padding: 0; overflow: visible; background: #ffffff; }
.qvw-pdf-page { display: block; max-width: 100%; height: auto; margin: 0 auto 16px; box-shadow: none; }
.qvw-panel, .qvw-text, .qvw-text-block, .qvw-file-list { height: auto; max-height: none; overflow: visible; }
.qvw-section { break-inside: avoid; page-break-inside: avoid; }
`;

export interface SlideSize {
  width: number;
  height: number;
}

function slidePrintStyles({ width, height }: SlideSize): string {
  const orientation = width > height ? 'landscape' : 'portrait';
  return `
@media print {
  @page { size: ${orientation}; margin: 0; }
  html, body { background: #ffffff !important; }
  body { width: ${width}px !important; margin: 0 !important; padding: 0 !important; }
  .qvw-print-root, .qvw-pptx-viewer { width: ${width}px !important; padding: 0 !important; }
  .qvw-pptx-viewer { background: #ffffff !important; overflow: visible !important; }
  .qvw-pptx-viewer > div[data-slide-index] {
    break-after: page; page-break-after: always; break-inside: avoid; page-break-inside: avoid;
    margin: 0; padding: 0; overflow: visible;
  }
  .qvw-pptx-viewer > div[data-slide-index]:last-of-type { break-after: auto; page-break-after: auto; }
}
`;
}

function wholePixels(value: string, fallback: number): number {
  const parsed = Number.parseFloat(value);
  return Number.isFinite(parsed) && parsed > 0 ? Math.round(parsed) : fallback;
}

/** Canvases copy without their pixels; each becomes a picture of the original's. */
function replaceCanvases(original: HTMLElement, copy: HTMLElement, pageText: string): void {
  const sources = original.querySelectorAll('canvas');
  const copies = copy.querySelectorAll('canvas');
  copies.forEach((canvas, at) => {
    const source = sources[at];
    if (!source) return;
    let data: string;
    try {
      data = source.toDataURL('image/png');
    } catch {
      return; // A tainted canvas cannot be read; it stays as it is.
    }
    const image = document.createElement('img');
    image.src = data;
    image.className = source.className;
    image.alt = pageText;
    image.width = source.width;
    image.height = source.height;
    canvas.replaceWith(image);
  });
}

/**
 * The box of a drawn slide: the slide library draws each slide as a div.slide of the slide's own
 * size, which the frame carrying data-slide-index holds and scales to the view.
 */
function slideBoxOf(frame: HTMLElement): HTMLElement | null {
  return frame.querySelector<HTMLElement>(':scope > .slide') ?? (frame.firstElementChild as HTMLElement | null);
}

/** Sizes slide decks for printing page by page; answers the slide size, or nothing without slides. */
export function prepareSlides(copy: HTMLElement): SlideSize | undefined {
  const deck = copy.classList.contains('qvw-pptx-viewer') ? copy : copy.querySelector<HTMLElement>('.qvw-pptx-viewer');
  if (!deck) return undefined;
  const frames = [...deck.querySelectorAll<HTMLElement>(':scope > [data-slide-index]')];
  if (frames.length === 0) return undefined;
  const sample = slideBoxOf(frames[0]);
  const size = {
    width: wholePixels(sample?.style.width ?? '', 960),
    height: wholePixels(sample?.style.height ?? '', 540),
  };
  // Each slide prints at its own size, unscaled: the frame takes the slide's size and the slide
  // box loses the view's scale. What the slide holds keeps its own places and transforms.
  for (const frame of frames) {
    frame.style.width = `${size.width}px`;
    frame.style.height = `${size.height}px`;
    frame.style.margin = '0 auto 20px';
    frame.style.boxShadow = 'none';
    frame.style.setProperty('--qvw-slide-scale', '1');
    const box = slideBoxOf(frame);
    if (!box) continue;
    box.style.width = `${size.width}px`;
    box.style.height = `${size.height}px`;
    box.style.transform = 'none';
  }
  return size;
}

export interface PrintTexts {
  /** The print job's title. */
  title: string;
  /** The alternative text of a drawn page. */
  page: string;
}

export function printViewport(viewport: HTMLElement, texts?: PrintTexts): void {
  const { printTitle, printPage } = resolveMessages(undefined);
  const { title, page } = texts ?? { title: printTitle, page: printPage };
  const frame = document.createElement('iframe');
  frame.className = 'qvw-print-frame';
  frame.setAttribute('aria-hidden', 'true');
  document.body.append(frame);

  const copy = viewport.cloneNode(true) as HTMLElement;
  replaceCanvases(viewport, copy, page);
  copy.classList.add('qvw-print-root', 'qvw-root');
  const slides = prepareSlides(copy);

  const doc = frame.contentDocument;
  if (!doc) {
    frame.remove();
    return;
  }
  doc.open();
  doc.write('<!doctype html><html><head><meta charset="utf-8"><title></title></head><body></body></html>');
  doc.close();
  doc.title = title;
  for (const sheet of document.querySelectorAll('style, link[rel="stylesheet"]')) {
    doc.head.append(doc.importNode(sheet, true));
  }
  const base = doc.createElement('style');
  base.textContent = BASE_PRINT_STYLES + (slides ? slidePrintStyles(slides) : '');
  doc.head.append(base);
  doc.body.append(doc.importNode(copy, true));

  let printed = false;
  const printOnce = () => {
    if (printed) return;
    printed = true;
    const view = frame.contentWindow;
    view?.focus();
    view?.print();
    setTimeout(() => frame.remove(), 1000);
  };
  frame.addEventListener('load', printOnce, { once: true });
  setTimeout(printOnce, 100);
}
