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
