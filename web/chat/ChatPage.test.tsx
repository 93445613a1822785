import { act, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { agentSocket, useChatStore, useConnectionStore } from '../conversation';
import { useAuthStore } from '../core/session/authStore';
import { useUIStore } from '../core/ui/uiStore';
import { initMenuBridge } from '../desktop/menu';
import { installFakeShell } from '../test/fakeShell';
import { applyStylesheet } from '../test/stylesheet';
import { ChatPage } from './ChatPage';
import { conversation, listed, quietSockets, renderAtChat, resetChatState, serveApi, signInToTwoWorkspaces, tearDownChat, type ApiRoute } from './test/chatTestKit';
import { connectionDisplay } from './page/ConnectionStatusBar';
import { SCHEDULED_SESSIONS_MAX, scheduledSessionIds } from './page/usePageEffects';

// The task panels are another part's; here only what the page hands them counts.
const panelMounts = vi.hoisted(() => ({ todo: 0 }));
vi.mock('./tasks/TaskPanels', async (importOriginal) => {
  const { useEffect } = await import('react');
  return {
    ...(await importOriginal<typeof import('./tasks/TaskPanels')>()),
    TodoPanel: ({ todos }: { todos: unknown[] }) => {
      useEffect(() => {
        panelMounts.todo += 1;
      }, []);
      return <div data-testid="todo-panel">{todos.length}</div>;
    },
    SubtaskPanel: ({ offsetTop }: { offsetTop?: number }) => <div data-testid="subtask-panel">{offsetTop}</div>,
  };
});

// The drop hook is the input's; the page only hands it the list and shows what it reports.
const drag = vi.hoisted(() => ({ over: false, target: null as unknown }));
vi.mock('./input/ChatInput', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./input/ChatInput')>()),
  useAttachmentDrop: (target: { current: unknown }) => {
    drag.target = target.current;
    return { isDragging: drag.over };
  },
}));

let tasksReply: ApiRoute;

function servePage(lists: Record<string, unknown[]> = {}) {
  return serveApi((path, method) => {
    const tasks = path.startsWith('/api/scheduled-tasks') ? tasksReply(path, method) : undefined;
    if (tasks) return tasks;
    const list = /^\/api\/conversations\?workspaceId=(\w+)$/.exec(path);
    if (list) return { body: { conversations: lists[list[1]] ?? [] } };
    if (path.includes('/messages')) return { body: { messages: [], hasMore: false } };
    if (path === '/api/user/notifications/unread-count') return { body: { count: 0 } };
    if (path === '/api/user/me') return { body: { id: 'u1', name: '张三' } };
    return { body: { ok: true } };
  });
}

const renderPage = () => renderAtChat(<ChatPage />);

function resizeTo(width: number) {
  act(() => {
    window.innerWidth = width;
    window.dispatchEvent(new Event('resize'));
  });
}

beforeEach(() => {
  quietSockets();
  resetChatState();
  panelMounts.todo = 0;
  drag.over = false;
  tasksReply = () => ({ body: { tasks: [] } });
  window.innerWidth = 1024;
  signInToTwoWorkspaces();
});

afterEach(tearDownChat);

