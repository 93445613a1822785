// The workspace tab: the account's workspaces as a list or tiles, switching, the form for new and
// edited ones, deleting.
import { useEffect, useRef } from 'react';
import { DialogActions, FrameDialog } from '../../core/frame/FrameDialog';
import { useAuthStore } from '../../core/session/authStore';
import type { Workspace } from '../../core/session/types';
import { FolderLineIcon, GridIcon, ListIcon } from '../../core/ui/icons';
import { BinIcon, PencilIcon, SwitchIcon } from '../icons';
import { shownName } from '../../core/display';
import { firstOf, LoadFailed, MoreNote } from '../lists/listStates';
import { deleteWorkspace, orderWorkspaces, WORKSPACE_LIMIT, type WorkspaceTabState } from './useWorkspaceTab';

/** Rows or tiles drawn at most (an account has a handful); the rest are counted. */
export const WORKSPACE_ROWS_SHOWN = 100;

function initialOf(name: string): string {
  return Array.from(shownName(name))[0] ?? '📁';
}

function Badges({ workspace, current }: { workspace: Workspace; current: boolean }) {
  return (
    <>
      {current && <span className="ws-badge current">当前</span>}
      {workspace.isDefault && <span className="ws-badge default">默认</span>}
    </>
  );
}

function IconButton({ title, danger, onClick, children }: { title: string; danger?: boolean; onClick: () => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      className={danger ? 'ws-icon-btn danger' : 'ws-icon-btn'}
      title={title}
      aria-label={title}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      {children}
    </button>
  );
}

/** A workspace's own buttons, in its row and on its tile: the default one cannot be deleted. */
function EditAndDelete({ workspace, state }: { workspace: Workspace; state: WorkspaceTabState }) {
  return (
    <>
      <IconButton title="编辑" onClick={() => state.openEdit(workspace)}>
        <PencilIcon size={14} />
      </IconButton>
      {!workspace.isDefault && (
        <IconButton title="删除" danger onClick={() => void deleteWorkspace(workspace)}>
          <BinIcon size={14} />
        </IconButton>
      )}
    </>
  );
}

export function WorkspaceTab({ state }: { state: WorkspaceTabState }) {
  const workspaces = useAuthStore((s) => s.workspaces);
  const currentId = useAuthStore((s) => s.currentWorkspaceId);
  const { shown: ordered, more } = firstOf(orderWorkspaces(workspaces, currentId), WORKSPACE_ROWS_SHOWN);
  const atLimit = workspaces.length >= WORKSPACE_LIMIT;
  const select = (id: string) => useAuthStore.getState().selectWorkspace(id);

  return (
    <div className="ws-tab">
      <div className="ws-header">
        <h3 className="set-section-title">
          <span className="set-section-icon">
            <FolderLineIcon />
          </span>
          工作空间
        </h3>
        <div className="ws-header-actions">
          <div className="ws-view-switch">
            <button type="button" className={state.view === 'list' ? 'active' : ''} title="列表视图" aria-label="列表视图" aria-pressed={state.view === 'list'} onClick={() => state.setView('list')}>
              <ListIcon size={14} />
            </button>
            <button type="button" className={state.view === 'grid' ? 'active' : ''} title="平铺视图" aria-label="平铺视图" aria-pressed={state.view === 'grid'} onClick={() => state.setView('grid')}>
              <GridIcon size={14} />
            </button>
          </div>
          <button type="button" className={atLimit ? 'frame-btn primary ws-new at-limit' : 'frame-btn primary ws-new'} aria-disabled={atLimit} onClick={state.openCreate}>
            + 新建
          </button>
        </div>
      </div>
      {state.listError !== null && <LoadFailed text={state.listError} onRetry={() => void state.refresh()} />}
      {atLimit && <p className="ws-limit">已达到工作空间数量上限（10 个），如需新建请先删除。</p>}
      {state.view === 'list' ? (
        <ul className="ws-list">
          {ordered.map((w) => {
            const current = w.id === currentId;
            return (
              <li key={w.id} className="ws-row" data-workspace-id={w.id}>
                <span className="ws-square">{initialOf(w.name)}</span>
                <div className="ws-row-text">
                  <div className="ws-row-title">
                    <span className="ws-name">{shownName(w.name)}</span>
                    <Badges workspace={w} current={current} />
                  </div>
                  {w.description && <div className="ws-desc">{shownName(w.description, 300)}</div>}
                </div>
                <div className="ws-row-actions">
                  {!current && (
                    <IconButton title="切换" onClick={() => select(w.id)}>
                      <SwitchIcon size={14} />
                    </IconButton>
                  )}
                  <EditAndDelete workspace={w} state={state} />
                </div>
              </li>
            );
          })}
        </ul>
      ) : (
        <div className="ws-grid">
          {ordered.map((w) => {
            const current = w.id === currentId;
            return (
              <div
                key={w.id}
                className={current ? 'ws-tile current' : 'ws-tile'}
                data-workspace-id={w.id}
                title={current ? '当前工作空间' : '点击切换'}
                onClick={() => {
                  if (!current) select(w.id);
                }}
              >
                {current && <span className="ws-badge current ws-tile-current">当前</span>}
                {w.isDefault && <span className="ws-badge default ws-tile-default">默认</span>}
                <span className="ws-square big">{initialOf(w.name)}</span>
                <div className="ws-tile-name">{shownName(w.name)}</div>
                {w.description && <div className="ws-desc">{shownName(w.description, 300)}</div>}
                <div className="ws-tile-actions">
                  <EditAndDelete workspace={w} state={state} />
                </div>
              </div>
            );
          })}
        </div>
      )}
      <MoreNote more={more} what="个工作空间" />
      {state.form && <WorkspaceFormDialog state={state} />}
    </div>
  );
}

export function WorkspaceFormDialog({ state }: { state: WorkspaceTabState }) {
  const nameRef = useRef<HTMLInputElement>(null);
  useEffect(() => nameRef.current?.focus(), []);
  const create = state.form?.mode === 'create';
  return (
    <FrameDialog
      title={create ? '新建工作空间' : '编辑工作空间'}
      onClose={state.cancel}
      className="ws-form-layer"
      footer={
        <DialogActions onCancel={state.cancel} action={state.saving ? '保存中…' : create ? '创建' : '保存'} disabled={state.saving} onAction={() => void state.save()} />
      }
    >
      <div className="set-fields">
        <label className="set-field">
          <span className="set-field-label">名称</span>
          <input ref={nameRef} className="frame-input" value={state.fields.name} placeholder="工作空间名称" onChange={(e) => state.setFields({ ...state.fields, name: e.target.value })} />
        </label>
        <label className="set-field">
          <span className="set-field-label">描述（可选）</span>
          <textarea
            className="frame-input ws-desc-input"
            value={state.fields.description}
            placeholder="工作空间描述"
            onChange={(e) => state.setFields({ ...state.fields, description: e.target.value })}
          />
        </label>
        {state.error && <p className="ws-form-error" role="alert">{state.error}</p>}
      </div>
    </FrameDialog>
  );
}
