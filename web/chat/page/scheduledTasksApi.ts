import { request } from '../../core/api/request';
import { useAuthStore } from '../../core/session/authStore';

/** What the chat page reads of a scheduled task: which conversation's socket it keeps open. */
export interface ScheduledTaskSession {
  sessionId: string;
  enabled: boolean;
  kind?: string;
  workspaceId?: string | null;
}

function toTasks(reply: unknown): ScheduledTaskSession[] | null {
  const tasks = (reply as { tasks?: unknown } | null)?.tasks;
  if (!Array.isArray(tasks)) return null;
  return tasks.flatMap((t: unknown) => {
    if (typeof t !== 'object' || t === null) return [];
    const { sessionId, enabled, kind, workspaceId } = t as Record<string, unknown>;
    if (typeof sessionId !== 'string' || sessionId === '') return [];
    return [{
      sessionId,
      enabled: enabled === true,
      kind: typeof kind === 'string' ? kind : undefined,
      workspaceId: typeof workspaceId === 'string' ? workspaceId : null,
    }];
  });
}

/** The tasks of the current workspace: the service files tasks by workspace, so the call names it. */
export function fetchScheduledTasks(): Promise<ScheduledTaskSession[]> {
  const workspaceId = useAuthStore.getState().currentWorkspaceId;
  const query = workspaceId ? `?workspaceId=${encodeURIComponent(workspaceId)}` : '';
  return request('GET', `/api/scheduled-tasks${query}`, undefined, toTasks);
}

/** The distinct conversations whose sockets stay open: enabled tasks, not papers, of this workspace or none. */
export function scheduledSessionIds(tasks: ScheduledTaskSession[], workspaceId: string): string[] {
  const ids = tasks
    .filter((t) => t.enabled && t.kind !== 'paper' && (!t.workspaceId || t.workspaceId === workspaceId))
    .map((t) => t.sessionId);
  return [...new Set(ids)];
}
