import { FullWindowFrame } from '../core/frame/FullWindowFrame';

export interface KnowledgePanelProps {
  isOpen: boolean;
  onClose: () => void;
  isFullscreen: boolean;
  initialFolderId: string | null;
}

export function KnowledgePanel({ isOpen, onClose, isFullscreen }: KnowledgePanelProps) {
  if (!isOpen) return null;
  return (
    <FullWindowFrame title="知识库" onClose={onClose} isFullscreen={isFullscreen}>
      {null}
    </FullWindowFrame>
  );
}
