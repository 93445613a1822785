// 我的作品: every file the agent made for the user, in folders the user keeps, with filters, paging,
// a selection of several works and moving by dragging onto the side bar.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent as ReactMouseEvent } from 'react';
import { messageOf } from '../../core/api/apiError';
import { shownName } from '../../core/display';
import { toast } from '../../core/notices/toast';
import { FullWindowFrame } from '../../core/frame/FullWindowFrame';
import { useChatStore } from '../../conversation';
import { FilePreviewModal, isLargeForPreview, MediaPreviewModal } from '../../preview';
import {
  ALL_WORKS_KEY,
  ARTIFACT_CATEGORIES,
  ARTIFACT_CATEGORY_LABELS,
  ARTIFACT_PAGE_SIZE,
  UNFILED_KEY,
  createArtifactFolder,
  deleteArtifact,
  deleteArtifactFolder,
  fetchArtifactFolders,
  fetchArtifacts,
  httpUrlOf,
  moveArtifactsToFolder,
  renameArtifactFolder,
  type Artifact,
  type ArtifactCategoryFilter,
  type ArtifactFolder,
  type ArtifactSort,
} from './artifactsApi';
import { ArtifactContextMenu } from './ArtifactContextMenu';
import { FolderSidebar } from './FolderSidebar';
import { copyWorkLink, downloadWork, fetchWorkFile, sendWorkToChat, shareWork } from './workActions';
import { Icon, WorkItem, type WorkHandlers } from './WorkItem';
import '../styles/works.css';

export interface ArtifactsPanelProps {
  isOpen: boolean;
  onClose: () => void;
  isFullscreen: boolean;
}

export const SEARCH_DELAY_MS = 300;
export const SIDEBAR_MIN = 15;
export const SIDEBAR_MAX = 35;
/** A pressed work becomes a drag once the pointer has moved this far along either axis. */
export const DRAG_THRESHOLD = 5;
const LOAD_FAILED = '产物加载失败，请稍后重试';

const FOLDERS_FAILED = '目录加载失败，请重试';

/** Asks the page's question; inside the program the answer arrives later, and a failure is a no. */
async function askConfirm(message: string): Promise<boolean> {
  try {
    return Boolean(await (window.confirm(message) as boolean | Promise<boolean>));
  } catch {
    return false;
  }
}

/** The folder key of the side bar entry at or above `el`, if any. */
function folderKeyAt(el: Element | null): string | null {
  const entry = el?.closest('[data-folder-id]');
  return entry ? entry.getAttribute('data-folder-id') : null;
}

interface ChunkProps {
  works: Artifact[];
  view: 'grid' | 'list';
  selection: ReadonlySet<string>;
  /** The selected ids of this chunk, joined: the chunk renders again only when it changes. */
  selectedKey: string;
  previewing: string | null;
  handlers: WorkHandlers;
}

// A page's worth of works renders as one unit: with thousands loaded, a click or an appended page
// compares a few hundred chunks instead of every work.
const WorkChunk = memo(
  function WorkChunk({ works, view, selection, previewing, handlers }: ChunkProps) {
    return works.map((w) => (
      <WorkItem key={w.id} work={w} view={view} selected={selection.has(w.id)} previewing={previewing === w.id} handlers={handlers} />
    ));
  },
  (a, b) => a.works === b.works && a.view === b.view && a.selectedKey === b.selectedKey && a.previewing === b.previewing && a.handlers === b.handlers,
);

/** Splits `works` into chunks, reusing a previous chunk array whose works are the same objects. */
function chunksOf(works: Artifact[], previous: Artifact[][]): Artifact[][] {
  const out: Artifact[][] = [];
  for (let i = 0, c = 0; i < works.length; i += ARTIFACT_PAGE_SIZE, c++) {
    const next = works.slice(i, i + ARTIFACT_PAGE_SIZE);
    const old = previous[c];
    out.push(old && old.length === next.length && old.every((w, k) => w === next[k]) ? old : next);
  }
  return out;
}

