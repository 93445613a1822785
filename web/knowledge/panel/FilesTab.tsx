// The 文件 tab: breadcrumb, view switch, toolbar, upload progress and banner, and the entries of
// the current folder as a list or as tiles, with drag and drop inside the panel and file drops.
import { useRef, useState, type DragEvent, type MouseEvent, type ReactNode } from 'react';
import type { KnowledgeFile } from '../api/knowledgeApi';
import { breadcrumb, childrenOf, formatKnowledgeDate, formatKnowledgeSize, isSameOrInside } from '../tree';
import { loadFiles, useKnowledgeStore } from '../store';
import { shownName } from '../../core/display';
import { LoadFailed } from './LoadFailed';
import { DownloadIcon, GridIcon, ListIcon } from '../../core/ui/icons';
import {
  BinIcon,
  ChevronIcon,
  DocumentIcon,
  EntryIcon,
  EyeIcon,
  FolderUploadIcon,
  LockIcon,
  NewFolderIcon,
  UploadIcon,
} from './icons';
import { useRowWindow } from './useWindow';

/** Row pitches of the two views (kept in step with knowledge.css). */
const LIST_PITCH = 60;
const TILE_PITCH = 146;
const TILE_MIN = 148;
const TILE_GAP = 10;

export const KB_DRAG_TYPE = 'application/x-vyt-kb-item';
const ROOT_TARGET = '__root__';

export type ViewMode = 'list' | 'tile';

export interface FilesTabProps {
  current: string | null;
  view: ViewMode;
  onView: (view: ViewMode) => void;
  onOpenFolder: (id: string | null) => void;
  onPreview: (entry: KnowledgeFile) => void;
  onDownload: (entry: KnowledgeFile) => void;
  onDelete: (entry: KnowledgeFile) => void;
  onEntryMenu: (entry: KnowledgeFile, x: number, y: number) => void;
  onBlankMenu: (x: number, y: number) => void;
  onPickFiles: () => void;
  onPickFolder: () => void;
  onNewFolder: () => void;
  onStop: () => void;
  onMove: (id: string, destination: string | null) => void;
  onDropFiles: (files: File[]) => void;
  /** Files of another program are over the window (desktop). */
  nativeDragOver: boolean;
}

function hasType(e: DragEvent, type: string): boolean {
  return Array.from(e.dataTransfer?.types ?? []).includes(type);
}

