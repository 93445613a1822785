// The part of pdf.js the view uses, typed by shape, so that a caller may hand in its own copy of
// the library and tests a small stand-in.

export interface PdfPageViewport {
  width: number;
  height: number;
  transform: number[];
}

export interface PdfRenderTask {
  promise: Promise<unknown>;
  cancel(): void;
}

export interface PdfRenderParameters {
  canvasContext: CanvasRenderingContext2D;
  canvas: HTMLCanvasElement;
  viewport: PdfPageViewport;
  transform?: number[];
}

export interface PdfTextItem {
  str?: string;
  transform?: number[];
  width?: number;
  fontName?: string;
}

export interface PdfPageProxy {
  /** The page's own turn in degrees, which `getViewport` applies unless given a rotation. */
  rotate?: number;
  getViewport(parameters: { scale: number; rotation?: number }): PdfPageViewport;
  render(parameters: PdfRenderParameters): PdfRenderTask;
  getTextContent(): Promise<{ items: ReadonlyArray<PdfTextItem | object> }>;
}

export interface PdfDocumentProxy {
  numPages: number;
  getPage(pageNumber: number): Promise<PdfPageProxy>;
  destroy?(): unknown;
  cleanup?(): unknown;
}

export interface PdfLoadingTask {
  promise: Promise<PdfDocumentProxy>;
  destroy?(): unknown;
  cleanup?(): unknown;
}

export interface PdfjsModule {
  getDocument(source: Record<string, unknown>): PdfLoadingTask;
  GlobalWorkerOptions: { workerSrc: string };
}
