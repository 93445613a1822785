import { useEffect, useRef, useState } from 'react';
import { listen } from './shell';

/** What the shell reports while files from another program are dragged over the window. */
export interface DragDropPayload {
  type: 'enter' | 'over' | 'leave' | 'drop';
  /** Absolute paths of the dragged files and folders. */
  paths?: string[];
}

function pathsOf(payload: DragDropPayload): string[] {
  return Array.isArray(payload.paths) ? payload.paths.filter((p): p is string => typeof p === 'string') : [];
}

/**
 * Files dropped onto the window from the system, as absolute paths. `isDragging` is true while
 * such a drag is over the window. Outside the shell no event arrives and nothing happens.
 */
export function useWebviewDragDrop(onDrop: (paths: string[]) => void, enabled = true): { isDragging: boolean } {
  const [isDragging, setDragging] = useState(false);
  // The latest callback and flag, so that changing them needs no new subscription.
  const onDropRef = useRef(onDrop);
  const enabledRef = useRef(enabled);
  useEffect(() => {
    onDropRef.current = onDrop;
    enabledRef.current = enabled;
  });

  useEffect(() => {
    let stop = () => {};
    try {
      stop = listen<DragDropPayload>('drag-drop', (payload) => {
        if (!enabledRef.current || typeof payload !== 'object' || payload === null) return;
        switch (payload.type) {
          case 'enter':
          case 'over':
            setDragging(true);
            break;
          case 'leave':
            setDragging(false);
            break;
          case 'drop':
            setDragging(false);
            onDropRef.current(pathsOf(payload));
            break;
        }
      });
    } catch {
      // Without the shell's events there is nothing to hear.
    }
    return () => stop();
  }, []);

  return { isDragging };
}
