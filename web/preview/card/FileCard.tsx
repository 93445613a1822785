// How a message shows a file: an image tile, a video tile or a compact card, each opening the
// preview modal or the media player.
import { useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { toast } from '../../core/notices/toast';
import { errorText } from '../../desktop/errorText';
import { saveBase64, saveBlob } from '../../desktop/save/save';
import { isDesktopShell } from '../../desktop/shell';
import { FileTypeIcon } from '../FileTypeIcon';
import { base64ToBlob, fileIconFor, isLargeForPreview } from '../fileTypes';
import { DownloadIcon, EyeIcon, PlayIcon } from '../media/icons';
import { FilePreviewModal, MediaPreviewModal } from '../modal/lazyPanels';
import { collectMessageImages } from '../modal/messageImages';
import { openPreviewCopy } from '../modal/previewCopy';
import type { ImageGroup } from '../modal/types';
import {
  cardKind,
  cardSize,
  cardSource,
  fetchCardFile,
  fetchCardPreview,
  formatCardTime,
  isEmptyContent,
  isMediaType,
  mediaMenuTarget,
  type MediaMenuTarget,
} from './cardRules';
import { VideoTile } from './VideoTile';
import '../styles/card.css';

export type { MediaMenuTarget } from './cardRules';

export interface FileCardProps {
  filename: string;
  mimeType: string;
  fileSize?: number;
  localFile?: File;
  fallbackUrls?: string[];
  /** Base64 content, or an http(s) link. */
  data?: string;
  url?: string;
  poster?: string;
  timestamp?: number | string | Date;
  onImageContextMenu?: (event: MouseEvent, reference: string) => void;
  onMediaContextMenu?: (event: MouseEvent, target: MediaMenuTarget) => void;
}

const NO_CONTENT = '没有可用的文件内容（原文件可能已过期，请重新上传）';

/** An object URL of `blob` while it is the one given; revoked when it changes or the caller goes. */
function useObjectUrl(blob: Blob | null): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    if (!blob) {
      setUrl(null);
      return;
    }
    const made = URL.createObjectURL(blob);
    setUrl(made);
    return () => URL.revokeObjectURL(made);
  }, [blob]);
  return url;
}

function decodeBase64(base64: string, mimeType: string): Blob | null {
  if (!base64) return null;
  try {
    return base64ToBlob(base64, mimeType);
  } catch {
    return null;
  }
}

function stop(event: MouseEvent) {
  event.stopPropagation();
}

