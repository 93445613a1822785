import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { agentSocket, getStreamingMessageId, markTurnActive, useChatStore } from '../../conversation';
import { useAuthStore } from '../../core/session/authStore';
import { useUIStore } from '../../core/ui/uiStore';
import { listed, quietSockets, renderAtChat, resetChatState, serveApi, signInToTwoWorkspaces, tearDownChat, type ApiCall, type ApiRoute } from '../test/chatTestKit';
import { displayTitle } from './conversationTitle';
import { FIRST_ROWS, MORE_ROWS, Sidebar } from './Sidebar';

const noop = () => {};
const rowTitles = () => Array.from(document.querySelectorAll('.sidebar-item'), (el) => el.textContent);
const row = (title: string) => screen.getByText(title).closest('.sidebar-item') as HTMLElement;

function renderSidebar() {
  return renderAtChat(
    <Sidebar onOpenSettings={noop} onOpenKnowledge={noop} onOpenWorks={noop} onOpenWorkspace={noop} isFullscreen={false} />,
  );
}

/** The service of two workspaces; other calls answer as the stand-in does. */
function serveWorkspaces(lists: Record<string, unknown[]>, extra: ApiRoute = () => undefined): ApiCall[] {
  return serveApi((path, method) => {
    const special = extra(path, method);
    if (special) return special;
    const list = /^\/api\/conversations\?workspaceId=(\w+)$/.exec(path);
    if (list) return { body: { conversations: lists[list[1]] ?? [] } };
    if (path.includes('/messages')) return { body: { messages: [], hasMore: false } };
    if (path === '/api/user/notifications/unread-count') return { body: { count: 0 } };
    if (path === '/api/user/me') return { body: { id: 'u1', name: '张三' } };
    return { body: { ok: true } };
  });
}

beforeEach(() => {
  quietSockets();
  resetChatState();
  localStorage.clear();
  signInToTwoWorkspaces();
});

afterEach(tearDownChat);

describe('displayTitle', () => {
  it.each([
    ['新对话', new Date(2026, 0, 2, 9, 5).getTime(), '新对话 09:05'],
    ['新对话 ', 0, '新对话 '],
    ['周报', 0, '周报'],
  ])('shows %j as %j', (title, updatedAt, shown) => {
    expect(displayTitle({ title, updatedAt })).toBe(shown);
  });
});

