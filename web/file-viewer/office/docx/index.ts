// The DOCX renderer and the text-box reading it shares with the office plug-in and the PPTX renderer.
export { renderDocx, isDocxLayoutMissingText, isDocxLayoutMissingTextboxes } from './render';
export { renderDocxFallback, renderDocxWithMammoth, renderDocxRawText, type DocxFallbackSettings } from './fallback';
export { repairDocxLayout, type DocxFloatingPicture } from './repair';
export { fitDocxPages } from './fit';
export {
  extractDocxTextboxes,
  isTextboxHeavyDocx,
  isComplexTextboxDocx,
  type DocxTextbox,
} from './textboxes';
export { renderDocxTextboxLayout } from './textboxLayout';
export {
  extractRunTexts,
  extractDocxParagraphs,
  extractTextboxParagraphs,
  dedupeParagraphs,
  wrapTextboxXml,
  compactText,
  compactLength,
  isHeadingLike,
} from './text';
