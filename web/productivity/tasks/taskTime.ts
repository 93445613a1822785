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
  const at = (t: ScheduledTask) => {
    const ms = t.nextRunAt ? Date.parse(t.nextRunAt) : NaN;
    return Number.isNaN(ms) ? Infinity : ms;
  };
  return [...tasks].sort((a, b) => {
    if (a.enabled !== b.enabled) return a.enabled ? -1 : 1;
    const x = at(a);
    const y = at(b);
    return x === y ? 0 : x < y ? -1 : 1;
  });
}
