// Line icons of the notification, task and skill screens.
import { LineIcon } from '../core/ui/icons';

export function ClockIcon({ size = 18 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <circle cx="12" cy="12" r="9" />
      <path d="M12 7v5l3 2" />
    </LineIcon>
  );
}

export function ChevronUpIcon({ size = 14 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <path d="M6 15l6-6 6 6" />
    </LineIcon>
  );
}

export function CloseIcon({ size = 16 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <path d="M18 6 6 18M6 6l12 12" />
    </LineIcon>
  );
}

export function SparkleIcon({ size = 18 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <path d="M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z" />
      <path d="M19 17l.7 1.8 1.8.7-1.8.7L19 22l-.7-1.8-1.8-.7 1.8-.7z" />
    </LineIcon>
  );
}

export function PencilIcon({ size = 16 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <path d="M4 20h4L19 9l-4-4L4 16z" />
    </LineIcon>
  );
}

export function TrashIcon({ size = 16 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3" />
    </LineIcon>
  );
}

export function UploadIcon({ size = 14 }: { size?: number }) {
  return (
    <LineIcon size={size}>
      <path d="M12 16V4M7 9l5-5 5 5M5 20h14" />
    </LineIcon>
  );
}
