import { useEffect, useState } from 'react';
import { answerConfirm, subscribeConfirms } from './confirm';

type Question = { id: number; title: string; message: string };

/** Shows the oldest waiting confirmDialog question; the others wait their turn. */
export function ConfirmDialogHost() {
  const [queue, setQueue] = useState<readonly Question[]>([]);

  useEffect(() => subscribeConfirms((list) => setQueue(list)), []);

  const current = queue[0];
  if (!current) return null;
  const { id } = current;

  return (
    <div
      className="settings-overlay"
      style={{ zIndex: 9998 }}
      onClick={(e) => {
        if (e.target === e.currentTarget) answerConfirm(id, false);
      }}
    >
      <div
        className="settings-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby={`confirm-title-${id}`}
        style={{ width: '90%', maxWidth: 400 }}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="settings-header">
          <h3 id={`confirm-title-${id}`} style={{ margin: 0, fontSize: 18, fontWeight: 600, color: 'var(--app-text)' }}>
            {current.title}
          </h3>
        </div>
        <div style={{ padding: 20 }}>
          <p style={{ margin: 0, fontSize: 14, lineHeight: 1.6, color: 'var(--app-text)' }}>{current.message}</p>
        </div>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, padding: '0 20px 20px' }}>
          <button
            type="button"
            onClick={() => answerConfirm(id, false)}
            style={{
              padding: '8px 16px',
              borderRadius: 6,
              border: '1px solid var(--app-border)',
              background: 'transparent',
              color: 'var(--app-text-secondary)',
              fontSize: 13,
              cursor: 'pointer',
            }}
          >
            取消
          </button>
          <button
            type="button"
            onClick={() => answerConfirm(id, true)}
            style={{
              padding: '8px 16px',
              borderRadius: 6,
              border: 'none',
              background: 'var(--app-accent)',
              color: '#fff',
              fontSize: 13,
              fontWeight: 500,
              cursor: 'pointer',
            }}
          >
            确认
          </button>
        </div>
      </div>
    </div>
  );
}
