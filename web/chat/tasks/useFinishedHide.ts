// A panel hides by itself 2 seconds after its last open item finished.
import { useEffect, useRef, useState } from 'react';

export const HIDE_AFTER_FINISH_MS = 2000;

/** Whether the panel is hidden, given whether any of its items is open now. */
export function useFinishedHide(hasOpen: boolean): boolean {
  // Mounted with nothing open: hidden at once, no finished list to show.
  const [hidden, setHidden] = useState(!hasOpen);
  const seenOpen = useRef(hasOpen);

  useEffect(() => {
    if (hasOpen) {
      seenOpen.current = true;
      setHidden(false);
      return undefined;
    }
    if (!seenOpen.current) return undefined;
    const timer = setTimeout(() => setHidden(true), HIDE_AFTER_FINISH_MS);
    return () => clearTimeout(timer);
  }, [hasOpen]);

  // Shown again at once when work opens; the effect above then settles the state.
  return hidden && !hasOpen;
}
