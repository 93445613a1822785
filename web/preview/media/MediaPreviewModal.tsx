// Plays one audio or video file in a centred dialog with its own controls.
export interface MediaPreviewModalProps {
  filename: string;
  mimeType: string;
  src: string;
  onClose: () => void;
}

export function MediaPreviewModal(props: MediaPreviewModalProps) {
  void props;
  return null;
}
