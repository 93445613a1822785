// The frame both archive browsers draw: the side column with heading, filter and rows, and the
// main area with its hint (or the password form).
import { type CSSProperties, type KeyboardEvent, type ReactNode, type RefObject, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { shownName } from '../../core/display';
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
  /** Files of the archive left out of the list (hidden entries, links, duplicates a library folds). */
  unlisted?: number;
  filter: string;
  onFilterChange(value: string): void;
  /** The entry being read (names may repeat, so the entry itself). */
  reading: T | null;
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
  const { loading, error, passwordForm, entries, unlisted = 0, filter, reading, onOpen, onSave, onAskPassword, hint } = props;
  const shown = useMemo(() => filterEntries(entries, filter), [entries, filter]);
  const listing = !loading && !error && !passwordForm;
  const listRef = useRef<HTMLDivElement>(null);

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
  else list = <EntryRows entries={shown} reading={reading} onOpen={onOpen} onSave={onSave} listRef={listRef} />;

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
        <div className="archive-preview-list app-scroll" ref={listRef}>
          {list}
        </div>
        {listing && unlisted > 0 && <p className="archive-preview-unlisted">另有 {unlisted} 个条目未列出</p>}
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

/** The height of one row in pixels (archive.css gives rows exactly this). */
export const ROW_HEIGHT = 48;
// Rows drawn beyond the visible ones on either side, and the height assumed before it is measured.
const OVERSCAN = 20;
const ASSUMED_VIEW = 900;

interface EntryRowsProps<T extends ListedEntry> {
  entries: readonly T[];
  reading: T | null;
  onOpen(entry: T): void;
  onSave(entry: T): void;
  listRef: RefObject<HTMLDivElement | null>;
}

/**
 * Only the rows in and near view are drawn: an archive of ten thousand files would otherwise cost
 * seconds of the page's thread and thousands of icons in the document.
 */
function EntryRows<T extends ListedEntry>({ entries, reading, onOpen, onSave, listRef }: EntryRowsProps<T>) {
  const [view, setView] = useState({ top: 0, height: ASSUMED_VIEW });
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return undefined;
    const measure = () => setView({ top: list.scrollTop, height: list.clientHeight || ASSUMED_VIEW });
    measure();
    list.addEventListener('scroll', measure, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(list);
    return () => {
      list.removeEventListener('scroll', measure);
      observer?.disconnect();
    };
  }, [listRef]);
  const first = Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(entries.length, Math.ceil((view.top + view.height) / ROW_HEIGHT) + OVERSCAN);
  const frame = { '--rows-height': `${entries.length * ROW_HEIGHT}px`, '--rows-offset': `${first * ROW_HEIGHT}px` } as CSSProperties;
  return (
    <div className="archive-preview-rows" style={frame}>
      <div className="archive-preview-window">
        {entries.slice(first, last).map((entry, index) => (
          // Names may repeat inside one archive.
          <EntryRow key={`${first + index}:${entry.name}`} entry={entry} reading={reading === entry} onOpen={onOpen} onSave={onSave} />
        ))}
      </div>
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
  const folder = shownName(entryFolder(entry.name));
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
      title={shownName(entry.name)}
      aria-busy={reading || undefined}
      onClick={() => onOpen(entry)}
      onKeyDown={onKeyDown}
    >
      <FileTypeIcon icon={archiveEntryIcon(entry.name)} size={18} className="archive-preview-row-icon" />
      <div className="archive-preview-row-text">
        <div className="archive-preview-row-name">{shownName(entryFileName(entry.name))}</div>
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
