import type { ReactNode } from 'react';
import { Navigate } from 'react-router';
import { useAuthStore } from '../core/session/authStore';
import { useSessionValid } from '../core/session/sessionValid';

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
