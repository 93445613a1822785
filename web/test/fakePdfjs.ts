// Stand-ins for pdf.js and the browser parts that jsdom lacks (intersection observers, 2-D
// canvases), for the tests of both PDF views: the viewer's (file-viewer/pdf) and the preview
// modal's (preview/pdf). One fake document serves both; the two ways of handing it out differ as
// the views load pdf.js differently. Typed on their own: test helpers import no engine, so a test
// hands the fake to the code under test as it is, pdf.js being typed by shape there too.
import type { Mock } from 'vitest';

export interface FakePdfPage {
  /** The size at scale 1, in points, before the page's own turn. */
  size: { width: number; height: number };
  /** The page's own turn in degrees (its /Rotate), which a viewport takes unless given a rotation. */
  rotate?: number;
  text?: object[];
  /** Whether drawing leaves ink on the canvas (it marks the canvas `inked`). */
  ink?: boolean;
  /** Drawing this page fails. */
  failDraw?: Error;
  /** Its size cannot be read. */
  failSize?: boolean;
  /** The page is handed out once this settles. */
  sizeGate?: Promise<unknown>;
}

export interface FakeViewport {
  width: number;
  height: number;
  transform: number[];
}

export interface RenderCall {
  page: number;
  canvas: HTMLCanvasElement;
  viewport: FakeViewport;
  transform?: number[];
  cancel: Mock<() => void>;
  finish(): void;
  fail(error: Error): void;
}

export interface FakePdfPageProxy {
  rotate: number;
  getViewport(params: { scale: number; rotation?: number }): FakeViewport;
  cleanup(): void;
  getTextContent(): Promise<{ items: object[] }>;
  render(params: { canvas: HTMLCanvasElement; viewport: FakeViewport; transform?: number[] }): { promise: Promise<void>; cancel: Mock<() => void> };
}

export interface FakeDocument {
  numPages: number;
  getPage(pageNumber: number): Promise<FakePdfPageProxy>;
  destroy: ReturnType<typeof vi.fn<() => Promise<void>>>;
  /** Every draw asked for, in order. */
  renders: RenderCall[];
  /** The page numbers whose cached drawing data was released. */
  cleanups: number[];
  /** Draws finish at once unless held. */
  hold: boolean;
  /** Every getPage waits for this before it answers, when set. */
  pageGate: Promise<void> | null;
}

function pageViewport({ width, height }: FakePdfPage['size'], scale: number, rotation = 0): FakeViewport {
  const turned = rotation === 90 || rotation === 270;
  const w = (turned ? height : width) * scale;
  const h = (turned ? width : height) * scale;
  // pdf.js's page-to-screen matrix for an unturned page: y flipped, origin at the top.
  return { width: w, height: h, transform: [scale, 0, 0, -scale, 0, h] };
}

/** A document of the given pages. */
export function createFakePdfDocument(pages: FakePdfPage[]): FakeDocument {
  const doc: FakeDocument = {
    numPages: pages.length,
    renders: [],
    cleanups: [],
    hold: false,
    pageGate: null,
    destroy: vi.fn<() => Promise<void>>(async () => {}),
    async getPage(pageNumber: number) {
      const spec = pages[pageNumber - 1];
      if (!spec) throw new Error(`Invalid page request: ${pageNumber}`);
      if (doc.pageGate) await doc.pageGate;
      if (spec.sizeGate) await spec.sizeGate;
      const rotate = spec.rotate ?? 0;
      return {
        rotate,
        // As pdf.js: a rotation given replaces the page's own.
        getViewport({ scale, rotation = rotate }) {
          if (spec.failSize && scale === 1 && rotation === rotate) throw new Error('bad page dictionary');
          return pageViewport(spec.size, scale, rotation);
        },
        cleanup: () => {
          doc.cleanups.push(pageNumber);
        },
        getTextContent: async () => ({ items: spec.text ?? [] }),
        render(params) {
          let settle!: { resolve: () => void; reject: (e: Error) => void };
          const promise = new Promise<void>((resolve, reject) => (settle = { resolve, reject }));
          const finish = () => {
            if (spec.ink) (params.canvas as HTMLCanvasElement & { inked?: boolean }).inked = true;
            settle.resolve();
          };
          const call: RenderCall = {
            page: pageNumber,
            canvas: params.canvas,
            viewport: params.viewport,
            transform: params.transform,
            cancel: vi.fn((): void => settle.reject(Object.assign(new Error('Rendering cancelled'), { name: 'RenderingCancelledException' }))),
            finish,
            fail: (error) => settle.reject(error),
          };
          doc.renders.push(call);
          if (spec.failDraw) call.fail(spec.failDraw);
          else if (!doc.hold) finish();
          return { promise, cancel: call.cancel };
        },
      };
    },
  };
  return doc;
}

/** A document of the given page sizes (scale 1); `failing` pages (1-based) reject their draw. */
export function createFakeDocument(sizes: FakePdfPage['size'][], failing: number[] = []): FakeDocument {
  return createFakePdfDocument(
    sizes.map((size, index) => (failing.includes(index + 1) ? { size, failDraw: new Error(`bad content stream on page ${index + 1}`) } : { size })),
  );
}

interface FakeLoadingTask {
  promise: Promise<FakeDocument>;
  destroy: Mock<() => Promise<void>>;
}

/** The viewer's pdf.js: one document, opened by every getDocument. */
export interface FakePdfjs {
  renders: RenderCall[];
  getDocument: Mock<(source: Record<string, unknown>) => FakeLoadingTask>;
  document: FakeDocument;
  task: FakeLoadingTask;
  /** Each render finishes at once unless held. */
  hold: boolean;
  GlobalWorkerOptions: { workerSrc: string };
}

