// Plays one audio or video file in a centred dialog with its own controls.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { authHeadersFor } from '../../core/api/serviceAddress';
import { toast } from '../../core/notices/toast';
import { useThemeStore } from '../../core/settings/theme';
import { errorText } from '../../desktop/errorText';
import { systemShare } from '../../desktop/share';
import {
  CloseIcon,
  ExitFullscreenIcon,
  FullscreenIcon,
  PauseIcon,
  PlayIcon,
  ShareIcon,
  VolumeIcon,
  VolumeMutedIcon,
} from './icons';
import {
  AUDIO_BAR_COUNT,
  audioBarHeight,
  audioBarSeconds,
  escapeStep,
  formatMediaTime,
  progressPercent,
  seekTarget,
  showsMuted,
  toggleMute,
  volumeFromSlider,
} from './mediaRules';
import '../styles/media.css';

export interface MediaPreviewModalProps {
  filename: string;
  /** "video/…" gets the video layout; any other type the audio layout. */
  mimeType: string;
  /** A playable address: http(s), or an object URL the caller made. */
  src: string;
  onClose: () => void;
}

const OCTET_STREAM = 'application/octet-stream';
const BARS = Array.from({ length: AUDIO_BAR_COUNT }, (_, i) => i);

function cancelMenu(event: Event | MouseEvent) {
  event.preventDefault();
  event.stopPropagation();
}

/** Fetches the file behind `src` for the share sheet; a reply that is not 2xx is a failure. */
async function shareMedia(src: string, filename: string, mimeType: string): Promise<void> {
  try {
    const res = await fetch(src, { headers: authHeadersFor(src) });
    if (!res.ok) throw new Error(`HTTP ${res.status}`);
    const blob = await res.blob();
    const file = new File([blob], filename, { type: mimeType || blob.type || OCTET_STREAM });
    await systemShare({ file, title: filename });
  } catch (err) {
    toast.error(`分享失败：${errorText(err)}`);
  }
}

