import { useEffect, type ReactNode } from 'react';
import { Navigate } from 'react-router';
import { SESSION_MAX_AGE_MS, useAuthStore } from '../session/authStore';

/**
 * Whether the stored session is usable right now. An expired session counts
 * as signed out at once; the store's own check, which signs it out, runs
 * after the render because it changes the store that other screens watch.
 */
export function useSessionValid(): boolean {
  const token = useAuthStore((s) => s.token);
  const loginAt = useAuthStore((s) => s.loginAt);
  const expired = !!token && loginAt !== null && Date.now() - loginAt > SESSION_MAX_AGE_MS;

  useEffect(() => {
    if (expired) useAuthStore.getState().isAuthenticated();
  }, [expired]);

  return !!token && !expired;
}

/** Lets its children through only with a valid session and a chosen workspace. */
export function RequireAuth({ children }: { children: ReactNode }) {
  const valid = useSessionValid();
  const currentWorkspaceId = useAuthStore((s) => s.currentWorkspaceId);
  if (!valid) return <Navigate to="/login" replace />;
  if (!currentWorkspaceId) return <Navigate to="/workspace" replace />;
  return <>{children}</>;
}

/** Where an unknown path leads, by the state of the session. */
export function FallbackRedirect() {
  const valid = useSessionValid();
  const currentWorkspaceId = useAuthStore((s) => s.currentWorkspaceId);
  const to = !valid ? '/login' : currentWorkspaceId ? '/chat' : '/workspace';
  return <Navigate to={to} replace />;
}
