// Which view a file gets, worked out from its name and type alone.
import { isLargeForPreview } from '../fileTypes';

export interface PreviewKind {
  image: boolean;
  pdf: boolean;
  zip: boolean;
  /** RAR, 7z, TAR and compressed archives (never a ZIP). */
  archive: boolean;
  html: boolean;
  large: boolean;
}

const OTHER_ARCHIVE = /\.(rar|7z|tar|gz|tgz|bz2|xz|jar)$/i;
const HTML_NAME = /\.(htm|html|xhtml)$/i;

export function classifyPreviewFile(filename: string, mimeType: string, fileSize?: number): PreviewKind {
  const zip = mimeType === 'application/zip' || /\.zip$/i.test(filename);
  return {
    image: mimeType.startsWith('image/'),
    pdf: mimeType === 'application/pdf',
    zip,
    archive: !zip && OTHER_ARCHIVE.test(filename),
    html: mimeType === 'text/html' || HTML_NAME.test(filename),
    large: isLargeForPreview(filename, fileSize),
  };
}
