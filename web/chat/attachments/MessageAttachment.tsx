// One attachment of a sent message: a picture, a playable audio or video tile, or a file card.
import { useEffect, useRef, useState, type MouseEvent, type SyntheticEvent } from 'react';
import { getCachedAttachmentFile, type Attachment } from '../../conversation';
import { useAuthStore } from '../../core/session/authStore';
import {
  base64ToBlob,
  collectMessageImages,
  DEFAULT_VIDEO_POSTER_URL,
  FileCard,
  FilePreviewModal,
  MediaPreviewModal,
  type ImageGroup,
  type MediaMenuTarget,
} from '../../preview';
import { dataUrlToBlob, fetchBlob } from '../message/clipboard';
import { MusicIcon, PlayIcon } from '../message/icons';
import '../styles/attachment.css';
import {
  attachmentDataUrl,
  effectiveType,
  fallbackAddresses,
  inlineData,
  isImageAttachment,
  isMediaType,
  remoteSource,
} from './attachmentContent';

export interface MessageAttachmentProps {
  attachment: Attachment;
  conversationId?: string;
  onImageContextMenu?: (event: MouseEvent, reference: string) => void;
  onMediaContextMenu?: (event: MouseEvent, target: MediaMenuTarget) => void;
}

export function MessageAttachment({ attachment, conversationId, onImageContextMenu, onMediaContextMenu }: MessageAttachmentProps) {
  const type = effectiveType(attachment);
  if (isImageAttachment(attachment)) {
    return <AttachmentImage attachment={attachment} conversationId={conversationId} onContextMenu={onImageContextMenu} />;
  }
  if (isMediaType(type)) return <MediaTile attachment={attachment} onContextMenu={onMediaContextMenu} />;
  const localFile = attachment.file ?? (conversationId ? getCachedAttachmentFile(conversationId, attachment.name) : undefined);
  return (
    <FileCard
      filename={attachment.name}
      mimeType={type}
      fileSize={attachment.size}
      localFile={localFile}
      fallbackUrls={fallbackAddresses(attachment, conversationId)}
      data={inlineData(attachment)}
      url={remoteSource(attachment, conversationId) || undefined}
    />
  );
}

