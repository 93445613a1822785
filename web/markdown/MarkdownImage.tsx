// A picture in a reply: click to preview, hover for preview and download buttons.
import { useState } from 'react';
import { downloadImage } from './imageDownload';
import { ImagePreviewOverlay } from './ImagePreviewOverlay';

const ICON = { width: 15, height: 15, viewBox: '0 0 24 24', fill: 'none', stroke: 'currentColor', strokeWidth: 2, strokeLinecap: 'round', strokeLinejoin: 'round' } as const;

export function MarkdownImage({ src, alt }: { src?: string; alt: string }) {
  const [open, setOpen] = useState(false);
  if (!src) return null;
  return (
    <span className="md-img-wrap">
      <img className="md-img" src={src} alt={alt} onClick={() => setOpen(true)} />
      <span className="md-img-actions">
        <button type="button" title="预览" aria-label="预览" onClick={() => setOpen(true)}>
          <svg {...ICON} aria-hidden="true">
            <circle cx="11" cy="11" r="7" />
            <path d="m21 21-4.3-4.3M11 8v6M8 11h6" />
          </svg>
        </button>
        <button type="button" title="下载" aria-label="下载" onClick={() => void downloadImage(src, alt)}>
          <svg {...ICON} aria-hidden="true">
            <path d="M12 3v12M7 10l5 5 5-5M5 21h14" />
          </svg>
        </button>
      </span>
      {open && <ImagePreviewOverlay src={src} alt={alt} onClose={() => setOpen(false)} />}
    </span>
  );
}