export function MediaPreviewModal({ filename, mimeType, src, onClose }: MediaPreviewModalProps) {
  const theme = useThemeStore((s) => s.theme);
  const isVideo = mimeType.startsWith('video/');
  const dialogRef = useRef<HTMLDivElement>(null);
  const mediaRef = useRef<HTMLMediaElement | null>(null);
  const [playing, setPlaying] = useState(false);
  const [current, setCurrent] = useState(0);
  const [duration, setDuration] = useState(0);
  const [volume, setVolume] = useState(1);
  const [muted, setMuted] = useState(false);
  const [fullscreen, setFullscreen] = useState(false);
  const [inPage, setInPage] = useState(false);

  // The window's listeners live as long as the dialog; they read the newest state through these,
  // set with the commit itself so that a key pressed right after it sees what is on the screen.
  const inPageRef = useRef(inPage);
  const onCloseRef = useRef(onClose);
  useLayoutEffect(() => {
    inPageRef.current = inPage;
    onCloseRef.current = onClose;
  });

  // The element starts loading as soon as it is made; a render that waits (its chunk, a
  // transition) can let the metadata arrive before the listeners are live, and no second event
  // comes. What the element already knows is taken once it is on the page.
  useEffect(() => {
    const el = mediaRef.current;
    if (!el) return;
    if (el.readyState >= HTMLMediaElement.HAVE_METADATA) {
      setDuration(Number.isFinite(el.duration) ? el.duration : 0);
      setCurrent(el.currentTime);
    }
    setPlaying(!el.paused);
  }, [src]);

  useEffect(() => {
    const el = mediaRef.current;
    if (!el) return;
    el.volume = volume;
    el.muted = muted;
  }, [volume, muted]);

  // Keys from the frame the player is first drawn in.
  useLayoutEffect(() => {
    const onFullscreenChange = () => {
      if (!document.fullscreenElement) {
        setFullscreen(false);
        setInPage(false);
      }
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      const step = escapeStep(inPageRef.current, document.fullscreenElement != null);
      if (step === 'leave-in-page') {
        setInPage(false);
        setFullscreen(false);
      } else if (step === 'leave-fullscreen') {
        document.exitFullscreen().catch(() => {});
      } else {
        onCloseRef.current();
      }
    };
    document.addEventListener('contextmenu', cancelMenu, true);
    document.addEventListener('fullscreenchange', onFullscreenChange);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('contextmenu', cancelMenu, true);
      document.removeEventListener('fullscreenchange', onFullscreenChange);
      window.removeEventListener('keydown', onKey);
    };
  }, []);

  const togglePlay = useCallback(() => {
    const el = mediaRef.current;
    if (!el) return;
    if (el.paused) el.play()?.catch(() => {}); // a refused start leaves the badge showing
    else el.pause();
  }, []);

  const seek = (event: MouseEvent<HTMLDivElement>) => {
    const el = mediaRef.current;
    const rect = event.currentTarget.getBoundingClientRect();
    const at = seekTarget(event.clientX, rect.left, rect.width, duration);
    if (!el || at === null) return;
    el.currentTime = at;
    setCurrent(at);
  };

  const changeVolume = (value: number) => {
    const next = volumeFromSlider(value);
    setVolume(next.volume);
    setMuted(next.muted);
  };

  const flipMute = () => {
    const next = toggleMute({ volume, muted });
    setVolume(next.volume);
    setMuted(next.muted);
  };

  const toggleFullscreen = async () => {
    if (inPage) {
      setInPage(false);
      setFullscreen(false);
      return;
    }
    if (document.fullscreenElement) {
      await document.exitFullscreen().catch(() => {});
      setFullscreen(false);
      return;
    }
    try {
      const answer = dialogRef.current?.requestFullscreen?.();
      if (!answer) throw new Error('no full-screen answer');
      await answer;
      setFullscreen(true);
    } catch {
      setFullscreen(true);
      setInPage(true);
    }
  };

  const onTime = () => setCurrent(mediaRef.current?.currentTime ?? 0);
  const onDuration = () => {
    const d = mediaRef.current?.duration ?? 0;
    setDuration(Number.isFinite(d) ? d : 0);
  };
  const mediaEvents = {
    onTimeUpdate: onTime,
    onLoadedMetadata: onDuration,
    onDurationChange: onDuration,
    onPlay: () => setPlaying(true),
    onPause: () => setPlaying(false),
  };

  const percent = progressPercent(current, duration);
  const mutedIcon = showsMuted({ volume, muted });
  const dialogClass = `media-preview-modal ${isVideo ? 'video' : 'audio'}${inPage ? ' media-fs' : ''}`;

  return createPortal(
    <div className="file-preview-overlay media-preview-overlay" onClick={onClose} onContextMenu={cancelMenu}>
      <div
        ref={dialogRef}
        className={dialogClass}
        data-theme={theme}
        role="dialog"
        aria-modal="true"
        aria-label={filename}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="media-preview-header">
          <span className="media-preview-name" title={filename}>{filename}</span>
          <button type="button" className="media-preview-head-btn" title="分享" aria-label="分享" onClick={() => void shareMedia(src, filename, mimeType)}>
            <ShareIcon />
          </button>
          <button type="button" className="media-preview-head-btn" title="关闭" aria-label="关闭" onClick={onClose}>
            <CloseIcon />
          </button>
        </div>

        <div className="media-preview-stage">
          {isVideo ? (
            <>
              <video
                ref={(el) => { mediaRef.current = el; }}
                className="media-preview-video"
                src={src}
                playsInline
                onClick={togglePlay}
                {...mediaEvents}
              />
              {!playing && (
                <div className="media-preview-play-layer" onClick={togglePlay}>
                  <span className="media-preview-play-badge"><PlayIcon size={30} /></span>
                </div>
              )}
            </>
          ) : (
            <>
              <div className={`media-preview-bars${playing ? ' playing' : ''}`} aria-hidden="true">
                {BARS.map((i) => (
                  <span
                    key={i}
                    className="media-preview-bar"
                    style={
                      playing
                        ? ({ '--bar-height': `${audioBarHeight(i, current * 1000)}%`, '--bar-seconds': `${audioBarSeconds(i)}s` } as CSSProperties)
                        : undefined
                    }
                  />
                ))}
              </div>
              <audio ref={(el) => { mediaRef.current = el; }} className="media-preview-audio-el" src={src} preload="metadata" {...mediaEvents} />
            </>
          )}
        </div>

        <div className="media-preview-controls">
          <div className="media-preview-seek" onClick={seek} style={{ '--progress': `${percent}%` } as CSSProperties}>
            <div className="media-preview-seek-fill" />
            <div className="media-preview-seek-knob" />
          </div>
          <div className="media-preview-row">
            <button type="button" className="media-preview-btn" title={playing ? '暂停' : '播放'} aria-label={playing ? '暂停' : '播放'} onClick={togglePlay}>
              {playing ? <PauseIcon /> : <PlayIcon />}
            </button>
            <span className="media-preview-time">{formatMediaTime(current)} / {formatMediaTime(duration)}</span>
            <span className="media-preview-spacer" />
            <button type="button" className="media-preview-btn" title={muted ? '取消静音' : '静音'} aria-label={muted ? '取消静音' : '静音'} onClick={flipMute}>
              {mutedIcon ? <VolumeMutedIcon /> : <VolumeIcon />}
            </button>
            <input
              type="range"
              className="media-preview-volume"
              min={0}
              max={1}
              step={0.05}
              value={muted ? 0 : volume}
              onChange={(event) => changeVolume(Number(event.target.value))}
            />
            {isVideo && (
              <button type="button" className="media-preview-btn" title="全屏" aria-label="全屏" onClick={() => void toggleFullscreen()}>
                {fullscreen ? <ExitFullscreenIcon /> : <FullscreenIcon />}
              </button>
            )}
          </div>
        </div>
      </div>
    </div>,
    document.body,
  );
}
