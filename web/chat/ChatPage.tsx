import { useNavigate } from 'react-router';
import { confirmDialog } from '../core/notices/confirm';
import { useAuthStore } from '../core/session/authStore';
import { BroadcastBar } from '../core/ui/BroadcastBar';

/** The chat route's frame: the main column, which positions the broadcast banners. */
export function ChatPage() {
  const navigate = useNavigate();
  const workspaceName = useAuthStore(
    (s) => s.workspaces.find((w) => w.id === s.currentWorkspaceId)?.name ?? '',
  );

  const signOut = async () => {
    if (!(await confirmDialog('确定要退出登录吗？'))) return;
    useAuthStore.getState().logout();
    navigate('/login');
  };

  return (
    <div style={{ display: 'flex', flex: 1, minWidth: 0, height: '100%' }}>
      <main
        style={{
          position: 'relative',
          display: 'flex',
          flexDirection: 'column',
          flex: 1,
          minWidth: 0,
          height: '100%',
          background: 'var(--app-bg)',
          color: 'var(--app-text)',
        }}
      >
        <BroadcastBar />
        <header
          style={{
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'space-between',
            height: 56,
            padding: '0 20px',
            background: 'var(--app-surface)',
            borderBottom: '0.5px solid var(--app-border)',
          }}
        >
          <span style={{ fontSize: 15, fontWeight: 600 }}>{workspaceName}</span>
          <button
            type="button"
            onClick={() => void signOut()}
            style={{
              padding: '6px 14px',
              border: '1px solid var(--app-border)',
              borderRadius: 'var(--app-radius-xs)',
              background: 'transparent',
              color: 'var(--app-text-secondary)',
              fontSize: 13,
              cursor: 'pointer',
            }}
          >
            退出登录
          </button>
        </header>
      </main>
    </div>
  );
}
