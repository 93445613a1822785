// The floating task list and sub-task panels of the chat page's main column.
import type { Subtask, Todo } from '../../conversation';

export const PANEL_TOP = 55;
export const SUBTASK_PANEL_TOP_WITH_TODOS = 279;

export function TodoPanel({ todos }: { todos: Todo[] }) {
  void todos;
  return null;
}

export function SubtaskPanel({ subtasks, offsetTop = PANEL_TOP }: { subtasks: Subtask[]; offsetTop?: number }) {
  void subtasks;
  void offsetTop;
  return null;
}
