import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { fetchWorkspaces } from '../api/account';
import { useAuthStore } from '../session/authStore';
import type { Workspace } from '../session/types';
import '../styles/auth.css';

function firstChar(text: string | null | undefined): string {
  return text ? (Array.from(text)[0] ?? '') : '';
}

function WorkspaceCard({ workspace, selected, onSelect }: { workspace: Workspace; selected: boolean; onSelect: () => void }) {
  return (
    <button
      type="button"
      className={selected ? 'workspace-card selected' : 'workspace-card'}
      aria-pressed={selected}
      onClick={onSelect}
    >
      <span className="workspace-card-icon" aria-hidden="true">
        {workspace.icon || firstChar(workspace.name) || 'W'}
      </span>
      <span className="workspace-card-name">{workspace.name}</span>
      {workspace.description && <span className="workspace-card-desc">{workspace.description}</span>}
    </button>
  );
}

/** Where a signed-in user picks the workspace to enter. */
export function WorkspacePage() {
  const navigate = useNavigate();
  const user = useAuthStore((s) => s.user);
  const workspaces = useAuthStore((s) => s.workspaces);
  const currentWorkspaceId = useAuthStore((s) => s.currentWorkspaceId);
  const selectWorkspace = useAuthStore((s) => s.selectWorkspace);
  const [fetching, setFetching] = useState(false);
  const fetched = useRef(false);

  const empty = workspaces.length === 0;
  useEffect(() => {
    if (!empty || fetched.current) return;
    fetched.current = true;
    setFetching(true);
    fetchWorkspaces()
      .then((list) => {
        if (list.length > 0) useAuthStore.getState().setWorkspaces(list);
      })
      // Without a list the page simply shows no cards; 退出登录 still works.
      .catch(() => {})
      .finally(() => setFetching(false));
  }, [empty]);

  const firstId = workspaces[0]?.id;
  useEffect(() => {
    if (!currentWorkspaceId && firstId) selectWorkspace(firstId);
  }, [currentWorkspaceId, firstId, selectWorkspace]);

  const name = user?.name || '';
  const detail = user?.email || user?.phone || '';

  return (
    <div className="workspace-page app-scroll">
      <div className="workspace-container">
        <div className="workspace-header">
          <div className="workspace-user">
            <div className="workspace-avatar" aria-hidden="true">
              {firstChar(name) || 'U'}
            </div>
            <div className="workspace-user-text">
              <div className="workspace-username">{name || '用户'}</div>
              {detail && <div className="workspace-user-detail">{detail}</div>}
            </div>
          </div>
        </div>
        <h2 className="workspace-title">选择工作空间</h2>
        <div className="workspace-grid">
          {workspaces.map((w) => (
            <WorkspaceCard
              key={w.id}
              workspace={w}
              selected={w.id === currentWorkspaceId}
              onSelect={() => selectWorkspace(w.id)}
            />
          ))}
        </div>
        <button
          type="button"
          className="workspace-confirm-btn"
          disabled={!currentWorkspaceId}
          onClick={() => navigate('/chat')}
        >
          进入空间
        </button>
        <button
          type="button"
          className="workspace-logout-btn"
          onClick={() => {
            useAuthStore.getState().logout();
            navigate('/login');
          }}
        >
          {fetching ? '正在刷新工作空间…' : '退出登录'}
        </button>
      </div>
    </div>
  );
}