/** A pdf.js module with one document of the given pages; `openError` makes the loading fail. */
export function createFakePdfjs(pages: FakePdfPage[], openError?: unknown): FakePdfjs {
  const document = createFakePdfDocument(pages);
  const task: FakeLoadingTask = {
    promise: openError === undefined ? Promise.resolve(document) : Promise.reject(openError),
    destroy: vi.fn(async () => {}),
  };
  task.promise.catch(() => {});
  return {
    renders: document.renders,
    getDocument: vi.fn<(source: Record<string, unknown>) => FakeLoadingTask>(() => task),
    document,
    task,
    get hold() {
      return document.hold;
    },
    set hold(held: boolean) {
      document.hold = held;
    },
    GlobalWorkerOptions: { workerSrc: '/worker.js' },
  };
}

/** The preview's pdf.js: getDocument opens what `open` makes of the bytes it was given. */
export interface FakePdfjsOpener {
  getDocument: Mock<(source: Record<string, unknown>) => FakeLoadingTask>;
  /** The bytes each getDocument call was given. */
  given: Uint8Array[];
  tasks: FakeLoadingTask[];
  GlobalWorkerOptions: { workerSrc: string };
}

/** pdf.js whose getDocument opens `open(bytes)`: a document, or a rejection for bytes it refuses. */
export function createFakePdfjsOpening(open: (bytes: Uint8Array) => FakeDocument | Error | Promise<FakeDocument>): FakePdfjsOpener {
  const given: Uint8Array[] = [];
  const tasks: FakeLoadingTask[] = [];
  const getDocument = vi.fn((source: Record<string, unknown>): FakeLoadingTask => {
    const bytes = source.data as Uint8Array;
    given.push(bytes);
    const result = open(bytes);
    const task = {
      promise: result instanceof Error ? Promise.reject(result) : Promise.resolve(result),
      destroy: vi.fn(async () => {}),
    };
    tasks.push(task);
    return task;
  });
  return { getDocument, given, tasks, GlobalWorkerOptions: { workerSrc: '' } };
}

/** An IntersectionObserver the test moves by hand. */
export class FakeIntersectionObserver {
  static instances: FakeIntersectionObserver[] = [];
  readonly observed = new Set<Element>();
  disconnected = false;

  constructor(
    readonly callback: IntersectionObserverCallback,
    readonly options: IntersectionObserverInit = {},
  ) {
    FakeIntersectionObserver.instances.push(this);
  }

  observe(target: Element) {
    this.observed.add(target);
  }

  unobserve(target: Element) {
    this.observed.delete(target);
  }

  disconnect() {
    this.disconnected = true;
    this.observed.clear();
  }

  /** Reports the given elements as coming into (true) or leaving (false) the observed region. */
  report(changes: Array<[Element, boolean]>) {
    const entries = changes.map(([target, isIntersecting]) => ({ target, isIntersecting }) as IntersectionObserverEntry);
    this.callback(entries, this as unknown as IntersectionObserver);
  }

  static latest(): FakeIntersectionObserver {
    const last = FakeIntersectionObserver.instances.at(-1);
    if (!last) throw new Error('no observer was made');
    return last;
  }
}

/**
 * 2-D contexts for jsdom's canvases: a page is white until a render marks its canvas inked, and
 * then every pixel is dark.
 */
export function installFakeCanvas(): void {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    const canvas = this as HTMLCanvasElement & { inked?: boolean };
    return {
      canvas,
      getImageData(_x: number, _y: number, w: number, h: number) {
        const pixel = canvas.inked ? [0, 0, 0, 255] : [255, 255, 255, 255];
        return { data: Uint8ClampedArray.from({ length: w * h * 4 }, (_, i) => pixel[i % 4]) };
      },
    } as unknown as CanvasRenderingContext2D;
  } as unknown as HTMLCanvasElement['getContext']);
}

/** Intersection observers moved by hand: `report` says which boxes are inside an observer's margin. */
export class FakeObservers {
  readonly instances: Array<{ margin: string; targets: Set<Element>; callback: IntersectionObserverCallback; live: boolean }> = [];

  install(): void {
    const observers = this.instances;
    class Observer {
      private record: (typeof observers)[number];
      constructor(callback: IntersectionObserverCallback, options?: IntersectionObserverInit) {
        this.record = { margin: options?.rootMargin ?? '', targets: new Set(), callback, live: true };
        observers.push(this.record);
      }
      observe(target: Element) {
        this.record.targets.add(target);
      }
      unobserve(target: Element) {
        this.record.targets.delete(target);
      }
      disconnect() {
        this.record.live = false;
        this.record.targets.clear();
      }
      takeRecords() {
        return [];
      }
    }
    vi.stubGlobal('IntersectionObserver', Observer);
  }

  /** The live observer with this root margin. */
  private find(margin: string) {
    const found = this.instances.filter((o) => o.live && o.margin === margin);
    if (found.length !== 1) throw new Error(`expected one live observer with margin ${margin}, found ${found.length}`);
    return found[0];
  }

  /** Reports every observed box whose page number (1-based) is in `inside` as intersecting, the rest not. */
  report(margin: string, inside: number[]): void {
    const observer = this.find(margin);
    const entries = [...observer.targets].map((target) => {
      const page = Number((target as HTMLElement).dataset.page);
      return { target, isIntersecting: inside.includes(page) } as unknown as IntersectionObserverEntry;
    });
    observer.callback(entries, {} as IntersectionObserver);
  }

  liveCount(): number {
    return this.instances.filter((o) => o.live).length;
  }
}
