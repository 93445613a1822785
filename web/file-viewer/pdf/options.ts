// The options of the PDF plug-in and view, and what they become for pdf.js.
import type { ToolbarContext, ViewerFit, ViewerSize } from '../types';
import { defaultAssetUrls } from './assets';
import type { PdfjsModule } from './pdfjsTypes';

export interface PdfPluginOptions {
  /** The pdf.js module to use; the one the application ships by default. */
  pdfjs?: PdfjsModule;
  workerSrc?: string;
  cMapUrl?: string;
  cMapPacked?: boolean;
  standardFontDataUrl?: string;
  /** Folder of pdf.js's image decoders (JPEG 2000, JBIG2) and colour management. */
  wasmUrl?: string;
  useSystemFonts?: boolean;
  disableStream?: boolean;
  disableAutoFetch?: boolean;
  disableRange?: boolean;
  rangeChunkSize?: number;
  /** Fetch the whole file first and hand pdf.js the bytes instead of the URL. */
  useFetchData?: boolean;
}

export interface PdfViewOptions extends PdfPluginOptions {
  fileName: string;
  fileUrl: string;
  fileSize?: number;
  /** A remote URL, never revoked. */
  isExternal: boolean;
  viewport: HTMLElement;
  size: ViewerSize;
  fit: ViewerFit;
  zoom?: number;
  toolbar?: ToolbarContext;
  title?: string;
  fallbackTitle?: string;
  encryptedTitle?: string;
  encryptedMessage?: string;
  encryptedAction?: string;
  revokeUrlOnDestroy?: boolean;
}

/** An argument with its own `getDocument` is the pdf.js module itself. */
export function normalizePluginOptions(options?: PdfPluginOptions | PdfjsModule): PdfPluginOptions {
  if (!options) return {};
  if (typeof (options as Partial<PdfjsModule>).getDocument === 'function') return { pdfjs: options as PdfjsModule };
  return options as PdfPluginOptions;
}

/** A given worker always wins; otherwise a worker someone already set stays, else the build's own. */
export function setPdfWorker(pdfjs: PdfjsModule, workerSrc?: string): void {
  if (workerSrc) pdfjs.GlobalWorkerOptions.workerSrc = workerSrc;
  else if (!pdfjs.GlobalWorkerOptions.workerSrc) pdfjs.GlobalWorkerOptions.workerSrc = defaultAssetUrls().workerSrc;
}

/** What `getDocument` receives besides the URL or the bytes. */
export function documentParams(options: PdfPluginOptions): Record<string, unknown> {
  const defaults = defaultAssetUrls();
  const params: Record<string, unknown> = {
    cMapUrl: options.cMapUrl ?? defaults.cMapUrl,
    cMapPacked: options.cMapPacked ?? true,
    standardFontDataUrl: options.standardFontDataUrl ?? defaults.standardFontDataUrl,
    wasmUrl: options.wasmUrl ?? defaults.wasmUrl,
    useSystemFonts: options.useSystemFonts ?? true,
    // Fonts are never compiled into functions, whatever the library version would allow.
    isEvalSupported: false,
  };
  for (const key of ['disableStream', 'disableAutoFetch', 'disableRange', 'rangeChunkSize'] as const) {
    if (options[key] !== undefined) params[key] = options[key];
  }
  return params;
}
