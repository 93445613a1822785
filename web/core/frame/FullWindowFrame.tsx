// The full-window page that the knowledge base, works, settings, connectors, notifications, skills
// and the member center share: a fixed layer over the whole window, a header that is the window's
// drag region, and a body. Pages with tabs put a `FrameTabs` column beside `FrameContent`. Escape
// closes the topmost page or dialog (core/ui/escapeLayers).
import { useId, useRef, type ReactNode } from 'react';
import { isMacDesktop } from '../platform';
import { useEscapeLayer } from '../ui/escapeLayers';
import './frame.css';

export interface FullWindowFrameProps {
  title: ReactNode;
  onClose: () => void;
  /** The window is in full-screen mode: no room is kept for a Mac's window buttons. */
  isFullscreen: boolean;
  /** Buttons shown before the close button. */
  actions?: ReactNode;
  /** Shown before the title (a back button). */
  leading?: ReactNode;
  /** Extra class of the outer layer; its stacking level is set there (`--frame-layer`). */
  className?: string;
  /** The member center keeps its inset in full screen. */
  insetIgnoresFullscreen?: boolean;
  children: ReactNode;
}

/** Left padding of every full-window header: room for a Mac's window buttons unless full screen. */
export function frameHeaderInset(isFullscreen: boolean): number {
  return isMacDesktop() && !isFullscreen ? 80 : 20;
}

export function FullWindowFrame({
  title,
  onClose,
  isFullscreen,
  actions,
  leading,
  className,
  insetIgnoresFullscreen,
  children,
}: FullWindowFrameProps) {
  const inset = frameHeaderInset(insetIgnoresFullscreen ? false : isFullscreen);
  const page = useRef<HTMLDivElement>(null);
  const titleId = useId();
  // Escape closes the page, as its close button does, when nothing above it takes the key.
  useEscapeLayer(() => page.current, onClose);
  return (
    <div ref={page} className={className ? `settings-page ${className}` : 'settings-page'} role="dialog" aria-modal="true" aria-labelledby={titleId}>
      <div className="settings-modal settings-modal-fullscreen">
        <div className={inset === 80 ? 'settings-header mac-inset' : 'settings-header'} data-drag-region="">
          <div className="settings-header-start">
            {leading}
            <h2 id={titleId} className="settings-title">{title}</h2>
          </div>
          <div className="settings-header-actions">
            {actions}
            <FrameCloseButton onClick={onClose} />
          </div>
        </div>
        <div className="settings-body">{children}</div>
      </div>
    </div>
  );
}

export function FrameCloseButton({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" className="settings-close" title="关闭" aria-label="关闭" onClick={onClick}>
      <CloseIcon />
    </button>
  );
}

export function CloseIcon({ size = 16 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
      <path d="M18 6 6 18M6 6l12 12" />
    </svg>
  );
}

export interface FrameTab<K extends string> {
  key: K;
  label: ReactNode;
  icon?: ReactNode;
}

/** The tab column; `width` differs per page (180 px in settings, 128 px in the knowledge base). */
export function FrameTabs<K extends string>({
  tabs,
  current,
  onSelect,
  width,
  className,
}: {
  tabs: readonly FrameTab<K>[];
  current: K | null;
  onSelect: (key: K) => void;
  width?: number;
  /** Extra class of the column, for a page's own styling. */
  className?: string;
}) {
  return (
    <nav className={className ? `settings-tabs ${className}` : 'settings-tabs'} role="tablist" style={width ? ({ '--frame-tabs-width': `${width}px` } as React.CSSProperties) : undefined}>
      {tabs.map((tab) => (
        <button
          key={tab.key}
          type="button"
          role="tab"
          aria-selected={tab.key === current}
          className={tab.key === current ? 'settings-tab active' : 'settings-tab'}
          onClick={() => onSelect(tab.key)}
        >
          {tab.icon}
          <span>{tab.label}</span>
        </button>
      ))}
    </nav>
  );
}

/** The content beside the tab column: fills the rest and scrolls. */
export function FrameContent({ children, className }: { children: ReactNode; className?: string }) {
  return <div className={className ? `settings-content ${className}` : 'settings-content'}>{children}</div>;
}
