// The contents of RAR, 7z, TAR and compressed archives, with passwords for encrypted ones.
import type { ArchiveBrowserProps } from './types';

export default function ArchivePreview(props: ArchiveBrowserProps) {
  void props;
  return null;
}
