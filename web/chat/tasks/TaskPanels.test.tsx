// The task list and sub-task panels: counts, colours, marks, collapsing, labels and hiding.
import { act, fireEvent, render, screen } from '@testing-library/react';
import type { Subtask, Todo } from '../../conversation';
import { SUBTASK_PANEL_TOP_WITH_TODOS, SubtaskPanel, TodoPanel } from './TaskPanels';
import { SUBTASK_TOOL_LABELS, subtaskToolLabel } from './subtaskToolLabel';
import { HIDE_AFTER_FINISH_MS } from './useFinishedHide';

const todo = (content: string, status: Todo['status']): Todo => ({ content, status });
const sub = (id: string, phase: Subtask['phase'], extra: Partial<Subtask> = {}): Subtask => ({ id, description: `任务 ${id}`, phase, ...extra });

afterEach(() => vi.useRealTimers());

describe('TodoPanel', () => {
  test.each([
    ['all completed after work', [todo('a', 'completed'), todo('b', 'completed')], '2/2', 'done'],
    ['one failed', [todo('a', 'completed'), todo('b', 'failed'), todo('c', 'in_progress')], '1/3', 'failed'],
    ['open work', [todo('a', 'completed'), todo('b', 'pending')], '1/2', 'muted'],
  ])('count when %s', (_name, todos, count, tone) => {
    vi.useFakeTimers();
    // Mounted with open work, then moved to the given list: the final count shows for 2 seconds.
    const { rerender, container } = render(<TodoPanel todos={[todo('a', 'in_progress')]} />);
    rerender(<TodoPanel todos={todos} />);
    const status = container.querySelector('.chat-task-status')!;
    expect(status.textContent).toBe(count);
    expect(status).toHaveAttribute('data-tone', tone);
  });

  test('rows carry their status marks and the whole text as tooltip', () => {
    const long = '一个很长很长的任务'.repeat(10);
    const { container } = render(
      <TodoPanel todos={[todo('done', 'completed'), todo(long, 'in_progress'), todo('bad', 'failed'), todo('next', 'pending')]} />,
    );
    const rows = [...container.querySelectorAll('.chat-task-row')];
    expect(rows.map((row) => row.getAttribute('data-status'))).toEqual(['completed', 'in_progress', 'failed', 'pending']);
    expect(rows.map((row) => row.querySelector('.chat-task-mark')?.textContent ?? 'spinner')).toEqual(['✓', 'spinner', '✕', '○']);
    expect(rows[1].querySelector('.spinner.chat-task-spinner')).not.toBeNull();
    expect(rows[1].querySelector('.chat-task-text')).toHaveAttribute('title', long);
    expect(screen.getByText('任务清单')).toBeInTheDocument();
  });

  test('the header collapses and expands the list', () => {
    const { container } = render(<TodoPanel todos={[todo('a', 'pending')]} />);
    const header = screen.getByRole('button', { name: /任务清单/ });
    expect(header).toHaveAttribute('aria-expanded', 'true');
    fireEvent.click(header);
    expect(container.querySelector('.chat-task-list')).toBeNull();
    expect(container.querySelector('.chat-task-chevron')).toHaveClass('collapsed');
    fireEvent.click(header);
    expect(container.querySelector('.chat-task-list')).not.toBeNull();
  });

  test('a finished list shows nothing when opened', () => {
    const { container } = render(<TodoPanel todos={[todo('a', 'completed'), todo('b', 'failed')]} />);
    expect(container.innerHTML).toBe('');
  });

  test('a list that finishes stays 2 seconds; new work within them keeps it', () => {
    vi.useFakeTimers();
    const { container, rerender } = render(<TodoPanel todos={[todo('a', 'in_progress')]} />);
    rerender(<TodoPanel todos={[todo('a', 'completed')]} />);
    act(() => vi.advanceTimersByTime(HIDE_AFTER_FINISH_MS - 1));
    expect(container.querySelector('.chat-task-panel')).not.toBeNull();
    rerender(<TodoPanel todos={[todo('a', 'completed'), todo('b', 'in_progress')]} />);
    act(() => vi.advanceTimersByTime(HIDE_AFTER_FINISH_MS * 2));
    expect(container.querySelector('.chat-task-panel')).not.toBeNull();
    rerender(<TodoPanel todos={[todo('a', 'completed'), todo('b', 'failed')]} />);
    act(() => vi.advanceTimersByTime(HIDE_AFTER_FINISH_MS));
    expect(container.innerHTML).toBe('');
    // A hidden panel shows again when work opens.
    rerender(<TodoPanel todos={[todo('c', 'pending')]} />);
    expect(container.querySelector('.chat-task-panel')).not.toBeNull();
  });

  test('a list finished at mount shows once work opens, then hides 2 seconds after it ends', () => {
    vi.useFakeTimers();
    const { container, rerender } = render(<TodoPanel todos={[todo('a', 'completed')]} />);
    rerender(<TodoPanel todos={[todo('a', 'completed'), todo('b', 'pending')]} />);
    expect(container.querySelector('.chat-task-panel')).not.toBeNull();
    rerender(<TodoPanel todos={[todo('a', 'completed'), todo('b', 'completed')]} />);
    act(() => vi.advanceTimersByTime(HIDE_AFTER_FINISH_MS));
    expect(container.innerHTML).toBe('');
  });
});

