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
// The panels load on first use (chunks of their own); what they share with the pages does not.
export { FilePreviewModal, MediaPreviewModal } from './modal/lazyPanels';
export type { FilePreviewModalProps, ImageGroup, ImageGroupItem } from './modal/types';
export type { MediaPreviewModalProps } from './media/MediaPreviewModal';
export { collectMessageImages } from './modal/messageImages';
export { openPreviewCopy } from './modal/previewCopy';
export { makePreviewToolbar, previewToolbarOptions } from './modal/previewToolbar';
export { PdfPreview, type PdfPreviewProps } from './pdf/PdfPreview';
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
