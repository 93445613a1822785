// 知识库: the current workspace's knowledge base in the full-window frame, with the tabs 文件,
// 知识图谱 and 回收站. The state of the lists and uploads lives in the knowledge store; what only
// the page shows (tab, view, folder, menus, dialogs, preview) lives here and stays while closed.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { FrameContent, FrameTabs, FullWindowFrame, type FrameTab } from '../core/frame/FullWindowFrame';
import { useAuthStore } from '../core/session/authStore';
import { useWebviewDragDrop } from '../desktop/dragDrop';
import { prepareFolderInput } from '../desktop/folderInput';
import { readFile, stat } from '../desktop/fs';
import { KNOWLEDGE_UPLOAD_ACCEPT, knowledgeFileDownloadUrl, type KnowledgeFile } from './api/knowledgeApi';
import { downloadEntry, shareEntry } from './entryActions';
import { DeleteConfirm, EmptyTrashConfirm, MoveDialog, RenameDialog } from './panel/dialogs';
import { FilesTab, type ViewMode } from './panel/FilesTab';
import { FolderLineIcon } from '../core/ui/icons';
import { BinIcon, GraphIcon } from './panel/icons';
import { KnowledgeContextMenu, type MenuAction } from './panel/KnowledgeContextMenu';
import { PreviewHost, usePreview } from './panel/PreviewHost';
import { TrashTab } from './panel/TrashTab';
import {
  createFolder,
  deleteEntry,
  emptyTrash,
  loadFiles,
  loadTrash,
  moveEntry,
  reloadBoth,
  renameEntry,
  resetKnowledgeLists,
  restoreEntry,
  stopUpload,
  uploadDroppedPaths,
  uploadFiles,
  uploadFolder,
  useKnowledgeStore,
} from './store';
import { parentOf, trashTopLevel } from './tree';
import './panel/knowledge.css';

// The graph's canvas library comes with the view, when the 知识图谱 tab first shows.
const KnowledgeGraphView = lazy(() => import('./graph/KnowledgeGraphView').then((m) => ({ default: m.KnowledgeGraphView })));

export interface KnowledgePanelProps {
  isOpen: boolean;
  onClose: () => void;
  isFullscreen: boolean;
  initialFolderId: string | null;
}

type Tab = 'files' | 'graph' | 'trash';

type Menu = { kind: 'entry'; entry: KnowledgeFile; x: number; y: number } | { kind: 'blank'; x: number; y: number } | null;

const dropReader = {
  size: async (path: string) => (await stat(path)).size,
  read: readFile,
};