describe('the conversation list', () => {
  it("shows the workspace's conversations in the engine's order, pinned ones with the glyph, the current one marked", async () => {
    serveWorkspaces({ w1: [listed('a', { title: '周报', updatedAt: 5 }), listed('p', { title: '置顶的', pinned: true, pinnedAt: 3 })] });
    renderSidebar();
    await waitFor(() => expect(rowTitles()).toEqual(['置顶的', '周报']));
    expect(row('置顶的').querySelector('.sidebar-item-pin')).not.toBeNull();
    expect(row('周报').querySelector('.sidebar-item-pin')).toBeNull();
    // The service's first listed conversation is opened by the load.
    await waitFor(() => expect(row('周报')).toHaveClass('active'));
    await userEvent.click(screen.getByText('置顶的'));
    expect(useChatStore.getState().currentConversationId).toBe('p');
    expect(row('置顶的')).toHaveClass('active');
    expect(row('周报')).not.toHaveClass('active');
  });

  it('draws a long list\'s first rows at once and the others right after, a bounded number at a time, all in order', async () => {
    const total = FIRST_ROWS + MORE_ROWS * 2 + 7;
    serveWorkspaces({ w1: Array.from({ length: total }, (_, i) => listed(`c${i}`, { title: `对话 ${i}`, updatedAt: total - i })) });
    // The row counts the page went through, as each change reached the document.
    const counts: number[] = [];
    const watcher = new MutationObserver(() => {
      const n = document.querySelectorAll('.sidebar-item').length;
      if (n !== counts.at(-1)) counts.push(n);
    });
    watcher.observe(document.body, { childList: true, subtree: true });
    renderSidebar();
    await waitFor(() => expect(rowTitles()).toHaveLength(total));
    watcher.disconnect();
    expect(counts).toEqual([0, FIRST_ROWS, FIRST_ROWS + MORE_ROWS, FIRST_ROWS + MORE_ROWS * 2, total]);
    expect(rowTitles()).toEqual(Array.from({ length: total }, (_, i) => `对话 ${i}`));
  });

  it('adds one new conversation after the pinned ones per click on 新工作任务, and makes it current', async () => {
    serveWorkspaces({ w1: [listed('a', { title: '周报' }), listed('p', { title: '置顶的', pinned: true, pinnedAt: 3 })] });
    renderSidebar();
    await waitFor(() => expect(rowTitles()).toHaveLength(2));
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: '新工作任务' }));
    await user.click(screen.getByRole('button', { name: '新工作任务' }));
    const titles = rowTitles();
    expect(titles).toHaveLength(4);
    expect(titles[0]).toBe('置顶的');
    expect(titles[1]).toMatch(/^新对话 \d\d:\d\d$/);
    expect(titles[2]).toMatch(/^新对话 \d\d:\d\d$/);
    expect(titles[3]).toBe('周报');
    const current = useChatStore.getState().currentConversationId;
    expect(useChatStore.getState().conversations[1].id).toBe(current);
    expect(document.querySelectorAll('.sidebar-item')[1]).toHaveClass('active');
  });

  it('renames inline: the draft starts empty for 新对话, Enter keeps a trimmed title, blank and Escape change nothing', async () => {
    const calls = serveWorkspaces({ w1: [listed('a', { title: '周报' }), listed('n', { title: '新对话', updatedAt: 2 })] });
    renderSidebar();
    await waitFor(() => expect(rowTitles()).toHaveLength(2));
    const user = userEvent.setup();
    const rename = async (title: string) => {
      fireEvent.contextMenu(row(title), { clientX: 30, clientY: 40 });
      await user.click(screen.getByRole('menuitem', { name: '重命名' }));
      return screen.getByRole('textbox', { name: '对话标题' });
    };

    const newTitle = rowTitles().find((t) => t!.startsWith('新对话 '))!;
    expect(await rename(newTitle)).toHaveValue('');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('textbox')).toBeNull();

    const input = await rename('周报');
    expect(input).toHaveValue('周报');
    expect(input).toHaveFocus();
    await user.clear(input);
    await user.type(input, '   {Enter}');
    expect(rowTitles()).toContain('周报');

    await user.type(await rename('周报'), '（终版）');
    await user.click(screen.getByTitle('取消'));
    expect(rowTitles()).toContain('周报');

    const edited = await rename('周报');
    await user.clear(edited);
    await user.type(edited, '  月报  {Enter}');
    expect(rowTitles()).toEqual([newTitle, '月报']);
    await waitFor(() => expect(calls.filter((c) => c.method === 'PATCH')).toEqual([{ method: 'PATCH', path: '/api/conversations/a', body: { title: '月报' } }]));

    // A click on a row cancels the editor; a click inside it does not.
    const again = await rename('月报');
    await user.click(again);
    expect(screen.getByRole('textbox')).toBeInTheDocument();
    await user.click(screen.getByText(newTitle));
    expect(screen.queryByRole('textbox')).toBeNull();
  });
});

