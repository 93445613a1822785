import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, onTestFinished } from 'vitest';
import { ConfirmDialogHost } from '../core/notices/ConfirmDialogHost';
import { useAuthStore } from '../core/session/authStore';
import { useUIStore } from '../core/ui/uiStore';
import { applyStylesheet } from '../test/stylesheet';
import { ChatPage } from './ChatPage';

function renderChat() {
  return render(
    <MemoryRouter initialEntries={['/chat']}>
      <Routes>
        <Route path="/chat" element={<ChatPage />} />
        <Route path="/login" element={<div>login page</div>} />
      </Routes>
      <ConfirmDialogHost />
    </MemoryRouter>,
  );
}

beforeEach(() => {
  useAuthStore.getState().setLogin('tok', { id: 'u', name: '甲' }, [
    { id: 'w1', name: '默认空间' },
    { id: 'w2', name: '市场部' },
  ]);
  useAuthStore.getState().selectWorkspace('w2');
});

afterEach(() => {
  cleanup();
  useAuthStore.getState().logout();
  useUIStore.setState({ broadcasts: [] });
  localStorage.clear();
});

describe('ChatPage', () => {
  it('shows the current workspace and puts the broadcast bar first in its positioned main column', () => {
    onTestFinished(applyStylesheet('chat/styles/chat.css'));
    useUIStore.getState().pushBroadcast(500, '');
    renderChat();
    expect(screen.getByText('市场部')).toBeInTheDocument();
    const main = screen.getByRole('main');
    expect(getComputedStyle(main).position).toBe('relative');
    expect(main.firstElementChild).toContainElement(screen.getByRole('alert'));
  });

  it('signs out only after the question is confirmed', async () => {
    renderChat();
    await userEvent.click(screen.getByRole('button', { name: '退出登录' }));
    expect(screen.getByText('确定要退出登录吗？')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(useAuthStore.getState().token).toBe('tok');

    await userEvent.click(screen.getByRole('button', { name: '退出登录' }));
    await userEvent.click(screen.getByRole('button', { name: '确认' }));
    await waitFor(() => expect(screen.getByText('login page')).toBeInTheDocument());
    expect(useAuthStore.getState().token).toBeNull();
  });
});