export function KnowledgePanel({ isOpen, onClose, isFullscreen, initialFolderId }: KnowledgePanelProps) {
  const workspaceId = useAuthStore((s) => s.currentWorkspaceId);
  const [tab, setTab] = useState<Tab>('files');
  const [view, setView] = useState<ViewMode>('list');
  const [current, setCurrent] = useState<string | null>(initialFolderId);
  const [menu, setMenu] = useState<Menu>(null);
  const [toDelete, setToDelete] = useState<KnowledgeFile | null>(null);
  const [confirmEmpty, setConfirmEmpty] = useState(false);
  const [renaming, setRenaming] = useState<KnowledgeFile | null>(null);
  const [moving, setMoving] = useState<KnowledgeFile | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const preview = usePreview();

  const index = useKnowledgeStore((s) => s.index);
  const trash = useKnowledgeStore((s) => s.trash);
  const trashIndex = useKnowledgeStore((s) => s.trashIndex);
  const trashTop = useMemo(() => trashTopLevel(trash, trashIndex), [trash, trashIndex]);

  // Opening, and a change of workspace or asked-for folder while open: reload and start at the folder.
  const lastWorkspace = useRef(workspaceId);
  useEffect(() => {
    if (!isOpen) return;
    if (lastWorkspace.current !== workspaceId) {
      lastWorkspace.current = workspaceId;
      stopUpload();
      resetKnowledgeLists();
    }
    setCurrent(initialFolderId);
    void loadFiles();
  }, [isOpen, workspaceId, initialFolderId]);

  useEffect(() => {
    if (isOpen && tab === 'trash') void loadTrash();
  }, [isOpen, tab, workspaceId]);

  // Closing (or leaving the page) stops a running upload; its closing notice still shows.
  useEffect(() => {
    if (isOpen) return;
    stopUpload();
    setMenu(null);
  }, [isOpen]);
  useEffect(() => () => stopUpload(), []);

  const { isDragging: nativeDragOver } = useWebviewDragDrop((paths) => void uploadDroppedPaths(paths, current, dropReader), isOpen);

  const pick = useCallback((folder: boolean) => {
    const input = inputRef.current;
    if (!input) return;
    if (folder) {
      // In the program the shell learns here that the click below wants a folder chooser.
      prepareFolderInput();
      input.setAttribute('webkitdirectory', '');
      input.setAttribute('directory', '');
    } else {
      input.removeAttribute('webkitdirectory');
      input.removeAttribute('directory');
    }
    input.click();
  }, []);

  const onPicked = () => {
    const input = inputRef.current;
    if (!input) return;
    const files = Array.from(input.files ?? []);
    const asFolder = input.hasAttribute('webkitdirectory');
    // Emptied at once, so the same files can be chosen again.
    input.value = '';
    if (files.length === 0) return;
    if (asFolder) void uploadFolder(files, current);
    else void uploadFiles(files, current);
  };

  const selectTab = (next: Tab) => {
    setConfirmEmpty(false);
    setTab(next);
  };

  const entryActions = (entry: KnowledgeFile): MenuAction[] => {
    if (entry.deletedAt !== null && entry.deletedAt !== undefined) {
      return [
        { label: '恢复', onClick: () => void restoreEntry(entry.id) },
        { label: '彻底删除', danger: true, onClick: () => setToDelete(entry) },
      ];
    }
    const list: MenuAction[] = [];
    if (entry.isFolder) list.push({ label: '打开', onClick: () => setCurrent(entry.id) });
    else {
      list.push({ label: '打开（预览）', onClick: () => preview.open(entry) });
      list.push({ label: '分享…', onClick: () => void shareEntry(entry) });
      list.push({ label: '下载', onClick: () => void downloadEntry(entry) });
    }
    if (!entry.isSystem) {
      list.push({ label: '重命名', onClick: () => setRenaming(entry) });
      list.push({ label: '移动到…', onClick: () => setMoving(entry) });
      list.push({ label: '删除', danger: true, onClick: () => setToDelete(entry) });
    }
    return list;
  };

  const blankActions = (): MenuAction[] => {
    const list: MenuAction[] = [];
    if (current !== null) {
      const here = index.byId.get(current);
      list.push({ label: '返回上一级', onClick: () => setCurrent(here ? parentOf(here) : null) });
    }
    list.push(
      { label: '新建文件夹', onClick: () => void createFolder(current) },
      { label: '刷新', onClick: () => void reloadBoth() },
      { label: '上传文件', onClick: () => pick(false) },
      { label: '上传文件夹', onClick: () => pick(true) },
    );
    return list;
  };

  if (!isOpen) return null;

  const tabs: FrameTab<Tab>[] = [
    { key: 'files', label: '文件', icon: <FolderLineIcon /> },
    { key: 'graph', label: '知识图谱', icon: <GraphIcon /> },
    {
      key: 'trash',
      label: (
        <>
          回收站
          {trashTop.length > 0 && <span className="kb-badge">{trashTop.length}</span>}
        </>
      ),
      icon: <BinIcon />,
    },
  ];

  const deleteTarget = toDelete;
  return (
    <FullWindowFrame title="知识库" onClose={onClose} isFullscreen={isFullscreen} className="kb-panel">
      <FrameTabs tabs={tabs} current={tab} onSelect={selectTab} width={128} />
      <FrameContent className="kb-content">
        <input ref={inputRef} type="file" multiple hidden accept={KNOWLEDGE_UPLOAD_ACCEPT} data-testid="kb-file-input" onChange={onPicked} />
        {tab === 'files' && (
          <FilesTab
            current={current}
            view={view}
            onView={setView}
            onOpenFolder={setCurrent}
            onPreview={preview.open}
            onDownload={(entry) => void downloadEntry(entry)}
            onDelete={setToDelete}
            onEntryMenu={(entry, x, y) => setMenu({ kind: 'entry', entry, x, y })}
            onBlankMenu={(x, y) => setMenu({ kind: 'blank', x, y })}
            onPickFiles={() => pick(false)}
            onPickFolder={() => pick(true)}
            onNewFolder={() => void createFolder(current)}
            onStop={stopUpload}
            onMove={(id, destination) => void moveEntry(id, destination)}
            onDropFiles={(files) => void uploadFiles(files, current)}
            nativeDragOver={nativeDragOver}
          />
        )}
        {tab === 'graph' && (
          <div className="kb-graph-slot">
            <Suspense fallback={null}>
              <KnowledgeGraphView />
            </Suspense>
          </div>
        )}
        {tab === 'trash' && (
          <TrashTab
            top={trashTop}
            onRestore={(entry) => void restoreEntry(entry.id)}
            onDelete={setToDelete}
            onEmpty={() => setConfirmEmpty(true)}
            onMenu={(entry, x, y) => setMenu({ kind: 'entry', entry, x, y })}
          />
        )}
      </FrameContent>

      {menu && (
        <KnowledgeContextMenu
          x={menu.x}
          y={menu.y}
          onClose={() => setMenu(null)}
          actions={menu.kind === 'entry' ? entryActions(menu.entry) : blankActions()}
        />
      )}
      {deleteTarget && (
        <DeleteConfirm
          entry={deleteTarget}
          index={deleteTarget.deletedAt !== null && deleteTarget.deletedAt !== undefined ? trashIndex : index}
          onClose={() => setToDelete(null)}
          onConfirm={() => {
            setToDelete(null);
            void deleteEntry(deleteTarget.id);
          }}
        />
      )}
      {confirmEmpty && (
        <EmptyTrashConfirm
          count={trashTop.length}
          onClose={() => setConfirmEmpty(false)}
          onConfirm={() => {
            void emptyTrash().then((done) => {
              if (done) setConfirmEmpty(false);
            });
          }}
        />
      )}
      {renaming && <RenameDialog entry={renaming} onSubmit={(name) => renameEntry(renaming, name)} onClose={() => setRenaming(null)} />}
      {moving && <MoveDialog entry={moving} index={index} onMove={(destination) => moveEntry(moving.id, destination)} onClose={() => setMoving(null)} />}
      <PreviewHost preview={preview} sourceUrlOf={knowledgeFileDownloadUrl} />
    </FullWindowFrame>
  );
}
