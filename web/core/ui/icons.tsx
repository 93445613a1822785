// The line icons of the application: a 24-unit frame stroked in the current text colour, and the
// icons several screens draw alike. An area's own icons module keeps the icons only it draws.
import type { ReactNode } from 'react';

/** The frame every line icon shares: 2-unit strokes, round caps and joins, hidden from readers. */
export function LineIcon({ size = 16, className, children }: { size?: number; className?: string; children: ReactNode }) {
  return (
    <svg className={className} width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {children}
    </svg>
  );
}

export const DownloadIcon = ({ size }: { size?: number }) => (
  <LineIcon size={size}>
    <path d="M12 4v11M7 10l5 5 5-5M5 20h14" />
  </LineIcon>
);

export const PlusIcon = ({ size }: { size?: number }) => (
  <LineIcon size={size}>
    <path d="M12 5v14M5 12h14" />
  </LineIcon>
);

export const ListIcon = ({ size }: { size?: number }) => (
  <LineIcon size={size}>
    <path d="M8 6h13M8 12h13M8 18h13M3 6h.01M3 12h.01M3 18h.01" />
  </LineIcon>
);

/** Four rounded squares: the tile view. */
export const GridIcon = ({ size }: { size?: number }) => (
  <LineIcon size={size}>
    <rect x="3" y="3" width="7" height="7" rx="1" />
    <rect x="14" y="3" width="7" height="7" rx="1" />
    <rect x="3" y="14" width="7" height="7" rx="1" />
    <rect x="14" y="14" width="7" height="7" rx="1" />
  </LineIcon>
);

/** A folder's outline (the knowledge panel's filled folder is its own). */
export const FolderLineIcon = ({ size }: { size?: number }) => (
  <LineIcon size={size}>
    <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
  </LineIcon>
);