export function FileCard(props: FileCardProps) {
  const { filename, mimeType, fileSize, localFile, fallbackUrls, data, url, poster, timestamp, onImageContextMenu, onMediaContextMenu } = props;
  const source = useMemo(() => cardSource(data, url), [data, url]);
  const kind = cardKind(mimeType);
  const media = isMediaType(mimeType);

  const [open, setOpen] = useState(false);
  const [loaded, setLoaded] = useState<File | null>(null);
  const [mediaAddress, setMediaAddress] = useState('');
  const [group, setGroup] = useState<ImageGroup | null>(null);
  // The length a reply announced for a file whose size the card did not know.
  const [replySize, setReplySize] = useState<number | undefined>(undefined);
  const fetching = useRef(false);
  const mediaUrl = useRef<string | null>(null);
  const imgRef = useRef<HTMLImageElement>(null);

  const empty = isEmptyContent(data, url, localFile, fallbackUrls, fileSize);
  const size = empty ? 0 : (cardSize(fileSize, localFile, source.base64) ?? replySize);
  const large = isLargeForPreview(filename, size);

  // Only tiles show the content itself; a compact card decodes it when it is opened.
  const decoded = useMemo(() => (kind === 'other' ? null : decodeBase64(source.base64, mimeType)), [kind, source, mimeType]);
  const objectUrl = useObjectUrl(decoded);
  const displayAddress = source.remote ? source.reference : objectUrl;

  useEffect(
    () => () => {
      if (mediaUrl.current) URL.revokeObjectURL(mediaUrl.current);
    },
    [],
  );

  const download = async () => {
    if (source.remote) {
      try {
        await saveBlob(await fetchCardFile(source.reference), filename, mimeType);
      } catch (err) {
        toast.error(`下载失败：${errorText(err)}`);
      }
    } else if (source.base64) {
      await saveBase64(source.base64, filename, mimeType);
    } else if (localFile) {
      await saveBlob(localFile, filename, mimeType);
    } else if (empty) {
      await saveBlob(new Blob([], { type: mimeType }), filename, mimeType);
    } else {
      toast.error(`下载失败：${NO_CONTENT}`);
    }
  };

  const openNative = async () => {
    toast.info('正在准备文件…');
    try {
      let blob: Blob;
      if (source.remote) blob = await fetchCardFile(source.reference);
      else if (source.base64) blob = base64ToBlob(source.base64, mimeType);
      else if (localFile) blob = localFile;
      else throw new Error(NO_CONTENT);
      await openPreviewCopy(new File([blob], filename, { type: mimeType }));
    } catch (err) {
      toast.error(`打开失败：${errorText(err)}`);
    }
  };

  const fetchForPreview = () => {
    if (fetching.current) return;
    fetching.current = true;
    fetchCardPreview(source.reference, filename, size === undefined)
      .then((result) => {
        if ('largeSize' in result) setReplySize(result.largeSize);
        else setLoaded(new File([result.blob], filename, { type: mimeType }));
      })
      // The modal keeps its loading line; the download reports what went wrong.
      .catch(() => {})
      .finally(() => {
        fetching.current = false;
      });
  };

  const preview = () => {
    if (empty) {
      // Nothing to fetch or play: the modal says the file is empty.
      if (!loaded) setLoaded(new File([], filename, { type: mimeType }));
    } else if (media) {
      if (!mediaAddress) {
        const content = source.remote ? null : (decoded ?? decodeBase64(source.base64, mimeType));
        if (source.remote) setMediaAddress(source.reference);
        else if (content) {
          mediaUrl.current = URL.createObjectURL(content);
          setMediaAddress(mediaUrl.current);
        }
      }
    } else if (localFile) {
      if (!loaded) setLoaded(localFile);
    } else if (source.remote) {
      if (!large && !loaded) fetchForPreview();
    } else if (source.base64 && !large && !loaded) {
      const content = decoded ?? decodeBase64(source.base64, mimeType);
      if (content) setLoaded(new File([content], filename, { type: mimeType }));
    }
    setOpen(true);
  };

  const openImage = () => {
    const found = imgRef.current ? collectMessageImages(imgRef.current) : null;
    if (found) setGroup(found);
    else preview();
  };

  const mediaMenu = (event: MouseEvent) => {
    if (!onMediaContextMenu) return;
    event.preventDefault();
    event.stopPropagation();
    onMediaContextMenu(event, mediaMenuTarget(filename, mimeType, source));
  };

  const imageMenu = (event: MouseEvent) => {
    if (!onImageContextMenu) return;
    event.preventDefault();
    event.stopPropagation();
    onImageContextMenu(event, source.reference);
  };

  let viewer = null;
  if (open && media && mediaAddress) {
    viewer = <MediaPreviewModal filename={filename} mimeType={mimeType} src={mediaAddress} onClose={() => setOpen(false)} />;
  } else if (open) {
    viewer = (
      <FilePreviewModal
        filename={filename}
        mimeType={mimeType}
        previewBlob={loaded ?? localFile ?? null}
        fileSize={size}
        localFile={localFile}
        data={source.base64 || undefined}
        sourceUrl={source.remote ? source.reference : undefined}
        fallbackUrls={fallbackUrls}
        onDownload={download}
        onOpenNative={isDesktopShell() ? openNative : undefined}
        onClose={() => setOpen(false)}
      />
    );
  }
  const gallery = group && (
    <FilePreviewModal
      filename={group.items[group.index]?.name ?? filename}
      mimeType="image/jpeg"
      previewBlob={null}
      imageGroup={group}
      onClose={() => setGroup(null)}
    />
  );

  const downloadButton = (
    <button type="button" title="下载" aria-label="下载" onClick={(event) => { stop(event); void download(); }}>
      <DownloadIcon />
    </button>
  );

  if (kind === 'image') {
    return (
      <div className="md-img-wrap">
        <div className="md-img-box" onClick={openImage} onContextMenu={imageMenu}>
          {displayAddress && <img ref={imgRef} src={displayAddress} alt={filename} data-msg-img="" />}
          <div className="md-img-actions">
            <button type="button" title="预览" aria-label="预览" onClick={(event) => { stop(event); preview(); }}>
              <EyeIcon />
            </button>
            {downloadButton}
          </div>
        </div>
        {viewer}
        {gallery}
      </div>
    );
  }

  if (kind === 'video') {
    return (
      <div className="md-img-wrap">
        <VideoTile
          key={displayAddress ?? ''}
          filename={filename}
          src={displayAddress ? displayAddress + (source.remote ? '#t=0.1' : '') : undefined}
          poster={poster}
          onOpen={preview}
          onContextMenu={mediaMenu}
        >
          {downloadButton}
        </VideoTile>
        {viewer}
      </div>
    );
  }

  const time = formatCardTime(timestamp);
  return (
    <>
    <div className="event-item file-card" onContextMenu={mediaMenu}>
      <div className="file-card-main" title={media ? '点击播放' : '点击预览'} onClick={preview}>
        <FileTypeIcon icon={fileIconFor(filename)} size={32} className="file-card-icon" />
        <div className="file-card-text">
          <div className="file-card-name">{filename}</div>
          {time && <div className="file-card-time">文档创建时间：{time}</div>}
        </div>
      </div>
      <button type="button" className="btn-icon" title={media ? '播放' : '预览'} aria-label={media ? '播放' : '预览'} onClick={preview}>
        {media ? <PlayIcon size={16} /> : <EyeIcon />}
      </button>
      <button type="button" className="btn-icon" title="下载" aria-label="下载" onClick={() => void download()}>
        <DownloadIcon />
      </button>
    </div>
    {viewer}
    </>
  );
}
