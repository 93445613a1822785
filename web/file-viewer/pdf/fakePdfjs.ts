// A small stand-in for pdf.js and the browser parts the PDF view needs that jsdom lacks
// (intersection observers, 2-D canvases), for the view's tests.
import type { PdfDocumentProxy, PdfjsModule, PdfLoadingTask, PdfPageViewport, PdfRenderParameters, PdfTextItem } from './pdfjsTypes';
import type { ViewerSize } from '../types';

export interface FakePage {
  size: ViewerSize;
  text?: PdfTextItem[];
  /** Whether drawing leaves ink on the canvas. */
  ink?: boolean;
  /** Drawing this page fails. */
  failDraw?: Error;
  /** Its size cannot be read. */
  failSize?: boolean;
  /** The page is handed out once this settles. */
  sizeGate?: Promise<unknown>;
}

export interface RenderCall {
  page: number;
  canvas: HTMLCanvasElement;
  viewport: PdfPageViewport;
  transform?: number[];
  cancel: ReturnType<typeof vi.fn>;
  finish(): void;
  fail(error: Error): void;
}

export interface FakePdfjs extends PdfjsModule {
  renders: RenderCall[];
  getDocument: ReturnType<typeof vi.fn> & PdfjsModule['getDocument'];
  document: PdfDocumentProxy & { destroy: ReturnType<typeof vi.fn> };
  task: PdfLoadingTask & { destroy: ReturnType<typeof vi.fn> };
  /** Each render finishes at once unless held. */
  hold: boolean;
}

function pageViewport({ width, height }: ViewerSize, scale: number, rotation = 0): PdfPageViewport {
  const turned = rotation === 90 || rotation === 270;
  const w = (turned ? height : width) * scale;
  const h = (turned ? width : height) * scale;
  // pdf.js's page-to-screen matrix for an unturned page: y flipped, origin at the top.
  return { width: w, height: h, transform: [scale, 0, 0, -scale, 0, h] };
}

/** A pdf.js module with one document of the given pages; `openError` makes the loading fail. */
export function createFakePdfjs(pages: FakePage[], openError?: unknown): FakePdfjs {
  const renders: RenderCall[] = [];
  const fake = { renders, hold: false } as unknown as FakePdfjs;
  const document = {
    numPages: pages.length,
    destroy: vi.fn(async () => {}),
    async getPage(n: number) {
      const spec = pages[n - 1];
      if (!spec) throw new Error(`Invalid page request: ${n}`);
      if (spec.sizeGate) await spec.sizeGate;
      return {
        getViewport({ scale, rotation }: { scale: number; rotation?: number }) {
          if (spec.failSize && scale === 1 && !rotation) throw new Error('bad page dictionary');
          return pageViewport(spec.size, scale, rotation);
        },
        render(params: PdfRenderParameters) {
          let settle!: { resolve: () => void; reject: (e: Error) => void };
          const promise = new Promise<void>((resolve, reject) => (settle = { resolve, reject }));
          const finish = () => {
            if (spec.ink) (params.canvas as HTMLCanvasElement & { inked?: boolean }).inked = true;
            settle.resolve();
          };
          const call: RenderCall = {
            page: n,
            canvas: params.canvas,
            viewport: params.viewport,
            transform: params.transform,
            cancel: vi.fn(() => settle.reject(Object.assign(new Error('Rendering cancelled'), { name: 'RenderingCancelledException' }))),
            finish,
            fail: (error) => settle.reject(error),
          };
          renders.push(call);
          if (spec.failDraw) call.fail(spec.failDraw);
          else if (!fake.hold) finish();
          return { promise, cancel: call.cancel };
        },
        async getTextContent() {
          return { items: spec.text ?? [] };
        },
      };
    },
  };
  const task = {
    promise: openError === undefined ? Promise.resolve(document) : Promise.reject(openError),
    destroy: vi.fn(async () => {}),
  };
  task.promise.catch(() => {});
  Object.assign(fake, {
    document,
    task,
    GlobalWorkerOptions: { workerSrc: '/worker.js' },
    getDocument: vi.fn(() => task),
  });
  return fake;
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
