import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchWorkspaces } from '../api/account';
import { ApiError } from '../api/apiError';
import { BAD_REPLY, EXPIRED } from '../api/request';
import { STORED_WORKSPACES_MAX, storedWorkspaces, useAuthStore } from '../session/authStore';
import type { User, Workspace } from '../session/types';
import { WORKSPACE_CARDS_SHOWN, WorkspacePage } from './WorkspacePage';

vi.mock('../api/account', () => ({ fetchWorkspaces: vi.fn() }));

const WS: Workspace[] = [
  { id: 'w1', name: '研发中心', icon: '🚀', description: '代码与文档' },
  { id: 'w2', name: 'marketing', icon: null, description: null },
  { id: 'w3', name: '', icon: '' },
];

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

function renderPage() {
  return render(
    <MemoryRouter initialEntries={['/workspace']}>
      <Routes>
        <Route path="/workspace" element={<WorkspacePage />} />
        <Route path="/chat" element={<div>chat</div>} />
        <Route path="/login" element={<div>login</div>} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

function signIn(user: User, workspaces: Workspace[]) {
  useAuthStore.getState().setLogin('tok', user, workspaces);
}

const enter = () => screen.getByRole('button', { name: '进入空间' });
const cards = () => Array.from(document.querySelectorAll<HTMLElement>('.workspace-card'));

beforeEach(() => {
  vi.mocked(fetchWorkspaces).mockReset().mockRejectedValue(new Error('offline'));
});

afterEach(() => {
  // Unmount first: the store resets below must not reach mounted screens.
  cleanup();
  useAuthStore.getState().logout();
  localStorage.clear();
});

describe('WorkspacePage', () => {
  it('preselects the first workspace and draws the cards in list order', () => {
    signIn({ id: 'u', name: '李雷', email: 'li@example.com', phone: '13800138000' }, WS);
    renderPage();
    expect(useAuthStore.getState().currentWorkspaceId).toBe('w1');
    expect(enter()).toBeEnabled();
    expect(cards().map((c) => c.querySelector('.workspace-card-icon')!.textContent)).toEqual(['🚀', 'm', 'W']);
    expect(cards()[0]).toHaveClass('selected');
    expect(cards()[0]).toHaveTextContent('代码与文档');
    expect(cards()[1].querySelector('.workspace-card-desc')).toBeNull();
    expect(fetchWorkspaces).not.toHaveBeenCalled();
  });

  it('keeps an already chosen workspace and selects another on click', async () => {
    signIn({ id: 'u', name: '李雷' }, WS);
    useAuthStore.getState().selectWorkspace('w2');
    renderPage();
    expect(cards()[1]).toHaveClass('selected');
    await userEvent.click(cards()[2]);
    expect(useAuthStore.getState().currentWorkspaceId).toBe('w3');
    expect(cards()[2]).toHaveClass('selected');
    expect(cards()[1]).not.toHaveClass('selected');
  });

  it.each([
    { name: 'the e-mail', user: { id: 'u', name: 'Anna', email: 'a@example.com', phone: '13800138000' }, avatar: 'A', shown: 'Anna', detail: 'a@example.com' },
    { name: 'the phone without an e-mail', user: { id: 'u', name: '韩梅梅', phone: '13800138000' }, avatar: '韩', shown: '韩梅梅', detail: '13800138000' },
    { name: 'placeholders without a name', user: { id: 'u', name: '' }, avatar: 'U', shown: '用户', detail: null },
  ])('header shows $name', ({ user, avatar, shown, detail }) => {
    signIn(user, WS);
    renderPage();
    expect(document.querySelector('.workspace-avatar')).toHaveTextContent(avatar);
    expect(document.querySelector('.workspace-username')).toHaveTextContent(shown);
    const detailEl = document.querySelector('.workspace-user-detail');
    if (detail) expect(detailEl).toHaveTextContent(detail);
    else expect(detailEl).toBeNull();
  });

  it('fetches once when the list is empty, says so on the sign-out button, and preselects the answer', async () => {
    let answer!: (list: Workspace[]) => void;
    vi.mocked(fetchWorkspaces).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    signIn({ id: 'u', name: '李雷' }, []);
    renderPage();

    expect(screen.getByRole('button', { name: '正在刷新工作空间…' })).toBeEnabled();
    expect(enter()).toBeDisabled();
    await act(async () => answer(WS.slice(0, 2)));

    await waitFor(() => expect(screen.getByRole('button', { name: '退出登录' })).toBeInTheDocument());
    expect(useAuthStore.getState().workspaces).toEqual(WS.slice(0, 2));
    expect(useAuthStore.getState().currentWorkspaceId).toBe('w1');
    expect(enter()).toBeEnabled();
    expect(fetchWorkspaces).toHaveBeenCalledTimes(1);
  });

  it('an empty answer leaves the list empty and is not fetched again', async () => {
    vi.mocked(fetchWorkspaces).mockResolvedValue([]);
    signIn({ id: 'u', name: '李雷' }, []);
    renderPage();
    await waitFor(() => expect(screen.getByRole('button', { name: '退出登录' })).toBeInTheDocument());
    expect(cards()).toHaveLength(0);
    expect(enter()).toBeDisabled();
    expect(fetchWorkspaces).toHaveBeenCalledTimes(1);
  });

  it('without a session shows placeholders, says the fetch failed and signs out to /login', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    renderPage();
    expect(document.querySelector('.workspace-avatar')).toHaveTextContent('U');
    expect(document.querySelector('.workspace-username')).toHaveTextContent('用户');
    await waitFor(() => expect(screen.getByRole('button', { name: '退出登录' })).toBeInTheDocument());
    // The browser's words go to the console, ours to the screen.
    expect(screen.getByRole('alert')).toHaveTextContent('工作空间加载失败，请重试');
    expect(enter()).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: '退出登录' }));
    expect(screen.getByTestId('where')).toHaveTextContent('/login');
  });

  it.each<[string, () => void, string]>([
    ['the service\'s message', () => vi.mocked(fetchWorkspaces).mockRejectedValueOnce(new ApiError(500, '服务繁忙')), '服务繁忙'],
    ['the network text for a request without an answer', () => vi.mocked(fetchWorkspaces).mockRejectedValueOnce(new TypeError('Failed to fetch')), '网络连接失败，请检查网络后重试'],
    ['our words for any other English error', () => vi.mocked(fetchWorkspaces).mockRejectedValueOnce(new Error('socket hang up')), '工作空间加载失败，请重试'],
    ['a reply without a list', () => vi.mocked(fetchWorkspaces).mockRejectedValueOnce(new ApiError(200, BAD_REPLY)), BAD_REPLY],
  ])('a failed fetch says so (%s) instead of showing no workspaces, and 重试 fetches again', async (_what, fail, text) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    fail();
    vi.mocked(fetchWorkspaces).mockResolvedValueOnce(WS);
    signIn({ id: 'u', name: '李雷' }, []);
    renderPage();
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(cards()).toHaveLength(0);
    await userEvent.click(screen.getByRole('button', { name: '重试' }));
    await waitFor(() => expect(cards()).toHaveLength(3));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(fetchWorkspaces).toHaveBeenCalledTimes(2);
  });

  it('after the service refuses the session, says it ended and leads to sign-in instead of 重试', async () => {
    vi.mocked(fetchWorkspaces)
      .mockRejectedValueOnce(new ApiError(401, EXPIRED))
      // What a retry without the token would hear.
      .mockRejectedValueOnce(new ApiError(401, '账号或密码错误'));
    signIn({ id: 'u', name: '李雷' }, []);
    renderPage();
    expect(await screen.findByRole('alert')).toHaveTextContent(EXPIRED);
    expect(screen.queryByRole('button', { name: '重试' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: '重新登录' }));
    expect(screen.getByTestId('where')).toHaveTextContent('/login');
    expect(fetchWorkspaces).toHaveBeenCalledTimes(1);
  });

  it('fetches again when the restored list is as long as the stored session keeps', async () => {
    const all = Array.from({ length: 150 }, (_, i): Workspace => ({ id: `w${i}`, name: `空间${i}` }));
    vi.mocked(fetchWorkspaces).mockResolvedValue(all);
    // What a restart restores: the stored session's share of the list.
    useAuthStore.setState({ token: 'tok', user: { id: 'u', name: '李雷' }, workspaces: storedWorkspaces(all, 'w0'), currentWorkspaceId: 'w0', loginAt: Date.now() });
    expect(useAuthStore.getState().workspaces).toHaveLength(STORED_WORKSPACES_MAX);
    renderPage();
    await waitFor(() => expect(useAuthStore.getState().workspaces).toHaveLength(150));
    expect(screen.getByText(`还有 ${150 - WORKSPACE_CARDS_SHOWN} 个工作空间未显示`)).toBeInTheDocument();
    expect(fetchWorkspaces).toHaveBeenCalledTimes(1);
  });

  it('a huge list draws a stated number of cards, names without reordering controls, and counts the rest', () => {
    const many = Array.from({ length: 2_000 }, (_, i): Workspace => ({ id: `w${i}`, name: `\u202e空间${i}`, description: 'x'.repeat(i === 0 ? 5000 : 10) }));
    signIn({ id: 'u', name: '李雷' }, many);
    renderPage();
    expect(cards()).toHaveLength(WORKSPACE_CARDS_SHOWN);
    expect(cards()[0]!.querySelector('.workspace-card-name')).toHaveTextContent(/^空间0$/);
    expect(cards()[0]!.querySelector('.workspace-card-desc')!.textContent!.length).toBeLessThanOrEqual(301);
    expect(screen.getByText(`还有 ${(2_000 - WORKSPACE_CARDS_SHOWN).toLocaleString('zh-CN')} 个工作空间未显示`)).toBeInTheDocument();
  });

  it('进入空间 goes to /chat; 退出登录 signs out even while the fetch runs', async () => {
    signIn({ id: 'u', name: '李雷' }, WS);
    const { unmount } = renderPage();
    await userEvent.click(enter());
    expect(screen.getByTestId('where')).toHaveTextContent('/chat');
    unmount();

    vi.mocked(fetchWorkspaces).mockReturnValue(new Promise(() => {}));
    useAuthStore.getState().setWorkspaces([]);
    renderPage();
    await userEvent.click(screen.getByRole('button', { name: '正在刷新工作空间…' }));
    expect(useAuthStore.getState().token).toBeNull();
    expect(screen.getByTestId('where')).toHaveTextContent('/login');
  });
});
