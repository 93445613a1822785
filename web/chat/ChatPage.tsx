// The chat route: the sidebar column and the main column with the header, the floating task
// panels, the message list and the input. Chat data lives in the engine's stores; the page only
// reads it.
import { useCallback, useEffect, useRef } from 'react';
import { LocalReadConsentDialog, useAgentConnection, useChat, useChatStore } from '../conversation';
import { useFullscreen } from '../core/frame/useFullscreen';
import { toast } from '../core/notices/toast';
import { isMacDesktop } from '../core/platform';
import { BroadcastBar } from '../core/ui/BroadcastBar';
import { useUIStore } from '../core/ui/uiStore';
import { ChatInput, useAttachmentDrop, useStopKey } from './input/ChatInput';
import { preloadMarkdown } from '../markdown';
import { useMeeting } from '../productivity';
import { afterNextFrame } from './page/afterNextFrame';
import { ConnectionStatusBar } from './page/ConnectionStatusBar';
import { HostedPanels, usePanels } from './page/hostedPanels';
import { SidebarToggleIcon } from './page/icons';
import { MessageList, type ScrollControl } from './page/MessageList';
import {
  useMenuNewChat,
  useScheduledTaskSessions,
  useSettingsTabRequests,
  useSidebarBreakpoint,
} from './page/usePageEffects';
import { Sidebar } from './sidebar/Sidebar';
import { PANEL_TOP, SUBTASK_PANEL_TOP_WITH_TODOS, SubtaskPanel, TodoPanel } from './tasks/TaskPanels';
import { usePanelRoom } from './tasks/usePanelRoom';
import './styles/chat.css';

const COMPOSE_FOCUS_DELAY_MS = 80;

export function ChatPage() {
  useAgentConnection();
  const { messages, currentConversationId, sendUserAnswer } = useChat();
  const conversation = useChatStore((s) => s.conversations.find((c) => c.id === s.currentConversationId));
  const sidebarOpen = useUIStore((s) => s.sidebarOpen);
  const isFullscreen = useFullscreen();
  const panels = usePanels();
  const listRef = useRef<HTMLDivElement>(null);
  const textareaRef = useRef<HTMLTextAreaElement>(null);
  const scroll = useRef<ScrollControl>(null);
  const mainRef = useRef<HTMLElement>(null);
  const panelsRef = useRef<HTMLDivElement>(null);
  usePanelRoom(mainRef, panelsRef);
  const meeting = useMeeting({ currentConversationId, onNavigateToFolder: panels.openKnowledge });

  useSidebarBreakpoint();
  useScheduledTaskSessions();
  // The pipeline's chunk is fetched after the first frame, so it does not compete with it.
  useEffect(() => afterNextFrame(preloadMarkdown), []);
  useMenuNewChat();
  useStopKey();
  useSettingsTabRequests(panels.openSettings);
  // A drop on a full-window panel is that panel's (an upload), never an attachment.
  const { isDragging } = useAttachmentDrop(listRef, !panels.anyOpen);

  // A panel's prompt goes into the input for the user to edit and send; the focus waits for the
  // panel to have closed.
  const compose = useCallback((text: string, from: 'tasks' | 'skills') => {
    useUIStore.getState().setInputText(text);
    toast.success(from === 'tasks' ? '任务模板已带入输入框，可编辑后发送' : '技能模板已带入输入框，可编辑后发送');
    setTimeout(() => textareaRef.current?.focus(), COMPOSE_FOCUS_DELAY_MS);
  }, []);

  const todos = conversation?.todos ?? [];
  const subtasks = conversation?.subtasks ?? [];
  const title = conversation?.title || '对话空间';
  const headerInset = !sidebarOpen && !isFullscreen && isMacDesktop();

  return (
    <div className={meeting.panelShown ? 'chat-page meeting-open' : 'chat-page'}>
      <div className={sidebarOpen ? 'chat-sidebar-col open' : 'chat-sidebar-col'}>
        <Sidebar
          onOpenSettings={() => panels.openSettings()}
          onOpenKnowledge={() => panels.openKnowledge()}
          onOpenWorks={panels.openWorks}
          onOpenWorkspace={() => panels.openSettings('workspace')}
          onOpenNotifications={panels.openNotifications}
          notificationsOpen={panels.state.notificationsOpen}
          isFullscreen={isFullscreen}
        />
      </div>
      <main className="chat-main" ref={mainRef}>
        <BroadcastBar />
        <div className="chat-task-panels" ref={panelsRef}>
          {todos.length > 0 && <TodoPanel key={currentConversationId ?? 'none'} todos={todos} />}
          {subtasks.length > 0 && (
            <SubtaskPanel subtasks={subtasks} offsetTop={todos.length > 0 ? SUBTASK_PANEL_TOP_WITH_TODOS : PANEL_TOP} />
          )}
        </div>
        <header className={headerInset ? 'chat-header mac-inset' : 'chat-header'} data-drag-region="">
          <div className="chat-header-left">
            <button
              type="button"
              className="chat-sidebar-toggle"
              title={sidebarOpen ? '收起侧边栏' : '展开侧边栏'}
              aria-label={sidebarOpen ? '收起侧边栏' : '展开侧边栏'}
              onClick={() => useUIStore.getState().toggleSidebar()}
            >
              <SidebarToggleIcon />
            </button>
            <h1 className="chat-title">{title}</h1>
          </div>
          <div className="chat-header-right">
            <ConnectionStatusBar onOpenScheduled={panels.openScheduled} />
            {meeting.pill}
          </div>
        </header>
        <MessageList
          listRef={listRef}
          conversationId={currentConversationId}
          messages={messages}
          sendUserAnswer={sendUserAnswer}
          isDragging={isDragging}
          control={scroll}
        />
        <ChatInput onBeforeSend={() => scroll.current?.followBottom()} textareaRef={textareaRef} trailing={meeting.buttons} />
      </main>
      {meeting.panel}
      <HostedPanels panels={panels} isFullscreen={isFullscreen} onCompose={compose} />
      <LocalReadConsentDialog convId={currentConversationId} />
    </div>
  );
}
