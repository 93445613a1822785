// Where pdf.js and its resources come from: all of it ships in the build, none of it from outside.
// The library is loaded the first time a PDF is shown; its worker, character maps, fonts and
// image decoders are fetched by pdf.js only when a document needs them.
import workerUrl from 'pdfjs-dist/legacy/build/pdf.worker.min.mjs?url';
import { installStreamIterator } from './streamIterator';
import type { PdfjsModule } from './pdfjsTypes';

/** The folder of the build that `pdfjsAssets` in vite.config.ts fills. */
export const PDFJS_ASSET_DIR = 'pdfjs';

export interface PdfAssetUrls {
  workerSrc: string;
  cMapUrl: string;
  standardFontDataUrl: string;
  wasmUrl: string;
}

/** Absolute addresses inside the application, so that the worker resolves them as the page does. */
export function defaultAssetUrls(base: string = document.baseURI): PdfAssetUrls {
  const root = new URL(import.meta.env.BASE_URL, base);
  const at = (path: string) => new URL(path, root).href;
  return {
    workerSrc: new URL(workerUrl, base).href,
    cMapUrl: at(`${PDFJS_ASSET_DIR}/cmaps/`),
    standardFontDataUrl: at(`${PDFJS_ASSET_DIR}/standard_fonts/`),
    wasmUrl: at(`${PDFJS_ASSET_DIR}/wasm/`),
  };
}

let loading: Promise<PdfjsModule> | null = null;

/**
 * The pdf.js module the application ships. The legacy build carries the polyfills the program's
 * web view needs (it lags behind Chromium in the newest built-ins the modern build calls).
 */
export function loadPdfjs(): Promise<PdfjsModule> {
  if (!loading) {
    installStreamIterator();
    loading = import('pdfjs-dist/legacy/build/pdf.mjs').then(
      (module) => module as unknown as PdfjsModule,
      (error: unknown) => {
        loading = null;
        throw error;
      },
    );
  }
  return loading;
}
