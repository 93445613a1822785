// A picture of a reply over the whole window, with a close and a full-screen button.
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { isDesktopShell } from '../desktop/shell';

export interface ImagePreviewOverlayProps {
  src: string;
  alt: string;
  onClose: () => void;
}

export function ImagePreviewOverlay({ src, alt, onClose }: ImagePreviewOverlayProps) {
  const layer = useRef<HTMLDivElement | null>(null);
  const [fullscreen, setFullscreen] = useState(false);
  const inShell = isDesktopShell();

  // In a browser the mode follows the browser's full screen, however it is left.
  useEffect(() => {
    if (inShell) return undefined;
    const follow = () => setFullscreen(document.fullscreenElement !== null && document.fullscreenElement === layer.current);
    document.addEventListener('fullscreenchange', follow);
    return () => document.removeEventListener('fullscreenchange', follow);
  }, [inShell]);

  const toggleFullscreen = () => {
    // The shell's layer already covers the window: only the overlay's own look changes.
    if (inShell) {
      setFullscreen((on) => !on);
      return;
    }
    if (document.fullscreenElement) void document.exitFullscreen().catch(() => {});
    else void layer.current?.requestFullscreen().catch(() => {});
  };

  return createPortal(
    <div
      ref={layer}
      className={fullscreen ? 'img-preview-overlay img-preview-fullscreen' : 'img-preview-overlay'}
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <img className="img-preview-large" src={src} alt={alt} />
      <button
        type="button"
        className="img-preview-close img-preview-toggle"
        title={fullscreen ? '还原' : '全屏'}
        aria-label={fullscreen ? '还原' : '全屏'}
        onClick={toggleFullscreen}
      >
        {fullscreen ? <ShrinkIcon /> : <ExpandIcon />}
      </button>
      <button type="button" className="img-preview-close" title="关闭" aria-label="关闭" onClick={onClose}>
        <CloseIcon />
      </button>
    </div>,
    document.body,
  );
}

const ICON = { width: 18, height: 18, viewBox: '0 0 24 24', fill: 'none', stroke: 'currentColor', strokeWidth: 2, strokeLinecap: 'round', strokeLinejoin: 'round' } as const;

function CloseIcon() {
  return (
    <svg {...ICON} aria-hidden="true">
      <path d="M18 6 6 18M6 6l12 12" />
    </svg>
  );
}

function ExpandIcon() {
  return (
    <svg {...ICON} aria-hidden="true">
      <path d="M8 3H3v5M16 3h5v5M8 21H3v-5M16 21h5v-5" />
    </svg>
  );
}

function ShrinkIcon() {
  return (
    <svg {...ICON} aria-hidden="true">
      <path d="M3 8h5V3M21 8h-5V3M3 16h5v5M21 16h-5v5" />
    </svg>
  );
}
