// The 回收站 tab: the top-level entries of the trash with restore and delete for good. A long trash
// renders only the rows near the view.
import { useRef } from 'react';
import type { KnowledgeFile } from '../api/knowledgeApi';
import { shownName } from '../../core/display';
import { formatKnowledgeDate, formatKnowledgeSize } from '../tree';
import { loadTrash, useKnowledgeStore } from '../store';
import { BinIcon, EntryIcon, RestoreIcon } from './icons';
import { LoadFailed } from './LoadFailed';
import { useRowWindow } from './useWindow';

/** Row pitch of the trash list (kept in step with knowledge.css, as the files tab's list). */
const ROW_PITCH = 60;

export function TrashTab({
  top,
  onRestore,
  onDelete,
  onEmpty,
  onMenu,
}: {
  top: readonly KnowledgeFile[];
  onRestore: (entry: KnowledgeFile) => void;
  onDelete: (entry: KnowledgeFile) => void;
  onEmpty: () => void;
  onMenu: (entry: KnowledgeFile, x: number, y: number) => void;
}) {
  const loading = useKnowledgeStore((s) => s.trashLoading);
  const failure = useKnowledgeStore((s) => s.trashError);
  const loaded = useKnowledgeStore((s) => s.trashLoaded);
  const scroller = useRef<HTMLDivElement>(null);
  const win = useRowWindow(scroller, top.length, ROW_PITCH);
  const shown = win.start === 0 && win.end === top.length ? top : top.slice(win.start, win.end);
  // Empty is said only of a trash that was read.
  const known = loaded && failure === null;
  const retry = () => void loadTrash();
  return (
    <div className="kb-trash">
      <div className="kb-row">
        <h3 className="kb-trash-title">
          回收站 {loading ? <span className="kb-muted">· 加载中...</span> : known && top.length === 0 && <span className="kb-muted">· 已清空</span>}
        </h3>
        {top.length > 0 && (
          <button type="button" className="kb-empty-trash" title="清空回收站" onClick={onEmpty}>
            <BinIcon size={14} />
            清空回收站
          </button>
        )}
      </div>
      {failure !== null && top.length > 0 && <LoadFailed inline message={failure} onRetry={retry} />}
      {top.length === 0 ? (
        failure !== null ? (
          <LoadFailed message={failure} onRetry={retry} />
        ) : (
          known && (
            <div className="kb-empty">
              <BinIcon size={44} />
              <span>回收站是空的</span>
            </div>
          )
        )
      ) : (
        <div className="kb-entries kb-trash-entries" ref={scroller}>
          <div className="kb-list" role="list" style={{ paddingTop: win.before, paddingBottom: win.after }}>
            {shown.map((entry) => {
              const when = formatKnowledgeDate(entry.deletedAt);
              const name = shownName(entry.name);
              return (
                <div
                  key={entry.id}
                  role="listitem"
                  className="kb-list-row"
                  data-entry-id={entry.id}
                  onContextMenu={(e) => {
                    e.preventDefault();
                    window.getSelection()?.removeAllRanges();
                    onMenu(entry, e.clientX, e.clientY);
                  }}
                >
                  <EntryIcon isFolder={entry.isFolder} type={entry.type} folderSize={26} />
                  <div className="kb-list-text">
                    <div className="kb-name">
                      <span className="kb-name-text" title={name}>
                        {name}
                      </span>
                    </div>
                    <div className="kb-sub">
                      {entry.isFolder ? '文件夹' : formatKnowledgeSize(entry.size)}
                      {when && ` · 删除于 ${when}`}
                    </div>
                  </div>
                  <div className="kb-entry-actions">
                    <button type="button" className="kb-restore" title="恢复" onClick={() => onRestore(entry)}>
                      <RestoreIcon />
                      恢复
                    </button>
                    <button type="button" className="kb-icon-btn kb-hover-only danger" title="彻底删除" aria-label="彻底删除" onClick={() => onDelete(entry)}>
                      <BinIcon />
                    </button>
                  </div>
                </div>
              );
            })}
          </div>
        </div>
      )}
    </div>
  );
}
