// The PDF toolbar's own icons: a magnifier with a minus or a plus (its download arrow is the shared one).
import { LineIcon } from '../../core/ui/icons';

export function ZoomOutIcon() {
  return (
    <LineIcon>
      <circle cx="11" cy="11" r="7" />
      <path d="M20 20l-4-4M8 11h6" />
    </LineIcon>
  );
}

export function ZoomInIcon() {
  return (
    <LineIcon>
      <circle cx="11" cy="11" r="7" />
      <path d="M20 20l-4-4M8 11h6M11 8v6" />
    </LineIcon>
  );
}

