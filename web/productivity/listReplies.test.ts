import { afterEach, describe, expect, it, vi } from 'vitest';
import { toPage } from './notifications/notificationsApi';
import { toListedLibrary } from './skills/skillsApi';
import { toTaskList } from './tasks/scheduledTasksApi';

afterEach(() => vi.restoreAllMocks());

// Each list reply: its key, a usable element, and what of it the screen keeps.
const LISTS = [
  {
    name: 'tasks',
    absentIsEmpty: true,
    key: 'tasks',
    read: toTaskList,
    good: { id: 't1', name: '简报', kind: 'daily', enabled: true, workspaceId: 'w', sessionId: 's' },
    ids: (value: unknown) => (value as { id: string }[]).map((t) => t.id),
    id: 't1',
  },
  {
    name: 'skills',
    absentIsEmpty: false,
    key: 'skills',
    read: toListedLibrary,
    good: { dir: 'weekly', name: '周报', origin: 'created' },
    ids: (value: unknown) => (value as { skills: { dir: string }[] }).skills.map((s) => s.dir),
    id: 'weekly',
  },
  {
    name: 'notifications',
    absentIsEmpty: false,
    key: 'notifications',
    read: toPage,
    good: { id: 'n1', type: 'system', title: '维护', content: '', createdAt: '2026-01-01T00:00:00Z', read: false },
    ids: (value: unknown) => (value as { notifications: { id: string }[] }).notifications.map((n) => n.id),
    id: 'n1',
  },
];

describe.each(LISTS)('the $name list reply', ({ key, read, good, ids, id, absentIsEmpty }) => {
  it.each([
    ['null', null],
    ['an array', []],
    ['text', 'oops'],
    ['a list that is null', { [key]: null }],
    ['a list that is text', { [key]: 'none' }],
    ['a list that is an object', { [key]: { 0: good } }],
  ])('is unusable when it is %s', (_what, reply) => {
    expect(read(reply)).toBeNull();
  });

  // The scheduled tasks' service leaves out an empty list; the others always send theirs.
  it(`reads an object without the list as ${absentIsEmpty ? 'an empty list' : 'unusable'}`, () => {
    const value = read({});
    if (absentIsEmpty) expect(value).toEqual([]);
    else expect(value).toBeNull();
  });

  it('keeps the usable elements in order and leaves the rest out with one console line', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const reply = { [key]: [null, good, 3, 'x', [], {}, { title: '无编号', name: '无编号' }], level: 'pro' };
    expect(ids(read(reply))).toEqual([id]);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0]![0])).toContain(`left out 6 unusable element(s) of 7 in "${key}"`);
  });
});
