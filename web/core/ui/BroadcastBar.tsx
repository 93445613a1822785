import { useAuthStore } from '../session/authStore';
import { BROADCAST_MESSAGES, type BroadcastMessage } from './broadcasts';
import type { Broadcast } from './types';
import { useUIStore } from './uiStore';
import '../styles/broadcasts.css';

// The icon and the banner take their tint from the banner's data-level in the stylesheet.
function ErrorIcon() {
  return (
    <svg className="broadcast-icon" width="15" height="15" viewBox="0 0 24 24" fill="none" stroke="currentColor"
      strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <circle cx="12" cy="12" r="10" />
      <line x1="12" y1="7.5" x2="12" y2="13" />
      <line x1="12" y1="16.5" x2="12.01" y2="16.5" />
    </svg>
  );
}

function WarnIcon() {
  return (
    <svg className="broadcast-icon" width="15" height="15" viewBox="0 0 24 24" fill="none" stroke="currentColor"
      strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M10.29 3.86 1.82 18a2 2 0 0 0 1.71 3h16.94a2 2 0 0 0 1.71-3L13.71 3.86a2 2 0 0 0-3.42 0z" />
      <line x1="12" y1="9" x2="12" y2="13" />
      <line x1="12" y1="17" x2="12.01" y2="17" />
    </svg>
  );
}

function Banner({ broadcast, entry }: { broadcast: Broadcast; entry: BroadcastMessage }) {
  const dismissBroadcast = useUIStore((s) => s.dismissBroadcast);
  const setMemberCenterOpen = useUIStore((s) => s.setMemberCenterOpen);
  const logout = useAuthStore((s) => s.logout);
  const { code } = broadcast;

  return (
    <div role="alert" className="broadcast-banner" data-level={entry.level} data-broadcast-code={code}>
      {entry.level === 'error' ? <ErrorIcon /> : <WarnIcon />}
      <span className="broadcast-title">
        {entry.title}
        <span className="broadcast-title-code">({code})</span>
      </span>
      <span className="broadcast-text">{broadcast.message || entry.desc}</span>
      {code === 401 && (
        <button
          type="button"
          className="broadcast-relogin"
          onClick={() => {
            dismissBroadcast(401);
            logout();
          }}
        >
          重新登录
        </button>
      )}
      {code === 452 && (
        <button type="button" className="broadcast-recharge" onClick={() => setMemberCenterOpen(true)}>
          去充值
        </button>
      )}
      {/* Exhausted credits stay until the account shows credits again. */}
      {code !== 452 && (
        <button
          type="button"
          className="broadcast-close"
          title="关闭"
          aria-label="关闭"
          onClick={() => dismissBroadcast(code)}
        >
          <svg width="13" height="13" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.2"
            strokeLinecap="round" aria-hidden="true">
            <line x1="6" y1="6" x2="18" y2="18" />
            <line x1="18" y1="6" x2="6" y2="18" />
          </svg>
        </button>
      )}
    </div>
  );
}

/** Service errors with a known code, as banners over the top of the chat column. */
export function BroadcastBar() {
  const broadcasts = useUIStore((s) => s.broadcasts);
  const shown = broadcasts.flatMap((b) => {
    const entry = BROADCAST_MESSAGES[b.code];
    return entry ? [{ broadcast: b, entry }] : [];
  });
  if (shown.length === 0) return null;

  return (
    <div className="broadcast-column">
      {shown.map(({ broadcast, entry }) => (
        <Banner key={broadcast.code} broadcast={broadcast} entry={entry} />
      ))}
    </div>
  );
}