/** The object URL of a fetched picture; fetched again when the address or the token changes. */
function useFetchedPicture(remote: string, wanted: boolean): string | null {
  const token = useAuthStore((s) => s.token);
  const [picture, setPicture] = useState<{ key: string; url: string } | null>(null);
  const key = `${token ?? ''}\n${remote}`;
  useEffect(() => {
    if (!wanted || remote === '') return undefined;
    let current = true;
    let objectUrl: string | null = null;
    fetchBlob(remote)
      .then((blob) => {
        if (!current) return;
        objectUrl = URL.createObjectURL(blob);
        setPicture({ key, url: objectUrl });
      })
      .catch(() => {
        // A picture that cannot be fetched stays unshown.
      });
    return () => {
      current = false;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [wanted, remote, key]);
  // A picture fetched for an earlier address or token is not shown.
  return wanted && picture?.key === key ? picture.url : null;
}

interface ShownFile {
  file: File;
}

function AttachmentImage({
  attachment,
  conversationId,
  onContextMenu,
}: {
  attachment: Attachment;
  conversationId?: string;
  onContextMenu?: MessageAttachmentProps['onImageContextMenu'];
}) {
  const type = effectiveType(attachment);
  const dataUrl = attachmentDataUrl(attachment);
  const remote = remoteSource(attachment, conversationId);
  const fetched = useFetchedPicture(remote, dataUrl === '');
  const [gallery, setGallery] = useState<ImageGroup | null>(null);
  const [single, setSingle] = useState<ShownFile | null>(null);
  const src = dataUrl || fetched;
  if (!src) return null;

  const openSingle = async () => {
    if (single) {
      setSingle(null);
      return;
    }
    try {
      const blob = dataUrl ? await dataUrlToBlob(dataUrl) : remote ? await fetchBlob(remote) : null;
      if (blob) setSingle({ file: new File([blob], attachment.name, { type }) });
    } catch {
      // Nothing opens for a picture that cannot be read.
    }
  };

  return (
    <>
      <img
        className="msg-attachment-image"
        src={src}
        alt={attachment.name}
        title="点击预览"
        data-msg-img=""
        data-full={dataUrl || remote}
        onClick={(event) => {
          const group = collectMessageImages(event.currentTarget);
          if (group) setGallery(group);
          else void openSingle();
        }}
        onContextMenu={
          onContextMenu &&
          ((event) => {
            event.preventDefault();
            event.stopPropagation();
            onContextMenu(event, inlineData(attachment) || dataUrl || remote || '');
          })
        }
      />
      {gallery && (
        <FilePreviewModal
          filename={gallery.items[gallery.index]?.name ?? attachment.name}
          mimeType="image/jpeg"
          previewBlob={null}
          imageGroup={gallery}
          onClose={() => setGallery(null)}
        />
      )}
      {single && (
        <FilePreviewModal
          filename={attachment.name}
          mimeType={type}
          previewBlob={single.file}
          data={attachment.data}
          sourceUrl={attachment.url}
          onClose={() => setSingle(null)}
        />
      )}
    </>
  );
}

interface Playing {
  src: string;
}

function MediaTile({ attachment, onContextMenu }: { attachment: Attachment; onContextMenu?: MessageAttachmentProps['onMediaContextMenu'] }) {
  const type = effectiveType(attachment);
  const video = type.startsWith('video/');
  const [playing, setPlaying] = useState<Playing | null>(null);

  useEffect(() => {
    const src = playing?.src;
    return () => {
      if (src?.startsWith('blob:')) URL.revokeObjectURL(src);
    };
  }, [playing]);

  const play = async () => {
    if (playing) {
      setPlaying(null);
      return;
    }
    // Stored messages carry the address in `data` as well: only Base64 is decoded.
    const inline = inlineData(attachment);
    const address = attachment.url || (attachment.data.startsWith('http') ? attachment.data : '');
    try {
      let blob: Blob;
      if (inline) blob = base64ToBlob(inline, type);
      else if (address) {
        const reply = await fetch(address);
        if (!reply.ok) return;
        blob = await reply.blob();
      } else return;
      setPlaying({ src: URL.createObjectURL(blob) });
    } catch {
      // The player does not open for content that cannot be read.
    }
  };

  return (
    <>
      <div
        className="msg-media-tile"
        data-kind={video ? 'video' : 'audio'}
        title="点击播放，右键更多操作"
        onClick={() => void play()}
        onContextMenu={
          onContextMenu &&
          ((event) => {
            event.preventDefault();
            event.stopPropagation();
            onContextMenu(event, { name: attachment.name, mime: type, data: attachment.data || '', url: attachment.url });
          })
        }
      >
        {video ? (
          <VideoFrame attachment={attachment} type={type} />
        ) : (
          <MusicIcon size={80} className="msg-media-note" />
        )}
        <span className="msg-media-play" data-kind={video ? 'video' : 'audio'}>
          <PlayIcon size={video ? 28 : 22} />
        </span>
        <span className="msg-media-name">{attachment.name}</span>
      </div>
      {playing && <MediaPreviewModal filename={attachment.name} mimeType={type} src={playing.src} onClose={() => setPlaying(null)} />}
    </>
  );
}

const POSTER_WIDTH = 480;
const POSTER_HEIGHT = 360;

/** A muted video that shows a frame captured from itself as its poster once it can. */
function VideoFrame({ attachment, type }: { attachment: Attachment; type: string }) {
  const [poster, setPoster] = useState<string | null>(null);
  const captured = useRef(false);
  const source = attachment.url ? `${attachment.url}#t=0.1` : attachmentDataUrl(attachment) || undefined;

  useEffect(
    () => () => {
      if (poster) URL.revokeObjectURL(poster);
    },
    [poster],
  );

  const seek = (event: SyntheticEvent<HTMLVideoElement>) => {
    if (captured.current) return;
    try {
      event.currentTarget.currentTime = 0.1;
    } catch {
      // A video that refuses the seek keeps the default poster.
    }
  };

  const capture = (event: SyntheticEvent<HTMLVideoElement>) => {
    if (captured.current) return;
    const element = event.currentTarget;
    try {
      const canvas = document.createElement('canvas');
      canvas.width = element.videoWidth || POSTER_WIDTH;
      canvas.height = element.videoHeight || POSTER_HEIGHT;
      canvas.getContext('2d')?.drawImage(element, 0, 0, canvas.width, canvas.height);
      canvas.toBlob(
        (blob) => {
          if (!blob) {
            console.warn('[VideoPoster] toBlob 返回空:', attachment.name);
            return;
          }
          if (captured.current) return;
          captured.current = true;
          setPoster(URL.createObjectURL(blob));
        },
        'image/jpeg',
        0.72,
      );
    } catch (err) {
      console.warn('[VideoPoster] 抓帧失败:', attachment.name, err instanceof Error ? err.message : String(err));
    }
  };

  return (
    <video
      // A new element, so that the captured poster is shown.
      key={poster ? `cap-${poster.slice(-12)}` : 'poster-init'}
      className="msg-media-video"
      src={source}
      muted
      playsInline
      preload="metadata"
      crossOrigin="anonymous"
      poster={poster ?? DEFAULT_VIDEO_POSTER_URL}
      data-type={type}
      onLoadedData={seek}
      onLoadedMetadata={seek}
      onSeeked={capture}
    />
  );
}
