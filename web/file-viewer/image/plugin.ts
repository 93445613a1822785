import type { PluginInstance, PluginRenderContext, ViewerFile, ViewerPlugin, ViewerSize } from '../types';
import { viewerMessages } from '../messages';
import { clampZoom, getFileUrl, hideElement, releaseFileUrl, revealElement } from '../utils';
import { isSvgContent, isTruncatedJpeg } from './header';
import { createImageInfoPanel } from './infoPanel';
import { decodeTiffToCanvas } from './tiff';
import { convertHeicToJpeg } from './heic';
import '../styles/image.css';

const IMAGE_EXTENSIONS = new Set([
  'jpg', 'jpeg', 'jfif', 'pjpe', 'pjpeg', 'png', 'gif', 'webp', 'avif', 'jxl', 'svg', 'bmp', 'ico', 'cur',
  'tif', 'tiff', 'apng', 'heic', 'heif',
]);
const REFUSED_MIME_TYPES = new Set(['image/vnd.dxf', 'image/vnd.adobe.photoshop']);
const HEIC_MIME_TYPES = new Set(['image/heic', 'image/heif', 'image/heic-sequence', 'image/heif-sequence']);

const MIN_ZOOM = 0.1;
const MAX_ZOOM = 8;
const ZOOM_STEP = 0.25;
const WHEEL_STEP = 0.1;
const COMMANDS = new Set(['zoom-in', 'zoom-out', 'zoom-reset', 'rotate-right', 'rotate-left']);

const OBJECT_FIT: Record<string, string> = { cover: 'cover', actual: 'none', 'scale-down': 'scale-down' };

export function matchImage(file: ViewerFile): boolean {
  const mime = file.mimeType.toLowerCase();
  if (file.extension === 'dxf' || REFUSED_MIME_TYPES.has(mime)) return false;
  return mime.startsWith('image/') || IMAGE_EXTENSIONS.has(file.extension);
}

/** All bytes of the file for the header panel (and the TIFF decoder); anything unreadable is empty. */
async function readHeaderBytes(file: ViewerFile): Promise<Uint8Array> {
  try {
    if (file.blob) return new Uint8Array(await file.blob.arrayBuffer());
    if (file.url) {
      const response = await fetch(file.url);
      if (response.ok) return new Uint8Array(await response.arrayBuffer());
    }
  } catch {
    // an unreadable file only leaves the panel without facts
  }
  return new Uint8Array(0);
}

async function heicBlobOf(file: ViewerFile): Promise<Blob> {
  if (file.blob) return file.blob;
  if (file.url) {
    const response = await fetch(file.url);
    if (!response.ok) throw new Error(`Failed to fetch HEIC file: ${response.status}`);
    return response.blob();
  }
  throw new Error('HEIC file source cannot be resolved to a Blob.');
}

const OCTET_STREAM = 'application/octet-stream';
const SVG_TYPE = 'image/svg+xml';

/** The file's URL. A Blob without a type of its own (none, or the generic octet-stream) is declared
 *  first: the web view sniffs most pictures, but shows an SVG only when it is declared as one. So
 *  an SVG by its content is declared as SVG, anything else gets the file's MIME type. */
function imageUrlOf(file: ViewerFile, bytes: Uint8Array): string {
  const blob = file.blob;
  if (!file.url && blob && (!blob.type || blob.type === OCTET_STREAM)) {
    const known = file.mimeType && file.mimeType !== OCTET_STREAM ? file.mimeType : '';
    const type = isSvgContent(bytes) ? SVG_TYPE : known;
    if (type) return URL.createObjectURL(new Blob([blob], { type }));
  }
  return getFileUrl(file);
}

function failureNotice(url: string | undefined, name: string): HTMLDivElement {
  const notice = document.createElement('div');
  notice.className = 'qvw-fallback';
  const title = document.createElement('strong');
  title.textContent = '图片预览失败';
  const message = document.createElement('span');
  message.textContent = '当前浏览器无法直接显示该图片，文件可能已损坏或编码暂不受支持。';
  notice.append(title, message);
  if (url) {
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.textContent = '下载图片';
    notice.append(link);
  }
  return notice;
}