// A work over its preview limit opens paused, unfetched (`file` null): the pause panel fetches
// only what the user picks there.
type Preview = { work: Artifact; kind: 'media' } | { work: Artifact; kind: 'file'; file: File | null };

interface PressedWork {
  id: string;
  x: number;
  y: number;
  began: boolean;
}

export function ArtifactsPanel({ isOpen, onClose, isFullscreen }: ArtifactsPanelProps) {
  const [works, setWorks] = useState<Artifact[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [folders, setFolders] = useState<ArtifactFolder[]>([]);
  const [unfiledCount, setUnfiledCount] = useState(0);
  const [foldersError, setFoldersError] = useState<string | null>(null);
  const [folderKey, setFolderKey] = useState<string>(ALL_WORKS_KEY);
  const [category, setCategory] = useState<ArtifactCategoryFilter>('all');
  const [sort, setSort] = useState<ArtifactSort>('time');
  const [searchText, setSearchText] = useState('');
  const [keyword, setKeyword] = useState('');
  const [view, setView] = useState<'grid' | 'list'>('grid');
  const [selection, setSelection] = useState<ReadonlySet<string>>(() => new Set());
  const [sidebarWidth, setSidebarWidth] = useState(SIDEBAR_MIN);
  const [menu, setMenu] = useState<{ x: number; y: number; work: Artifact } | null>(null);
  const [preview, setPreview] = useState<Preview | null>(null);
  const [previewLoading, setPreviewLoading] = useState<string | null>(null);

  const bodyRef = useRef<HTMLDivElement>(null);
  const chunkCache = useRef<Artifact[][]>([]);
  const chunks = useMemo(() => (chunkCache.current = chunksOf(works, chunkCache.current)), [works]);
  // Every first-page load starts a new generation; a reply of an older one is dropped.
  const generation = useRef(0);
  const state = useRef({ works, folderKey, category, keyword, sort, selection, preview, folders });
  state.current = { works, folderKey, category, keyword, sort, selection, preview, folders };

  const loadWorks = useCallback(async (append: boolean): Promise<void> => {
    const s = state.current;
    const gen = append ? generation.current : ++generation.current;
    const offset = append ? s.works.length : 0;
    setLoading(true);
    setError('');
    try {
      const page = await fetchArtifacts({
        limit: ARTIFACT_PAGE_SIZE,
        offset,
        category: s.category,
        ...(s.folderKey !== ALL_WORKS_KEY ? { folderId: s.folderKey } : {}),
        ...(s.keyword ? { q: s.keyword } : {}),
        sort: s.sort,
      });
      if (gen !== generation.current) return;
      setWorks((prev) => (append ? [...prev, ...page.items] : page.items));
      setTotal(page.total);
    } catch (err) {
      if (gen !== generation.current) return;
      setError(messageOf(err, LOAD_FAILED));
    } finally {
      if (gen === generation.current) setLoading(false);
    }
  }, []);

  const loadFolders = useCallback(async () => {
    try {
      const reply = await fetchArtifactFolders();
      setFolders(reply.folders);
      setUnfiledCount(reply.unfiledCount);
      setFoldersError(null);
    } catch (err) {
      // The side bar keeps what it showed and says the list could not be read.
      setFoldersError(messageOf(err, FOLDERS_FAILED));
    }
  }, []);

  const refreshWorks = useCallback(async () => {
    setWorks([]);
    setSelection(new Set());
    await loadWorks(false);
    await loadFolders();
  }, [loadWorks, loadFolders]);

  // The first page on opening and on every change of what is asked for.
  useEffect(() => {
    if (!isOpen) return;
    setSelection(new Set());
    void loadWorks(false);
  }, [isOpen, folderKey, category, keyword, sort, loadWorks]);

  useEffect(() => {
    if (isOpen) void loadFolders();
    else {
      // A reply arriving after closing is dropped; the next opening loads again.
      generation.current++;
      setMenu(null);
    }
  }, [isOpen, loadFolders]);

  // The keyword follows the typed text 300 ms after the last keystroke. Half-typed pinyin is no
  // keyword: while an input method composes, the search waits for the text it ends with.
  const [composing, setComposing] = useState(false);
  useEffect(() => {
    if (composing) return;
    const timer = setTimeout(() => setKeyword(searchText.trim()), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [searchText, composing]);

  const moveWorks = useCallback(
    async (folderId: string | null, ids: string[]) => {
      if (ids.length === 0) return;
      try {
        await moveArtifactsToFolder(ids, folderId);
      } catch {
        toast.error('移动失败');
        return;
      }
      setSelection(new Set());
      toast.success(folderId === null ? `已移出目录（${ids.length} 项）` : `已移动 ${ids.length} 项`);
      await refreshWorks();
    },
    [refreshWorks],
  );

  /** Where released works go: a folder's id, null for 未分类, undefined for anywhere else. */
  const destinationOf = (key: string | null): string | null | undefined => {
    if (key === null || key === ALL_WORKS_KEY) return undefined;
    if (key === UNFILED_KEY) return null;
    return state.current.folders.some((f) => f.id === key) ? key : undefined;
  };

  // --- previews and the actions on one work ---

  const startPreview = useCallback(async (work: Artifact) => {
    const shown = state.current.preview;
    if (shown && shown.work.id === work.id) return;
    setPreviewLoading(work.id);
    try {
      if (work.category === 'video' || work.category === 'audio') {
        if (!httpUrlOf(work)) throw new Error('bad address');
        setPreview({ work, kind: 'media' });
        return;
      }
      if (work.size > 0 && isLargeForPreview(shownName(work.filename), work.size)) {
        if (!httpUrlOf(work)) throw new Error('bad address');
        setPreview({ work, kind: 'file', file: null });
        return;
      }
      const file = await fetchWorkFile(work);
      setPreview({ work, kind: 'file', file });
    } catch {
      toast.error('预览加载失败，已改为下载');
      void downloadWork(work);
    } finally {
      setPreviewLoading((id) => (id === work.id ? null : id));
    }
  }, []);

  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  const sendWork = useCallback(async (work: Artifact) => {
    if (await sendWorkToChat(work)) closeRef.current();
  }, []);

  const openSource = useCallback((work: Artifact) => {
    if (!work.conversationId) {
      toast.error('该产物没有关联会话');
      return;
    }
    useChatStore.getState().setCurrentConversation(work.conversationId);
    closeRef.current();
  }, []);

  const removeOne = useCallback(
    async (work: Artifact): Promise<boolean> => {
      try {
        await deleteArtifact(work.id);
      } catch {
        toast.error('移除失败，请重试');
        return false;
      }
      setWorks((prev) => prev.filter((w) => w.id !== work.id));
      setTotal((t) => Math.max(0, t - 1));
      setSelection((prev) => {
        if (!prev.has(work.id)) return prev;
        const next = new Set(prev);
        next.delete(work.id);
        return next;
      });
      void loadFolders();
      toast.success('已移除记录');
      return true;
    },
    [loadFolders],
  );

  const removeMany = useCallback(
    async (targets: Artifact[]) => {
      for (const work of targets) await removeOne(work);
      setSelection(new Set());
    },
    [removeOne],
  );

  // --- selection and dragging works ---

  const pressed = useRef<PressedWork | null>(null);
  const suppressClick = useRef(false);

  const endPointerDrag = useCallback(() => {
    pressed.current = null;
    document.body.classList.remove('works-dragging');
  }, []);

  useEffect(() => {
    const move = (e: MouseEvent) => {
      const p = pressed.current;
      if (!p) return;
      if (!p.began && (Math.abs(e.clientX - p.x) > DRAG_THRESHOLD || Math.abs(e.clientY - p.y) > DRAG_THRESHOLD)) {
        p.began = true;
        document.body.classList.add('works-dragging');
      }
    };
    const up = (e: MouseEvent) => {
      const p = pressed.current;
      if (!p) return;
      endPointerDrag();
      if (!p.began) return;
      suppressClick.current = true;
      setTimeout(() => (suppressClick.current = false), 0);
      const target = destinationOf(folderKeyAt(document.elementFromPoint(e.clientX, e.clientY)));
      if (target === undefined) return;
      const { selection: sel } = state.current;
      void moveWorks(target, sel.has(p.id) ? [...sel] : [p.id]);
    };
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', up);
    return () => {
      document.removeEventListener('mousemove', move);
      document.removeEventListener('mouseup', up);
      endPointerDrag();
    };
  }, [moveWorks, endPointerDrag]);

  const handlers = useMemo<WorkHandlers>(
    () => ({
      onClick(work, event) {
        if (suppressClick.current) return;
        if (event.ctrlKey || event.metaKey) {
          setSelection((prev) => {
            const next = new Set(prev);
            if (next.has(work.id)) next.delete(work.id);
            else next.add(work.id);
            return next;
          });
          return;
        }
        if (state.current.selection.has(work.id)) return;
        void startPreview(work);
      },
      onMouseDown(work, event) {
        if (event.button !== 0 || event.ctrlKey || event.metaKey) return;
        // A picture is dragged by the browser instead.
        if ((event.target as Element).closest('img')) return;
        pressed.current = { id: work.id, x: event.clientX, y: event.clientY, began: false };
      },
      onContextMenu(work, event) {
        event.preventDefault();
        window.getSelection()?.removeAllRanges();
        setMenu({ x: event.clientX, y: event.clientY, work });
      },
      onDragStart(work, event) {
        pressed.current = null;
        event.dataTransfer.setData('text/plain', work.id);
        event.dataTransfer.effectAllowed = 'move';
        if (!state.current.selection.has(work.id)) setSelection(new Set([work.id]));
      },
      onPreview: (work) => void startPreview(work),
      onDownload: (work) => void downloadWork(work),
      onSend: (work) => void sendWork(work),
      onSource: openSource,
      onRemove: (work) => void removeOne(work),
    }),
    [startPreview, sendWork, openSource, removeOne],
  );

  const [dropKey, setDropKey] = useState<string | null>(null);
  const sidebarDrop = useMemo(
    () => ({
      over(key: string, event: DragEvent) {
        if (destinationOf(key) === undefined) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = 'move';
        setDropKey(key);
      },
      leave(key: string) {
        setDropKey((k) => (k === key ? null : k));
      },
      drop(key: string, event: DragEvent) {
        event.preventDefault();
        setDropKey(null);
        const target = destinationOf(key);
        if (target === undefined) return;
        const sel = [...state.current.selection];
        if (sel.length > 0) void moveWorks(target, sel);
      },
    }),
    [moveWorks],
  );

  // --- resizing the side bar ---

  const startResize = (event: ReactMouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const startX = event.clientX;
    const startWidth = sidebarWidth;
    const body = bodyRef.current;
    const style = body ? getComputedStyle(body) : null;
    const contentWidth = body ? body.clientWidth - parseFloat(style!.paddingLeft || '0') - parseFloat(style!.paddingRight || '0') : 0;
    const prevSelect = document.body.style.userSelect;
    const prevCursor = document.body.style.cursor;
    document.body.style.userSelect = 'none';
    document.body.style.cursor = 'col-resize';
    const move = (e: MouseEvent) => {
      if (contentWidth <= 0) return;
      const next = startWidth + ((e.clientX - startX) / contentWidth) * 100;
      setSidebarWidth(Math.min(SIDEBAR_MAX, Math.max(SIDEBAR_MIN, next)));
    };
    const up = () => {
      document.removeEventListener('mousemove', move);
      document.removeEventListener('mouseup', up);
      document.body.style.userSelect = prevSelect;
      document.body.style.cursor = prevCursor;
    };
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', up);
  };

  // --- folders ---

  const createFolder = async (name: string): Promise<boolean> => {
    const trimmed = name.trim();
    if (!trimmed) return false;
    try {
      const folder = await createArtifactFolder(trimmed);
      await loadFolders();
      setFolderKey(folder.id);
      return true;
    } catch (err) {
      toast.error(messageOf(err, '创建目录失败'));
      return false;
    }
  };

  const renameFolder = async (folder: ArtifactFolder, name: string) => {
    const trimmed = name.trim();
    if (!trimmed || trimmed === folder.name) return;
    try {
      await renameArtifactFolder(folder.id, trimmed);
      await loadFolders();
    } catch (err) {
      toast.error(messageOf(err, '重命名失败'));
    }
  };

  const removeFolder = async (folder: ArtifactFolder) => {
    const yes = await askConfirm(`删除目录「${shownName(folder.name)}」？\n\n其中的 ${folder.count} 个文件会回到「未分类」，文件本身不会被删除。`);
    if (!yes) return;
    try {
      await deleteArtifactFolder(folder.id);
    } catch {
      toast.error('删除目录失败');
      return;
    }
    toast.success('目录已删除，文件已回到未分类');
    if (state.current.folderKey === folder.id) {
      // Showing 全部作品 loads its first page; the counts follow.
      setFolderKey(ALL_WORKS_KEY);
      await loadFolders();
    } else {
      await refreshWorks();
    }
  };

  if (!isOpen) return null;

  const allCount = folders.reduce((sum, f) => sum + f.count, 0) + unfiledCount;
  const remaining = total - works.length;
  const menuTarget = menu?.work ?? null;
  const menuWorks = menuTarget && selection.has(menuTarget.id) && selection.size > 1 ? works.filter((w) => selection.has(w.id)) : menuTarget ? [menuTarget] : [];

  return (
    <FullWindowFrame title="我的作品" onClose={onClose} isFullscreen={isFullscreen} className="works-page">
      <div className="works-body" ref={bodyRef}>
        <div className="works-sidebar" style={{ width: `${sidebarWidth}%` }}>
          <FolderSidebar
            folderKey={folderKey}
            folders={folders}
            allCount={allCount}
            unfiledCount={unfiledCount}
            failure={foldersError}
            onRetry={() => void loadFolders()}
            dropKey={dropKey}
            onSelect={setFolderKey}
            onCreate={createFolder}
            onRename={renameFolder}
            onDelete={(f) => void removeFolder(f)}
            onDragOver={sidebarDrop.over}
            onDragLeave={sidebarDrop.leave}
            onDrop={sidebarDrop.drop}
          />
        </div>
        <div className="works-resize" title="拖动调整宽度" onMouseDown={startResize}>
          <span />
        </div>
        <div className="works-pane">
          <div className="works-toolbar">
            <input
              className="frame-input works-search"
              type="search"
              placeholder="搜索文件名…"
              value={searchText}
              onChange={(e) => setSearchText(e.target.value)}
              onCompositionStart={() => setComposing(true)}
              onCompositionEnd={(e) => {
                setComposing(false);
                setKeyword(e.currentTarget.value.trim());
              }}
            />
            <select className="frame-input works-sort" aria-label="排序" value={sort} onChange={(e) => setSort(e.target.value as ArtifactSort)}>
              <option value="time">最新优先</option>
              <option value="name">按名称</option>
              <option value="size">按大小</option>
            </select>
            <div className="works-view-toggle">
              <button type="button" title="平铺" aria-label="平铺" aria-pressed={view === 'grid'} className={view === 'grid' ? 'active' : ''} onClick={() => setView('grid')}>
                <Icon d="M3 3h7v7H3zM14 3h7v7h-7zM3 14h7v7H3zM14 14h7v7h-7z" />
              </button>
              <button type="button" title="列表" aria-label="列表" aria-pressed={view === 'list'} className={view === 'list' ? 'active' : ''} onClick={() => setView('list')}>
                <Icon d="M8 6h13M8 12h13M8 18h13M3 6h.01M3 12h.01M3 18h.01" />
              </button>
            </div>
          </div>
          <div className="works-filters">
            {ARTIFACT_CATEGORIES.map((c) => (
              <button key={c} type="button" className={c === category ? 'works-pill active' : 'works-pill'} aria-pressed={c === category} onClick={() => setCategory(c)}>
                {ARTIFACT_CATEGORY_LABELS[c]}
              </button>
            ))}
            {total > 0 && <span className="works-total">共 {total} 项</span>}
          </div>
          {selection.size > 1 && (
            <div className="works-batch">
              <span>已选 {selection.size} 项</span>
              <button type="button" className="frame-btn" onClick={() => setSelection(new Set())}>
                取消选择
              </button>
              <span className="works-batch-hint">Ctrl/⌘+点击继续加选 · 可直接拖到左侧目录</span>
            </div>
          )}
          <div className="works-scroll">
            {error && <div className="works-error">{error}</div>}
            {!error && !loading && works.length === 0 && (
              <div className="works-empty">
                <div className="works-empty-title">{keyword ? '没有匹配的文件' : folderKey === ALL_WORKS_KEY ? '这里还没有作品' : '这个目录是空的'}</div>
                <div className="works-empty-hint">{keyword ? '换个关键词试试' : 'AI 生成的文件会自动收进来，方便随时取用'}</div>
              </div>
            )}
            {works.length > 0 && (
              <div className={view === 'grid' ? 'works-grid' : 'works-list'} role="listbox" aria-label="我的作品" aria-multiselectable="true">
                {chunks.map((chunk) => (
                  <WorkChunk
                    key={chunk[0]!.id}
                    works={chunk}
                    view={view}
                    selection={selection}
                    selectedKey={selection.size === 0 ? '' : chunk.filter((w) => selection.has(w.id)).map((w) => w.id).join('\n')}
                    previewing={previewLoading !== null && chunk.some((w) => w.id === previewLoading) ? previewLoading : null}
                    handlers={handlers}
                  />
                ))}
              </div>
            )}
            {loading && <div className="works-loading">加载中…</div>}
            {!loading && works.length < total && (
              <button type="button" className="frame-btn works-more" onClick={() => void loadWorks(true)}>
                加载更多（还有 {remaining} 项）
              </button>
            )}
          </div>
        </div>
      </div>
      {menu && (
        <ArtifactContextMenu
          x={menu.x}
          y={menu.y}
          target={menu.work}
          selectedCount={menuWorks.length}
          folders={folders}
          currentFolderId={menu.work.folderId ?? null}
          onClose={() => setMenu(null)}
          onPreview={() => void startPreview(menu.work)}
          onSend={() => void sendWork(menu.work)}
          onSource={() => openSource(menu.work)}
          onDownload={() => void downloadWork(menu.work)}
          onShare={() => void shareWork(menu.work)}
          onCopyLink={() => void copyWorkLink(menu.work)}
          onRemove={() => void (menuWorks.length > 1 ? removeMany(menuWorks) : removeOne(menu.work))}
          onMoveTo={(folderId) => void moveWorks(folderId, menuWorks.map((w) => w.id))}
        />
      )}
      {preview?.kind === 'media' && (
        <MediaPreviewModal
          filename={shownName(preview.work.filename)}
          mimeType={preview.work.mimeType || (preview.work.category === 'video' ? 'video/mp4' : 'audio/mpeg')}
          src={httpUrlOf(preview.work) ?? ''}
          onClose={() => setPreview(null)}
        />
      )}
      {preview?.kind === 'file' && (
        <FilePreviewModal
          filename={shownName(preview.work.filename)}
          mimeType={preview.work.mimeType}
          previewBlob={preview.file}
          fileSize={preview.file?.size ?? preview.work.size}
          sourceUrl={httpUrlOf(preview.work) ?? undefined}
          onDownload={() => downloadWork(preview.work)}
          onClose={() => setPreview(null)}
        />
      )}
    </FullWindowFrame>
  );
}
