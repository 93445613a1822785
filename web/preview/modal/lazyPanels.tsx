// The preview panels as the pages use them: each is a chunk of its own, fetched the first time a
// file is opened, so that a message list with files carries none of the renderers' code.
import { lazy, memo, Suspense } from 'react';
import type { MediaPreviewModalProps } from '../media/MediaPreviewModal';
import type { FilePreviewModalProps } from './types';

const FilePanel = lazy(() => import('./FilePreviewModal').then((m) => ({ default: m.FilePreviewModal })));
const MediaPanel = lazy(() => import('../media/MediaPreviewModal').then((m) => ({ default: m.MediaPreviewModal })));

// While the chunk loads nothing shows: the panel covers the page a moment later.
export const FilePreviewModal = memo(function FilePreviewModal(props: FilePreviewModalProps) {
  return (
    <Suspense fallback={null}>
      <FilePanel {...props} />
    </Suspense>
  );
});

export function MediaPreviewModal(props: MediaPreviewModalProps) {
  return (
    <Suspense fallback={null}>
      <MediaPanel {...props} />
    </Suspense>
  );
}
