// Test stand-ins for pdf.js and the intersection observers the page stack uses (jsdom has neither).
import type { PdfjsModule } from '../../file-viewer';
import type { PageSize, PdfDocument } from './pageStack';

export interface FakeRender {
  page: number;
  canvas: HTMLCanvasElement;
  viewport: { width: number; height: number };
  transform?: number[];
  cancel: ReturnType<typeof vi.fn>;
  finish(): void;
  fail(error: Error): void;
}

export interface FakeDocument extends PdfDocument {
  renders: FakeRender[];
  cleanups: number[];
  destroy: ReturnType<typeof vi.fn<() => Promise<void>>>;
  /** Renders finish at once unless held. */
  hold: boolean;
  /** getPage waits for this before it answers, when set. */
  pageGate: Promise<void> | null;
}

/** A document of the given page sizes (scale 1); `failing` pages reject their render. */
export function createFakeDocument(sizes: PageSize[], failing: number[] = []): FakeDocument {
  const doc = {
    numPages: sizes.length,
    renders: [] as FakeRender[],
    cleanups: [] as number[],
    hold: false,
    pageGate: null as Promise<void> | null,
    destroy: vi.fn<() => Promise<void>>(async () => {}),
    async getPage(pageNumber: number) {
      const size = sizes[pageNumber - 1];
      if (!size) throw new Error(`Invalid page request: ${pageNumber}`);
      if (doc.pageGate) await doc.pageGate;
      return {
        getViewport: ({ scale }: { scale: number }) => ({
          width: size.width * scale,
          height: size.height * scale,
          transform: [scale, 0, 0, -scale, 0, size.height * scale],
        }),
        cleanup: () => doc.cleanups.push(pageNumber),
        getTextContent: async () => ({ items: [] }),
        render(params: { canvas: HTMLCanvasElement; viewport: { width: number; height: number }; transform?: number[] }) {
          let settle!: { resolve: () => void; reject: (e: Error) => void };
          const promise = new Promise<void>((resolve, reject) => {
            settle = { resolve, reject };
          });
          const call: FakeRender = {
            page: pageNumber,
            canvas: params.canvas,
            viewport: params.viewport,
            transform: params.transform,
            cancel: vi.fn(() => settle.reject(new Error('Rendering cancelled'))),
            finish: () => settle.resolve(),
            fail: (error) => settle.reject(error),
          };
          doc.renders.push(call);
          if (failing.includes(pageNumber)) call.fail(new Error(`bad content stream on page ${pageNumber}`));
          else if (!doc.hold) call.finish();
          return { promise, cancel: call.cancel };
        },
      };
    },
  };
  return doc as unknown as FakeDocument;
}

export interface FakePdfjs extends PdfjsModule {
  getDocument: ReturnType<typeof vi.fn> & PdfjsModule['getDocument'];
  /** The bytes each getDocument call was given. */
  given: Uint8Array[];
  tasks: Array<{ destroy: ReturnType<typeof vi.fn> }>;
}

/** pdf.js whose getDocument opens `open(bytes)`: a document, or a rejection for bytes it refuses. */
export function createFakePdfjs(open: (bytes: Uint8Array) => FakeDocument | Error | Promise<FakeDocument>): FakePdfjs {
  const given: Uint8Array[] = [];
  const tasks: Array<{ destroy: ReturnType<typeof vi.fn> }> = [];
  const getDocument = vi.fn((source: Record<string, unknown>) => {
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
  return { getDocument, given, tasks, GlobalWorkerOptions: { workerSrc: '' } } as unknown as FakePdfjs;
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
