// The preview views: the modal, the PDF pages, the media player, the archive browsers, the file card
// and the small rules they share. Other areas import only from here.
export {
  FILE_TYPE_ICONS,
  DEFAULT_FILE_ICON,
  PREVIEW_PAUSE_LIMITS,
  DEFAULT_VIDEO_POSTER_URL,
  fileEnding,
  fileIconFor,
  isLargeForPreview,
  formatPreviewSize,
  sanitizeFileName,
  base64ToBlob,
} from './fileTypes';
export { FileTypeIcon, type FileTypeIconProps } from './FileTypeIcon';
export { localPdfPlugin } from './localPdf';
export {
  FilePreviewModal,
  collectMessageImages,
  openPreviewCopy,
  makePreviewToolbar,
  previewToolbarOptions,
  type FilePreviewModalProps,
  type ImageGroup,
  type ImageGroupItem,
} from './modal/FilePreviewModal';
export { PdfPreview, type PdfPreviewProps } from './pdf/PdfPreview';
export { MediaPreviewModal, type MediaPreviewModalProps } from './media/MediaPreviewModal';
export { FileCard, type FileCardProps, type MediaMenuTarget } from './card/FileCard';
export { fetchCardFile } from './card/cardRules';
export type { ArchiveBrowserProps } from './archive/types';
export { loadLibarchive } from './archive/libarchive';
export {
  ARCHIVE_ENTRY_PREVIEW_LIMIT,
  ARCHIVE_ENTRY_MIME_TYPES,
  archiveEntryMimeType,
  archiveEntryIcon,
} from './archive/entries';
