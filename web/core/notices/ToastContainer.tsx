import { useEffect, useState } from 'react';
import { subscribeToasts, type Toast } from './toast';

const BADGES: Record<Toast['type'], { glyph: string; color: string }> = {
  success: { glyph: '✓', color: 'var(--app-success)' },
  error: { glyph: '✗', color: 'var(--app-danger)' },
  info: { glyph: 'i', color: 'var(--app-accent)' },
};

/** The stack of short notices at the top centre of the window. */
export function ToastContainer() {
  const [toasts, setToasts] = useState<readonly Toast[]>([]);

  useEffect(() => subscribeToasts((list) => setToasts(list)), []);

  if (toasts.length === 0) return null;

  return (
    <div
      style={{
        position: 'fixed',
        top: 16,
        left: '50%',
        transform: 'translateX(-50%)',
        zIndex: 9999,
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        gap: 8,
        pointerEvents: 'none',
      }}
    >
      {toasts.map((t) => {
        const badge = BADGES[t.type] ?? BADGES.info;
        return (
          <div
            key={t.id}
            className="toast"
            role={t.type === 'error' ? 'alert' : 'status'}
            data-type={t.type}
            style={{
              pointerEvents: 'auto',
              display: 'flex',
              alignItems: 'center',
              gap: 10,
              padding: '12px 16px',
              background: 'var(--app-surface)',
              border: '0.5px solid var(--app-border-strong)',
              borderRadius: 'var(--app-radius-sm)',
              boxShadow: '0 4px 12px rgba(0, 0, 0, 0.15)',
              animation: 'toast-in 0.2s ease-out',
            }}
          >
            <span
              aria-hidden="true"
              style={{
                display: 'flex',
                alignItems: 'center',
                justifyContent: 'center',
                width: 16,
                height: 16,
                flexShrink: 0,
                borderRadius: '50%',
                background: badge.color,
                color: '#fff',
                fontSize: 9,
                fontWeight: 700,
                lineHeight: 1,
              }}
            >
              {badge.glyph}
            </span>
            <span style={{ fontSize: 13, color: 'var(--app-text)' }}>{t.message}</span>
          </div>
        );
      })}
    </div>
  );
}
