// Where pdf.js parses, for the whole application: the worker module of the same pdf.js release,
// a content-hashed asset of the build under /assets/. The engine's PDF renderer (through
// localPdfPlugin) names the same file, so every document of the page runs in that one worker script.
// It is set when the library is first loaded rather than at start-up: loading pdf.js at start
// would put it in the first screen.
import { defaultPdfAssetUrls, loadPdfjs, type PdfjsModule } from '../../file-viewer';

export function pdfWorkerSrc(): string {
  return defaultPdfAssetUrls().workerSrc;
}

/** Points pdf.js's one global worker setting at the build's worker; returns the module. */
export function pdfWorkerSetup(pdfjs: PdfjsModule): PdfjsModule {
  const workerSrc = pdfWorkerSrc();
  if (pdfjs.GlobalWorkerOptions.workerSrc !== workerSrc) pdfjs.GlobalWorkerOptions.workerSrc = workerSrc;
  return pdfjs;
}

/** pdf.js with its worker set, loaded on first use. */
export function loadPreviewPdfjs(): Promise<PdfjsModule> {
  return loadPdfjs().then(pdfWorkerSetup);
}

/**
 * What getDocument receives besides the bytes. The character maps and standard fonts ship with the
 * build: without them a Chinese PDF whose fonts are not embedded loses its glyphs.
 */
export function previewDocumentParams(): Record<string, unknown> {
  const assets = defaultPdfAssetUrls();
  return {
    cMapUrl: assets.cMapUrl,
    cMapPacked: true,
    standardFontDataUrl: assets.standardFontDataUrl,
    wasmUrl: assets.wasmUrl,
    // Fonts are never compiled into functions.
    isEvalSupported: false,
  };
}
