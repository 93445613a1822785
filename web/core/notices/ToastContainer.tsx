import { useEffect, useState } from 'react';
import { subscribeToasts, type Toast } from './toast';
import '../styles/notices.css';

// The badge's colour follows the toast's data-type in the stylesheet.
const GLYPHS: Record<Toast['type'], string> = { success: '✓', error: '✗', info: 'i' };

/** The stack of short notices at the top centre of the window. */
export function ToastContainer() {
  const [toasts, setToasts] = useState<readonly Toast[]>([]);

  useEffect(() => subscribeToasts((list) => setToasts(list)), []);

  if (toasts.length === 0) return null;

  return (
    <div className="toast-stack">
      {toasts.map((t) => (
        <div key={t.id} className="toast" role={t.type === 'error' ? 'alert' : 'status'} data-type={t.type}>
          <span className="toast-badge" aria-hidden="true">
            {GLYPHS[t.type] ?? GLYPHS.info}
          </span>
          <span className="toast-message">{t.message}</span>
        </div>
      ))}
    </div>
  );
}
