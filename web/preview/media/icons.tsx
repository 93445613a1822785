// Line icons of the media player and the file card, drawn in the current text colour.
import type { ReactNode } from 'react';

function Icon({ size = 18, children }: { size?: number; children: ReactNode }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2"
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      {children}
    </svg>
  );
}

export const PlayIcon = ({ size }: { size?: number }) => (
  <Icon size={size}><path d="M7 4.5v15l12-7.5z" fill="currentColor" /></Icon>
);
export const PauseIcon = ({ size }: { size?: number }) => (
  <Icon size={size}><rect x="6" y="4.5" width="4" height="15" rx="1" fill="currentColor" /><rect x="14" y="4.5" width="4" height="15" rx="1" fill="currentColor" /></Icon>
);
export const VolumeIcon = () => (
  <Icon><path d="M4 9.5h3.5L12 5.5v13l-4.5-4H4z" /><path d="M15.5 9a4 4 0 0 1 0 6" /><path d="M18.5 6.5a7.5 7.5 0 0 1 0 11" /></Icon>
);
export const VolumeMutedIcon = () => (
  <Icon><path d="M4 9.5h3.5L12 5.5v13l-4.5-4H4z" /><path d="M16 9.5l5 5" /><path d="M21 9.5l-5 5" /></Icon>
);
export const FullscreenIcon = () => (
  <Icon><path d="M4 9V4h5" /><path d="M20 9V4h-5" /><path d="M4 15v5h5" /><path d="M20 15v5h-5" /></Icon>
);
export const ExitFullscreenIcon = () => (
  <Icon><path d="M9 4v5H4" /><path d="M15 4v5h5" /><path d="M9 20v-5H4" /><path d="M15 20v-5h5" /></Icon>
);
export const ShareIcon = () => (
  <Icon size={16}><circle cx="18" cy="5" r="2.5" /><circle cx="6" cy="12" r="2.5" /><circle cx="18" cy="19" r="2.5" /><path d="M8.2 10.8l7.6-4.4" /><path d="M8.2 13.2l7.6 4.4" /></Icon>
);
export const CloseIcon = () => (
  <Icon size={16}><path d="M6 6l12 12" /><path d="M18 6L6 18" /></Icon>
);
export const EyeIcon = ({ size = 16 }: { size?: number }) => (
  <Icon size={size}><path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z" /><circle cx="12" cy="12" r="3" /></Icon>
);
export const DownloadIcon = ({ size = 16 }: { size?: number }) => (
  <Icon size={size}><path d="M12 4v11" /><path d="M7 10.5l5 5 5-5" /><path d="M5 20h14" /></Icon>
);
