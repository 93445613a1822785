import { useEffect } from 'react';
import { SESSION_MAX_AGE_MS, useAuthStore } from './authStore';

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
