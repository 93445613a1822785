import { FullWindowFrame } from '../../core/frame/FullWindowFrame';

export interface ArtifactsPanelProps {
  isOpen: boolean;
  onClose: () => void;
  isFullscreen: boolean;
}

export function ArtifactsPanel({ isOpen, onClose, isFullscreen }: ArtifactsPanelProps) {
  if (!isOpen) return null;
  return (
    <FullWindowFrame title="我的作品" onClose={onClose} isFullscreen={isFullscreen}>
      {null}
    </FullWindowFrame>
  );
}
