// What the PPTX renderer takes from the rest of the engine.
export { extractDrawingParagraphs, extractRunTexts } from '../docx/text';
