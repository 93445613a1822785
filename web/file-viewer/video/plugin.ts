import type { PluginInstance, PluginRenderContext, ViewerFile, ViewerPlugin } from '../types';
import { getFileUrl, hideElement, releaseFileUrl, revealElement } from '../utils';
import { inspectVideoHeader } from './header';
import { createMediaInfoPanel } from './infoPanel';
import { readVideoHeaderBytes } from './read';
import { createMediaTransform } from './transform';
import '../styles/video.css';

const VIDEO_EXTENSIONS = new Set([
  'mp4', 'mpg', 'mpeg', 'mpe', 'mpv', 'webm', 'ogv', 'mov', 'm4v', 'avi', 'mkv', 'flv', 'wmv', '3gp', '3g2',
  'm2ts', 'm3u8',
]);
const HLS_MIME_TYPES = new Set(['application/vnd.apple.mpegurl', 'application/x-mpegurl', 'application/mpegurl']);
const DASH_MIME_TYPE = 'application/dash+xml';

// A player for FLV and MPEG-TS is not part of the application. The name stays a run-time value so
// the bundler leaves the import alone; with no import map on the page it never resolves.
const OPTIONAL_TS_PLAYER = 'mpegts.js';

type Kind = 'hls' | 'mpegts' | 'flv' | 'dash' | 'direct';

export function matchVideo(file: ViewerFile): boolean {
  const mime = file.mimeType.toLowerCase();
  return (
    mime.startsWith('video/') ||
    HLS_MIME_TYPES.has(mime) ||
    mime === DASH_MIME_TYPE ||
    VIDEO_EXTENSIONS.has(file.extension)
  );
}

function kindOf(file: ViewerFile): Kind {
  const extension = file.extension.toLowerCase();
  const mime = file.mimeType.toLowerCase();
  if (extension === 'm3u8' || HLS_MIME_TYPES.has(mime)) return 'hls';
  if (extension === 'm2ts' || mime === 'video/mp2t') return 'mpegts';
  if (extension === 'flv' || mime === 'video/x-flv') return 'flv';
  if (mime === DASH_MIME_TYPE) return 'dash';
  return 'direct';
}

/** The program's web view plays media from `blob:` and http(s) only, not from the app's own scheme:
 *  a URL of any other scheme is fetched once and played from an object URL. */
async function playableUrl(file: ViewerFile): Promise<{ url: string; isRemote: boolean }> {
  const url = getFileUrl(file);
  if (!file.url) return { url, isRemote: false };
  const protocol = new URL(url, document.baseURI).protocol;
  if (['http:', 'https:', 'blob:', 'data:'].includes(protocol)) return { url, isRemote: true };
  try {
    const response = await fetch(url);
    if (response.ok) return { url: URL.createObjectURL(await response.blob()), isRemote: false };
  } catch {
    // left to the element, whose error ends in the notice
  }
  return { url, isRemote: true };
}

interface TsPlayer {
  attachMediaElement(element: HTMLMediaElement): void;
  load(): void;
  on(event: string, listener: () => void): void;
  unload?(): void;
  destroy(): void;
}
interface TsPlayerModule {
  Events: { ERROR: string };
  isSupported(): boolean;
  createPlayer(source: { type: string; url: string }): TsPlayer;
}

function asTsPlayerModule(loaded: unknown): TsPlayerModule {
  const candidate = ((loaded as { default?: unknown })?.default ?? loaded) as Partial<TsPlayerModule> | undefined;
  if (!candidate?.Events || typeof candidate.isSupported !== 'function' || typeof candidate.createPlayer !== 'function') {
    throw new Error('mpegts.js is not available.');
  }
  return candidate as TsPlayerModule;
}

function failureNotice(label: string, url: string, name: string): HTMLDivElement {
  const notice = document.createElement('div');
  notice.className = 'qvw-fallback';
  const title = document.createElement('strong');
  title.textContent = `当前浏览器不支持直接播放该视频格式 (${label})`;
  const message = document.createElement('span');
  message.textContent = '建议转换为 MP4 格式播放，或直接下载在本地播放。';
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.textContent = '下载视频';
  notice.append(title, message, link);
  return notice;
}

async function renderVideo(context: PluginRenderContext): Promise<PluginInstance> {
  const { file, options, toolbar, viewport } = context;
  const { url, isRemote } = await playableUrl(file);
  const header = await readVideoHeaderBytes(file.blob);
  const info = inspectVideoHeader(header.bytes, file.extension, file.mimeType, file.name, {
    partial: header.partial,
  });
  const panel = createMediaInfoPanel(info);
  hideElement(panel);

  const video = document.createElement('video');
  video.className = 'qvw-media';
  video.controls = true;
  video.setAttribute('playsinline', '');
  video.preload = 'metadata';
  video.style.objectFit = options.fit === 'cover' ? 'cover' : 'contain';
  const stage = document.createElement('div');
  stage.className = 'qvw-video-stage';
  stage.append(video);
  const container = document.createElement('div');
  container.className = 'qvw-video-container';
  container.append(stage, panel);
  viewport.classList.add('qvw-center');
  viewport.append(container);

  const transform = createMediaTransform(video, context);
  transform.apply();

  const label = (file.extension || file.mimeType || 'video').toUpperCase();
  let notice: HTMLDivElement | undefined;
  const fail = () => {
    video.pause();
    video.remove();
    transform.setAvailable(false);
    toolbar?.refreshCommandSupport();
    revealElement(panel);
    notice?.remove();
    notice = failureNotice(label, url, file.name);
    stage.append(notice);
  };
  video.addEventListener('error', fail);
  toolbar?.refreshCommandSupport();

  let hls: { destroy(): void } | undefined;
  let tsPlayer: TsPlayer | undefined;
  const kind = kindOf(file);
  try {
    if (kind === 'dash') {
      fail();
    } else if (kind === 'hls') {
      const { default: Hls } = await import('hls.js');
      if (Hls.isSupported()) {
        const player = new Hls();
        hls = player;
        player.on(Hls.Events.ERROR, (_event, data) => {
          if (data.fatal) fail();
        });
        player.loadSource(url);
        player.attachMedia(video);
      } else if (video.canPlayType('application/vnd.apple.mpegurl')) {
        video.src = url;
      } else {
        fail();
      }
    } else if (kind === 'flv' || kind === 'mpegts') {
      const player = asTsPlayerModule(await import(/* @vite-ignore */ OPTIONAL_TS_PLAYER));
      if (player.isSupported()) {
        tsPlayer = player.createPlayer({ type: kind === 'flv' ? 'flv' : 'mpegts', url });
        tsPlayer.attachMediaElement(video);
        tsPlayer.load();
        tsPlayer.on(player.Events.ERROR, fail);
      } else {
        fail();
      }
    } else {
      video.src = url;
    }
  } catch {
    fail();
  }

  return {
    canCommand: (name) => transform.canCommand(name),
    command: (name) => transform.command(name),
    resize() {
      video.style.width = '100%';
      video.style.height = '100%';
    },
    destroy() {
      video.removeEventListener('error', fail);
      if (video.isConnected) video.pause();
      transform.destroy();
      hls?.destroy();
      if (tsPlayer) {
        tsPlayer.unload?.();
        tsPlayer.destroy();
      }
      viewport.classList.remove('qvw-center');
      releaseFileUrl(url, isRemote);
      container.remove();
    },
  };
}

export function createVideoPlugin(): ViewerPlugin {
  return { name: 'video', match: matchVideo, render: renderVideo };
}
