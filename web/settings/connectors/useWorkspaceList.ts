// A connector tab's list for the current workspace, read when the tab mounts and whenever the
// workspace changes. A reply for a workspace no longer current, or one that lands after the tab
// closed, is dropped; a failed read leaves the list as it was.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useAuthStore } from '../../core/session/authStore';

/** `fetchList` must keep its identity across renders (a module's function). */
export function useWorkspaceList<T>(fetchList: (workspaceId: string) => Promise<T>) {
  const workspaceId = useAuthStore((s) => s.currentWorkspaceId);
  const [list, setList] = useState<T | null>(null);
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
      if (mounted.current && useAuthStore.getState().currentWorkspaceId === ws) setList(reply);
    } catch {
      // The list stays as it was.
    }
  }, [fetchList]);

  useEffect(() => {
    if (workspaceId) void load();
  }, [workspaceId, load]);

  return { list, load, mounted };
}
