// How a task's run times read.
import type { ScheduledTask } from './scheduledTasksApi';

const clock = new Intl.DateTimeFormat('zh-CN', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
const dateAndClock = new Intl.DateTimeFormat('zh-CN', { month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });

function dayNumber(d: Date): number {
  return Math.round(new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime() / 86_400_000);
}

/** "今天 09:00", "明天 09:00", "03/05 09:00", or "未安排" for no date; days are the local calendar's. */
export function formatNextRun(value: string | undefined | null, now: Date = new Date()): string {
  if (!value) return '未安排';
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '未安排';
  const days = dayNumber(date) - dayNumber(now);
  if (days === 0) return `今天 ${clock.format(date)}`;
  if (days === 1) return `明天 ${clock.format(date)}`;
  return dateAndClock.format(date);
}

export function scheduledTaskTimeLabel(task: Pick<ScheduledTask, 'time' | 'nextRunAt'>, now?: Date): string {
  return task.time || formatNextRun(task.nextRunAt, now);
}

/** Enabled before disabled; each group by next run, earliest first, those without one last. */
export function sortTasks(tasks: ScheduledTask[]): ScheduledTask[] {
  // Each time is read once, not at every comparison: a long list would read them n log n times.
  const keyed = tasks.map((task) => {
    const ms = task.nextRunAt ? Date.parse(task.nextRunAt) : NaN;
    return { task, at: Number.isNaN(ms) ? Infinity : ms };
  });
  keyed.sort((a, b) => {
    if (a.task.enabled !== b.task.enabled) return a.task.enabled ? -1 : 1;
    return a.at === b.at ? 0 : a.at < b.at ? -1 : 1;
  });
  return keyed.map((k) => k.task);
}
