// A PDF the application holds as Base64 text or a blob, drawn page by page with its own toolbar.
export interface PdfPreviewProps {
  filename: string;
  data: string | Blob;
  mimeType: string;
  /** CSS length; "80vh" by default. */
  height?: string;
}

export function PdfPreview(props: PdfPreviewProps) {
  void props;
  return null;
}
