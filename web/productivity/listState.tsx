// What the task and skill lists show in place of their cards: the first load, and an empty list
// with what to do next.
import type { ReactNode } from 'react';

export function ListLoading() {
  return (
    <div className="prod-state">
      <span className="prod-spinner" aria-label="加载中" />
    </div>
  );
}

export function ListEmpty({ className, icon, title, text, children }: { className: string; icon: ReactNode; title: string; text: string; children: ReactNode }) {
  return (
    <div className={`prod-state ${className}`}>
      {icon}
      <strong>{title}</strong>
      <span>{text}</span>
      {children}
    </div>
  );
}
