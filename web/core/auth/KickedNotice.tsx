import { useAuthStore } from '../session/authStore';

/** Tells a user whose account was just signed in on another device why they are back here. */
export function KickedNotice() {
  const kickedReason = useAuthStore((s) => s.kickedReason);
  const setKickedReason = useAuthStore((s) => s.setKickedReason);
  if (!kickedReason) return null;

  return (
    <div
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: 9999,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        background: 'rgba(0, 0, 0, 0.45)',
        animation: 'fade-in 0.2s ease',
      }}
    >
      <div
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="kicked-title"
        style={{
          width: 380,
          maxWidth: '90vw',
          padding: '32px 28px',
          textAlign: 'center',
          background: 'var(--app-surface)',
          color: 'var(--app-text)',
          borderRadius: 14,
          boxShadow: '0 12px 40px rgba(0, 0, 0, 0.25)',
          animation: 'modal-in 0.25s ease',
        }}
      >
        <div
          aria-hidden="true"
          style={{
            width: 56,
            height: 56,
            margin: '0 auto 16px',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            borderRadius: '50%',
            background: 'var(--app-accent)',
            color: '#fff',
            fontSize: 28,
            fontWeight: 700,
            lineHeight: 1,
          }}
        >
          !
        </div>
        <div id="kicked-title" style={{ fontSize: 17, fontWeight: 600, marginBottom: 10 }}>
          账号在其他设备登录
        </div>
        <p style={{ margin: '0 0 24px', fontSize: 13, lineHeight: 1.6, color: 'var(--app-text-secondary)' }}>
          您的账号刚刚在另一台设备上登录，为保障账号安全，当前设备已自动退出登录。
          <br />
          如非本人操作，请及时修改密码。
        </p>
        <button
          type="button"
          onClick={() => setKickedReason(null)}
          style={{
            padding: '9px 28px',
            border: 'none',
            borderRadius: 8,
            background: 'var(--app-accent)',
            color: '#fff',
            fontSize: 14,
            cursor: 'pointer',
          }}
        >
          我知道了
        </button>
      </div>
    </div>
  );
}
