// The contents of a ZIP archive: a filtered list whose files open in a nested preview or save.
// Read with the preview engine's bounded ZIP reader: the listing reads only the central directory,
// and reading an entry stops once it outgrows its listed size (a bomb that lies about it).
import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from '../../core/notices/toast';
import { openZipWithLimits, type ZipEntryInfo, type ZipLimits, type ZipPackage } from '../../file-viewer';
import { ArchiveLayout } from './ArchiveLayout';
import { failureText, isHiddenEntry, sortEntries, type ListedEntry } from './entries';
import { takeOutEntry, type TakeOutMode } from './takeOut';
import type { ArchiveBrowserProps } from './types';

/** No bound on the listing: the size rules apply to each entry when it is opened or saved. */
const ZIP_BROWSER_LIMITS: Readonly<ZipLimits> = {
  entries: Number.POSITIVE_INFINITY,
  totalBytes: Number.POSITIVE_INFINITY,
  entryBytes: Number.POSITIVE_INFINITY,
};

export const ZIP_ENCRYPTED_MESSAGE = '该 ZIP 压缩包已加密，暂不支持在线读取，请下载后用本地应用打开';

/** A listed file with its own record: names may repeat, and each opens its own bytes. */
export interface ZipListedEntry extends ListedEntry {
  entry: ZipEntryInfo;
}

/**
 * The listed files of a ZIP archive: no folders, no hidden entries, sorted by path; `unlisted`
 * counts the files left out.
 */
export async function listZip(file: Blob): Promise<{ pkg: ZipPackage; entries: ZipListedEntry[]; unlisted: number }> {
  const pkg = await openZipWithLimits(await file.arrayBuffer(), ZIP_BROWSER_LIMITS);
  if (pkg.hasEncryptedEntries) throw new Error(ZIP_ENCRYPTED_MESSAGE);
  const files = pkg.entries.filter((entry) => !entry.dir);
  const entries = files.filter((entry) => !isHiddenEntry(entry.name)).map((entry) => ({ name: entry.name, size: entry.size || 0, entry }));
  return { pkg, entries: sortEntries(entries), unlisted: files.length - entries.length };
}

export default function ZipPreview({ file, onOpenFile }: ArchiveBrowserProps) {
  const [entries, setEntries] = useState<ZipListedEntry[]>([]);
  const [unlisted, setUnlisted] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [filter, setFilter] = useState('');
  const [reading, setReading] = useState<ZipListedEntry | null>(null);
  const pkgRef = useRef<ZipPackage | null>(null);
  const readingRef = useRef(false);
  const onOpenFileRef = useRef(onOpenFile);
  useEffect(() => {
    onOpenFileRef.current = onOpenFile;
  });

  useEffect(() => {
    let live = true;
    pkgRef.current = null;
    setLoading(true);
    setError('');
    setEntries([]);
    setUnlisted(0);
    listZip(file).then(
      (listed) => {
        if (!live) return;
        pkgRef.current = listed.pkg;
        setEntries(listed.entries);
        setUnlisted(listed.unlisted);
        setLoading(false);
      },
      (failure: unknown) => {
        if (!live) return;
        setError(failureText(failure) || 'ZIP 解析失败');
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [file]);

  const takeOut = useCallback(async (listed: ZipListedEntry, mode: TakeOutMode) => {
    const pkg = pkgRef.current;
    if (readingRef.current || !pkg) return;
    if (!pkg.entries.includes(listed.entry)) {
      toast.error('压缩包内未找到该文件');
      return;
    }
    readingRef.current = true;
    setReading(listed);
    try {
      await takeOutEntry(listed, mode, () => pkg.bytes(listed.entry), (opened) => onOpenFileRef.current(opened));
    } catch (failure) {
      toast.error(`读取失败：${failureText(failure)}`);
    } finally {
      readingRef.current = false;
      setReading(null);
    }
  }, []);

  return (
    <ArchiveLayout
      loading={loading}
      error={error}
      entries={entries}
      unlisted={unlisted}
      filter={filter}
      onFilterChange={setFilter}
      reading={reading}
      onOpen={(entry) => void takeOut(entry, 'open')}
      onSave={(entry) => void takeOut(entry, 'save')}
      hint="支持预览图片、PDF、Office 文档、文本、音频和视频；不支持或过大的文件可单独下载。"
    />
  );
}
