// The productivity screens' entry: notifications, meetings, scheduled tasks and skills. Each panel
// is its own chunk, fetched when the chat page first opens it; the task calls are a chunk of their
// own, for the chat page's task sockets.
import { lazy } from 'react';

// Meetings: the recorder with its buttons, pill and panel, placed by the chat page.
export { useMeeting, type Meeting, type MeetingOptions } from './meeting/useMeeting';

export type { NotificationCenterProps } from './notifications/NotificationCenter';
export type { ScheduledTasksPanelProps } from './tasks/ScheduledTasksPanel';
export type { SkillsPanelProps } from './skills/SkillsPanel';
export type { ScheduledTask } from './tasks/scheduledTasksApi';

export const NotificationCenter = lazy(() => import('./notifications/NotificationCenter').then((m) => ({ default: m.NotificationCenter })));
export const ScheduledTasksPanel = lazy(() => import('./tasks/ScheduledTasksPanel').then((m) => ({ default: m.ScheduledTasksPanel })));
export const SkillsPanel = lazy(() => import('./skills/SkillsPanel').then((m) => ({ default: m.SkillsPanel })));
/** The scheduled task calls, fetched on first use. */
export const loadScheduledTasks = () => import('./tasks/scheduledTasksApi').then((m) => m.scheduledTasksModule);
