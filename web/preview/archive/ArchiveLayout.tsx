// The frame both archive browsers draw: the side column with heading, filter and rows, and the
// main area with its hint (or the password form).
import { type KeyboardEvent, type ReactNode, useMemo } from 'react';
import { FileTypeIcon } from '../FileTypeIcon';
import { formatPreviewSize } from '../fileTypes';
import { ARCHIVE_ZIP_ICON, archiveEntryIcon, entryFileName, entryFolder, filterEntries, type ListedEntry } from './entries';
import '../styles/archive.css';

export interface ArchiveLayoutProps<T extends ListedEntry> {
  loading: boolean;
  /** After a failure: the heading says so and the list shows this text. */
  error: string;
  /** The password form holds the main area (ArchivePreview). */
  passwordForm?: ReactNode;
  entries: readonly T[];
  filter: string;
  onFilterChange(value: string): void;
  /** The entry being read, by name. */
  reading: string | null;
  onOpen(entry: T): void;
  onSave(entry: T): void;
  /** Shows the link that asks for a password (ArchivePreview). */
  onAskPassword?: () => void;
  hint: string;
}

function DownloadGlyph() {
  return (
    <svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M12 4v11" />
      <path d="m7 10 5 5 5-5" />
      <path d="M5 20h14" />
    </svg>
  );
}

export function ArchiveLayout<T extends ListedEntry>(props: ArchiveLayoutProps<T>) {
  const { loading, error, passwordForm, entries, filter, reading, onOpen, onSave, onAskPassword, hint } = props;
  const shown = useMemo(() => filterEntries(entries, filter), [entries, filter]);
  const listing = !loading && !error && !passwordForm;

  let heading: string;
  if (loading) heading = '正在读取压缩包…';
  else if (error) heading = '无法读取压缩包';
  else if (passwordForm) heading = '加密压缩包';
  else heading = `压缩包内容 · ${entries.length} 个文件`;

  let list: ReactNode;
  if (loading) list = <span className="spinner archive-preview-spinner" aria-label="正在读取压缩包…" />;
  else if (error) list = <p className="archive-preview-note">{error}</p>;
  else if (passwordForm) list = <p className="archive-preview-note">请输入密码后查看内容</p>;
  else if (shown.length === 0) list = <p className="archive-preview-note">{filter.trim() ? '没有匹配的文件' : '压缩包是空的'}</p>;
  else
    list = shown.map((entry, index) => (
      // Names may repeat inside one archive.
      <EntryRow key={`${index}:${entry.name}`} entry={entry} reading={reading === entry.name} onOpen={onOpen} onSave={onSave} />
    ));

  return (
    <div className="archive-preview">
      <aside className="archive-preview-side">
        <div className="archive-preview-head">
          <div className="archive-preview-heading">{heading}</div>
          {listing && (
            <>
              <input
                className="archive-preview-filter"
                type="search"
                value={filter}
                placeholder="搜索文件名…"
                aria-label="搜索文件名"
                onChange={(event) => props.onFilterChange(event.target.value)}
              />
              {onAskPassword && (
                <button type="button" className="archive-preview-password-link" onClick={onAskPassword}>
                  压缩包有密码？输入密码
                </button>
              )}
            </>
          )}
        </div>
        <div className="archive-preview-list app-scroll">{list}</div>
      </aside>
      <main className="archive-preview-main">
        {passwordForm ?? (
          <div className="archive-preview-welcome">
            <FileTypeIcon icon={ARCHIVE_ZIP_ICON} size={64} />
            <div className="archive-preview-title">选择左侧文件预览</div>
            <p className="archive-preview-hint">{hint}</p>
          </div>
        )}
      </main>
    </div>
  );
}

interface EntryRowProps<T extends ListedEntry> {
  entry: T;
  reading: boolean;
  onOpen(entry: T): void;
  onSave(entry: T): void;
}

function EntryRow<T extends ListedEntry>({ entry, reading, onOpen, onSave }: EntryRowProps<T>) {
  const folder = entryFolder(entry.name);
  const size = formatPreviewSize(entry.size) || '0 B';
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onOpen(entry);
    }
  };
  return (
    <div
      className={reading ? 'archive-preview-row reading' : 'archive-preview-row'}
      role="button"
      tabIndex={0}
      title={entry.name}
      aria-busy={reading || undefined}
      onClick={() => onOpen(entry)}
      onKeyDown={onKeyDown}
    >
      <FileTypeIcon icon={archiveEntryIcon(entry.name)} size={18} className="archive-preview-row-icon" />
      <div className="archive-preview-row-text">
        <div className="archive-preview-row-name">{entryFileName(entry.name)}</div>
        <div className="archive-preview-row-meta">{folder ? `${folder} · ${size}` : size}</div>
      </div>
      <button
        type="button"
        className="btn-icon archive-preview-save"
        title="下载此文件"
        aria-label="下载此文件"
        onClick={(event) => {
          event.stopPropagation();
          onSave(entry);
        }}
      >
        <DownloadGlyph />
      </button>
    </div>
  );
}
