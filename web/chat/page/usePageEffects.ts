// Effects that live with the chat page: the sidebar breakpoint, full-screen tracking, sockets of
// scheduled tasks, the native menu's new chat and settings-tab requests from replies.
import { useEffect, useState } from 'react';
import { agentSocket, useChatStore } from '../../conversation';
import { useAuthStore } from '../../core/session/authStore';
import { useUIStore } from '../../core/ui/uiStore';
import { onMenuNewChat } from '../../desktop/menu';
import { isDesktopShell } from '../../desktop/shell';
import { isWindowFullscreen } from '../../desktop/window';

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

export function useFullscreen(): boolean {
  const [fullscreen, setFullscreen] = useState(false);
  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    const ask = () => {
      isWindowFullscreen().then(
        (value) => {
          if (live) setFullscreen(value);
        },
        () => {
          // keeps its value
        },
      );
    };
    ask();
    window.addEventListener('resize', ask);
    return () => {
      live = false;
      window.removeEventListener('resize', ask);
    };
  }, []);
  return fullscreen;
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
