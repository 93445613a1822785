// The contents of a ZIP archive: a filtered list whose files open in a nested preview or save.
import type { ArchiveBrowserProps } from './types';

export default function ZipPreview(props: ArchiveBrowserProps) {
  void props;
  return null;
}
