export { renderPptx, PPTX_RENDER_TIMEOUT_MS } from './render';
export { analyzePptxStructure, type PresentationStructure, type SlideInsight } from './structure';
export { renderPresentationSummary, renderSlideOutline } from './outline';
