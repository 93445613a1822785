// Opening or saving one file of an archive. The listed size is checked before anything is read, so
// an entry too large to preview (or a bomb that lists gigabytes) is never inflated for it; what was
// read is checked again, since only the reader stops an entry whose listed size lies.
import { shownName } from '../../core/display';
import { toast } from '../../core/notices/toast';
import { safeFileName, saveBlob } from '../../desktop/save/save';
import { formatPreviewSize } from '../fileTypes';
import { ARCHIVE_ENTRY_PREVIEW_LIMIT, ARCHIVE_ENTRY_READ_LIMIT, archiveEntryMimeType, entryFileName, type ListedEntry } from './entries';

export type TakeOutMode = 'open' | 'save';

function tooLargeToPreview(bytes: number): void {
  toast.info(`文件较大（${formatPreviewSize(bytes)}），请先下载压缩包后查看`);
}

/** Rejects with the reader's failure; the caller shows it. */
export async function takeOutEntry(
  entry: ListedEntry,
  mode: TakeOutMode,
  read: () => Promise<Blob | Uint8Array>,
  onOpenFile: (file: File) => void,
): Promise<void> {
  if (entry.size > ARCHIVE_ENTRY_READ_LIMIT) {
    if (mode === 'open') {
      tooLargeToPreview(entry.size);
      return;
    }
    throw new Error(`解压后有 ${formatPreviewSize(entry.size)}，超过可读取的上限 ${formatPreviewSize(ARCHIVE_ENTRY_READ_LIMIT)}`);
  }
  if (mode === 'open' && entry.size > ARCHIVE_ENTRY_PREVIEW_LIMIT) {
    tooLargeToPreview(entry.size);
    return;
  }
  const content = await read();
  const name = entryFileName(entry.name);
  const type = archiveEntryMimeType(entry.name);
  const blob = new Blob([content as BlobPart], { type });
  if (mode === 'save') {
    // Only ever a name offered to the save dialog: the last segment, without control characters.
    await saveBlob(blob, safeFileName(name), type);
    return;
  }
  if (blob.size > ARCHIVE_ENTRY_PREVIEW_LIMIT) {
    tooLargeToPreview(blob.size);
    return;
  }
  // The name is the opened file's title: shown without the controls that reorder it.
  onOpenFile(new File([blob], shownName(name), { type }));
}
