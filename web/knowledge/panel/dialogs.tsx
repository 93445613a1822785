// The knowledge panel's dialogs: the delete and empty-trash confirmations, renaming with the
// extension kept, and moving through the whole folder outline.
import { useMemo, useState } from 'react';
import { DialogActions, FrameDialog } from '../../core/frame/FrameDialog';
import { toast } from '../../core/notices/toast';
import type { KnowledgeFile } from '../api/knowledgeApi';
import { descendantCount, folderOutline, isSameOrInside, parentOf, splitExtension, type TreeIndex } from '../tree';
import { shownName } from '../../core/display';
import { FolderIcon } from './icons';
import { compositionHandlers, isCompositionKey } from '../../core/ui/composition';
import { focusOnMount } from '../../core/ui/focusOnMount';

export function DeleteConfirm({
  entry,
  index,
  onConfirm,
  onClose,
}: {
  entry: KnowledgeFile;
  /** The list the entry lies in: the trash's for an entry of the trash, else the live one. */
  index: TreeIndex;
  onConfirm: () => void;
  onClose: () => void;
}) {
  const inTrash = entry.deletedAt !== null && entry.deletedAt !== undefined;
  const kind = entry.isFolder ? '文件夹' : '文件';
  const inside = entry.isFolder ? descendantCount(index, entry.id) : 0;
  return (
    <FrameDialog
      title="确认删除"
      onClose={onClose}
      maxWidth={400}
      className="kb-layer-delete"
      footer={<DialogActions onCancel={onClose} action={inTrash ? '彻底删除' : '移入回收站'} onAction={onConfirm} actionClassName="frame-btn kb-btn-danger" />}
    >
      <p className="kb-dialog-line">{inTrash ? `确定要彻底删除${kind}「${shownName(entry.name)}」吗？` : `确定要删除${kind}「${shownName(entry.name)}」吗？`}</p>
      {inside > 0 && (
        <p className="kb-dialog-line kb-danger-text">
          {inTrash ? `该文件夹内包含 ${inside} 个文件/子文件夹，将一并彻底删除。` : `该文件夹内包含 ${inside} 个文件/子文件夹，将一并移入回收站。`}
        </p>
      )}
      <p className="kb-dialog-note">{inTrash ? '彻底删除后不可恢复。' : '删除后可在回收站中恢复。'}</p>
    </FrameDialog>
  );
}

export function EmptyTrashConfirm({ count, onConfirm, onClose }: { count: number; onConfirm: () => void; onClose: () => void }) {
  return (
    <FrameDialog
      title="清空回收站"
      onClose={onClose}
      maxWidth={400}
      className="kb-layer-empty"
      footer={<DialogActions onCancel={onClose} action="确认清空" onAction={onConfirm} actionClassName="frame-btn kb-btn-danger" />}
    >
      <p className="kb-dialog-line">{`确定要清空回收站吗？共 ${count} 项内容。`}</p>
      <p className="kb-dialog-line kb-danger-text">所有内容将被彻底删除，不可恢复。</p>
    </FrameDialog>
  );
}

export function RenameDialog({
  entry,
  onSubmit,
  onClose,
}: {
  entry: KnowledgeFile;
  /** Resolves true when the dialog may close. */
  onSubmit: (newName: string) => Promise<boolean>;
  onClose: () => void;
}) {
  const { stem, ext } = entry.isFolder ? { stem: entry.name, ext: '' } : splitExtension(entry.name);
  const [text, setText] = useState(stem);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    if (busy) return;
    const trimmed = text.trim();
    if (trimmed === '') {
      toast.error('名称不能为空');
      return;
    }
    setBusy(true);
    try {
      if (await onSubmit(trimmed + ext)) onClose();
    } finally {
      setBusy(false);
    }
  };
  return (
    <FrameDialog
      title="重命名"
      onClose={onClose}
      maxWidth={400}
      className="kb-layer-top"
      footer={<DialogActions onCancel={onClose} action="确定" onAction={() => void submit()} disabled={busy} />}
    >
      <div className="kb-rename-row">
        <input
          className="frame-input"
          aria-label="名称"
          ref={focusOnMount}
          value={text}
          onChange={(e) => setText(e.target.value)}
          {...compositionHandlers}
          onKeyDown={(e) => {
            if (isCompositionKey(e)) return;
            if (e.key === 'Enter') {
              e.preventDefault();
              void submit();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              onClose();
            }
          }}
        />
        {ext && <span className="kb-rename-ext">{ext}</span>}
      </div>
      {ext && <p className="kb-dialog-note">扩展名不可修改</p>}
    </FrameDialog>
  );
}

export function MoveDialog({
  entry,
  index,
  onMove,
  onClose,
}: {
  entry: KnowledgeFile;
  index: TreeIndex;
  onMove: (destination: string | null) => Promise<void>;
  onClose: () => void;
}) {
  const [chosen, setChosen] = useState<string | null>(parentOf(entry));
  const [busy, setBusy] = useState(false);
  const outline = useMemo(() => folderOutline(index), [index]);
  const blocked = (folderId: string) => entry.isFolder && isSameOrInside(index, entry.id, folderId);
  return (
    <FrameDialog
      title={`移动「${shownName(entry.name)}」`}
      onClose={onClose}
      maxWidth={420}
      className="kb-layer-top"
      footer={
        <DialogActions
          onCancel={onClose}
          action="移动"
          disabled={busy}
          onAction={async () => {
            setBusy(true);
            try {
              await onMove(chosen);
            } finally {
              setBusy(false);
              onClose();
            }
          }}
        />
      }
    >
      <div className="kb-move-list" role="listbox" aria-label="目标文件夹">
        <button
          type="button"
          role="option"
          aria-selected={chosen === null}
          className={chosen === null ? 'kb-move-row chosen' : 'kb-move-row'}
          style={{ paddingLeft: 10 }}
          onClick={() => setChosen(null)}
        >
          <FolderIcon size={18} />
          <span>根级（全部文件）</span>
        </button>
        {outline.map(({ folder, depth }) => {
          const off = blocked(folder.id);
          return (
            <button
              key={folder.id}
              type="button"
              role="option"
              aria-selected={chosen === folder.id}
              aria-disabled={off}
              disabled={off}
              className={`kb-move-row${chosen === folder.id ? ' chosen' : ''}${off ? ' blocked' : ''}`}
              style={{ paddingLeft: 10 + 20 * depth }}
              onClick={() => setChosen(folder.id)}
            >
              <FolderIcon size={18} />
              <span>{shownName(folder.name)}</span>
            </button>
          );
        })}
      </div>
    </FrameDialog>
  );
}
