// The workspace tab's state, kept by the settings page so that it survives closing: the view, the
// form and its fields. The list itself is always the session's.
import { useCallback, useState } from 'react';
import { createWorkspaceOnServer, deleteWorkspaceOnServer, fetchWorkspaces, updateWorkspaceOnServer } from '../../core/api/account';
import { confirmDialog } from '../../core/notices/confirm';
import { toast } from '../../core/notices/toast';
import { useAuthStore } from '../../core/session/authStore';
import type { Workspace } from '../../core/session/types';
import { messageOf } from '../../core/api/apiError';
import { shownName } from '../../core/display';
import { LOAD_FAILED } from '../lists/listStates';

export const WORKSPACE_LIMIT = 10;

export type WorkspaceView = 'list' | 'grid';
export type WorkspaceFormMode = { mode: 'create' } | { mode: 'edit'; id: string };

export interface WorkspaceFields {
  name: string;
  icon: string;
  description: string;
}

const EMPTY: WorkspaceFields = { name: '', icon: '', description: '' };

/** The current workspace first, then the others in the session's order. */
export function orderWorkspaces(list: readonly Workspace[], currentId: string | null): Workspace[] {
  const current = list.find((w) => w.id === currentId);
  return current ? [current, ...list.filter((w) => w !== current)] : [...list];
}

/**
 * A refresh that brings a non-empty list replaces the session's; anything else changes nothing.
 * Answers why it failed (the session's list stays on screen), or null.
 */
export async function refreshWorkspaces(): Promise<string | null> {
  try {
    const list = await fetchWorkspaces();
    if (list.length > 0) useAuthStore.getState().setWorkspaces(list);
    return null;
  } catch (err) {
    return messageOf(err, LOAD_FAILED);
  }
}

export function deleteQuestion(workspace: Workspace, isCurrent: boolean): string {
  return isCurrent
    ? `确定要删除当前工作空间「${shownName(workspace.name, 100)}」吗？\n其中的会话、知识库、作品与账号凭据都会一并删除，删除后将自动切换到其他工作空间。`
    : `确定要删除工作空间「${shownName(workspace.name, 100)}」吗？其中的会话、知识库、作品与账号凭据都会一并删除，此操作不可恢复。`;
}

export async function deleteWorkspace(workspace: Workspace): Promise<void> {
  const { workspaces, currentWorkspaceId } = useAuthStore.getState();
  if (workspace.isDefault) {
    toast.error('默认工作空间不可删除');
    return;
  }
  if (workspaces.length <= 1) {
    toast.error('至少需要保留一个工作空间');
    return;
  }
  if (!(await confirmDialog(deleteQuestion(workspace, workspace.id === currentWorkspaceId), '删除工作空间'))) return;
  try {
    await deleteWorkspaceOnServer(workspace.id);
    useAuthStore.getState().removeWorkspace(workspace.id);
    toast.success(`工作空间「${shownName(workspace.name, 100)}」已删除`);
  } catch (err) {
    toast.error(messageOf(err, '删除失败'));
  }
}

export interface WorkspaceTabState {
  view: WorkspaceView;
  setView(view: WorkspaceView): void;
  form: WorkspaceFormMode | null;
  fields: WorkspaceFields;
  setFields(fields: WorkspaceFields): void;
  error: string | null;
  saving: boolean;
  openCreate(): void;
  openEdit(workspace: Workspace): void;
  cancel(): void;
  save(): Promise<void>;
  /** Why the last refresh of the list failed, or null. */
  listError: string | null;
  refresh(): Promise<void>;
}

export function useWorkspaceTab(): WorkspaceTabState {
  const [view, setView] = useState<WorkspaceView>('list');
  const [form, setForm] = useState<WorkspaceFormMode | null>(null);
  const [fields, setFields] = useState<WorkspaceFields>(EMPTY);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [listError, setListError] = useState<string | null>(null);

  const refresh = useCallback(async () => {
    setListError(await refreshWorkspaces());
  }, []);

  const openCreate = useCallback(() => {
    if (useAuthStore.getState().workspaces.length >= WORKSPACE_LIMIT) return;
    setForm({ mode: 'create' });
    setFields(EMPTY);
    setError(null);
  }, []);

  const openEdit = useCallback((w: Workspace) => {
    setForm({ mode: 'edit', id: w.id });
    setFields({ name: w.name, icon: w.icon ?? '', description: w.description ?? '' });
    setError(null);
  }, []);

  const cancel = useCallback(() => {
    setForm(null);
    setError(null);
  }, []);

  const save = useCallback(async () => {
    if (!form) return;
    const name = fields.name.trim();
    if (name === '') {
      setError('工作空间名称必填');
      return;
    }
    setSaving(true);
    setError(null);
    try {
      const store = useAuthStore.getState();
      if (form.mode === 'create') {
        // The description goes as typed; empty ones are left out.
        const created = await createWorkspaceOnServer(name, fields.icon || undefined, fields.description || undefined);
        store.addWorkspace(created);
      } else {
        const updated = await updateWorkspaceOnServer({
          workspaceId: form.id,
          name,
          icon: fields.icon || null,
          description: fields.description || null,
        });
        useAuthStore.getState().updateWorkspace(updated.id, { name: updated.name, icon: updated.icon, description: updated.description });
      }
      setForm(null);
      setFields(EMPTY);
    } catch (err) {
      setError(messageOf(err, '保存失败'));
    } finally {
      setSaving(false);
    }
  }, [form, fields]);

  return { view, setView, form, fields, setFields, error, saving, openCreate, openEdit, cancel, save, listError, refresh };
}
