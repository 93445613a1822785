// How a message shows a file: an image tile, a video tile or a compact card.
import type { MouseEvent } from 'react';

export interface MediaMenuTarget {
  name: string;
  mime: string;
  /** Base64 content, or empty for a link. */
  data: string;
  url?: string;
}

export interface FileCardProps {
  filename: string;
  mimeType: string;
  fileSize?: number;
  localFile?: File;
  fallbackUrls?: string[];
  /** Base64 content, or an http(s) link. */
  data?: string;
  url?: string;
  poster?: string;
  timestamp?: number | string | Date;
  onImageContextMenu?: (event: MouseEvent, reference: string) => void;
  onMediaContextMenu?: (event: MouseEvent, target: MediaMenuTarget) => void;
}

export function FileCard(props: FileCardProps) {
  void props;
  return null;
}
