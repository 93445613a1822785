// The page column of the PDF preview at one scale: every page has a box of its final CSS size from
// the start, but only pages near the visible part of the body get a canvas, drawn one at a time;
// a canvas far from it is released. A new scale builds a new stack; destroying the old one cancels
// its running draw, so a late draw never lands in the new column.
import { pageSizeOf, readUnknownPageSizes, type PdfjsModule } from '../../file-viewer';
import { canvasRatio, MAX_CANVAS_PIXELS } from './pdfLayout';

type PdfLoadingTask = ReturnType<PdfjsModule['getDocument']>;
export type PdfDocument = Awaited<PdfLoadingTask['promise']>;
type PdfPage = Awaited<ReturnType<PdfDocument['getPage']>>;
type PdfRenderTask = ReturnType<PdfPage['render']>;

export interface PageSize {
  width: number;
  height: number;
}

/** Pages within this margin of the body's visible part are drawn. */
export const DRAW_MARGIN = '100% 100%';
/** Drawn pages beyond this margin are released; between the two, a drawn page stays. */
export const KEEP_MARGIN = '300% 100%';

export interface PageStackOptions {
  document: PdfDocument;
  /**
   * Page sizes at scale 1, in page order. With `known`, the pages not in it hold a stand-in (the
   * first page's size): the stack reads their own sizes after its first drawn page, writes them
   * here and into `known`, and resizes their boxes.
   */
  sizes: PageSize[];
  /** Indexes of the pages whose size in `sizes` is their own; all of them when not given. */
  known?: Set<number>;
  scale: number;
  /** Receives the page boxes; emptied first. */
  container: HTMLElement;
  /** The scrolling element the pages are seen through. */
  root: HTMLElement;
  pixelRatio: number;
  maxCanvasPixels?: number;
}

export interface PageStack {
  destroy(): void;
}

interface PageRecord {
  box: HTMLDivElement;
  state: 'empty' | 'drawing' | 'drawn' | 'failed';
  page: PdfPage | null;
  task: PdfRenderTask | null;
  canvas: HTMLCanvasElement | null;
  /** Bumped when a draw is abandoned, so that its late steps do nothing. */
  draw: number;
}

function cancelQuietly(task: PdfRenderTask | null): void {
  try {
    task?.cancel();
  } catch {
    // A task that already ended may refuse; nothing is left to stop.
  }
}

/** Gives the backing store back at once instead of at the next collection. */
function releaseCanvas(canvas: HTMLCanvasElement | null): void {
  if (!canvas) return;
  canvas.width = 0;
  canvas.height = 0;
  canvas.remove();
}

