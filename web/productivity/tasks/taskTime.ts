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

type Keyed = { task: ScheduledTask; at: number };

function keyed(task: ScheduledTask): Keyed {
  // Each time is read once, not at every comparison: a long list would read them n log n times.
  const ms = task.nextRunAt ? Date.parse(task.nextRunAt) : NaN;
  return { task, at: Number.isNaN(ms) ? Infinity : ms };
}

function compare(a: Keyed, b: Keyed): number {
  if (a.task.enabled !== b.task.enabled) return a.task.enabled ? -1 : 1;
  return a.at === b.at ? 0 : a.at < b.at ? -1 : 1;
}

/** Enabled before disabled; each group by next run, earliest first, those without one last. */
export function sortTasks(tasks: ScheduledTask[]): ScheduledTask[] {
  return tasks.map(keyed).sort(compare).map((k) => k.task);
}

/**
 * The first `count` of `tasks` in `sortTasks`' order (ties in the list's order), found in one pass:
 * a list of thousands shows a hundred cards, and sorting all of it to take them held the page.
 */
export function firstTasks(tasks: ScheduledTask[], count: number): ScheduledTask[] {
  const best: Keyed[] = [];
  if (count <= 0) return [];
  for (const task of tasks) {
    const k = keyed(task);
    if (best.length === count && compare(k, best[count - 1]!) >= 0) continue;
    // After every equal one already kept, so that ties keep the list's order.
    let lo = 0;
    let hi = best.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (compare(k, best[mid]!) < 0) hi = mid;
      else lo = mid + 1;
    }
    best.splice(lo, 0, k);
    if (best.length > count) best.pop();
  }
  return best.map((k) => k.task);
}
