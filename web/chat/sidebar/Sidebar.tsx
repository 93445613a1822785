// The chat page's left column: product header, entries, the workspace's conversations and the
// account footer. It also owns the workspace reset (useWorkspaceReset).
import { memo, startTransition, useCallback, useEffect, useRef, useState } from 'react';
import { useChatStore, type Conversation } from '../../conversation';
import { PRODUCT_NAME } from '../../core/config';
import { confirmDialog } from '../../core/notices/confirm';
import { isMacDesktop } from '../../core/platform';
import { useUIStore } from '../../core/ui/uiStore';
import { AccountFooter } from './AccountFooter';
import { ConversationContextMenu, type ContextMenuState } from './ConversationContextMenu';
import { displayTitle } from './conversationTitle';
import { isConnectorDotShown, markConnectorVisited } from './featureDots';
import { PlusIcon } from '../../core/ui/icons';
import { CheckIcon, ConnectorIcon, CrossIcon, PinIcon, SkillsIcon, WorkspaceIcon } from './icons';
import { useWorkspaceReset } from './useWorkspaceReset';
import '../styles/sidebar.css';
import { messageOf } from '../../core/api/apiError';
import { compositionHandlers, isCompositionKey } from '../../core/ui/composition';
import { focusOnMount } from '../../core/ui/focusOnMount';

export interface SidebarProps {
  onOpenSettings: () => void;
  onOpenKnowledge: () => void;
  onOpenWorks: () => void;
  onOpenWorkspace: () => void;
  /** The account menu's 通知; absent, the entry opens nothing. */
  onOpenNotifications?: () => void;
  /** The notification center is open: its closing refreshes the unread count. */
  notificationsOpen?: boolean;
  isFullscreen: boolean;
}

// Rows that are not being renamed get this one stable callback, so they stay memoised.
const ignore = () => {};

type RowData = Pick<Conversation, 'id' | 'title' | 'updatedAt' | 'pinned'>;

// The list changes on every streamed piece of the open conversation; the rows only care about
// these four fields, so the previous rows are kept while none of them changed.
function createRowSelector() {
  let last: RowData[] = [];
  return (s: { conversations: Conversation[] }): RowData[] => {
    const list = s.conversations;
    const same =
      list.length === last.length &&
      list.every((c, i) => {
        const r = last[i];
        return r.id === c.id && r.title === c.title && r.updatedAt === c.updatedAt && r.pinned === c.pinned;
      });
    if (!same) last = list.map((c) => ({ id: c.id, title: c.title, updatedAt: c.updatedAt, pinned: c.pinned }));
    return last;
  };
}

/** Rows of a long list drawn with the list's first frame: more than a sidebar shows. */
export const FIRST_ROWS = 60;
/**
 * Rows each later render adds. React places every new row by looking past the other new rows
 * after it, so one render of thousands costs the square of their number in one long task.
 */
export const MORE_ROWS = 400;

/**
 * How many rows to draw. A long list's first frame draws FIRST_ROWS of them; the rest are drawn
 * right after, MORE_ROWS at a time in renders React splits and interrupts, so a list of hundreds
 * or thousands opens as fast as a short one and every row is still in the page (the browser's
 * find reaches them).
 */
function useRowsDrawn(total: number): number {
  const [drawn, setDrawn] = useState(FIRST_ROWS);
  // An emptied list (another workspace) opens the same way again.
  if (total === 0 && drawn !== FIRST_ROWS) setDrawn(FIRST_ROWS);
  const shown = Math.min(total, drawn);
  const more = shown < total;
  useEffect(() => {
    if (more) startTransition(() => setDrawn((d) => d + MORE_ROWS));
  }, [more, shown]);
  return shown;
}

interface RowProps {
  conv: RowData;
  active: boolean;
  editing: boolean;
  draft: string;
  onOpen: (id: string) => void;
  onMenu: (e: React.MouseEvent, id: string) => void;
  onDraft: (text: string) => void;
  onConfirm: () => void;
  onCancel: () => void;
}

const SidebarRow = memo(function SidebarRow({ conv, active, editing, draft, onOpen, onMenu, onDraft, onConfirm, onCancel }: RowProps) {
  return (
    <div
      className={active ? 'sidebar-item active' : 'sidebar-item'}
      data-conv-id={conv.id}
      onClick={() => onOpen(conv.id)}
      onContextMenu={(e) => onMenu(e, conv.id)}
    >
      {conv.pinned === true && (
        <span className="sidebar-item-pin" title="已置顶">
          <PinIcon />
        </span>
      )}
      {editing ? (
        <div className="sidebar-rename" onClick={(e) => e.stopPropagation()}>
          <input
            className="sidebar-rename-input"
            value={draft}
            ref={focusOnMount}
            aria-label="对话标题"
            onChange={(e) => onDraft(e.target.value)}
            {...compositionHandlers}
            onKeyDown={(e) => {
              if (isCompositionKey(e)) return;
              if (e.key === 'Enter') onConfirm();
              else if (e.key === 'Escape') onCancel();
            }}
          />
          <button type="button" className="btn-icon rename-confirm-btn" title="确定" onClick={onConfirm}>
            <CheckIcon />
          </button>
          <button type="button" className="btn-icon rename-cancel-btn" title="取消" onClick={onCancel}>
            <CrossIcon />
          </button>
        </div>
      ) : (
        <span className="sidebar-item-title">{displayTitle(conv)}</span>
      )}
    </div>
  );
});

