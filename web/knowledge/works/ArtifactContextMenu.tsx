// The right-click menu of a work: kept 8 px inside the window, measured again when its submenu
// opens or closes.
import { useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import type { Artifact, ArtifactFolder } from './artifactsApi';
import { shownName } from '../../core/display';

export const MENU_EDGE = 8;
/** The most folders the move submenu lists; the rest are said in a line (the side bar holds them all). */
export const MENU_FOLDERS_MAX = 100;

/** Where a menu of this size stands: at the pointer, moved inside the window by MENU_EDGE. */
export function placeMenu(x: number, y: number, width: number, height: number, viewW: number, viewH: number): { left: number; top: number } {
  return {
    left: Math.max(MENU_EDGE, Math.min(x, viewW - width - MENU_EDGE)),
    top: Math.max(MENU_EDGE, Math.min(y, viewH - height - MENU_EDGE)),
  };
}

export interface ArtifactContextMenuProps {
  x: number;
  y: number;
  target: Artifact;
  selectedCount: number;
  folders: ArtifactFolder[];
  currentFolderId: string | null;
  onClose(): void;
  onPreview(): void;
  onSend(): void;
  onSource(): void;
  onDownload(): void;
  onShare(): void;
  onCopyLink(): void;
  onRemove(): void;
  onMoveTo(folderId: string | null): void;
}

export function ArtifactContextMenu(props: ArtifactContextMenuProps) {
  const { x, y, target, selectedCount, folders, currentFolderId, onClose } = props;
  const ref = useRef<HTMLDivElement>(null);
  const [subOpen, setSubOpen] = useState(false);
  const [pos, setPos] = useState({ left: x, top: y });

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    setPos(placeMenu(x, y, rect.width, rect.height, window.innerWidth, window.innerHeight));
  }, [x, y, subOpen, folders.length]);

  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  // From the frame the menu is first drawn in, as the user may press at once.
  useLayoutEffect(() => {
    const down = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) closeRef.current();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') closeRef.current();
    };
    document.addEventListener('mousedown', down, true);
    document.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('mousedown', down, true);
      document.removeEventListener('keydown', key);
    };
  }, []);

  const run = (action: () => void) => () => {
    onClose();
    action();
  };
  const hasSource = Boolean(target.conversationId);

  // On the page's body: inside the panel an animated ancestor would make `fixed` relative to it.
  return createPortal(
    <div ref={ref} className="works-menu" role="menu" style={{ left: pos.left, top: pos.top }} onContextMenu={(e) => e.preventDefault()}>
      <button type="button" role="menuitem" onClick={run(props.onPreview)}>
        预览
      </button>
      <button type="button" role="menuitem" onClick={run(props.onSend)}>
        发送到对话
      </button>
      <button
        type="button"
        role="menuitem"
        className={hasSource ? undefined : 'muted'}
        aria-disabled={!hasSource}
        onClick={hasSource ? run(props.onSource) : undefined}
      >
        查看来源
      </button>
      <div className="works-menu-sep" />
      <button type="button" role="menuitem" onClick={run(props.onDownload)}>
        下载
      </button>
      <button type="button" role="menuitem" onClick={run(props.onShare)}>
        分享…
      </button>
      <div className="works-menu-sep" />
      <button type="button" role="menuitem" onClick={run(props.onCopyLink)}>
        复制链接
      </button>
      <div className="works-menu-sep" />
      <button type="button" role="menuitem" aria-expanded={subOpen} onClick={() => setSubOpen((v) => !v)}>
        移动到目录…
      </button>
      {subOpen && (
        <div className="works-submenu" role="group">
          {folders.slice(0, MENU_FOLDERS_MAX).map((f) => (
            <button key={f.id} type="button" role="menuitem" title={shownName(f.name)} onClick={run(() => props.onMoveTo(f.id))}>
              {shownName(f.name)}
            </button>
          ))}
          {folders.length > MENU_FOLDERS_MAX && (
            <button type="button" role="menuitem" className="muted" aria-disabled>
              另有 {folders.length - MENU_FOLDERS_MAX} 个目录未列出，可拖到左侧目录
            </button>
          )}
          {currentFolderId !== null && (
            <button type="button" role="menuitem" onClick={run(() => props.onMoveTo(null))}>
              移出目录
            </button>
          )}
          {folders.length === 0 && currentFolderId === null && (
            <button type="button" role="menuitem" className="muted" aria-disabled>
              还没有目录
            </button>
          )}
        </div>
      )}
      <div className="works-menu-sep" />
      <button type="button" role="menuitem" className="danger" onClick={run(props.onRemove)}>
        {selectedCount > 1 ? `移除 ${selectedCount} 项` : '移除记录'}
      </button>
    </div>,
    document.body,
  );
}
