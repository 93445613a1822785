// What the office plug-in borrows from the other renderers, gathered in one place.
export { isComplexTextboxDocx, renderDocx } from './docx';
export { parseOdfTables, renderOdfSheets, renderSpreadsheet } from './sheet';
export { renderPptx, renderPresentationSummary, type PresentationStructure, type SlideInsight } from './pptx';
export { renderPdfDocument, type PdfPluginOptions } from '../pdf';
export { decodeText } from '../source';
