import { describe, expect, it } from 'vitest';
import { visibleTasks, type ScheduledTask } from './scheduledTasksApi';
import { firstTasks, formatNextRun, scheduledTaskTimeLabel, sortTasks } from './taskTime';
import { DAILY_BRIEFING_TEMPLATE, SCHEDULED_TASK_TEMPLATES } from './templates';

// Local dates, whatever zone the suite runs in.
const now = new Date(2026, 2, 5, 22, 30);
const at = (d: number, h: number, m: number, month = 2, year = 2026) => new Date(year, month, d, h, m).toISOString();

describe('next-run times', () => {
  it.each([
    [undefined, '未安排'],
    ['', '未安排'],
    ['soon', '未安排'],
    [at(5, 23, 5), '今天 23:05'],
    [at(5, 0, 0), '今天 00:00'],
    [at(6, 9, 0), '明天 09:00'],
    [at(7, 9, 0), '03/07 09:00'],
    [at(4, 9, 0), '03/04 09:00'],
    [at(5, 9, 0, 2, 2027), '03/05 09:00'],
  ])('%s gives %s', (value, shown) => {
    expect(formatNextRun(value, now)).toBe(shown);
  });

  it('crosses a month and a year by the calendar', () => {
    expect(formatNextRun(new Date(2027, 0, 1, 8, 0).toISOString(), new Date(2026, 11, 31, 23, 59))).toBe('明天 08:00');
    expect(formatNextRun(new Date(2026, 3, 1, 8, 0).toISOString(), new Date(2026, 2, 31, 0, 1))).toBe('明天 08:00');
  });

  it('labels a task by its time, else its next run', () => {
    expect(scheduledTaskTimeLabel({ time: '07:45', nextRunAt: at(6, 9, 0) }, now)).toBe('07:45');
    expect(scheduledTaskTimeLabel({ nextRunAt: at(5, 23, 0) }, now)).toBe('今天 23:00');
    expect(scheduledTaskTimeLabel({}, now)).toBe('未安排');
  });
});

const task = (id: string, fields: Partial<ScheduledTask> = {}): ScheduledTask => ({
  id,
  name: id,
  prompt: '',
  kind: 'daily',
  enabled: true,
  workspaceId: 'w1',
  sessionId: `s-${id}`,
  ...fields,
});

describe('the task list', () => {
  it('puts enabled tasks first, each group by next run with none last', () => {
    const list = [
      task('off-early', { enabled: false, nextRunAt: at(5, 1, 0) }),
      task('none'),
      task('late', { nextRunAt: at(6, 9, 0) }),
      task('early', { nextRunAt: at(5, 23, 0) }),
      task('off-none', { enabled: false }),
      task('bad', { nextRunAt: 'x' }),
    ];
    expect(sortTasks(list).map((t) => t.id)).toEqual(['early', 'late', 'none', 'bad', 'off-early', 'off-none']);
  });

  it('takes the first cards in the same order without sorting the whole list, ties in the list\'s order', () => {
    // Few distinct times, so that ties run across the cut; enabled and not mixed throughout.
    const many = Array.from({ length: 500 }, (_, i) =>
      task(`t${i}`, { enabled: i % 7 !== 3, nextRunAt: i % 11 === 0 ? undefined : i % 13 === 0 ? 'x' : at(5 + (i * 7919) % 4, (i * 31) % 3, 0) }),
    );
    const ids = (list: ScheduledTask[]) => list.map((t) => t.id);
    for (const count of [0, 1, 2, 37, 100, 499, 500, 800]) {
      expect(ids(firstTasks(many, count)), `${count}`).toEqual(ids(sortTasks(many).slice(0, count)));
    }
    expect(firstTasks([], 100)).toEqual([]);
  });

  it('keeps the workspace\'s tasks and every paper', () => {
    const list = [task('mine'), task('other', { workspaceId: 'w2' }), task('none', { workspaceId: '' }), task('paper', { kind: 'paper', workspaceId: 'w2' })];
    expect(visibleTasks(list, 'w1').map((t) => t.id)).toEqual(['mine', 'paper']);
    expect(visibleTasks(list, null).map((t) => t.id)).toEqual(['mine', 'other', 'none', 'paper']);
  });

  it('has three templates of 13 lines with the blank lines in place', () => {
    expect(SCHEDULED_TASK_TEMPLATES.map((t) => t.label)).toEqual(['每日简报', '每日提醒', '每日数据整理']);
    for (const { text } of SCHEDULED_TASK_TEMPLATES) {
      const lines = text.split('\n');
      expect(lines).toHaveLength(13);
      expect([1, 4, 7, 10].map((i) => lines[i])).toEqual(['', '', '', '']);
    }
    expect(DAILY_BRIEFING_TEMPLATE).toBe(SCHEDULED_TASK_TEMPLATES[0]!.text);
  });
});
