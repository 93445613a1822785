// The floating task list and sub-task panels of the chat page's main column.
import { useState, type ReactNode } from 'react';
import type { Subtask, Todo } from '../../conversation';
import { subtaskToolLabel } from './subtaskToolLabel';
import { useFinishedHide } from './useFinishedHide';
import '../styles/tasks.css';

export const PANEL_TOP = 55;
export const PANEL_HEADER_HEIGHT = 48;
export const PANEL_LIST_MAX_HEIGHT = 168;
export const SUBTASK_PANEL_TOP_WITH_TODOS = PANEL_TOP + PANEL_HEADER_HEIGHT + PANEL_LIST_MAX_HEIGHT + 8;

const ICON = { width: 14, height: 14, viewBox: '0 0 24 24', fill: 'none', stroke: 'currentColor', strokeWidth: 2, strokeLinecap: 'round', strokeLinejoin: 'round' } as const;

interface PanelProps {
  kind: 'todo' | 'subtask';
  top: number;
  icon: ReactNode;
  title: ReactNode;
  status: ReactNode;
  children: ReactNode;
}

function TaskPanel({ kind, top, icon, title, status, children }: PanelProps) {
  const [collapsed, setCollapsed] = useState(false);
  return (
    <div className={`chat-task-panel ${kind}`} style={{ '--panel-top': `${top}px` } as React.CSSProperties}>
      <button
        type="button"
        className="chat-task-header"
        aria-expanded={!collapsed}
        onClick={() => setCollapsed((value) => !value)}
      >
        <span className="chat-task-icon">{icon}</span>
        <span className="chat-task-title">{title}</span>
        {status}
        <svg {...ICON} className={collapsed ? 'chat-task-chevron collapsed' : 'chat-task-chevron'} aria-hidden="true">
          <path d="m6 9 6 6 6-6" />
        </svg>
      </button>
      {!collapsed && <ul className="chat-task-list">{children}</ul>}
    </div>
  );
}

const isOpenTodo = (todo: Todo) => todo.status === 'pending' || todo.status === 'in_progress';

type Tone = 'done' | 'failed' | 'muted';

export function TodoPanel({ todos }: { todos: Todo[] }) {
  const hidden = useFinishedHide(todos.some(isOpenTodo));
  if (hidden) return null;
  const completed = todos.filter((todo) => todo.status === 'completed').length;
  const tone: Tone = todos.some((todo) => todo.status === 'failed')
    ? 'failed'
    : completed === todos.length
      ? 'done'
      : 'muted';
  return (
    <TaskPanel
      kind="todo"
      top={PANEL_TOP}
      icon={
        <svg {...ICON} aria-hidden="true">
          <path d="M9 6h11M9 12h11M9 18h11M4 6l1 1 2-2M4 12l1 1 2-2M4 18l1 1 2-2" />
        </svg>
      }
      title="任务清单"
      status={
        <span className="chat-task-status" data-tone={tone}>
          {completed}/{todos.length}
        </span>
      }
    >
      {todos.map((todo, i) => (
        <li key={i} className="chat-task-row" data-status={todo.status}>
          <TodoMark status={todo.status} />
          <span className="chat-task-text" title={todo.content}>
            {todo.content}
          </span>
        </li>
      ))}
    </TaskPanel>
  );
}

function TodoMark({ status }: { status: Todo['status'] }) {
  if (status === 'completed') return <span className="chat-task-mark" data-tone="done">✓</span>;
  if (status === 'in_progress') return <span className="spinner chat-task-spinner" />;
  if (status === 'failed') return <span className="chat-task-mark" data-tone="failed">✕</span>;
  return <span className="chat-task-mark" data-tone="muted">○</span>;
}

export function SubtaskPanel({ subtasks, offsetTop = PANEL_TOP }: { subtasks: Subtask[]; offsetTop?: number }) {
  const running = subtasks.filter((subtask) => subtask.phase === 'running').length;
  const hidden = useFinishedHide(running > 0);
  if (hidden) return null;
  const failed = subtasks.filter((subtask) => subtask.phase === 'failed').length;
  return (
    <TaskPanel
      kind="subtask"
      top={offsetTop}
      icon={
        <svg {...ICON} aria-hidden="true">
          <circle cx="12" cy="12" r="4" />
          <path d="M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4" />
        </svg>
      }
      title={subtasks.length > 1 ? `子任务（${subtasks.length}）` : '子任务'}
      status={
        running > 0 ? (
          <span className="chat-task-status" data-tone="muted">进行中 {running}</span>
        ) : failed > 0 ? (
          <span className="chat-task-status" data-tone="failed">{failed} 失败</span>
        ) : (
          <span className="chat-task-status" data-tone="done">已完成</span>
        )
      }
    >
      {subtasks.map((subtask) => (
        <li key={subtask.id} className="chat-task-row" data-phase={subtask.phase}>
          <div className="chat-task-line">
            {subtask.phase === 'running' ? (
              <span className="spinner chat-task-spinner" />
            ) : subtask.phase === 'done' ? (
              <span className="chat-task-mark" data-tone="done">✓</span>
            ) : (
              <span className="chat-task-mark" data-tone="failed">✕</span>
            )}
            <span className="chat-task-text" title={subtask.description}>
              {subtask.description}
            </span>
          </div>
          <SubtaskDetail subtask={subtask} />
        </li>
      ))}
    </TaskPanel>
  );
}

function SubtaskDetail({ subtask }: { subtask: Subtask }) {
  if (subtask.phase === 'running') {
    return subtask.tool ? <div className="chat-task-detail">{subtaskToolLabel(subtask.tool)}</div> : null;
  }
  return subtask.summary ? (
    <div className="chat-task-detail" title={subtask.summary}>
      {subtask.summary}
    </div>
  ) : null;
}
