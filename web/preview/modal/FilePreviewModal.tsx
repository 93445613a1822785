// The application's one in-app viewer for a file that is not audio or video.
import { memo } from 'react';
import type { ToolbarContext } from '../../file-viewer';
import type { ReactNode } from 'react';

export interface ImageGroupItem {
  /** http(s), blob: or data: URL. */
  src: string;
  name: string;
}

export interface ImageGroup {
  items: ImageGroupItem[];
  index: number;
}

export interface FilePreviewModalProps {
  filename: string;
  mimeType: string;
  previewBlob?: Blob | File | null;
  fileSize?: number;
  localFile?: File;
  /** Base64 content; a value beginning with "http" is a link, not content. */
  data?: string;
  sourceUrl?: string;
  fallbackUrls?: string[];
  onDownload?: () => Promise<void>;
  onOpenNative?: () => Promise<void>;
  onClose: () => void;
  imageGroup?: ImageGroup;
}

export const FilePreviewModal = memo(function FilePreviewModal(props: FilePreviewModalProps) {
  void props;
  return null;
});

export function collectMessageImages(img: HTMLImageElement): ImageGroup | null {
  void img;
  return null;
}

/** Writes the file to a temporary copy and opens it in the system's default application. */
export async function openPreviewCopy(file: File): Promise<void> {
  void file;
  throw new Error('not built yet');
}

export function makePreviewToolbar(withSearch: boolean): (context?: ToolbarContext) => ReactNode {
  void withSearch;
  return () => null;
}
