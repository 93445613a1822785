import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { BrowserRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hasRestored, onRestored, useAuthStore } from '../core/session/authStore';
import { AppRoot } from './AppRoot';
import { AppErrorBoundary } from './AppErrorBoundary';

// The chat screen fails to render while `broken` is set.
const chat = vi.hoisted(() => ({ broken: false }));
vi.mock('../chat/ChatPage', () => ({
  ChatPage: () => {
    if (chat.broken) throw new Error('chat exploded');
    return <div>chat works</div>;
  },
}));
vi.mock('../core/session/presence', () => ({ reportPresence: vi.fn(async () => {}) }));

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

function Broken(): never {
  throw new Error('render failed here');
}

const user = () => userEvent.setup({ delay: null });

beforeEach(async () => {
  await new Promise<void>((resolve) => (hasRestored() ? resolve() : onRestored(resolve)));
  chat.broken = false;
  window.history.replaceState(null, '', '/');
});

afterEach(() => {
  cleanup();
  useAuthStore.getState().logout();
  localStorage.clear();
  window.history.replaceState(null, '', '/');
});

describe('AppErrorBoundary', () => {
  it('shows a short notice with both ways out instead of an empty window, and logs the error with its tag', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <AppErrorBoundary>
        <Broken />
      </AppErrorBoundary>,
    );
    const notice = screen.getByRole('alert');
    expect(notice).toHaveClass('app-error');
    expect(notice).toHaveTextContent('页面出错了');
    expect(screen.getByRole('button', { name: '重新加载' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '返回首页' })).toBeInTheDocument();
    expect(error.mock.calls.find(([tag]) => tag === '[app] render failed:')?.[1]).toMatchObject({ message: 'render failed here' });
  });

  it('renders its children untouched while nothing fails', () => {
    render(
      <AppErrorBoundary>
        <p>fine</p>
      </AppErrorBoundary>,
    );
    expect(screen.getByText('fine')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('重新加载 loads the page anew', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const reload = vi.fn();
    render(
      <AppErrorBoundary reload={reload}>
        <Broken />
      </AppErrorBoundary>,
    );
    await user().click(screen.getByRole('button', { name: '重新加载' }));
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('返回首页 starts the routes again at the start page', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    window.history.replaceState(null, '', '/broken');
    render(
      <AppErrorBoundary>
        <BrowserRouter>
          <Routes>
            <Route path="/broken" element={<Broken />} />
            <Route path="/" element={<p>start page</p>} />
          </Routes>
          <Where />
        </BrowserRouter>
      </AppErrorBoundary>,
    );
    expect(screen.getByRole('alert')).toBeInTheDocument();
    await user().click(screen.getByRole('button', { name: '返回首页' }));
    expect(screen.getByText('start page')).toBeInTheDocument();
    expect(screen.getByTestId('where')).toHaveTextContent('/');
    expect(window.location.pathname).toBe('/');
  });

  it('around the real application: a screen that throws is caught, and the way back leads where the session allows', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    useAuthStore.getState().setLogin('tok', { id: 'u1', name: '张三' }, [{ id: 'w1', name: '默认空间' }]);
    useAuthStore.getState().selectWorkspace('w1');
    chat.broken = true;
    window.history.replaceState(null, '', '/chat');
    render(<AppRoot />);
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('页面出错了'));

    // The fault was passing; the start page sends the signed-in user on to the chat again.
    chat.broken = false;
    await user().click(screen.getByRole('button', { name: '返回首页' }));
    await waitFor(() => expect(screen.getByText('chat works')).toBeInTheDocument());
    expect(window.location.pathname).toBe('/chat');
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
