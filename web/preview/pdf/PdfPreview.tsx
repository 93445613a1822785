// A PDF the application holds as Base64 text or a blob: its pages in one scrolling column, with the
// page count, zoom and download. Pages are drawn only near the visible part (pageStack.ts).
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { base64ToBytes } from '../../desktop/base64';
import { hasHan } from '../../desktop/errorText';
import { saveBase64, saveBlob } from '../../desktop/save/save';
import { describePdfError, isEncryptionError, readPageSize, type PdfjsModule } from '../../file-viewer';
import '../styles/pdf.css';
import { DownloadIcon } from '../../core/ui/icons';
import { ZoomInIcon, ZoomOutIcon } from './icons';
import { createPageStack, type PageSize, type PdfDocument } from './pageStack';
import { devicePixelRatioOf, scrollForCentre, viewCentre, zoomIn, zoomLabel, zoomOut } from './pdfLayout';
import { loadPreviewPdfjs, previewDocumentParams } from './pdfWorkerSetup';

export interface PdfPreviewProps {
  filename: string;
  data: string | Blob;
  mimeType: string;
  /** CSS length; "80vh" by default. */
  height?: string;
}

type PdfLoadingTask = ReturnType<PdfjsModule['getDocument']>;

interface Opened {
  document: PdfDocument;
  /** Shared by the stacks of every scale: what one read stays read. */
  sizes: PageSize[];
  known: Set<number>;
}

export const PDF_PREVIEW_TEXTS = {
  loading: 'PDF 加载中...',
  failed: 'PDF 预览失败：',
  loadFailed: 'PDF 加载失败',
  passwordProtected: '该 PDF 已加密（受密码保护），请下载后使用密码打开。',
  downloadPdf: '下载 PDF',
  download: '下载',
  zoomIn: '放大',
  zoomOut: '缩小',
  pages: '页',
} as const;

function destroyQuietly(target: { destroy?(): unknown } | null): void {
  try {
    const result = target?.destroy?.();
    if (result instanceof Promise) result.catch(() => {});
  } catch {
    // A document that failed half-way may refuse; the view is gone either way.
  }
}

function isPasswordError(error: unknown): boolean {
  const name = typeof error === 'object' && error !== null && 'name' in error ? String((error as { name?: unknown }).name) : '';
  return name === 'PasswordException' || isEncryptionError(error);
}

function messageOf(error: unknown): string {
  if (error instanceof Error || (typeof error === 'object' && error !== null && 'message' in error)) {
    const message = (error as { message?: unknown }).message;
    return typeof message === 'string' ? message : '';
  }
  return typeof error === 'string' ? error : '';
}

/** The reason shown: our own Chinese text as it is; the library's or the decoder's English by its kind. */
function shownReason(error: unknown): string {
  // A locked file is no fault of the browser's: the library's password error is its own kind.
  if (isPasswordError(error)) return PDF_PREVIEW_TEXTS.passwordProtected;
  const message = messageOf(error);
  if (!message) return PDF_PREVIEW_TEXTS.loadFailed;
  return hasHan(message) ? message : describePdfError(error);
}

