// What the PPTX renderer takes from the rest of the engine.
export { extractRunTexts } from '../docx/text';
