// Files dropped onto the message list (the page's own drag and drop) and, in the desktop shell,
// files dropped onto the window from other programs become waiting attachments.
import { useEffect, useState, type RefObject } from 'react';
import { useWebviewDragDrop } from '../../desktop/dragDrop';
import { SOURCE_TAGS, addBrowserFiles, addLocalPaths } from './attachmentSources';

/**
 * `enabled` switches the window's drop path (off while the settings dialog is open); the list's
 * own drop works whenever the list can be reached.
 */
export function useAttachmentDrop(target: RefObject<HTMLElement | null>, enabled: boolean): { isDragging: boolean } {
  const [over, setOver] = useState(false);
  const { isDragging: overWindow } = useWebviewDragDrop((paths) => void addLocalPaths(paths, SOURCE_TAGS.windowDrop), enabled);

  useEffect(() => {
    const el = target.current;
    if (!el) return;
    const onDragOver = (e: DragEvent) => {
      e.preventDefault();
      setOver(true);
    };
    const onDragLeave = (e: DragEvent) => {
      // Moving onto a child of the list is no leaving.
      if (e.relatedTarget instanceof Node && el.contains(e.relatedTarget)) return;
      setOver(false);
    };
    const onDrop = (e: DragEvent) => {
      e.preventDefault();
      setOver(false);
      const files = Array.from(e.dataTransfer?.files ?? []);
      if (files.length > 0) void addBrowserFiles(files, SOURCE_TAGS.listDrop);
    };
    el.addEventListener('dragover', onDragOver);
    el.addEventListener('dragleave', onDragLeave);
    el.addEventListener('drop', onDrop);
    return () => {
      el.removeEventListener('dragover', onDragOver);
      el.removeEventListener('dragleave', onDragLeave);
      el.removeEventListener('drop', onDrop);
    };
  }, [target]);

  return { isDragging: over || overWindow };
}
