// The service's calls on scheduled tasks. The chat page loads this module on first use to keep
// the tasks' agent sockets open, so it carries no screen code.
import { listOrEmptySteps, listReplyOrEmpty } from '../../core/api/listReply';
import { runInSlices } from '../../core/api/slices';
import { request } from '../../core/api/request';
import { useAuthStore } from '../../core/session/authStore';
import { isId, isRecord } from '../../core/session/valueGuards';

export interface ScheduledTask {
  id: string;
  name: string;
  prompt: string;
  kind: string;
  enabled: boolean;
  time?: string;
  nextRunAt?: string;
  workspaceId: string;
  sessionId: string;
}

function workspaceQuery(): string {
  const id = useAuthStore.getState().currentWorkspaceId;
  return id ? `?workspaceId=${encodeURIComponent(id)}` : '';
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function toTask(v: unknown): ScheduledTask | null {
  if (!isRecord(v) || !isId(v.id)) return null;
  return {
    id: v.id,
    name: text(v.name),
    prompt: text(v.prompt),
    kind: text(v.kind),
    enabled: v.enabled === true,
    ...(typeof v.time === 'string' && v.time !== '' ? { time: v.time } : {}),
    ...(typeof v.nextRunAt === 'string' && v.nextRunAt !== '' ? { nextRunAt: v.nextRunAt } : {}),
    workspaceId: text(v.workspaceId),
    sessionId: text(v.sessionId),
  };
}

/**
 * Tasks of the current workspace. A "paper" task always passes; any other needs no workspace
 * chosen or its own to be the current one, so one without a workspace is hidden once one is chosen.
 */
export function visibleTasks(tasks: ScheduledTask[], workspaceId: string | null): ScheduledTask[] {
  return tasks.filter((t) => t.kind === 'paper' || !workspaceId || t.workspaceId === workspaceId);
}

/** The tasks of a list reply, each checked (none when it has no `tasks`); null when `tasks` is no list. */
export function toTaskList(reply: unknown): ScheduledTask[] | null {
  return listReplyOrEmpty(reply, 'tasks', toTask);
}

export function fetchScheduledTasks(): Promise<ScheduledTask[]> {
  const workspaceId = useAuthStore.getState().currentWorkspaceId;
  // In slices: a list of 20,000 tasks was checked in one long task.
  const steps = function* (reply: unknown) {
    const tasks = yield* listOrEmptySteps(reply, 'tasks', toTask);
    return tasks && visibleTasks(tasks, workspaceId);
  };
  return request('GET', `/api/scheduled-tasks${workspaceQuery()}`, undefined, (reply) => runInSlices(steps(reply)));
}

export function updateScheduledTask(id: string, patch: { time: string }): Promise<ScheduledTask> {
  return request('PATCH', `/api/scheduled-tasks/${encodeURIComponent(id)}${workspaceQuery()}`, patch, (reply) =>
    toTask((reply as { task?: unknown } | null)?.task),
  );
}

export async function deleteScheduledTask(id: string): Promise<void> {
  await request('DELETE', `/api/scheduled-tasks/${encodeURIComponent(id)}${workspaceQuery()}`);
}

/** The three calls as one object, as the chat page takes them. */
export const scheduledTasksModule = { fetchScheduledTasks, updateScheduledTask, deleteScheduledTask };
