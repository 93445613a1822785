// A centred box over a dimmed layer, for dialogs inside the full-window pages. A click beside the
// box closes it; a press that starts inside and ends outside (selecting text) does not. So does
// Escape, while the dialog is the topmost layer.
import { useId, useRef, type ReactNode } from 'react';
import { useEscapeLayer } from '../ui/escapeLayers';
import { FrameCloseButton } from './FullWindowFrame';
import './frame.css';

export interface FrameDialogProps {
  title: ReactNode;
  onClose: () => void;
  children: ReactNode;
  /** Buttons at the bottom, right-aligned. */
  footer?: ReactNode;
  /** Widest the box gets, in px. */
  maxWidth?: number;
  /** Extra class of the layer; sets its stacking level where it differs from the default. */
  className?: string;
}

export function FrameDialog({ title, onClose, children, footer, maxWidth = 420, className }: FrameDialogProps) {
  const pressedOnLayer = useRef(false);
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);
  // Escape closes the dialog first, before the page it lies on.
  useEscapeLayer(() => box.current, onClose);
  return (
    <div
      className={className ? `frame-dialog-layer ${className}` : 'frame-dialog-layer'}
      onMouseDown={(e) => {
        pressedOnLayer.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        if (e.target === e.currentTarget && pressedOnLayer.current) onClose();
      }}
    >
      <div
        ref={box}
        className="frame-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        style={{ '--frame-dialog-width': `${maxWidth}px` } as React.CSSProperties}
      >
        <div className="frame-dialog-header">
          <h3 className="frame-dialog-title" id={titleId}>{title}</h3>
          <FrameCloseButton onClick={onClose} />
        </div>
        <div className="frame-dialog-body">{children}</div>
        {footer && <div className="frame-dialog-footer">{footer}</div>}
      </div>
    </div>
  );
}

/** The usual footer of a `FrameDialog`: 取消, then the dialog's one action. */
export function DialogActions({
  onCancel,
  action,
  onAction,
  actionClassName = 'frame-btn primary',
  disabled,
}: {
  onCancel: () => void;
  action: ReactNode;
  onAction: () => void;
  actionClassName?: string;
  disabled?: boolean;
}) {
  return (
    <>
      <button type="button" className="frame-btn" onClick={onCancel}>
        取消
      </button>
      <button type="button" className={actionClassName} disabled={disabled} onClick={onAction}>
        {action}
      </button>
    </>
  );
}
