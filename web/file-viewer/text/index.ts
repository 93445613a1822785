// The text, code and markdown renderer.
export { createTextPlugin, textMessages } from './plugin';
export { copyText, createCssZoom, downloadText, readTextSource } from './actions';
export { resolvePrismLanguage } from './languages';
export { formatTextSize, TEXT_DISPLAY_LIMIT, TEXT_HIGHLIGHT_LIMIT } from './limits';
export { loadPrismTheme } from './prism';
export { summarizeTextStructure } from './structure';
