// Effects that live with the chat page: the sidebar breakpoint, sockets of
// scheduled tasks, the native menu's new chat and settings-tab requests from replies.
import { useEffect } from 'react';
import { agentSocket, useChatStore } from '../../conversation';
import { useAuthStore } from '../../core/session/authStore';
import { useUIStore } from '../../core/ui/uiStore';
import { onMenuNewChat } from '../../desktop/menu';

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

/** Keeps the sockets of the workspace's enabled scheduled tasks open. */
export function useScheduledTaskSessions(): void {
  const workspaceId = useAuthStore((s) => s.currentWorkspaceId);
  useEffect(() => {
    if (!workspaceId) return;
    let cancelled = false;
    void import('./scheduledTasksApi')
      .then(async ({ fetchScheduledTasks, scheduledSessionIds }) => {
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
