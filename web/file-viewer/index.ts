// The preview engine's entry: the only module other areas import.
export * from './types';
export * from './utils';
export { resolveFileSource, getExtension, isTextFile, decodeText } from './source';
export {
  createFileViewer,
  selectPlugin,
  createFallbackPlugin,
  createEncryptedNotice,
  isEncryptionError,
  formatFileSize,
  type EncryptedNoticeTexts,
} from './core';
export { viewerMessages } from './messages';
export { createToolbar, sanitizeSvgIcon, downloadViewerFile, type ToolbarController, type ToolbarQueue } from './toolbar';
export { createTextSearch, SEARCH_MATCH_CLASS, SEARCH_SKIP_ATTRIBUTE, type TextSearch } from './search';
export { printViewport } from './print';
export { FileViewer, type FileViewerProps } from './FileViewer';
export { createTextPlugin } from './text';
export {
  createImagePlugin,
  inspectImageHeader,
  createImageInfoPanel,
  decodeTiffToCanvas,
  type ImageHeaderInfo,
} from './image';
export {
  createVideoPlugin,
  inspectVideoHeader,
  createMediaInfoPanel,
  createMediaTransform,
  formatDuration,
  type MediaHeaderInfo,
  type MediaTransform,
} from './video';
export { createPdfPlugin, renderPdfDocument, createPdfErrorPanel, describePdfError, type PdfPluginOptions, type PdfViewOptions } from './pdf';
export { loadPdfjs, defaultAssetUrls as defaultPdfAssetUrls, type PdfAssetUrls } from './pdf/assets';
export type { PdfjsModule } from './pdf/pdfjsTypes';
export { FALLBACK_PAGE_SIZE, pageSizeOf, readPageSize, readUnknownPageSizes } from './pdf/pageSizes';
export { createOfficePlugin, type OfficePluginOptions, type OfficeConversionRequest, type OfficeConversionResult } from './office';
// Archive browsers list and read ZIP files with the same bounded reader, under bounds of their own.
export { openZipWithLimits, PackageLimitError, type ZipEntryInfo, type ZipLimits, type ZipPackage } from './office/zip';