export function FilesTab(props: FilesTabProps) {
  const { current, view } = props;
  const index = useKnowledgeStore((s) => s.index);
  const loading = useKnowledgeStore((s) => s.loading);
  const progress = useKnowledgeStore((s) => s.progress);
  const banner = useKnowledgeStore((s) => s.banner);
  const failure = useKnowledgeStore((s) => s.filesError);
  const loaded = useKnowledgeStore((s) => s.filesLoaded);
  const [dragged, setDragged] = useState<string | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const [filesOver, setFilesOver] = useState(false);

  const crumbs = breadcrumb(index, current);
  const children = childrenOf(index, current);
  const scroller = useRef<HTMLDivElement>(null);
  const win = useRowWindow(scroller, children.length, view === 'list' ? LIST_PITCH : TILE_PITCH, (width) =>
    view === 'list' ? 1 : Math.floor((width + TILE_GAP) / (TILE_MIN + TILE_GAP)),
  );
  const shown = win.start === 0 && win.end === children.length ? children : children.slice(win.start, win.end);
  const uploading = progress !== null;

  const endDrag = () => {
    setDragged(null);
    setDropTarget(null);
  };

  const dragProps = (entry: KnowledgeFile) => ({
    draggable: !entry.isSystem,
    onDragStart: (e: DragEvent) => {
      if (entry.isSystem) {
        e.preventDefault();
        return;
      }
      e.dataTransfer.setData(KB_DRAG_TYPE, entry.id);
      e.dataTransfer.effectAllowed = 'move';
      setDragged(entry.id);
    },
    onDragEnd: endDrag,
  });

  const folderDropProps = (folder: KnowledgeFile) => ({
    onDragOver: (e: DragEvent) => {
      if (dragged === null) return;
      if (isSameOrInside(index, dragged, folder.id)) {
        // A folder never goes into itself or a folder inside it: refused as the drag passes, so
        // the panel under it does not take the drop either.
        e.stopPropagation();
        e.dataTransfer.dropEffect = 'none';
        setDropTarget((t) => (t === folder.id ? null : t));
        return;
      }
      e.preventDefault();
      e.stopPropagation();
      e.dataTransfer.dropEffect = 'move';
      setDropTarget(folder.id);
    },
    onDragLeave: (e: DragEvent) => {
      if (e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget)) return;
      setDropTarget((t) => (t === folder.id ? null : t));
    },
    onDrop: (e: DragEvent) => {
      const id = e.dataTransfer.getData(KB_DRAG_TYPE) || dragged;
      if (!id) return;
      e.preventDefault();
      e.stopPropagation();
      endDrag();
      if (!isSameOrInside(index, id, folder.id)) props.onMove(id, folder.id);
    },
  });

  const crumbDropProps = (target: string | null) => ({
    onDragOver: (e: DragEvent) => {
      if (dragged === null) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = 'move';
      setDropTarget(target ?? ROOT_TARGET);
    },
    onDragLeave: () => setDropTarget((t) => (t === (target ?? ROOT_TARGET) ? null : t)),
    onDrop: (e: DragEvent) => {
      const id = dragged;
      if (!id) return;
      e.preventDefault();
      endDrag();
      props.onMove(id, target);
    },
  });

  const entryMenu = (entry: KnowledgeFile) => (e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    window.getSelection()?.removeAllRanges();
    props.onEntryMenu(entry, e.clientX, e.clientY);
  };

  // One click opens a folder, so the second click of a double-click would land on whatever entry
  // then sits under the pointer: a click the browser counts as a repeat (within the system's
  // double-click time) right after a folder opened does nothing.
  const openedFolder = useRef(false);
  const activate = (entry: KnowledgeFile) => {
    if (entry.isFolder) {
      openedFolder.current = true;
      props.onOpenFolder(entry.id);
    } else {
      props.onPreview(entry);
    }
  };
  const guardRepeat = (e: MouseEvent) => {
    if (e.detail > 1 && openedFolder.current) {
      e.stopPropagation();
      e.preventDefault();
      return;
    }
    openedFolder.current = false;
  };
  const countOf = (entry: KnowledgeFile) => childrenOf(index, entry.id).length;

  const actions = (entry: KnowledgeFile): ReactNode => (
    <div className="kb-entry-actions">
      {!entry.isFolder && (
        <>
          <IconButton title="预览" onClick={() => props.onPreview(entry)}>
            <EyeIcon />
          </IconButton>
          <IconButton title="下载" onClick={() => props.onDownload(entry)}>
            <DownloadIcon />
          </IconButton>
        </>
      )}
      {!entry.isSystem && (
        <IconButton title="删除" className="kb-hover-only danger" onClick={() => props.onDelete(entry)}>
          <BinIcon />
        </IconButton>
      )}
    </div>
  );

  const highlighted = (entry: KnowledgeFile) => entry.isFolder && dropTarget === entry.id;

  return (
    <div
      className="kb-files"
      onDragOver={(e) => {
        // Files from the system drop anywhere here; an entry of the panel only on a folder.
        if (!hasType(e, 'Files')) return;
        e.preventDefault();
        setFilesOver(true);
      }}
      onDragLeave={(e) => {
        if (e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget)) return;
        setFilesOver(false);
      }}
      onDrop={(e) => {
        e.preventDefault();
        setFilesOver(false);
        const files = Array.from(e.dataTransfer?.files ?? []);
        if (files.length > 0) props.onDropFiles(files);
      }}
    >
      <div className="kb-row">
        <nav className="kb-crumbs" aria-label="路径">
          <button
            type="button"
            className={`kb-crumb${crumbs.length === 0 ? ' last' : ''}${dropTarget === ROOT_TARGET ? ' drop' : ''}`}
            onClick={() => props.onOpenFolder(null)}
            {...crumbDropProps(null)}
          >
            全部文件
          </button>
          {loading && <span className="kb-crumb-loading">· 加载中...</span>}
          {crumbs.map((folder, i) => (
            <span key={folder.id} className="kb-crumb-step">
              <ChevronIcon />
              <button
                type="button"
                className={`kb-crumb${i === crumbs.length - 1 ? ' last' : ''}${dropTarget === folder.id ? ' drop' : ''}`}
                title={shownName(folder.name)}
                onClick={() => props.onOpenFolder(folder.id)}
                {...crumbDropProps(folder.id)}
              >
                {shownName(folder.name)}
              </button>
            </span>
          ))}
        </nav>
        <div className="kb-view-switch">
          <button type="button" title="列表模式" className={view === 'list' ? 'active' : ''} onClick={() => props.onView('list')}>
            <ListIcon />
            列表
          </button>
          <button type="button" title="平铺模式" className={view === 'tile' ? 'active' : ''} onClick={() => props.onView('tile')}>
            <GridIcon />
            平铺
          </button>
        </div>
      </div>

      <div className="kb-toolbar">
        <button type="button" className="kb-tool kb-tool-upload" disabled={uploading} onClick={props.onPickFiles}>
          <UploadIcon />
          上传文件
        </button>
        <button type="button" className="kb-tool kb-tool-folder" disabled={uploading} onClick={props.onPickFolder}>
          <FolderUploadIcon />
          上传文件夹
        </button>
        <button type="button" className="frame-btn" onClick={props.onNewFolder}>
          <NewFolderIcon />
          新建文件夹
        </button>
      </div>

      {progress && (
        <div className="kb-progress" role="status">
          <span className="kb-spinner" aria-hidden="true" />
          <span className="kb-progress-bar">
            <span style={{ width: `${percentOf(progress)}%` }} />
          </span>
          <span className="kb-progress-text" title={shownName(progress.current)}>
            {shownName(progress.current)}
          </span>
          <span className="kb-progress-percent">{percentOf(progress)}%</span>
          <button type="button" className="kb-stop" title="终止上传" onClick={props.onStop}>
            终止
          </button>
        </div>
      )}
      {banner && (
        <div className="kb-banner" role="alert">
          <span>{banner}</span>
          <button type="button" aria-label="关闭提示" onClick={() => useKnowledgeStore.setState({ banner: null })}>
            ✕
          </button>
        </div>
      )}

      <div
        ref={scroller}
        className={`kb-entries${filesOver || props.nativeDragOver ? ' files-over' : ''}`}
        onContextMenu={(e) => {
          e.preventDefault();
          props.onBlankMenu(e.clientX, e.clientY);
        }}
      >
        {failure !== null && children.length > 0 && <LoadFailed inline message={failure} onRetry={() => void loadFiles()} />}
        {children.length === 0 ? (
          failure !== null ? (
            <LoadFailed message={failure} onRetry={() => void loadFiles()} />
          ) : (
            // Before a load has succeeded, no list is known: empty is not news yet.
            loaded && (
              <div className="kb-empty">
                <DocumentIcon />
                <span>{current === null ? '暂无文件，点击上方按钮或拖拽上传' : '此文件夹为空'}</span>
              </div>
            )
          )
        ) : view === 'list' ? (
          <div className="kb-list" role="list" style={{ paddingTop: win.before, paddingBottom: win.after }} onClickCapture={guardRepeat}>
            {shown.map((entry) => (
              <div
                key={entry.id}
                role="listitem"
                className={`kb-list-row${highlighted(entry) ? ' drop' : ''}`}
                data-entry-id={entry.id}
                title={entry.isFolder ? `${shownName(entry.name)}（点击进入）` : `${shownName(entry.name)}（点击预览）`}
                onClick={() => activate(entry)}
                onContextMenu={entryMenu(entry)}
                {...dragProps(entry)}
                {...(entry.isFolder ? folderDropProps(entry) : {})}
              >
                <EntryIcon isFolder={entry.isFolder} type={entry.type} folderSize={26} />
                <div className="kb-list-text">
                  <div className="kb-name">
                    <span className="kb-name-text">{shownName(entry.name)}</span>
                    {entry.isSystem && (
                      <span className="kb-lock" title="系统预设文件夹">
                        <LockIcon />
                      </span>
                    )}
                  </div>
                  <div className="kb-sub">
                    {entry.isFolder ? `文件夹 · ${countOf(entry)} 项` : `${formatKnowledgeSize(entry.size)} · ${formatKnowledgeDate(entry.uploadedAt)}`}
                  </div>
                </div>
                {actions(entry)}
              </div>
            ))}
          </div>
        ) : (
          <div className="kb-tiles" role="list" style={{ paddingTop: win.before, paddingBottom: win.after }} onClickCapture={guardRepeat}>
            {shown.map((entry) => (
              <div
                key={entry.id}
                role="listitem"
                className={`kb-tile${highlighted(entry) ? ' drop' : ''}`}
                data-entry-id={entry.id}
                title={entry.isFolder ? `${shownName(entry.name)}（点击进入）` : `${shownName(entry.name)}（点击预览）`}
                onClick={() => activate(entry)}
                onContextMenu={entryMenu(entry)}
                {...dragProps(entry)}
                {...(entry.isFolder ? folderDropProps(entry) : {})}
              >
                {entry.isFolder ? <EntryIcon isFolder type={entry.type} folderSize={40} /> : <EntryIcon isFolder={false} type={entry.type} folderSize={40} />}
                <div className="kb-tile-name">
                  {shownName(entry.name)}
                  {entry.isSystem && (
                    <span className="kb-lock" title="系统预设文件夹">
                      <LockIcon />
                    </span>
                  )}
                </div>
                <div className="kb-sub">{entry.isFolder ? `${countOf(entry)} 项` : formatKnowledgeSize(entry.size)}</div>
                <div className="kb-tile-actions">{actions(entry)}</div>
              </div>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}

export function percentOf(progress: { done: number; total: number; percent?: number }): number {
  const fraction = progress.percent ?? progress.done / Math.max(1, progress.total);
  return Math.round(fraction * 100);
}

function IconButton({ title, onClick, className, children }: { title: string; onClick: () => void; className?: string; children: ReactNode }) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      className={className ? `kb-icon-btn ${className}` : 'kb-icon-btn'}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      {children}
    </button>
  );
}