describe('the frame', () => {
  it('puts the broadcast bar first in the positioned main column and shows the empty state without a conversation', async () => {
    onTestFinished(applyStylesheet('chat/styles/chat.css'));
    servePage();
    useUIStore.getState().pushBroadcast(500, '');
    renderPage();
    const main = screen.getByRole('main');
    expect(getComputedStyle(main).position).toBe('relative');
    expect(main.firstElementChild).toContainElement(screen.getByRole('alert'));
    expect(screen.getByRole('heading', { name: '对话空间' })).toBeInTheDocument();
    expect(screen.getByText('开始一段新对话')).toBeInTheDocument();
    expect(screen.queryByTestId('todo-panel')).toBeNull();
    expect(screen.queryByTestId('subtask-panel')).toBeNull();
  });

  it('collapses the sidebar column to 0 px without unmounting it, and expands it to 260 px', async () => {
    onTestFinished(applyStylesheet('chat/styles/chat.css'));
    const disconnect = vi.spyOn(agentSocket, 'disconnect');
    servePage({ w1: [listed('a', { title: '周报' })] });
    renderPage();
    await waitFor(() => expect(document.querySelector('.sidebar-item')).toHaveTextContent('周报'));
    const column = document.querySelector('.chat-sidebar-col') as HTMLElement;
    expect(getComputedStyle(column).width).toBe('260px');
    expect(getComputedStyle(column).getPropertyValue('border-right')).toBe('1px solid var(--app-border)');
    const closes = disconnect.mock.calls.length;
    await userEvent.click(screen.getByRole('button', { name: '收起侧边栏' }));
    expect(getComputedStyle(column).width).toBe('0px');
    expect(getComputedStyle(column).getPropertyValue('border-right')).toBe('');
    expect(document.querySelector('.sidebar-item')).toHaveTextContent('周报');
    await userEvent.click(screen.getByRole('button', { name: '展开侧边栏' }));
    expect(useUIStore.getState().sidebarOpen).toBe(true);
    expect(disconnect.mock.calls.length).toBe(closes);
  });

  it("titles the header with the open conversation's title and hands its task lists to the panels", async () => {
    servePage();
    renderPage();
    const todos = [{ content: '整理', status: 'in_progress' as const }];
    const subtasks = [{ id: 's', description: '子任务', phase: 'start' as const }] as never[];
    act(() =>
      useChatStore.setState({
        conversations: [conversation('a', { title: '周报', todos, subtasks }), conversation('b', { title: '', subtasks }), conversation('c', { todos })],
        currentConversationId: 'a',
      }),
    );
    expect(screen.getByRole('heading', { name: '周报' })).toBeInTheDocument();
    expect(screen.getByTestId('todo-panel')).toHaveTextContent('1');
    expect(screen.getByTestId('subtask-panel')).toHaveTextContent('279');
    act(() => useChatStore.setState({ currentConversationId: 'b' }));
    expect(screen.getByRole('heading', { name: '对话空间' })).toBeInTheDocument();
    expect(screen.queryByTestId('todo-panel')).toBeNull();
    expect(screen.getByTestId('subtask-panel')).toHaveTextContent('55');
    // Each conversation gets a fresh task panel.
    const before = panelMounts.todo;
    act(() => useChatStore.setState({ currentConversationId: 'c' }));
    act(() => useChatStore.setState({ currentConversationId: 'a' }));
    expect(panelMounts.todo).toBe(before + 2);
  });
});

describe('the sidebar breakpoint', () => {
  it('acts only when the width crosses 768 px, leaving the user\'s choice alone otherwise', () => {
    servePage();
    renderPage();
    act(() => useUIStore.getState().setSidebarOpen(false));
    resizeTo(900);
    expect(useUIStore.getState().sidebarOpen).toBe(false);
    resizeTo(700);
    expect(useUIStore.getState().sidebarOpen).toBe(false);
    resizeTo(768);
    expect(useUIStore.getState().sidebarOpen).toBe(true);
    resizeTo(767);
    expect(useUIStore.getState().sidebarOpen).toBe(false);
  });

  it('keeps a sidebar that starts open in a narrow window until the width first crosses', () => {
    window.innerWidth = 600;
    servePage();
    renderPage();
    expect(useUIStore.getState().sidebarOpen).toBe(true);
    resizeTo(500);
    expect(useUIStore.getState().sidebarOpen).toBe(true);
    resizeTo(800);
    resizeTo(700);
    expect(useUIStore.getState().sidebarOpen).toBe(false);
  });
});

describe('the connection status', () => {
  it.each([
    [false, 'connected', '网络已断开', 'error', false],
    [false, 'error', '网络已断开', 'error', false],
    [true, 'error', '连接失败', 'error', true],
    [true, 'connecting', '已连接', 'ok', false],
    [true, 'connected', '已连接', 'ok', false],
    [true, 'disconnected', '已连接', 'ok', false],
  ])('online %s with status %s shows %s', (online, status, text, tone, retry) => {
    expect(connectionDisplay(online, status)).toEqual({ text, tone, retry });
  });

  it('follows the browser\'s network events and reconnects from 重连', async () => {
    const force = vi.spyOn(agentSocket, 'forceReconnect').mockImplementation(() => {});
    servePage();
    renderPage();
    act(() => useConnectionStore.setState({ status: 'error' }));
    expect(screen.getByText('连接失败')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '重连' }));
    expect(force).toHaveBeenCalledWith();
    act(() => {
      window.dispatchEvent(new Event('offline'));
    });
    expect(screen.getByText('网络已断开')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '重连' })).toBeNull();
    expect(document.querySelector('.connection-dot')).toHaveAttribute('data-tone', 'error');
    act(() => {
      window.dispatchEvent(new Event('online'));
      useConnectionStore.setState({ status: 'disconnected' });
    });
    expect(screen.getByText('已连接')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '定时任务' })).toBeInTheDocument();
  });
});

describe('settings-tab requests', () => {
  it.each([
    ['media', true],
    ['usage', false],
  ])('%s is consumed, opening the connectors panel: %s', async (tab, connectors) => {
    servePage();
    renderPage();
    act(() => useChatStore.getState().requestSettingsTab(tab));
    await waitFor(() => expect(useChatStore.getState().settingsTabRequest).toBeNull());
    expect(useUIStore.getState().connectorOpen).toBe(connectors);
  });
});