describe('SubtaskPanel', () => {
  test.each([
    [[sub('1', 'running')], '子任务', '进行中 1', 'muted'],
    [[sub('1', 'running'), sub('2', 'done'), sub('3', 'running')], '子任务（3）', '进行中 2', 'muted'],
  ])('header of %#', (subtasks, title, status, tone) => {
    const { container } = render(<SubtaskPanel subtasks={subtasks} />);
    expect(container.querySelector('.chat-task-title')?.textContent).toBe(title);
    expect(container.querySelector('.chat-task-status')?.textContent).toBe(status);
    expect(container.querySelector('.chat-task-status')).toHaveAttribute('data-tone', tone);
  });

  test.each([
    [[sub('1', 'done'), sub('2', 'failed'), sub('3', 'failed')], '2 失败', 'failed'],
    [[sub('1', 'done'), sub('2', 'done')], '已完成', 'done'],
  ])('final status %#', (subtasks, status, tone) => {
    const { container, rerender } = render(<SubtaskPanel subtasks={[sub('1', 'running')]} />);
    rerender(<SubtaskPanel subtasks={subtasks} />);
    expect(container.querySelector('.chat-task-status')?.textContent).toBe(status);
    expect(container.querySelector('.chat-task-status')).toHaveAttribute('data-tone', tone);
  });

  test('rows: a running tool label, a summary once ended, nothing without either', () => {
    const subtasks = [
      sub('a', 'running', { tool: 'bash' }),
      sub('b', 'running', { tool: 'no_such_tool' }),
      sub('c', 'running'),
      sub('d', 'done', { summary: '找到 3 个文件', tool: 'bash' }),
      sub('e', 'failed'),
    ];
    const { container } = render(<SubtaskPanel subtasks={subtasks} />);
    const rows = [...container.querySelectorAll('.chat-task-row')];
    expect(rows.map((row) => row.querySelector('.chat-task-detail')?.textContent ?? null)).toEqual(['执行命令', '执行中', null, '找到 3 个文件', null]);
    expect(rows.map((row) => row.querySelector('.chat-task-mark')?.textContent ?? 'spinner')).toEqual(['spinner', 'spinner', 'spinner', '✓', '✕']);
    expect(rows[3].querySelector('.chat-task-detail')).toHaveAttribute('title', '找到 3 个文件');
    expect(rows[0].querySelector('.chat-task-text')).toHaveAttribute('title', '任务 a');
  });

  test('the panel sits at the given top, the task list\'s default otherwise', () => {
    const { container, rerender } = render(<SubtaskPanel subtasks={[sub('1', 'running')]} />);
    expect((container.firstChild as HTMLElement).style.getPropertyValue('--panel-top')).toBe('55px');
    rerender(<SubtaskPanel subtasks={[sub('1', 'running')]} offsetTop={SUBTASK_PANEL_TOP_WITH_TODOS} />);
    expect((container.firstChild as HTMLElement).style.getPropertyValue('--panel-top')).toBe('279px');
  });

  test('hides 2 seconds after the last sub-task ended', () => {
    vi.useFakeTimers();
    const { container, rerender } = render(<SubtaskPanel subtasks={[sub('1', 'running')]} />);
    rerender(<SubtaskPanel subtasks={[sub('1', 'done', { summary: '已结束' })]} />);
    act(() => vi.advanceTimersByTime(HIDE_AFTER_FINISH_MS - 1));
    expect(screen.getByText('已结束')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(container.innerHTML).toBe('');
  });
});

describe('subtaskToolLabel', () => {
  test.each([
    ['web_search', '搜索网页'],
    ['web-search', '搜索网页'],
    ['knowledge_add_edges', '整理知识'],
    ['dispatch_task', '派发子任务'],
    ['ocr', '识别图片文字'],
    ['', '执行中'],
    [undefined, '执行中'],
    ['Bash', '执行中'],
    ['toString', '执行中'],
  ])('%s → %s', (tool, label) => {
    expect(subtaskToolLabel(tool)).toBe(label);
  });

  test('the table has the 26 tools', () => {
    expect(Object.keys(SUBTASK_TOOL_LABELS).sort()).toEqual(
      ['web_search', 'web-search', 'read', 'write', 'edit', 'bash', 'glob', 'grep', 'list', 'calculator', 'get_time', 'db_query', 'todo_write',
        'knowledge_query', 'knowledge_search_nodes', 'knowledge_list_all', 'knowledge_add_nodes', 'knowledge_add_edges', 'ask_user',
        'send_file_to_user', 'download_file', 'memory_add', 'memory_search', 'ocr', 'tts', 'dispatch_task'].sort(),
    );
  });
});