async function renderImage(context: PluginRenderContext): Promise<PluginInstance> {
  const { file, options, toolbar, viewport } = context;
  const extension = file.extension.toLowerCase();
  const mime = file.mimeType.toLowerCase();
  const isHeic = extension === 'heic' || extension === 'heif' || HEIC_MIME_TYPES.has(mime);
  const isTiff = extension === 'tif' || extension === 'tiff' || mime === 'image/tiff';
  const isRemote = Boolean(file.url);
  const headerBytes = readHeaderBytes(file);

  let displayUrl: string | undefined;
  let ownObjectUrl = false;
  let canvas: HTMLCanvasElement | undefined;

  if (isTiff) {
    context.setLoading(true);
    try {
      canvas = await decodeTiffToCanvas(await headerBytes);
    } catch (error) {
      console.error('TIFF image conversion failed:', error);
      displayUrl = imageUrlOf(file, await headerBytes);
    } finally {
      context.setLoading(false);
    }
  } else if (isHeic) {
    context.setLoading(true);
    try {
      const jpeg = await convertHeicToJpeg(await heicBlobOf(file));
      displayUrl = URL.createObjectURL(jpeg);
      ownObjectUrl = true;
    } catch (error) {
      console.error('HEIC image conversion failed:', error);
      displayUrl = imageUrlOf(file, await headerBytes);
    } finally {
      context.setLoading(false);
    }
  } else {
    displayUrl = imageUrlOf(file, await headerBytes);
  }

  const bytes = await headerBytes;
  const root = document.createElement('div');
  root.className = 'qvw-image-viewer';
  const stage = document.createElement('div');
  stage.className = 'qvw-image-stage';
  const panel = createImageInfoPanel(bytes, file.extension, file.mimeType, file.name);
  hideElement(panel);

  let element: HTMLImageElement | HTMLCanvasElement;
  if (canvas) {
    canvas.classList.add('qvw-media', 'qvw-image-content', 'qvw-tiff-canvas');
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', file.name);
    element = canvas;
  } else {
    const image = document.createElement('img');
    image.className = 'qvw-media qvw-image-content';
    image.alt = file.name;
    image.draggable = false;
    image.style.objectFit = OBJECT_FIT[options.fit] ?? 'contain';
    element = image;
  }
  stage.append(element);

  const listeners = new AbortController();
  const { signal } = listeners;
  let controls: HTMLDivElement | undefined;
  let zoomLabel: HTMLSpanElement | undefined;

  let zoom = clampZoom(context, MIN_ZOOM, MAX_ZOOM);
  let rotation = 0;
  let panX = 0;
  let panY = 0;
  let available = true;

  const apply = () => {
    element.style.transform = `translate(${panX}px, ${panY}px) scale(${zoom}) rotate(${rotation}deg)`;
    if (zoomLabel) zoomLabel.textContent = `${Math.round(zoom * 100)}%`;
    if (available) toolbar?.setZoom(zoom);
  };
  const setZoom = (next: number) => {
    zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, next));
  };

  const canCommand = (name: string) => available && COMMANDS.has(name);
  const command = (name: string): boolean => {
    if (!canCommand(name)) return false;
    if (name === 'zoom-in') setZoom(zoom + ZOOM_STEP);
    else if (name === 'zoom-out') setZoom(zoom - ZOOM_STEP);
    else if (name === 'rotate-right') rotation += 90;
    else if (name === 'rotate-left') rotation -= 90;
    else {
      zoom = 1;
      rotation = 0;
      panX = 0;
      panY = 0;
    }
    apply();
    return true;
  };

  if (!toolbar) {
    controls = document.createElement('div');
    controls.className = 'qvw-image-controls';
    // Under a locale without a table of its own the buttons keep the default words.
    const texts = { ...viewerMessages['zh-CN'], ...options.messages };
    const button = (label: string, title: string, name: string) => {
      const node = document.createElement('button');
      node.type = 'button';
      node.textContent = label;
      node.title = title;
      node.addEventListener('click', () => command(name), { signal });
      return node;
    };
    zoomLabel = document.createElement('span');
    zoomLabel.className = 'qvw-image-zoom';
    controls.append(
      button('-', texts.toolbarZoomOutTitle, 'zoom-out'),
      zoomLabel,
      button('+', texts.toolbarZoomInTitle, 'zoom-in'),
      button(texts.imageRotate, texts.imageRotateTitle, 'rotate-right'),
      button(texts.imageReset, texts.imageResetTitle, 'zoom-reset'),
    );
    root.append(controls);
  }
  root.append(stage, panel);

  stage.addEventListener(
    'wheel',
    (event) => {
      if (!event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      if (!available) return;
      setZoom(zoom + (event.deltaY > 0 ? -WHEEL_STEP : WHEEL_STEP));
      apply();
    },
    { passive: false, signal },
  );

  let drag: { pointerId: number; x: number; y: number; panX: number; panY: number } | null = null;
  const endDrag = () => {
    if (!drag) return;
    const { pointerId } = drag;
    drag = null;
    stage.classList.remove('is-dragging');
    try {
      if (stage.hasPointerCapture?.(pointerId)) stage.releasePointerCapture(pointerId);
    } catch {
      // the pointer is gone already
    }
  };
  const ownPointer = (event: PointerEvent) => drag !== null && event.pointerId === drag.pointerId;
  stage.addEventListener(
    'pointerdown',
    (event) => {
      if (event.button !== 0) return;
      endDrag();
      drag = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, panX, panY };
      stage.classList.add('is-dragging');
      try {
        stage.setPointerCapture(event.pointerId);
      } catch {
        // capture is a nicety: without it the drag still follows the stage
      }
    },
    { signal },
  );
  stage.addEventListener(
    'pointermove',
    (event) => {
      if (!drag || !ownPointer(event)) return;
      panX = drag.panX + event.clientX - drag.x;
      panY = drag.panY + event.clientY - drag.y;
      apply();
    },
    { signal },
  );
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture'] as const) {
    stage.addEventListener(type, (event) => ownPointer(event) && endDrag(), { signal });
  }
  stage.addEventListener('pointerleave', (event) => event.buttons === 0 && endDrag(), { signal });
  window.addEventListener('blur', endDrag, { signal });

  const fail = () => {
    if (!available) return;
    available = false;
    endDrag();
    toolbar?.setZoom(undefined);
    revealElement(panel);
    stage.replaceChildren(failureNotice(displayUrl, file.name));
    toolbar?.refreshCommandSupport();
  };

  viewport.append(root);
  apply();
  if (element instanceof HTMLImageElement) {
    // The web view draws a JPEG cut short half grey and calls it loaded: say so instead.
    if (isTruncatedJpeg(bytes)) fail();
    else {
      element.addEventListener('error', fail, { signal });
      element.src = displayUrl ?? '';
    }
  }

  let destroyed = false;
  return {
    canCommand,
    command,
    resize(size: ViewerSize) {
      const controlsHeight = controls?.getBoundingClientRect().height ?? 0;
      element.style.maxWidth = `${Math.max(0, size.width)}px`;
      element.style.maxHeight = `${Math.max(0, size.height - controlsHeight)}px`;
    },
    destroy() {
      if (destroyed) return;
      destroyed = true;
      toolbar?.setZoom(undefined);
      endDrag();
      listeners.abort();
      root.remove();
      if (!displayUrl) return;
      if (ownObjectUrl) URL.revokeObjectURL(displayUrl);
      else releaseFileUrl(displayUrl, isRemote);
    },
  };
}

export function createImagePlugin(): ViewerPlugin {
  return { name: 'image', match: matchImage, render: renderImage };
}
