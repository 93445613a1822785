// The right-click menu of a conversation row.
import { useEffect, type CSSProperties } from 'react';

export interface ContextMenuState {
  x: number;
  y: number;
  convId: string;
}

export interface ConversationContextMenuProps {
  menu: ContextMenuState;
  isPinned: boolean;
  onClose: () => void;
  onRename: () => void;
  onPin: () => void;
  onDelete: () => void;
}

export function ConversationContextMenu({ menu, isPinned, onClose, onRename, onPin, onDelete }: ConversationContextMenuProps) {
  useEffect(() => {
    const close = () => onClose();
    const closeOnRightClick = (e: MouseEvent) => {
      e.preventDefault();
      onClose();
    };
    // From the next turn on: the click that opened the menu must not close it again.
    const timer = setTimeout(() => {
      window.addEventListener('click', close);
      window.addEventListener('contextmenu', closeOnRightClick);
    }, 0);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('click', close);
      window.removeEventListener('contextmenu', closeOnRightClick);
    };
  }, [onClose]);

  const style = { '--menu-x': `${menu.x}px`, '--menu-y': `${menu.y}px` } as CSSProperties;
  return (
    <div
      className="conv-context-menu"
      role="menu"
      style={style}
      onClick={(e) => e.stopPropagation()}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
    >
      <button type="button" role="menuitem" className="conv-context-item" onClick={onRename}>
        重命名
      </button>
      <button type="button" role="menuitem" className="conv-context-item" onClick={onPin}>
        {isPinned ? '取消置顶' : '置顶'}
      </button>
      <button type="button" role="menuitem" className="conv-context-item danger" onClick={onDelete}>
        删除
      </button>
    </div>
  );
}
