// The application's one in-app viewer for a file that is not audio or video: a sheet from the right
// that picks the file's view, finds its bytes and offers share, download and the default application.
import { Suspense, lazy, memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type SyntheticEvent } from 'react';
import { createPortal } from 'react-dom';
import { isServiceAddress } from '../../core/api/serviceAddress';
import { toast } from '../../core/notices/toast';
import { saveBlob } from '../../desktop/save/save';
import { errorText } from '../../desktop/errorText';
import { fetchAsFile, openUrl, systemShare } from '../../desktop/share';
import { isDesktopShell } from '../../desktop/shell';
import { FileTypeIcon } from '../FileTypeIcon';
import { fileIconFor } from '../fileTypes';
import { PdfPreview } from '../pdf/PdfPreview';
import { classifyPreviewFile } from './classify';
import { BODY_HEIGHT, EngineView } from './EngineView';
import { showImage, type GalleryView } from './gallery';
import { openHtmlInBrowser } from './htmlWindow';
import { ImageGallery } from './ImageGallery';
import { PausePanel } from './PausePanel';
import { openPreviewCopy } from './previewCopy';
import { hasInlineData, resolvePreviewFile, type PreviewSources } from './resolveFile';
import type { FilePreviewModalProps } from './types';
import '../styles/modal.css';

export type { FilePreviewModalProps, ImageGroup, ImageGroupItem } from './types';
export { collectMessageImages } from './messageImages';
export { openPreviewCopy } from './previewCopy';
export { makePreviewToolbar, previewToolbarOptions } from './previewToolbar';

// The archive browsers bring their libraries along only when an archive is shown.
const ZipPreview = lazy(() => import('../archive/ZipPreview'));
const ArchivePreview = lazy(() => import('../archive/ArchivePreview'));

type BusyAction = 'download' | 'open';

const EMPTY_FILE_NOTICE = '文件为空，无法预览';

// What the user reads of a failure: our own or the service's Chinese text, else a plain one.
const messageOf = (err: unknown) => errorText(err, '请稍后重试');
const cancel = (event: SyntheticEvent) => event.preventDefault();

/** The file as `filename` with `mimeType`, whatever it was called where it came from. */
const named = (blob: Blob, filename: string, mimeType: string) => new File([blob], filename, { type: mimeType || blob.type });