export function Sidebar({ onOpenSettings, onOpenKnowledge, onOpenWorks, onOpenWorkspace, onOpenNotifications, notificationsOpen, isFullscreen }: SidebarProps) {
  useWorkspaceReset();
  const [selectRows] = useState(createRowSelector);
  const rows = useChatStore(selectRows);
  const drawn = useRowsDrawn(rows.length);
  const currentId = useChatStore((s) => s.currentConversationId);
  const listError = useChatStore((s) => s.listError);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [draft, setDraft] = useState('');
  const [menu, setMenu] = useState<ContextMenuState | null>(null);
  const [connectorDot, setConnectorDot] = useState(isConnectorDotShown);
  const listRef = useRef<HTMLDivElement>(null);

  const openConversation = useCallback((id: string) => {
    setEditingId(null);
    setMenu(null);
    useChatStore.getState().setCurrentConversation(id);
  }, []);

  const openMenu = useCallback((e: React.MouseEvent, id: string) => {
    e.preventDefault();
    e.stopPropagation();
    window.getSelection()?.removeAllRanges();
    setMenu({ x: e.clientX, y: e.clientY, convId: id });
  }, []);

  const closeMenu = useCallback(() => setMenu(null), []);

  const confirmRename = () => {
    const title = draft.trim();
    if (editingId !== null && title !== '') useChatStore.getState().renameConversation(editingId, title);
    setEditingId(null);
  };
  const cancelRename = useCallback(() => setEditingId(null), []);

  const menuConv = menu ? rows.find((c) => c.id === menu.convId) : undefined;

  const startRename = () => {
    if (!menu) return;
    const conv = rows.find((c) => c.id === menu.convId);
    setDraft(conv && conv.title !== '新对话' ? conv.title : '');
    setEditingId(menu.convId);
    setMenu(null);
  };

  const togglePin = async () => {
    if (!menu) return;
    const id = menu.convId;
    const pinned = menuConv?.pinned === true;
    setMenu(null);
    try {
      await useChatStore.getState().togglePin(id, !pinned);
    } catch (err) {
      const message = messageOf(err, '操作失败');
      window.alert(message);
    }
  };

  const deleteConversation = async () => {
    if (!menu) return;
    const id = menu.convId;
    setMenu(null);
    if (await confirmDialog('确定要删除这个对话吗？')) useChatStore.getState().deleteConversation(id);
  };

  const newChat = () => {
    useChatStore.getState().createConversation();
    if (listRef.current) listRef.current.scrollTop = 0;
  };

  const openConnectors = () => {
    markConnectorVisited();
    setConnectorDot(false);
    useUIStore.getState().setConnectorOpen(true);
  };

  const macInset = isMacDesktop() && !isFullscreen;
  return (
    <aside className="sidebar">
      <div className="sidebar-header" data-drag-region="">
        <div className={macInset ? 'sidebar-logo-row mac-inset' : 'sidebar-logo-row'} data-drag-region="">
          <img className="sidebar-logo" src="/logo.png" alt={PRODUCT_NAME} />
          <span className="sidebar-product">{PRODUCT_NAME}</span>
        </div>
        <button type="button" className="feature-slot-btn" title="管理工作空间" onClick={onOpenWorkspace}>
          <WorkspaceIcon />
          <span>工作空间</span>
        </button>
        <button
          type="button"
          className="feature-slot-btn"
          title="创建、导入和管理自己的技能"
          onClick={() => useUIStore.getState().setSkillsOpen(true)}
        >
          <SkillsIcon />
          <span>技能 · SKILLS</span>
        </button>
        <button type="button" className="feature-slot-btn" title="管理内容平台账号、自定义系统接入与 MCP 服务" onClick={openConnectors}>
          <ConnectorIcon />
          <span>连接器</span>
          {connectorDot && <span className="feature-dot" title="新功能" />}
        </button>
        <button type="button" className="new-chat-btn compact" onClick={newChat}>
          <PlusIcon />
          <span>新工作任务</span>
        </button>
      </div>
      <div className="sidebar-list-title">最近</div>
      <div className="app-scroll sidebar-list-tight" ref={listRef}>
        {listError !== null && (
          <div className="sidebar-list-error" role="alert">
            {listError}
          </div>
        )}
        {rows.slice(0, drawn).map((conv) => (
          <SidebarRow
            key={conv.id}
            conv={conv}
            active={conv.id === currentId}
            editing={conv.id === editingId}
            draft={conv.id === editingId ? draft : ''}
            onOpen={openConversation}
            onMenu={openMenu}
            onDraft={setDraft}
            onConfirm={conv.id === editingId ? confirmRename : ignore}
            onCancel={cancelRename}
          />
        ))}
      </div>
      <AccountFooter
        connectorDot={connectorDot}
        onOpenSettings={onOpenSettings}
        onOpenKnowledge={onOpenKnowledge}
        onOpenWorks={onOpenWorks}
        onOpenNotifications={onOpenNotifications}
        notificationsOpen={notificationsOpen}
      />
      {menu && (
        <ConversationContextMenu
          menu={menu}
          isPinned={menuConv?.pinned === true}
          onClose={closeMenu}
          onRename={startRename}
          onPin={() => void togglePin()}
          onDelete={() => void deleteConversation()}
        />
      )}
    </aside>
  );
}
