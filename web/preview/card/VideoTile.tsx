// A video card's tile: the video's first frame as its poster once it can be drawn, a play badge,
// and the card's actions.
import { useEffect, useRef, useState, type MouseEvent, type ReactNode, type SyntheticEvent } from 'react';
import { DEFAULT_VIDEO_POSTER_URL } from '../fileTypes';
import { PlayIcon } from '../media/icons';

export interface VideoTileProps {
  filename: string;
  src: string | undefined;
  poster: string | undefined;
  onOpen: () => void;
  onContextMenu: (event: MouseEvent) => void;
  /** The action bar's buttons. */
  children: ReactNode;
}

const FRAME_AT_SECONDS = 0.1;
const FALLBACK_WIDTH = 480;
const FALLBACK_HEIGHT = 360;
const JPEG_QUALITY = 0.72;

export function VideoTile({ filename, src, poster, onOpen, onContextMenu, children }: VideoTileProps) {
  const [captured, setCaptured] = useState<string | null>(null);
  const capturedRef = useRef<string | null>(null);
  const capturing = useRef(false);

  useEffect(
    () => () => {
      if (capturedRef.current) URL.revokeObjectURL(capturedRef.current);
    },
    [],
  );

  const seekToFrame = (event: SyntheticEvent<HTMLVideoElement>) => {
    if (capturedRef.current) return;
    try {
      event.currentTarget.currentTime = FRAME_AT_SECONDS;
    } catch {
      // A video that cannot seek keeps its poster.
    }
  };

  const captureFrame = (event: SyntheticEvent<HTMLVideoElement>) => {
    if (capturedRef.current || capturing.current) return;
    const video = event.currentTarget;
    try {
      const canvas = document.createElement('canvas');
      canvas.width = video.videoWidth || FALLBACK_WIDTH;
      canvas.height = video.videoHeight || FALLBACK_HEIGHT;
      const context = canvas.getContext('2d');
      if (!context) throw new Error('no 2d context');
      context.drawImage(video, 0, 0, canvas.width, canvas.height);
      capturing.current = true;
      // A frame of a video from another origin without permission cannot be read back: toBlob throws.
      canvas.toBlob(
        (blob) => {
          capturing.current = false;
          if (!blob) {
            console.warn('[VideoPoster] toBlob 返回空:', filename);
            return;
          }
          const previous = capturedRef.current;
          capturedRef.current = URL.createObjectURL(blob);
          setCaptured(capturedRef.current);
          if (previous) URL.revokeObjectURL(previous);
        },
        'image/jpeg',
        JPEG_QUALITY,
      );
    } catch (err) {
      capturing.current = false;
      console.warn('[VideoPoster] 抓帧失败:', filename, err instanceof Error ? err.message : String(err));
    }
  };

  return (
    <div className="md-img-box video" onClick={onOpen} onContextMenu={onContextMenu}>
      {/* Made anew once a frame is captured, so the new poster shows. */}
      <video
        key={captured ?? 'first'}
        className="md-img-video"
        src={src}
        poster={captured ?? poster ?? DEFAULT_VIDEO_POSTER_URL}
        muted
        playsInline
        preload="metadata"
        crossOrigin="anonymous"
        onLoadedMetadata={seekToFrame}
        onLoadedData={seekToFrame}
        onSeeked={captureFrame}
      />
      <span className="md-img-play" aria-hidden="true">
        <PlayIcon size={22} />
      </span>
      <div className="md-img-actions" onClick={(event) => event.stopPropagation()}>
        {children}
      </div>
    </div>
  );
}
