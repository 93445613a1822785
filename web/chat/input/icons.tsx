// The input area's line icons; they take the text colour of their button.
import { LineIcon } from '../../core/ui/icons';

interface IconProps {
  size: number;
}

export function PaperclipIcon({ size }: IconProps) {
  return (
    <LineIcon size={size}>
      <path d="M21.44 11.05l-9.19 9.19a6 6 0 0 1-8.49-8.49l9.19-9.19a4 4 0 0 1 5.66 5.66l-9.2 9.19a2 2 0 0 1-2.83-2.83l8.49-8.48" />
    </LineIcon>
  );
}

export function CrossIcon({ size }: IconProps) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.5" strokeLinecap="round" aria-hidden="true">
      <path d="M18 6 6 18M6 6l12 12" />
    </svg>
  );
}

export function SendIcon({ size }: IconProps) {
  return (
    <LineIcon size={size}>
      <path d="M22 2 11 13M22 2l-7 20-4-9-9-4 20-7z" />
    </LineIcon>
  );
}
