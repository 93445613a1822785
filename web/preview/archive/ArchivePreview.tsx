// The contents of RAR, 7z, TAR and compressed archives, with passwords for encrypted ones. At most
// one archive (and so one worker) is open per view; it is closed before the next open, after a
// failed one, when the file changes and when the view closes.
import { type FormEvent, useCallback, useEffect, useRef, useState } from 'react';
import { toast } from '../../core/notices/toast';
import { focusOnMount } from '../../core/ui/focusOnMount';
import { errorText } from '../../desktop/errorText';
import { FileTypeIcon } from '../FileTypeIcon';
import { ArchiveLayout } from './ArchiveLayout';
import { openArchive, type ArchiveItem, type OpenArchive } from './backend';
import { ARCHIVE_ZIP_ICON, EXTRACT_PASSWORD_FAILURE, PASSWORD_FAILURE, failureText, isHiddenEntry, sortEntries } from './entries';
import { takeOutEntry, type TakeOutMode } from './takeOut';
import type { ArchiveBrowserProps } from './types';

export const WRONG_PASSWORD = '密码错误或压缩包已损坏';
export const PASSWORD_NEEDED = '该压缩包需要密码，请输入密码后重试';
export const PASSWORD_MAYBE_NEEDED = '该压缩包可能需要密码，请输入密码后重试';

function closeQuietly(archive: OpenArchive | null): void {
  if (archive) void archive.close().catch(() => undefined);
}

export default function ArchivePreview({ file, onOpenFile }: ArchiveBrowserProps) {
  const [entries, setEntries] = useState<ArchiveItem[]>([]);
  const [unlisted, setUnlisted] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [filter, setFilter] = useState('');
  const [reading, setReading] = useState<ArchiveItem | null>(null);
  const [formShown, setFormShown] = useState(false);
  const [password, setPassword] = useState('');
  const [passwordError, setPasswordError] = useState('');
  const archiveRef = useRef<OpenArchive | null>(null);
  // Bumped by every listing and by a change of file: a result of an older one is dropped.
  const generationRef = useRef(0);
  const readingRef = useRef(false);
  const onOpenFileRef = useRef(onOpenFile);
  useEffect(() => {
    onOpenFileRef.current = onOpenFile;
  });

  const list = useCallback(
    async (given: string | null) => {
      const generation = ++generationRef.current;
      const current = () => generation === generationRef.current;
      setLoading(true);
      setError('');
      setPasswordError('');
      let opened: OpenArchive | null = null;
      try {
        closeQuietly(archiveRef.current);
        archiveRef.current = null;
        opened = await openArchive(file);
        if (!current()) {
          closeQuietly(opened);
          return;
        }
        archiveRef.current = opened;
        const encrypted = await opened.hasEncryptedData().catch(() => false);
        if (!current()) return;
        if (encrypted && given === null) {
          setFormShown(true);
          setEntries([]);
          return;
        }
        if (given !== null) await opened.usePassword(given);
        const { items, others } = await opened.listFiles();
        if (!current()) return;
        const shown = items.filter((item) => !isHiddenEntry(item.name));
        setEntries(sortEntries(shown));
        setUnlisted(items.length - shown.length + others);
        setFormShown(false);
        setPassword('');
      } catch (failure) {
        if (!current()) return;
        const message = failureText(failure);
        if (given !== null) {
          setPasswordError(WRONG_PASSWORD);
          setFormShown(true);
        } else if (PASSWORD_FAILURE.test(message)) {
          setPasswordError(PASSWORD_NEEDED);
          setFormShown(true);
        } else {
          setError(errorText(failure, '压缩包解析失败'));
        }
        setEntries([]);
        closeQuietly(opened ?? archiveRef.current);
        archiveRef.current = null;
      } finally {
        if (current()) setLoading(false);
      }
    },
    [file],
  );

  useEffect(() => {
    setEntries([]);
    setUnlisted(0);
    setFilter('');
    setFormShown(false);
    setPassword('');
    setPasswordError('');
    void list(null);
    return () => {
      generationRef.current += 1;
      closeQuietly(archiveRef.current);
      archiveRef.current = null;
    };
  }, [list]);

  const takeOut = useCallback(async (entry: ArchiveItem, mode: TakeOutMode) => {
    if (readingRef.current) return;
    readingRef.current = true;
    setReading(entry);
    try {
      await takeOutEntry(entry, mode, () => entry.extract(), (opened) => onOpenFileRef.current(opened));
    } catch (failure) {
      const message = failureText(failure);
      if (EXTRACT_PASSWORD_FAILURE.test(message)) {
        setPasswordError(PASSWORD_MAYBE_NEEDED);
        setFormShown(true);
        setEntries([]);
      } else {
        toast.error(`读取失败：${errorText(failure, '文件可能已损坏或格式不受支持')}`);
      }
    } finally {
      readingRef.current = false;
      setReading(null);
    }
  }, []);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (password === '' || loading) return;
    setPasswordError('');
    void list(password);
  };

  const form = formShown ? (
    <form className="archive-preview-form" onSubmit={submit}>
      <FileTypeIcon icon={ARCHIVE_ZIP_ICON} size={64} className="archive-preview-form-icon" />
      <div className="archive-preview-title">此压缩包已加密</div>
      <input
        className="archive-preview-password"
        type="password"
        value={password}
        placeholder="输入密码"
        aria-label="输入密码"
        autoComplete="off"
        ref={focusOnMount}
        onChange={(event) => setPassword(event.target.value)}
      />
      {passwordError && <p className="archive-preview-password-error">{passwordError}</p>}
      <button type="submit" className="archive-preview-submit" disabled={password === '' || loading}>
        解密并查看
      </button>
    </form>
  ) : undefined;

  return (
    <ArchiveLayout
      loading={loading}
      error={error}
      passwordForm={form}
      entries={entries}
      unlisted={unlisted}
      filter={filter}
      onFilterChange={setFilter}
      reading={reading}
      onOpen={(entry) => void takeOut(entry, 'open')}
      onSave={(entry) => void takeOut(entry, 'save')}
      onAskPassword={() => {
        setPasswordError('');
        setFormShown(true);
      }}
      hint="支持 RAR、7z、ZIP、TAR 等压缩包；支持预览图片、PDF、Office 文档、文本、音频和视频。加密压缩包会在此处提示输入密码。"
    />
  );
}
