import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { subscribeToasts, toast, type Toast } from './toast';
import { answerConfirm, confirmDialog, subscribeConfirms, type ConfirmEntry } from './confirm';

describe('toasts', () => {
  let lists: Toast[][];
  let off: () => void;

  beforeEach(() => {
    vi.useFakeTimers();
    lists = [];
    off = subscribeToasts((list) => lists.push(list));
  });

  afterEach(() => {
    vi.runAllTimers();
    off();
    vi.useRealTimers();
  });

  const current = () => lists[lists.length - 1].map((t) => `${t.type}:${t.message}`);

  it.each([
    ['success', 3000],
    ['info', 3000],
    ['error', 5000],
  ] as const)('%s stays %i ms', (type, ms) => {
    toast[type]('已保存');
    expect(current()).toEqual([`${type}:已保存`]);
    vi.advanceTimersByTime(ms - 1);
    expect(current()).toEqual([`${type}:已保存`]);
    vi.advanceTimersByTime(1);
    expect(current()).toEqual([]);
  });

  it('stacks in order of creation and leaves by each own timer', () => {
    toast.error('e');
    vi.advanceTimersByTime(100);
    toast.success('s');
    vi.advanceTimersByTime(100);
    toast.info('i');
    expect(current()).toEqual(['error:e', 'success:s', 'info:i']);
    vi.advanceTimersByTime(2900); // s leaves at 3100
    expect(current()).toEqual(['error:e', 'info:i']);
    vi.advanceTimersByTime(100); // i leaves at 3200
    expect(current()).toEqual(['error:e']);
    vi.advanceTimersByTime(1800); // e leaves at 5000
    expect(current()).toEqual([]);
  });

  it('gives running ids, equal messages stay apart, and every listener gets its own copy', () => {
    const other: Toast[][] = [];
    const offOther = subscribeToasts((list) => other.push(list));
    toast.info('same');
    toast.info('same');
    const [a, b] = lists[lists.length - 1];
    expect(b.id).toBe(a.id + 1);
    expect(other[other.length - 1]).toEqual(lists[lists.length - 1]);
    expect(other[other.length - 1]).not.toBe(lists[lists.length - 1]);
    lists[lists.length - 1].pop();
    toast.info('third');
    expect(current()).toHaveLength(3);
    offOther();
  });

  it('a listener hears the current list when it subscribes, and nothing after unsubscribing', () => {
    toast.info('before');
    const late: Toast[][] = [];
    const offLate = subscribeToasts((list) => late.push(list));
    expect(late).toEqual([[expect.objectContaining({ message: 'before' })]]);
    offLate();
    toast.info('after');
    expect(late).toHaveLength(1);
  });
});

describe('confirm queue', () => {
  let lists: ConfirmEntry[][];
  let off: () => void;

  beforeEach(() => {
    lists = [];
    off = subscribeConfirms((list) => lists.push(list));
  });

  afterEach(() => {
    for (const entry of lists[lists.length - 1] ?? []) answerConfirm(entry.id, false);
    off();
  });

  const current = () => lists[lists.length - 1];

  it('shows questions first asked first and settles each with its own answer', async () => {
    const first = confirmDialog('删除这个会话？', '删除会话');
    const second = confirmDialog('退出登录？');
    expect(current().map(({ title, message }) => [title, message])).toEqual([
      ['删除会话', '删除这个会话？'],
      ['消息提醒', '退出登录？'],
    ]);
    const [a, b] = current();
    answerConfirm(a.id, true);
    expect(current()).toEqual([b]);
    answerConfirm(b.id, false);
    expect(current()).toEqual([]);
    await expect(first).resolves.toBe(true);
    await expect(second).resolves.toBe(false);
  });

  it('notifies the queue before settling the promise', async () => {
    const answered = confirmDialog('继续？');
    const { id } = current()[0];
    let queueWhenSettled: ConfirmEntry[] | null = null;
    const done = answered.then(() => {
      queueWhenSettled = current();
    });
    answerConfirm(id, true);
    await done;
    expect(queueWhenSettled).toEqual([]);
  });

  it('an unknown id only re-notifies', async () => {
    const pending = confirmDialog('继续？');
    const before = lists.length;
    answerConfirm(-1, true);
    expect(lists.length).toBe(before + 1);
    expect(current()).toHaveLength(1);
    answerConfirm(current()[0].id, true);
    await expect(pending).resolves.toBe(true);
  });

  it('a host subscribing late still sees a waiting question', () => {
    void confirmDialog('还在吗？');
    const seen: ConfirmEntry[][] = [];
    const offLate = subscribeConfirms((list) => seen.push(list));
    expect(seen[0]).toEqual([expect.objectContaining({ message: '还在吗？', title: '消息提醒' })]);
    offLate();
  });
});