describe('the context menu', () => {
  it('opens at the pointer, moves to a second row with that row\'s pin label, and closes on a click elsewhere', async () => {
    serveWorkspaces({ w1: [listed('a', { title: '周报' }), listed('p', { title: '置顶的', pinned: true, pinnedAt: 3 })] });
    renderSidebar();
    await waitFor(() => expect(rowTitles()).toHaveLength(2));
    const shown = fireEvent.contextMenu(row('周报'), { clientX: 30, clientY: 40 });
    expect(shown).toBe(false);
    const menu = screen.getByRole('menu');
    expect(menu.style.getPropertyValue('--menu-x')).toBe('30px');
    expect(menu.style.getPropertyValue('--menu-y')).toBe('40px');
    expect(within(menu).getByRole('menuitem', { name: '置顶' })).toBeInTheDocument();

    fireEvent.contextMenu(row('置顶的'), { clientX: 50, clientY: 60 });
    expect(screen.getAllByRole('menu')).toHaveLength(1);
    expect(screen.getByRole('menuitem', { name: '取消置顶' })).toBeInTheDocument();

    // From the next turn on, a click anywhere else closes it; a click inside does not.
    await new Promise((resolve) => setTimeout(resolve, 0));
    fireEvent.click(screen.getByRole('menu'));
    expect(screen.getByRole('menu')).toBeInTheDocument();
    fireEvent.click(document.body);
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.contextMenu(row('周报'), { clientX: 1, clientY: 1 });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fireEvent.contextMenu(document.body)).toBe(false);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('pins through the service first; a refusal shows its message and keeps the order', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    let refuse = false;
    const calls = serveWorkspaces({ w1: [listed('a', { title: '周报', updatedAt: 9 }), listed('b', { title: '草稿', updatedAt: 5 })] }, (_path, method) =>
      method === 'PUT' && refuse ? { status: 403, body: { error: '没有权限' } } : undefined,
    );
    renderSidebar();
    await waitFor(() => expect(rowTitles()).toEqual(['周报', '草稿']));
    const user = userEvent.setup();
    fireEvent.contextMenu(row('草稿'));
    await user.click(screen.getByRole('menuitem', { name: '置顶' }));
    await waitFor(() => expect(rowTitles()).toEqual(['草稿', '周报']));
    expect(calls.some((c) => c.method === 'PUT' && c.path === '/api/conversations/b/pin')).toBe(true);
    expect(row('草稿').querySelector('.sidebar-item-pin')).not.toBeNull();

    refuse = true;
    fireEvent.contextMenu(row('草稿'));
    await user.click(screen.getByRole('menuitem', { name: '取消置顶' }));
    await waitFor(() => expect(alert).toHaveBeenCalledWith('没有权限'));
    expect(rowTitles()).toEqual(['草稿', '周报']);
    expect(row('草稿').querySelector('.sidebar-item-pin')).not.toBeNull();
  });

  it('deletes only after the question is confirmed', async () => {
    const calls = serveWorkspaces({ w1: [listed('a', { title: '周报' }), listed('b', { title: '草稿' })] });
    renderSidebar();
    await waitFor(() => expect(rowTitles()).toHaveLength(2));
    const user = userEvent.setup();
    fireEvent.contextMenu(row('草稿'));
    await user.click(screen.getByRole('menuitem', { name: '删除' }));
    expect(screen.getByText('确定要删除这个对话吗？')).toBeInTheDocument();
    expect(screen.getByText('消息提醒')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '取消' }));
    expect(rowTitles()).toEqual(['周报', '草稿']);

    fireEvent.contextMenu(row('草稿'));
    await user.click(screen.getByRole('menuitem', { name: '删除' }));
    await user.click(screen.getByRole('button', { name: '确认' }));
    await waitFor(() => expect(rowTitles()).toEqual(['周报']));
    await waitFor(() => expect(calls.some((c) => c.method === 'DELETE' && c.path === '/api/conversations/b')).toBe(true));
  });
});

describe('the entries', () => {
  it('shows the connectors dot until the entry is used once, and opens the panels through the shared flags', async () => {
    serveWorkspaces({});
    const { unmount } = renderSidebar();
    const user = userEvent.setup();
    const connectors = screen.getByRole('button', { name: '连接器' });
    expect(connectors.querySelector('.feature-dot')).not.toBeNull();
    await user.click(connectors);
    expect(connectors.querySelector('.feature-dot')).toBeNull();
    expect(localStorage.getItem('connector-visited')).toBe('1');
    expect(useUIStore.getState().connectorOpen).toBe(true);
    await user.click(screen.getByRole('button', { name: '技能 · SKILLS' }));
    expect(useUIStore.getState().skillsOpen).toBe(true);
    unmount();
    renderSidebar();
    expect(screen.getByRole('button', { name: '连接器' }).querySelector('.feature-dot')).toBeNull();
  });
});

