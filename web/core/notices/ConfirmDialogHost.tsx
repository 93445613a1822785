import { useEffect, useState } from 'react';
import { answerConfirm, subscribeConfirms } from './confirm';
import '../styles/notices.css';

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
      className="settings-overlay confirm-overlay"
      onClick={(e) => {
        if (e.target === e.currentTarget) answerConfirm(id, false);
      }}
    >
      <div
        className="settings-modal confirm-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby={`confirm-title-${id}`}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="settings-header">
          <h3 id={`confirm-title-${id}`} className="confirm-title">
            {current.title}
          </h3>
        </div>
        <div className="confirm-body">
          <p className="confirm-message">{current.message}</p>
        </div>
        <div className="confirm-actions">
          <button type="button" className="confirm-cancel" onClick={() => answerConfirm(id, false)}>
            取消
          </button>
          <button type="button" className="confirm-ok" onClick={() => answerConfirm(id, true)}>
            确认
          </button>
        </div>
      </div>
    </div>
  );
}
