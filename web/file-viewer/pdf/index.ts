// The PDF renderer: the viewer plug-in, and the PDF view that other renderers reuse.
export { createPdfPlugin } from './plugin';
export { renderPdfDocument, createPdfErrorPanel } from './view';
export { describePdfError } from './layout';
export type { PdfPluginOptions, PdfViewOptions } from './options';
export type { PdfjsModule } from './pdfjsTypes';
export { FALLBACK_PAGE_SIZE, pageSizeOf, readPageSize, readUnknownPageSizes } from './pageSizes';