export function createPageStack(options: PageStackOptions): PageStack {
  const { document: pdf, sizes, scale, container, root } = options;
  const maxPixels = options.maxCanvasPixels ?? MAX_CANVAS_PIXELS;
  let destroyed = false;
  let pumping = false;
  const wanted = new Set<number>();

  const known = options.known ?? new Set(sizes.keys());
  const records: PageRecord[] = sizes.map((size, index) => {
    const box = document.createElement('div');
    box.className = 'pdf-preview-page';
    box.dataset.page = String(index + 1);
    box.style.width = `${size.width * scale}px`;
    box.style.height = `${size.height * scale}px`;
    return { box, state: 'empty', page: null, task: null, canvas: null, draw: 0 };
  });
  container.replaceChildren(...records.map((record) => record.box));

  /**
   * Takes pages' own sizes and resizes their boxes, keeping the page at the top of the view where
   * it was on the screen: a box above it that grows or shrinks moves the scroll by as much.
   */
  const correctSizes = (found: ReadonlyArray<readonly [number, PageSize]>) => {
    const changed = found.filter(([index, next]) => {
      known.add(index);
      const old = sizes[index];
      sizes[index] = next;
      return old.width !== next.width || old.height !== next.height;
    });
    if (changed.length === 0 || destroyed) return;
    const top = root.getBoundingClientRect().top;
    const anchor = records.find((record) => record.box.getBoundingClientRect().bottom > top) ?? null;
    const offset = anchor ? anchor.box.getBoundingClientRect().top - top : 0;
    for (const [index, size] of changed) {
      records[index].box.style.width = `${size.width * scale}px`;
      records[index].box.style.height = `${size.height * scale}px`;
    }
    if (anchor) root.scrollTop += anchor.box.getBoundingClientRect().top - top - offset;
  };

  let readingSizes = false;
  const readOtherSizes = async () => {
    if (readingSizes) return;
    readingSizes = true;
    await readUnknownPageSizes(pdf, sizes.length, known, () => destroyed, correctSizes);
  };

  const release = (record: PageRecord) => {
    record.draw++;
    cancelQuietly(record.task);
    record.task = null;
    releaseCanvas(record.canvas);
    record.canvas = null;
    try {
      (record.page as { cleanup?(): unknown } | null)?.cleanup?.();
    } catch {
      // The page's cached drawing data only; the document may already be gone.
    }
    record.page = null;
    record.box.classList.remove('drawn');
    if (record.state !== 'failed') record.state = 'empty';
  };

  const drawPage = async (index: number) => {
    const record = records[index];
    record.state = 'drawing';
    const draw = ++record.draw;
    const live = () => !destroyed && record.draw === draw;
    let canvas: HTMLCanvasElement | null = null;
    try {
      const page = await pdf.getPage(index + 1);
      if (!live()) return;
      record.page = page;
      if (!known.has(index)) correctSizes([[index, pageSizeOf(page)]]);
      const viewport = page.getViewport({ scale });
      const ratio = canvasRatio(viewport.width, viewport.height, options.pixelRatio, maxPixels);
      canvas = document.createElement('canvas');
      canvas.className = 'pdf-preview-canvas';
      canvas.width = Math.floor(viewport.width * ratio);
      canvas.height = Math.floor(viewport.height * ratio);
      canvas.style.width = `${viewport.width}px`;
      canvas.style.height = `${viewport.height}px`;
      record.canvas = canvas;
      record.box.replaceChildren(canvas);
      const context = canvas.getContext('2d');
      if (!context) {
        record.state = 'drawn';
        record.box.classList.add('drawn');
        return;
      }
      const task = page.render({
        canvasContext: context,
        canvas,
        viewport,
        ...(ratio !== 1 && { transform: [ratio, 0, 0, ratio, 0, 0] }),
      });
      record.task = task;
      await task.promise;
      if (!live()) return;
      record.task = null;
      record.state = 'drawn';
      record.box.classList.add('drawn');
    } catch (error) {
      // A draw that was released or destroyed ends quietly.
      if (!live()) return;
      console.error(`[PdfPreview] page ${index + 1} failed:`, error);
      record.task = null;
      releaseCanvas(canvas);
      record.canvas = null;
      // Not tried again at this scale; the other pages go on.
      record.state = 'failed';
      record.box.classList.add('failed');
    }
  };

  // One page at a time, the first wanted one first.
  const pump = async () => {
    if (pumping) return;
    pumping = true;
    try {
      for (;;) {
        if (destroyed) return;
        let next = -1;
        for (const index of wanted) {
          if (records[index].state === 'empty' && (next < 0 || index < next)) next = index;
        }
        if (next < 0) return;
        await drawPage(next);
        // The other pages' sizes are asked once a first page is done, so they never delay it.
        if (known.size < sizes.length) void readOtherSizes();
      }
    } finally {
      pumping = false;
    }
  };

  const indexOf = (entry: IntersectionObserverEntry) => {
    const index = Number((entry.target as HTMLElement).dataset.page) - 1;
    return records[index]?.box === entry.target ? index : -1;
  };

  let observers: IntersectionObserver[] = [];
  if (typeof IntersectionObserver === 'function') {
    const near = new IntersectionObserver(
      (entries) => {
        if (destroyed) return;
        for (const entry of entries) {
          const index = indexOf(entry);
          if (index < 0) continue;
          if (entry.isIntersecting) wanted.add(index);
          else wanted.delete(index);
        }
        void pump();
      },
      { root, rootMargin: DRAW_MARGIN },
    );
    const keep = new IntersectionObserver(
      (entries) => {
        if (destroyed) return;
        for (const entry of entries) {
          const index = indexOf(entry);
          if (index < 0 || entry.isIntersecting) continue;
          wanted.delete(index);
          if (records[index].state !== 'empty') release(records[index]);
        }
      },
      { root, rootMargin: KEEP_MARGIN },
    );
    observers = [near, keep];
    for (const record of records) {
      near.observe(record.box);
      keep.observe(record.box);
    }
  } else {
    // Without an observer every page is drawn, in order.
    records.forEach((_, index) => wanted.add(index));
    void pump();
  }

  return {
    destroy() {
      if (destroyed) return;
      destroyed = true;
      for (const observer of observers) observer.disconnect();
      observers = [];
      wanted.clear();
      for (const record of records) release(record);
      container.replaceChildren();
    },
  };
}
