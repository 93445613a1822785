// The works' folder side bar: 全部作品, 未分类, the user's folders and 新建目录. Each entry carries
// its folder key as `data-folder-id`, which is how released works find where they go.
import { useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import { shownName } from '../../core/display';
import { FileTypeIcon } from '../../preview';
import { useRowWindow } from '../panel/useWindow';
import { ALL_WORKS_KEY, UNFILED_KEY, type ArtifactFolder } from './artifactsApi';
import { Icon } from './WorkItem';
import { compositionHandlers, isCompositionKey } from '../../core/ui/composition';
import { focusOnMount } from '../../core/ui/focusOnMount';

export interface FolderSidebarProps {
  folderKey: string;
  folders: ArtifactFolder[];
  allCount: number;
  unfiledCount: number;
  /** Why the folder list could not be read (what it showed stays), or null. */
  failure: string | null;
  onRetry(): void;
  dropKey: string | null;
  onSelect(key: string): void;
  /** Resolves true when the folder was made. */
  onCreate(name: string): Promise<boolean>;
  onRename(folder: ArtifactFolder, name: string): Promise<void>;
  onDelete(folder: ArtifactFolder): void;
  onDragOver(key: string, event: DragEvent): void;
  onDragLeave(key: string): void;
  onDrop(key: string, event: DragEvent): void;
}

/** Height of one folder row (works.css gives user folders exactly this). */
const FOLDER_PITCH = 32;

function entryClass(key: string, current: string, dropKey: string | null, extra = ''): string {
  return ['works-folder', extra, key === current ? 'active' : '', key === dropKey ? 'drop-over' : ''].filter(Boolean).join(' ');
}

export function FolderSidebar(props: FolderSidebarProps) {
  const { folderKey, folders, allCount, unfiledCount, dropKey, onSelect } = props;
  const [creating, setCreating] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<{ id: string; text: string } | null>(null);
  // A long folder list renders only the rows near the view.
  const scroller = useRef<HTMLDivElement>(null);
  const win = useRowWindow(scroller, folders.length, FOLDER_PITCH);
  const shown = win.start === 0 && win.end === folders.length ? folders : folders.slice(win.start, win.end);

  const dropProps = (key: string) => ({
    onDragOver: (e: DragEvent) => props.onDragOver(key, e),
    onDragEnter: (e: DragEvent) => props.onDragOver(key, e),
    onDragLeave: () => props.onDragLeave(key),
    onDrop: (e: DragEvent) => props.onDrop(key, e),
  });

  // Which field is open, known at once: a field removed while it has the focus gets a blur as it
  // goes, and what Enter or Escape has already closed must not act again on it.
  const creatingOpen = useRef(false);
  const renamingId = useRef<string | null>(null);
  const openCreating = (text: string | null) => {
    creatingOpen.current = text !== null;
    setCreating(text);
  };
  const openRenaming = (value: { id: string; text: string } | null) => {
    renamingId.current = value?.id ?? null;
    setRenaming(value);
  };

  // Enter and leaving the field both create; the first to run closes the field for the other.
  const submitting = useRef(false);
  const submitNew = async (text: string) => {
    if (!creatingOpen.current || submitting.current || !text.trim()) return;
    submitting.current = true;
    try {
      if (await props.onCreate(text)) openCreating(null);
    } finally {
      submitting.current = false;
    }
  };

  const saveRename = (folder: ArtifactFolder, text: string) => {
    if (renamingId.current !== folder.id) return;
    openRenaming(null);
    void props.onRename(folder, text);
  };

  return (
    <div className="works-folders">
      <div className={entryClass(ALL_WORKS_KEY, folderKey, dropKey)} data-folder-id={ALL_WORKS_KEY} role="button" tabIndex={0} onClick={() => onSelect(ALL_WORKS_KEY)}>
        <FileTypeIcon icon="vscode-icons:default-folder-opened" size={16} />
        <span className="works-folder-name">全部作品</span>
        <span className="works-folder-count">{allCount}</span>
      </div>
      <div
        className={entryClass(UNFILED_KEY, folderKey, dropKey)}
        data-folder-id={UNFILED_KEY}
        role="button"
        tabIndex={0}
        onClick={() => onSelect(UNFILED_KEY)}
        {...dropProps(UNFILED_KEY)}
      >
        <FileTypeIcon icon="vscode-icons:default-folder-opened" size={16} />
        <span className="works-folder-name">未分类</span>
        <span className="works-folder-count">{unfiledCount}</span>
      </div>
      <div className="works-folder-scroll" ref={scroller}>
        <div className="works-folder-heading">我的目录</div>
        {props.failure !== null && (
          <div className="works-folders-failed" role="alert">
            <span>{props.failure}</span>
            <button type="button" onClick={props.onRetry}>
              重试
            </button>
          </div>
        )}
        <div style={{ paddingTop: win.before, paddingBottom: win.after }}>
        {shown.map((f) =>
          renaming?.id === f.id ? (
            <div key={f.id} className={entryClass(f.id, folderKey, dropKey, 'editing')} data-folder-id={f.id}>
              <FileTypeIcon icon="vscode-icons:default-folder" size={16} />
              <input
                className="frame-input works-folder-input"
                ref={focusOnMount}
                value={renaming.text}
                aria-label="目录名称"
                onClick={(e) => e.stopPropagation()}
                onChange={(e) => setRenaming({ id: f.id, text: e.target.value })}
                {...compositionHandlers}
                onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
                  if (isCompositionKey(e)) return;
                  if (e.key === 'Enter') saveRename(f, renaming.text);
                  else if (e.key === 'Escape') openRenaming(null);
                }}
                onBlur={() => saveRename(f, renaming.text)}
              />
            </div>
          ) : (
            <div
              key={f.id}
              className={entryClass(f.id, folderKey, dropKey, 'user-folder')}
              data-folder-id={f.id}
              role="button"
              tabIndex={0}
              onClick={() => onSelect(f.id)}
              {...dropProps(f.id)}
            >
              <FileTypeIcon icon="vscode-icons:default-folder" size={16} />
              <span className="works-folder-name" title={shownName(f.name)}>
                {shownName(f.name)}
              </span>
              <span className="works-folder-hover">
                <span className="works-folder-count">{f.count}</span>
                <button
                  type="button"
                  title="重命名"
                  aria-label="重命名"
                  onClick={(e) => {
                    e.stopPropagation();
                    openRenaming({ id: f.id, text: f.name });
                  }}
                >
                  <Icon d="M12 20h9M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z" size={12} />
                </button>
                <button
                  type="button"
                  title="删除目录（文件回到未分类）"
                  aria-label="删除目录（文件回到未分类）"
                  onClick={(e) => {
                    e.stopPropagation();
                    props.onDelete(f);
                  }}
                >
                  <Icon d="M3 6h18M8 6V4h8v2m-9 0 1 14h8l1-14" size={12} />
                </button>
              </span>
            </div>
          ),
        )}
        </div>
      </div>
      {creating === null ? (
        <button type="button" className="works-new-folder" onClick={() => openCreating('')}>
          <Icon d="M12 5v14M5 12h14" size={14} />
          <span>新建目录</span>
        </button>
      ) : (
        <input
          className="frame-input works-new-input"
          ref={focusOnMount}
          placeholder="目录名称"
          value={creating}
          onChange={(e) => setCreating(e.target.value)}
          {...compositionHandlers}
          onKeyDown={(e) => {
            if (isCompositionKey(e)) return;
            if (e.key === 'Enter') void submitNew(creating);
            else if (e.key === 'Escape') openCreating(null);
          }}
          onBlur={() => {
            if (!creatingOpen.current) return;
            if (creating.trim()) void submitNew(creating);
            else openCreating(null);
          }}
        />
      )}
    </div>
  );
}
