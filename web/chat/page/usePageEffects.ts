// Effects that live with the chat page: the sidebar breakpoint, sockets of
// scheduled tasks, the native menu's new chat and settings-tab requests from replies.
import { useEffect } from 'react';
import { agentSocket, useChatStore } from '../../conversation';
import { useAuthStore } from '../../core/session/authStore';
import { useUIStore } from '../../core/ui/uiStore';
import { onMenuNewChat } from '../../desktop/menu';
import { loadScheduledTasks } from '../../productivity';

export const SIDEBAR_BREAKPOINT = 768;

/** Closes the sidebar when the window becomes narrow and opens it when it becomes wide again. */
export function useSidebarBreakpoint(): void {
  useEffect(() => {
    let narrow = window.innerWidth < SIDEBAR_BREAKPOINT;
    const onResize = () => {
      const now = window.innerWidth < SIDEBAR_BREAKPOINT;
      // Resizes on one side of the line leave the user's own choice alone.
      if (now === narrow) return;
      narrow = now;
      useUIStore.getState().setSidebarOpen(!now);
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
}

/** What the page reads of a task: which conversation's socket it keeps open. */
export interface TaskSession {
  sessionId: string;
  enabled: boolean;
  kind?: string;
  workspaceId?: string | null;
}

/**
 * The distinct conversations whose sockets stay open: enabled tasks, not papers, of this workspace
 * or of none. The task module's list already hides other tasks without a workspace once one is
 * chosen, so the "of none" branch matches nothing from it.
 */
export function scheduledSessionIds(tasks: TaskSession[], workspaceId: string): string[] {
  const ids = tasks
    .filter((t) => t.enabled && t.sessionId !== '' && t.kind !== 'paper' && (!t.workspaceId || t.workspaceId === workspaceId))
    .map((t) => t.sessionId);
  const distinct = [...new Set(ids)];
  if (distinct.length <= SCHEDULED_SESSIONS_MAX) return distinct;
  // A socket each for thousands of tasks would exhaust the browser's sockets and freeze the page;
  // the others' results still come when their conversation is opened.
  console.warn(`[chat] keeping ${SCHEDULED_SESSIONS_MAX} of ${distinct.length} scheduled tasks' sockets open`);
  return distinct.slice(0, SCHEDULED_SESSIONS_MAX);
}

/** The most scheduled tasks' conversations whose sockets are kept open at once. */
export const SCHEDULED_SESSIONS_MAX = 20;

/** Keeps the sockets of the workspace's enabled scheduled tasks open. */
export function useScheduledTaskSessions(): void {
  const workspaceId = useAuthStore((s) => s.currentWorkspaceId);
  useEffect(() => {
    if (!workspaceId) return;
    let cancelled = false;
    void loadScheduledTasks()
      .then(async ({ fetchScheduledTasks }) => {
        const tasks = await fetchScheduledTasks();
        if (cancelled) return;
        for (const id of scheduledSessionIds(tasks, workspaceId)) agentSocket.ensureSession(id);
      })
      .catch(() => {
        // no task list: no sessions
      });
    return () => {
      cancelled = true;
    };
  }, [workspaceId]);
}

export function useMenuNewChat(): void {
  useEffect(() => onMenuNewChat(() => void useChatStore.getState().createConversation()), []);
}

/** A reply's settings link asks for a tab; "media" means the connectors panel. */
export function useSettingsTabRequests(openSettings: (tab: string) => void): void {
  const requested = useChatStore((s) => s.settingsTabRequest);
  useEffect(() => {
    if (requested === null) return;
    if (requested === 'media') useUIStore.getState().setConnectorOpen(true);
    else openSettings(requested);
    useChatStore.getState().clearSettingsTabRequest();
  }, [requested, openSettings]);
}
