import { useNavigate } from 'react-router';
import { confirmDialog } from '../core/notices/confirm';
import { useAuthStore } from '../core/session/authStore';
import { BroadcastBar } from '../core/ui/BroadcastBar';
import './styles/chat.css';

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
    <div className="chat-page">
      <main className="chat-main">
        <BroadcastBar />
        <header className="chat-header">
          <span className="chat-workspace-name">{workspaceName}</span>
          <button type="button" className="chat-signout" onClick={() => void signOut()}>
            退出登录
          </button>
        </header>
      </main>
    </div>
  );
}