export function PdfPreview({ filename, data, mimeType, height = '80vh' }: PdfPreviewProps) {
  const [source, setSource] = useState(data);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [scale, setScale] = useState(1);
  const [opened, setOpened] = useState<Opened | null>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const pagesRef = useRef<HTMLDivElement>(null);
  // Text that did not decode is saved as it was given (the download still offers the data).
  const undecodable = useRef<string | null>(null);
  const kept = useRef<{ document: PdfDocument; centre: { x: number; y: number } } | null>(null);

  // New data starts over: zoom 100 %, no page count until the new document opens.
  if (source !== data) {
    setSource(data);
    setLoading(true);
    setError(null);
    setScale(1);
    setOpened(null);
  }

  useEffect(() => {
    let superseded = false;
    let task: PdfLoadingTask | null = null;
    let document: PdfDocument | null = null;
    let bytes: Uint8Array | null = null;
    let decodeError: unknown = null;
    if (typeof data === 'string') {
      try {
        bytes = base64ToBytes(data);
      } catch (e) {
        undecodable.current = data;
        decodeError = e;
      }
    }
    void (async () => {
      try {
        if (decodeError) throw decodeError;
        const pdfBytes = bytes ?? new Uint8Array(await (data as Blob).arrayBuffer());
        const pdfjs = await loadPreviewPdfjs();
        if (superseded) return;
        task = pdfjs.getDocument({ data: pdfBytes, ...previewDocumentParams() });
        document = await task.promise;
        if (superseded) return;
        // Laid out from the first page's size; the page stack reads the others after its first draw.
        const first = await readPageSize(document, 1);
        if (superseded) return;
        setOpened({ document, sizes: new Array<PageSize>(document.numPages).fill(first), known: new Set([0]) });
      } catch (e) {
        if (superseded) return;
        console.error('[PdfPreview] load failed:', e);
        setError(shownReason(e));
      }
      if (!superseded) setLoading(false);
    })();
    return () => {
      superseded = true;
      destroyQuietly(document);
      destroyQuietly(task);
    };
  }, [data]);

  useEffect(() => {
    const container = pagesRef.current;
    const root = bodyRef.current;
    if (!opened || !container || !root) return;
    const stack = createPageStack({
      document: opened.document,
      sizes: opened.sizes,
      known: opened.known,
      scale,
      container,
      root,
      pixelRatio: devicePixelRatioOf(window.devicePixelRatio),
    });
    // A zoom keeps the same place of the document in the middle of the view.
    const previous = kept.current;
    if (previous?.document === opened.document) {
      const { top, left } = scrollForCentre(previous.centre, root);
      root.scrollTop = top;
      root.scrollLeft = left;
    }
    return () => {
      kept.current = { document: opened.document, centre: viewCentre(root) };
      stack.destroy();
    };
  }, [opened, scale]);

  const download = async () => {
    try {
      if (typeof data !== 'string') await saveBlob(data, filename, mimeType);
      else if (undecodable.current === data) await saveBlob(data, filename, mimeType);
      else await saveBase64(data, filename, mimeType);
    } catch (e) {
      console.error('[PdfPreview] download failed:', e);
    }
  };

  const pageCount = opened?.document.numPages ?? 0;
  const style = { '--pdf-preview-height': height } as CSSProperties;

  return (
    <div className="pdf-preview" style={style}>
      <div className="pdf-preview-toolbar">
        <span className="pdf-preview-count">{pageCount > 0 ? `${pageCount} ${PDF_PREVIEW_TEXTS.pages}` : ''}</span>
        <button
          type="button"
          className="btn-icon"
          title={PDF_PREVIEW_TEXTS.zoomOut}
          aria-label={PDF_PREVIEW_TEXTS.zoomOut}
          onClick={() => setScale(zoomOut)}
        >
          <ZoomOutIcon />
        </button>
        <button
          type="button"
          className="btn-icon"
          title={PDF_PREVIEW_TEXTS.zoomIn}
          aria-label={PDF_PREVIEW_TEXTS.zoomIn}
          onClick={() => setScale(zoomIn)}
        >
          <ZoomInIcon />
        </button>
        <span className="pdf-preview-zoom">{zoomLabel(scale)}</span>
        <span className="pdf-preview-spacer" />
        <button
          type="button"
          className="btn-icon"
          title={PDF_PREVIEW_TEXTS.download}
          aria-label={PDF_PREVIEW_TEXTS.download}
          onClick={() => void download()}
        >
          <DownloadIcon />
        </button>
      </div>
      <div className="pdf-preview-body" ref={bodyRef}>
        {loading && <div className="pdf-preview-loading">{PDF_PREVIEW_TEXTS.loading}</div>}
        {error !== null && (
          <div className="pdf-preview-error" role="alert">
            <span className="pdf-preview-error-text">
              {PDF_PREVIEW_TEXTS.failed}
              {error}
            </span>
            <button type="button" className="pdf-preview-error-download" onClick={() => void download()}>
              {PDF_PREVIEW_TEXTS.downloadPdf}
            </button>
          </div>
        )}
        <div className="pdf-preview-pages" ref={pagesRef} />
      </div>
    </div>
  );
}