/** What the sheet shows for one file; remounted when the file's name changes, which resets it all. */
function PreviewSheet(props: FilePreviewModalProps) {
  const { filename, mimeType, previewBlob, fileSize, data, sourceUrl, imageGroup, onClose } = props;
  const kind = classifyPreviewFile(filename, mimeType, fileSize);

  const [forcedOnline, setForcedOnline] = useState(false);
  const [loadedFile, setLoadedFile] = useState<Blob | null>(null);
  const [loading, setLoading] = useState(false);
  const [zipFile, setZipFile] = useState<Blob | null>(null);
  const [zipError, setZipError] = useState('');
  const [archiveFile, setArchiveFile] = useState<Blob | null>(null);
  const [archiveError, setArchiveError] = useState('');
  const [nestedFile, setNestedFile] = useState<File | null>(null);
  const [busy, setBusy] = useState<BusyAction | null>(null);
  const busyRef = useRef<BusyAction | null>(null);
  const [htmlMode, setHtmlMode] = useState<'rendered' | 'source'>('rendered');
  const [htmlUrl, setHtmlUrl] = useState('');
  const [gallery, setGallery] = useState<GalleryView>({ index: imageGroup?.index ?? 0, zoom: 1, rotation: 0 });

  // Read by the actions at the moment they run.
  const sources = useRef<PreviewSources>({ ...props, loadedFile });
  sources.current = { ...props, loadedFile };
  const resolve = useCallback(() => resolvePreviewFile(sources.current), []);

  const groupIndex = imageGroup?.index;
  const groupSize = imageGroup?.items.length ?? 0;
  useEffect(() => {
    if (groupIndex !== undefined) setGallery((view) => showImage(view, groupIndex, groupSize));
  }, [groupIndex, groupSize]);

  const held = kind.large && !forcedOnline;
  const needsZip = kind.zip && !held && !zipFile;
  const needsArchive = kind.archive && !held && !archiveFile;
  useEffect(() => {
    if (!needsZip && !needsArchive) return;
    let current = true;
    const setError = needsZip ? setZipError : setArchiveError;
    const setFile = needsZip ? setZipFile : setArchiveFile;
    setError('');
    resolve().then(
      (file) => current && setFile(file),
      // Nothing is parsed here: a failure is a fetch's, never a damaged file.
      (err: unknown) => current && setError(errorText(err, '文件读取失败')),
    );
    return () => {
      current = false;
    };
  }, [needsZip, needsArchive, resolve]);

  // An HTML file the caller holds is shown from an address of its own, as a page.
  useEffect(() => {
    if (!kind.html || !previewBlob) return;
    const page = previewBlob.type === 'text/html' ? previewBlob : new File([previewBlob], (previewBlob as File).name || 'preview.html', { type: 'text/html' });
    const url = URL.createObjectURL(page);
    setHtmlUrl(url);
    return () => {
      URL.revokeObjectURL(url);
      setHtmlUrl('');
    };
  }, [kind.html, previewBlob]);

  const guarded = async (action: BusyAction, work: () => Promise<void>) => {
    if (busyRef.current) return;
    busyRef.current = action;
    setBusy(action);
    try {
      await work();
    } finally {
      busyRef.current = null;
      setBusy(null);
    }
  };

  const downloadSteps = async () => {
    try {
      if (props.onDownload) await props.onDownload();
      else await saveBlob(await resolve(), filename, mimeType);
    } catch (err) {
      toast.error(`下载失败：${messageOf(err)}`);
    }
  };

  const download = () => guarded('download', downloadSteps);

  const openNative = () =>
    guarded('open', async () => {
      if (props.onOpenNative) {
        try {
          await props.onOpenNative();
        } catch (err) {
          toast.error(`打开失败：${messageOf(err)}`);
        }
        return;
      }
      if (!isDesktopShell()) {
        await downloadSteps();
        return;
      }
      try {
        toast.info('正在准备文件…');
        await openPreviewCopy(named(await resolve(), filename, mimeType));
      } catch (err) {
        toast.error(`打开失败：${messageOf(err)}`);
      }
    });

  const continueOnline = async () => {
    setForcedOnline(true);
    // An archive is fetched by its browser's loading; anything else the caller does not hold, here.
    if (kind.zip || kind.archive || previewBlob || loadedFile || !(sourceUrl || data)) return;
    setLoading(true);
    try {
      setLoadedFile(await resolve());
    } catch (err) {
      setForcedOnline(false);
      toast.error(`加载失败：${messageOf(err)}`);
    } finally {
      setLoading(false);
    }
  };

  const openExternally = async () => {
    try {
      if (sourceUrl) {
        if (isServiceAddress(sourceUrl)) await openNative();
        else await openUrl(sourceUrl);
      } else if (isDesktopShell()) {
        // The real bytes, as every other action gets them.
        await openPreviewCopy(named(await resolve(), filename, mimeType));
      } else if (htmlUrl && previewBlob) {
        await openHtmlInBrowser(previewBlob, filename);
      }
    } catch (err) {
      toast.error(`打开失败：${messageOf(err)}`);
    }
  };

  const items = imageGroup?.items;
  const current = items?.[gallery.index];

  const share = async () => {
    if (current) {
      let file: File | undefined;
      try {
        file = await fetchAsFile(current.src, current.name);
      } catch {
        file = undefined;
      }
      await systemShare({ file, url: /^https?:\/\//i.test(current.src) ? current.src : undefined, title: current.name });
      return;
    }
    const file = previewBlob ? (previewBlob instanceof File ? previewBlob : named(previewBlob, filename, mimeType)) : undefined;
    await systemShare({ file, url: sourceUrl, title: filename });
  };

  const downloadImage = async () => {
    if (!current) return;
    try {
      const reply = await fetch(current.src, { credentials: 'omit' });
      // An error page is not the picture: nothing is saved, and nothing is said.
      if (!reply.ok) return;
      await saveBlob(await reply.blob(), current.name, reply.headers.get('content-type') || 'image/jpeg');
    } catch {
      // Silent by design.
    }
  };

  const shown = previewBlob ?? loadedFile;
  // Zero bytes say nothing to any view: no renderer or archive reader gets them.
  const atHand = shown ?? zipFile ?? archiveFile;
  let body;
  if (items) {
    body = <ImageGallery items={items} view={gallery} onView={setGallery} />;
  } else if (atHand?.size === 0) {
    body = <div className="file-preview-loading file-preview-empty">{EMPTY_FILE_NOTICE}</div>;
  } else if (held) {
    body = <PausePanel filename={filename} fileSize={fileSize} busy={busy} loading={loading} onDownload={download} onOpen={openNative} onContinue={continueOnline} />;
  } else if (kind.zip && zipFile) {
    body = (
      <Suspense fallback={<div className="file-preview-loading">正在读取压缩包…</div>}>
        <ZipPreview file={zipFile} onOpenFile={setNestedFile} />
      </Suspense>
    );
  } else if (kind.archive && archiveFile) {
    body = (
      <Suspense fallback={<div className="file-preview-loading">正在读取压缩包…</div>}>
        <ArchivePreview file={archiveFile} onOpenFile={setNestedFile} />
      </Suspense>
    );
  } else if (kind.zip) {
    body = <div className="file-preview-loading">{zipError ? `ZIP 加载失败：${zipError}` : '正在读取压缩包…'}</div>;
  } else if (kind.archive) {
    body = <div className="file-preview-loading">{archiveError ? `压缩包加载失败：${archiveError}` : '正在读取压缩包…'}</div>;
  } else if (kind.pdf && hasInlineData(data)) {
    body = <PdfPreview filename={filename} data={data} mimeType={mimeType} height={BODY_HEIGHT} />;
  } else if (kind.html && htmlMode === 'rendered' && htmlUrl) {
    // An opaque origin: the page's scripts run, but reach neither the application's storage nor the shell.
    body = <iframe className="file-preview-html" src={htmlUrl} sandbox="allow-scripts allow-forms allow-modals" title={filename} />;
  } else if (loading) {
    body = <div className="file-preview-loading">加载中...</div>;
  } else if (shown) {
    body = <EngineView file={shown} filename={filename} mimeType={mimeType} search={!kind.image} />;
  } else {
    body = <div className="file-preview-loading">加载中...</div>;
  }

  const title = current ? current.name : filename;
  const showOpen = kind.html || !!sourceUrl;
  return (
    <>
      <div className="file-preview-header">
        <FileTypeIcon icon={fileIconFor(title)} size={18} />
        <div className="file-preview-title" title={title}>
          {title}
        </div>
        {kind.html && previewBlob && !items && (
          <div className="preview-html-switch" role="tablist">
            <button type="button" role="tab" aria-selected={htmlMode === 'rendered'} className={htmlMode === 'rendered' ? 'active' : undefined} title="渲染显示" onClick={() => setHtmlMode('rendered')}>
              渲染
            </button>
            <button type="button" role="tab" aria-selected={htmlMode === 'source'} className={htmlMode === 'source' ? 'active' : undefined} title="查看源码" onClick={() => setHtmlMode('source')}>
              源码
            </button>
          </div>
        )}
        <button type="button" className="file-preview-close" title="分享" aria-label="分享" onClick={() => void share()}>
          <svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
            <circle cx="18" cy="5" r="3" /><circle cx="6" cy="12" r="3" /><circle cx="18" cy="19" r="3" /><path d="M8.6 13.5l6.8 4M15.4 6.5l-6.8 4" />
          </svg>
        </button>
        {showOpen && (
          <button type="button" className="file-preview-close" title={kind.html ? '在默认浏览器打开' : '在默认应用打开'} aria-label="在默认浏览器打开" onClick={() => void openExternally()}>
            <svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
              <path d="M14 4h6v6M20 4l-9 9M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5" />
            </svg>
          </button>
        )}
        <div className="file-preview-actions">
          {current && (
            <button type="button" className="file-preview-close" title="下载" aria-label="下载" onClick={() => void downloadImage()}>
              <svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
                <path d="M12 4v11M7 10l5 5 5-5M5 20h14" />
              </svg>
            </button>
          )}
          <button type="button" className="file-preview-close" title="关闭" aria-label="关闭" onClick={onClose}>
            <svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
              <path d="M6 6l12 12M18 6L6 18" />
            </svg>
          </button>
        </div>
      </div>
      <div className="file-preview-body" onContextMenu={cancel}>
        {body}
      </div>
      {nestedFile && (
        <FilePreviewModal
          filename={nestedFile.name}
          mimeType={nestedFile.type || 'application/octet-stream'}
          previewBlob={nestedFile}
          fileSize={nestedFile.size}
          onClose={() => setNestedFile(null)}
        />
      )}
    </>
  );
}

// The sheets open now, the topmost last: Escape closes that one only (a file opened from an
// archive lies over the archive's sheet).
const openSheets: object[] = [];

export const FilePreviewModal = memo(function FilePreviewModal(props: FilePreviewModalProps) {
  const { onClose } = props;
  const onCloseRef = useRef(onClose);
  useEffect(() => {
    onCloseRef.current = onClose;
  });

  // A layout effect: its cleanup runs as the sheet leaves, so the next Escape reaches the sheet
  // below at once (a passive effect's cleanup may wait for the next frame).
  useLayoutEffect(() => {
    const sheet = {};
    openSheets.push(sheet);
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented || openSheets.at(-1) !== sheet) return;
      event.preventDefault();
      onCloseRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      openSheets.splice(openSheets.indexOf(sheet), 1);
    };
  }, []);

  // No context menu of the page's own over a preview: the browser's would offer the file's address.
  useEffect(() => {
    const onMenu = (event: Event) => {
      event.preventDefault();
      event.stopPropagation();
    };
    document.addEventListener('contextmenu', onMenu, true);
    return () => document.removeEventListener('contextmenu', onMenu, true);
  }, []);

  const onOverlay = useMemo(
    () => (event: MouseEvent) => {
      // A nested sheet's backdrop closes that sheet only.
      event.stopPropagation();
      onClose();
    },
    [onClose],
  );

  return createPortal(
    <div className="file-preview-overlay" onClick={onOverlay} onContextMenu={cancel}>
      <div className="file-preview-modal" role="dialog" aria-modal="true" aria-label={props.filename} onClick={(e) => e.stopPropagation()} onContextMenu={cancel}>
        <PreviewSheet key={props.filename} {...props} />
      </div>
    </div>,
    document.body,
  );
});
