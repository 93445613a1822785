import type { CSSProperties } from 'react';
import { useAuthStore } from '../session/authStore';
import { BROADCAST_MESSAGES, type BroadcastMessage } from './broadcasts';
import type { Broadcast } from './types';
import { useUIStore } from './uiStore';

const TINTS = {
  error: { rgb: '239, 68, 68', alpha: 0.14, icon: 'var(--app-danger)', title: 'var(--app-danger)' },
  warn: { rgb: '245, 158, 11', alpha: 0.16, icon: '#d97706', title: '#b45309' },
} as const;

const columnStyle: CSSProperties = {
  position: 'absolute',
  top: 60,
  left: '50%',
  transform: 'translateX(-50%)',
  width: 'min(560px, calc(100% - 48px))',
  zIndex: 30,
  display: 'flex',
  flexDirection: 'column',
  gap: 6,
  // The column spans the chat; only the banners themselves catch the pointer.
  pointerEvents: 'none',
};

function ErrorIcon({ color }: { color: string }) {
  return (
    <svg width="15" height="15" viewBox="0 0 24 24" fill="none" stroke={color} strokeWidth="2"
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" style={{ flexShrink: 0 }}>
      <circle cx="12" cy="12" r="10" />
      <line x1="12" y1="7.5" x2="12" y2="13" />
      <line x1="12" y1="16.5" x2="12.01" y2="16.5" />
    </svg>
  );
}

function WarnIcon({ color }: { color: string }) {
  return (
    <svg width="15" height="15" viewBox="0 0 24 24" fill="none" stroke={color} strokeWidth="2"
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" style={{ flexShrink: 0 }}>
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
  const tint = TINTS[entry.level];
  const { code } = broadcast;
  const wash = `rgba(${tint.rgb}, ${tint.alpha})`;

  return (
    <div
      role="alert"
      data-broadcast-code={code}
      style={{
        pointerEvents: 'auto',
        display: 'flex',
        alignItems: 'center',
        gap: 8,
        padding: '8px 14px',
        borderRadius: 8,
        background: `linear-gradient(${wash}, ${wash}), var(--app-surface)`,
        borderBottom: `1px solid rgba(${tint.rgb}, 0.4)`,
        boxShadow: '0 4px 14px rgba(0, 0, 0, 0.1)',
      }}
    >
      {entry.level === 'error' ? <ErrorIcon color={tint.icon} /> : <WarnIcon color={tint.icon} />}
      <span style={{ flexShrink: 0, fontSize: 12, fontWeight: 600, color: tint.title, whiteSpace: 'nowrap' }}>
        {entry.title}
        <span style={{ marginLeft: 4, fontWeight: 400, opacity: 0.6 }}>({code})</span>
      </span>
      <span
        style={{
          flex: '0 1 auto',
          minWidth: 0,
          fontSize: 12,
          color: 'var(--app-text-secondary)',
          whiteSpace: 'nowrap',
          overflow: 'hidden',
          textOverflow: 'ellipsis',
        }}
      >
        {broadcast.message || entry.desc}
      </span>
      {code === 401 && (
        <button
          type="button"
          onClick={() => {
            dismissBroadcast(401);
            logout();
          }}
          style={{
            flexShrink: 0,
            padding: 0,
            border: 'none',
            background: 'none',
            color: 'var(--app-accent)',
            fontSize: 12,
            cursor: 'pointer',
          }}
        >
          重新登录
        </button>
      )}
      {code === 452 && (
        <button
          type="button"
          onClick={() => setMemberCenterOpen(true)}
          style={{
            flexShrink: 0,
            padding: '2px 10px',
            border: 'none',
            borderRadius: 4,
            background: 'var(--app-accent)',
            color: '#fff',
            fontSize: 12,
            fontWeight: 600,
            cursor: 'pointer',
          }}
        >
          去充值
        </button>
      )}
      {/* Exhausted credits stay until the account shows credits again. */}
      {code !== 452 && (
        <button
          type="button"
          title="关闭"
          aria-label="关闭"
          onClick={() => dismissBroadcast(code)}
          style={{
            flexShrink: 0,
            marginLeft: 'auto',
            display: 'flex',
            padding: 2,
            border: 'none',
            background: 'none',
            color: 'var(--app-text-muted)',
            cursor: 'pointer',
          }}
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
    <div style={columnStyle}>
      {shown.map(({ broadcast, entry }) => (
        <Banner key={broadcast.code} broadcast={broadcast} entry={entry} />
      ))}
    </div>
  );
}
