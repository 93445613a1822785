import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation, useNavigationType } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SESSION_MAX_AGE_MS, useAuthStore } from '../core/session/authStore';
import { FallbackRedirect, RequireAuth } from './guards';

type Session = 'none' | 'no-workspace' | 'workspace' | 'expired';

function setSession(session: Session) {
  if (session === 'none') return;
  useAuthStore.getState().setLogin('tok', { id: 'u', name: '甲' }, [{ id: 'w1', name: '空间' }]);
  if (session !== 'no-workspace') useAuthStore.getState().selectWorkspace('w1');
  if (session === 'expired') useAuthStore.setState({ loginAt: Date.now() - SESSION_MAX_AGE_MS - 1 });
}

function Where() {
  return <div data-testid="where">{`${useLocation().pathname} ${useNavigationType()}`}</div>;
}

function renderAt(path: string) {
  render(
    <MemoryRouter initialEntries={['/start', path]} initialIndex={1}>
      <Routes>
        <Route path="/login" element={<div>login</div>} />
        <Route path="/workspace" element={<div>workspace</div>} />
        <Route
          path="/chat"
          element={
            <RequireAuth>
              <div>protected chat</div>
            </RequireAuth>
          }
        />
        <Route path="*" element={<FallbackRedirect />} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

afterEach(() => {
  cleanup();
  useAuthStore.getState().logout();
  localStorage.clear();
});

describe('RequireAuth', () => {
  it.each([
    { session: 'none', to: '/login REPLACE' },
    { session: 'expired', to: '/login REPLACE' },
    { session: 'no-workspace', to: '/workspace REPLACE' },
    { session: 'workspace', to: '/chat POP' },
  ] as const)('with session "$session" lands on $to', async ({ session, to }) => {
    setSession(session);
    renderAt('/chat');
    await waitFor(() => expect(screen.getByTestId('where')).toHaveTextContent(to));
    expect(screen.queryByText('protected chat') !== null).toBe(session === 'workspace');
  });

  it('signs an expired session out', async () => {
    setSession('expired');
    renderAt('/chat');
    await waitFor(() => expect(useAuthStore.getState().token).toBeNull());
  });

  it('a session that is exactly 48 hours old is still valid', () => {
    // The clock stands still, so that the session is exactly as old however long rendering takes.
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      setSession('workspace');
      useAuthStore.setState({ loginAt: Date.now() - SESSION_MAX_AGE_MS });
      renderAt('/chat');
      expect(screen.getByText('protected chat')).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it('sends the user to /login when the session ends while the page is shown', async () => {
    setSession('workspace');
    renderAt('/chat');
    expect(screen.getByText('protected chat')).toBeInTheDocument();
    act(() => useAuthStore.getState().logout());
    await waitFor(() => expect(screen.getByTestId('where')).toHaveTextContent('/login REPLACE'));
  });
});

describe('FallbackRedirect', () => {
  it.each([
    { session: 'none', path: '/', to: '/login' },
    { session: 'expired', path: '/index.html', to: '/login' },
    { session: 'no-workspace', path: '/nothing/here', to: '/workspace' },
    { session: 'workspace', path: '/index.html', to: '/chat' },
  ] as const)('with session "$session", $path goes to $to replacing the entry', async ({ session, path, to }) => {
    setSession(session);
    renderAt(path);
    await waitFor(() => expect(screen.getByTestId('where')).toHaveTextContent(`${to} REPLACE`));
  });
});
