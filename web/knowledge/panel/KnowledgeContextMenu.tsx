// A menu at the pointer, above everything else of the panel. A click outside it (caught before
// other handlers), the window losing focus or a resize closes it; the listeners start one tick
// late, so the click that opened it does not close it.
import { useEffect, useRef } from 'react';

export interface MenuAction {
  label: string;
  onClick: () => void;
  danger?: boolean;
}

export interface KnowledgeContextMenuProps {
  x: number;
  y: number;
  onClose: () => void;
  actions: readonly MenuAction[];
}

export function KnowledgeContextMenu({ x, y, onClose, actions }: KnowledgeContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  useEffect(() => {
    onCloseRef.current = onClose;
  });

  useEffect(() => {
    const close = () => onCloseRef.current();
    const onDown = (e: MouseEvent) => {
      if (ref.current && e.target instanceof Node && ref.current.contains(e.target)) return;
      close();
    };
    const timer = setTimeout(() => {
      document.addEventListener('mousedown', onDown, true);
      window.addEventListener('blur', close);
      window.addEventListener('resize', close);
    }, 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('blur', close);
      window.removeEventListener('resize', close);
    };
  }, []);

  return (
    <div
      ref={ref}
      className="kb-menu"
      role="menu"
      style={{ left: x, top: y }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {actions.map((action) => (
        <button
          key={action.label}
          type="button"
          role="menuitem"
          className={action.danger ? 'kb-menu-item danger' : 'kb-menu-item'}
          onClick={() => {
            action.onClick();
            onClose();
          }}
        >
          {action.label}
        </button>
      ))}
    </div>
  );
}
