import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { fetchWorkspaces } from '../api/account';
import { ApiError, messageOf } from '../api/apiError';
import { EXPIRED } from '../api/request';
import { shownName } from '../display';
import { useAuthStore, workspacesMayBeCut } from '../session/authStore';
import type { Workspace } from '../session/types';
import '../styles/auth.css';

/** Cards drawn at most (an account has a handful); the rest are counted under the grid. */
export const WORKSPACE_CARDS_SHOWN = 100;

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
        {(workspace.icon && shownName(workspace.icon, 16)) || firstChar(shownName(workspace.name)) || 'W'}
      </span>
      <span className="workspace-card-name">{shownName(workspace.name)}</span>
      {workspace.description && <span className="workspace-card-desc">{shownName(workspace.description, 300)}</span>}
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
  const [error, setError] = useState<string | null>(null);
  // The service refused the session: trying again cannot help, signing in again does.
  const [ended, setEnded] = useState(false);
  const fetched = useRef(false);

  // A failed fetch says so, with 重试, rather than showing an account without workspaces.
  const fetchList = useCallback(() => {
    setFetching(true);
    setError(null);
    fetchWorkspaces()
      .then((list) => {
        if (list.length > 0) useAuthStore.getState().setWorkspaces(list);
      })
      .catch((err: unknown) => {
        if (err instanceof ApiError && err.status === 401) {
          setEnded(true);
          setError(EXPIRED);
        } else setError(messageOf(err, '工作空间加载失败，请重试'));
      })
      .finally(() => setFetching(false));
  }, []);

  // A restored list at the stored cap may be missing workspaces: the service has them all.
  const needsFetch = workspaces.length === 0 || workspacesMayBeCut(workspaces);
  useEffect(() => {
    if (!needsFetch || fetched.current) return;
    fetched.current = true;
    fetchList();
  }, [needsFetch, fetchList]);

  const signOut = () => {
    useAuthStore.getState().logout();
    navigate('/login');
  };

  const firstId = workspaces[0]?.id;
  const shown = workspaces.length > WORKSPACE_CARDS_SHOWN ? workspaces.slice(0, WORKSPACE_CARDS_SHOWN) : workspaces;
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
        {error !== null && (
          <div className="workspace-error" role="alert">
            <span>{error}</span>
            {ended ? (
              <button type="button" className="workspace-retry-btn" onClick={signOut}>
                重新登录
              </button>
            ) : (
              <button type="button" className="workspace-retry-btn" disabled={fetching} onClick={fetchList}>
                重试
              </button>
            )}
          </div>
        )}
        <div className="workspace-grid">
          {shown.map((w) => (
            <WorkspaceCard
              key={w.id}
              workspace={w}
              selected={w.id === currentWorkspaceId}
              onSelect={() => selectWorkspace(w.id)}
            />
          ))}
        </div>
        {workspaces.length > shown.length && (
          <p className="workspace-more">{`还有 ${(workspaces.length - shown.length).toLocaleString('zh-CN')} 个工作空间未显示`}</p>
        )}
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
          onClick={signOut}
        >
          {fetching ? '正在刷新工作空间…' : '退出登录'}
        </button>
      </div>
    </div>
  );
}