describe('sessions of scheduled tasks', () => {
  it('keeps enabled tasks of this workspace or of none, never papers, each session once', () => {
    const tasks = [
      { sessionId: 's1', enabled: true, workspaceId: 'w1' },
      { sessionId: 's1', enabled: true, workspaceId: null },
      { sessionId: 's2', enabled: true },
      { sessionId: 's3', enabled: false, workspaceId: 'w1' },
      { sessionId: 's4', enabled: true, kind: 'paper', workspaceId: 'w1' },
      { sessionId: 's5', enabled: true, workspaceId: 'w2' },
      { sessionId: 's6', enabled: true, kind: 'daily', workspaceId: '' },
    ];
    expect(scheduledSessionIds(tasks, 'w1')).toEqual(['s1', 's2', 's6']);
  });

  it('keeps at most a bounded number of scheduled conversations\' sockets, however many tasks there are', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const tasks = Array.from({ length: 20_000 }, (_, i) => ({ sessionId: `s${i}`, enabled: true, workspaceId: 'w1' }));
    const ids = scheduledSessionIds(tasks, 'w1');
    expect(ids).toHaveLength(SCHEDULED_SESSIONS_MAX);
    expect(ids.slice(0, 2)).toEqual(['s0', 's1']);
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it('opens the sessions of the current workspace\'s tasks, drops a list that comes after a switch, and ignores a failure', async () => {
    const ensure = vi.spyOn(agentSocket, 'ensureSession').mockImplementation(() => {});
    let releaseFirst = () => {};
    const gate = new Promise<void>((resolve) => (releaseFirst = resolve));
    const replies: (() => Promise<{ status?: number; body: unknown }>)[] = [
      async () => {
        await gate;
        return { body: { tasks: [{ id: 't0', sessionId: 'late', enabled: true }] } };
      },
      async () => ({ body: { tasks: [{ id: 't1', sessionId: 'w2-task', enabled: true, workspaceId: 'w2' }, { id: 't2', sessionId: 'paper', enabled: true, kind: 'paper' }] } }),
      async () => ({ body: { tasks: [{ id: 't3', sessionId: 'w1-task', enabled: true, workspaceId: 'w1' }] } }),
      async () => ({ status: 500, body: { error: '坏了' } }),
    ];
    let asked = 0;
    const paths: string[] = [];
    tasksReply = (path) => {
      paths.push(path);
      return replies[asked++]();
    };
    servePage();
    renderPage();
    await waitFor(() => expect(asked).toBe(1));
    await act(async () => useAuthStore.getState().selectWorkspace('w2'));
    await waitFor(() => expect(ensure).toHaveBeenCalledWith('w2-task'));
    // The late list is answered before the next one is even asked, so it is handled first.
    await act(async () => releaseFirst());
    await act(async () => useAuthStore.getState().selectWorkspace('w1'));
    await waitFor(() => expect(ensure).toHaveBeenCalledWith('w1-task'));
    expect(ensure.mock.calls.map((c) => c[0]).filter((id) => id !== undefined && /task|late|paper/.test(String(id)))).toEqual(['w2-task', 'w1-task']);

    ensure.mockClear();
    await act(async () => useAuthStore.getState().selectWorkspace('w2'));
    await waitFor(() => expect(useUIStore.getState().broadcasts.some((b) => b.code === 500)).toBe(true));
    expect(ensure.mock.calls.filter((c) => /task/.test(String(c[0])))).toEqual([]);
    // Each list is asked for the workspace it is for.
    expect(paths).toEqual(['w1', 'w2', 'w1', 'w2'].map((id) => `/api/scheduled-tasks?workspaceId=${id}`));
  });
});

describe('the native menu', () => {
  it('creates and opens a new conversation for each 新对话 request of the shell', async () => {
    const shell = installFakeShell({ net: fetch });
    onTestFinished(() => shell.uninstall());
    initMenuBridge();
    servePage();
    renderPage();
    await waitFor(() => expect(useChatStore.getState().loaded).toBe(true));
    act(() => shell.emit('menu-new-chat'));
    act(() => shell.emit('menu-new-chat'));
    const { conversations, currentConversationId } = useChatStore.getState();
    expect(conversations).toHaveLength(2);
    expect(currentConversationId).toBe(conversations[0].id);
  });
});

describe('drops onto the list', () => {
  it('takes the drop zone look while the input reports files dragged over it', () => {
    onTestFinished(applyStylesheet('chat/styles/chat.css'));
    servePage();
    drag.over = true;
    renderPage();
    const list = document.querySelector('.chat-messages') as HTMLElement;
    expect(drag.target).toBe(list);
    expect(list).toHaveClass('dragging');
    expect(getComputedStyle(list).getPropertyValue('border-color')).toBe('var(--app-accent)');
  });
});
