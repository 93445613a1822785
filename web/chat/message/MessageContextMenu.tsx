// The right-click menu of a message, fixed at the pointer; any click elsewhere or leaving the window closes it.
import { useEffect, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { menuKind, type MenuKind, type MessageMenuState } from './messageMenu';

export interface MessageContextMenuProps {
  menu: MessageMenuState;
  onClose: () => void;
  onCopy: () => void;
  onDelete?: () => void;
  onPreview?: () => void;
  onDownload?: () => void;
  onShare?: () => void;
}

type EntryKey = 'preview' | 'copy' | 'download' | 'share' | 'delete';

const ENTRY_LABELS: Readonly<Record<EntryKey, string>> = {
  preview: '预览',
  copy: '复制',
  download: '下载',
  share: '分享…',
  delete: '删除',
};

/** The entries of each kind of menu, in order, before leaving out those without a handler. */
export function menuEntries(menu: MessageMenuState): EntryKey[] {
  const byKind: Record<MenuKind, EntryKey[]> = {
    image: ['preview', 'copy', 'download', 'share'],
    media: ['preview', 'download', 'share'],
    file: menu.fileIsArchive ? ['download', 'share'] : ['preview', 'download', 'share'],
    text: ['copy', 'delete'],
  };
  return byKind[menuKind(menu)];
}

export function MessageContextMenu({ menu, onClose, onCopy, onDelete, onPreview, onDownload, onShare }: MessageContextMenuProps) {
  useEffect(() => {
    // Attached after the right-click that opened the menu has finished, so that it does not close it.
    const timer = window.setTimeout(() => {
      window.addEventListener('click', onClose);
      window.addEventListener('blur', onClose);
    }, 0);
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener('click', onClose);
      window.removeEventListener('blur', onClose);
    };
  }, [onClose]);

  const handlers: Record<EntryKey, (() => void) | undefined> = {
    preview: onPreview,
    copy: onCopy,
    download: onDownload,
    share: onShare,
    delete: onDelete,
  };
  const entries = menuEntries(menu).filter((key) => handlers[key] !== undefined);
  const stop = (event: MouseEvent) => event.stopPropagation();

  // Drawn on the document's body: a list row contains its content (`content-visibility`), which
  // makes it the frame of anything fixed inside it, and the menu would land off the pointer.
  return createPortal(
    <div
      className="msg-context-menu"
      role="menu"
      style={{ left: menu.x, top: menu.y }}
      onClick={stop}
      onMouseDown={stop}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
    >
      {entries.map((key) => (
        <button
          key={key}
          type="button"
          role="menuitem"
          className="msg-context-item"
          data-danger={key === 'delete' || undefined}
          onClick={() => {
            handlers[key]?.();
            onClose();
          }}
        >
          {ENTRY_LABELS[key]}
        </button>
      ))}
    </div>,
    document.body,
  );
}