describe('the workspace reset', () => {
  it("never lets a list that arrives after a switch fill the new workspace's list", async () => {
    let releaseFirst = () => {};
    const firstGate = new Promise<void>((resolve) => (releaseFirst = resolve));
    const calls = serveWorkspaces({ w1: [listed('old', { title: '旧空间的对话' })], w2: [listed('new', { title: '新空间的对话' })] }, (path) =>
      path === '/api/conversations?workspaceId=w1' ? firstGate.then(() => ({ body: { conversations: [listed('old', { title: '旧空间的对话' })] } })) : undefined,
    );
    renderSidebar();
    await waitFor(() => expect(calls.some((c) => c.path === '/api/conversations?workspaceId=w1')).toBe(true));
    await act(async () => useAuthStore.getState().selectWorkspace('w2'));
    await act(async () => releaseFirst());
    await waitFor(() => expect(rowTitles()).toEqual(['新空间的对话']));
    expect(useChatStore.getState().conversations.map((c) => c.id)).toEqual(['new']);
    expect(useChatStore.getState().currentConversationId).toBe('new');
    // Nothing of the first workspace was ever asked for beyond its list.
    expect(calls.some((c) => c.path.startsWith('/api/conversations/old'))).toBe(false);
  });

  it('loads the new workspace\'s list when the page was left and entered again while the old list was on its way', async () => {
    let releaseFirst = () => {};
    const firstGate = new Promise<void>((resolve) => (releaseFirst = resolve));
    const calls = serveWorkspaces({ w2: [listed('new', { title: '新空间的对话' })] }, (path) =>
      path === '/api/conversations?workspaceId=w1' ? firstGate.then(() => ({ body: { conversations: [listed('old', { title: '旧空间的对话' })] } })) : undefined,
    );
    const first = renderSidebar();
    await waitFor(() => expect(calls.some((c) => c.path === '/api/conversations?workspaceId=w1')).toBe(true));
    first.unmount();
    await act(async () => useAuthStore.getState().selectWorkspace('w2'));
    renderSidebar();
    await act(async () => releaseFirst());
    await waitFor(() => expect(rowTitles()).toEqual(['新空间的对话']));
    expect(calls.filter((c) => c.path.startsWith('/api/conversations?')).map((c) => c.path)).toEqual([
      '/api/conversations?workspaceId=w1',
      '/api/conversations?workspaceId=w2',
    ]);
  });

  it('resumes the workspace\'s running conversations with a placeholder reply and a reopened socket, the first of them current', async () => {
    const ensure = vi.spyOn(agentSocket, 'ensureSession');
    const disconnect = vi.spyOn(agentSocket, 'disconnect');
    markTurnActive('run-2', 'w1');
    markTurnActive('run-1', 'w1');
    markTurnActive('elsewhere', 'w2');
    serveWorkspaces({ w1: [listed('quiet', { title: '安静的', updatedAt: 9 }), listed('run-1', { title: '一号' }), listed('run-2', { title: '二号' })] });
    renderSidebar();
    await waitFor(() => expect(useChatStore.getState().currentConversationId).toBe('run-2'));
    expect(disconnect).toHaveBeenCalledWith();
    // The sockets open once the list is drawn.
    await waitFor(() => expect(ensure.mock.calls.map((c) => c[0])).toEqual(['run-2', 'run-1']));
    for (const id of ['run-1', 'run-2']) {
      const placeholder = getStreamingMessageId(id)!;
      expect(placeholder).toMatch(new RegExp(`^recover-${id}-\\d+$`));
      const conv = useChatStore.getState().conversations.find((c) => c.id === id)!;
      expect(conv.messages.find((m) => m.id === placeholder)).toMatchObject({ role: 'assistant', content: '', isStreaming: true, status: 'delivered' });
    }
  });

  it('opens the current conversation\'s socket when nothing runs, and does not reset on sign-out', async () => {
    const ensure = vi.spyOn(agentSocket, 'ensureSession');
    const calls = serveWorkspaces({ w1: [listed('a', { title: '周报' })] });
    renderSidebar();
    await waitFor(() => expect(ensure).toHaveBeenCalledWith('a'));
    const lists = () => calls.filter((c) => c.path.startsWith('/api/conversations?')).length;
    expect(lists()).toBe(1);
    await act(async () => useAuthStore.getState().logout());
    expect(lists()).toBe(1);
    expect(useChatStore.getState().loaded).toBe(true);
  });
});
