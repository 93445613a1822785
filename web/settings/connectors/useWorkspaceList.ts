// A connector tab's list for the current workspace, read when the tab mounts and whenever the
// workspace changes. A reply for a workspace no longer current, or one that lands after the tab
// closed, is dropped; a failed read keeps the list as it was and says why, so that a failure is
// never taken for an empty list.
import { useCallback, useEffect, useRef, useState } from 'react';
import { messageOf } from '../../core/api/apiError';
import { useAuthStore } from '../../core/session/authStore';
import { LOAD_FAILED } from '../lists/listStates';

/** `fetchList` must keep its identity across renders (a module's function). */
export function useWorkspaceList<T>(fetchList: (workspaceId: string) => Promise<T>) {
  const workspaceId = useAuthStore((s) => s.currentWorkspaceId);
  const [list, setList] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Whether the tab is still shown, for the tab's own replies too.
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const load = useCallback(async () => {
    const ws = useAuthStore.getState().currentWorkspaceId;
    if (!ws) return;
    try {
      const reply = await fetchList(ws);
      if (!mounted.current || useAuthStore.getState().currentWorkspaceId !== ws) return;
      setList(reply);
      setError(null);
    } catch (err) {
      if (mounted.current && useAuthStore.getState().currentWorkspaceId === ws) setError(messageOf(err, LOAD_FAILED));
    }
  }, [fetchList]);

  useEffect(() => {
    if (workspaceId) void load();
  }, [workspaceId, load]);

  return { list, error, load, mounted };
}
