// The header's connection state: the browser's network first, then whether the agent socket failed.
import { useEffect, useState } from 'react';
import { agentSocket, useConnectionStore } from '../../conversation';
import { ClockIcon } from './icons';

type Display = { text: string; tone: 'ok' | 'error'; retry: boolean };

/** Only the browser being offline and the status "error" change what is shown. */
export function connectionDisplay(online: boolean, status: string): Display {
  if (!online) return { text: '网络已断开', tone: 'error', retry: false };
  if (status === 'error') return { text: '连接失败', tone: 'error', retry: true };
  return { text: '已连接', tone: 'ok', retry: false };
}

export function ConnectionStatusBar({ onOpenScheduled }: { onOpenScheduled: () => void }) {
  const status = useConnectionStore((s) => s.status);
  const [online, setOnline] = useState(() => navigator.onLine);

  useEffect(() => {
    const up = () => setOnline(true);
    const down = () => setOnline(false);
    window.addEventListener('online', up);
    window.addEventListener('offline', down);
    return () => {
      window.removeEventListener('online', up);
      window.removeEventListener('offline', down);
    };
  }, []);

  const display = connectionDisplay(online, status);
  return (
    <div className="connection-status">
      <button type="button" className="connection-scheduled-btn" title="定时任务" aria-label="定时任务" onClick={onOpenScheduled}>
        <ClockIcon />
      </button>
      <span className="connection-dot" data-tone={display.tone} />
      <span className="connection-text">{display.text}</span>
      {display.retry && (
        <button type="button" className="connection-retry" onClick={() => agentSocket.forceReconnect()}>
          重连
        </button>
      )}
    </div>
  );
}
