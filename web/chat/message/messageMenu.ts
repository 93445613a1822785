// The right-click menu of a message: its state, its entries by kind, and the actions behind them.
import type { Message } from '../../conversation';
import { authHeadersFor } from '../../core/api/serviceAddress';
import { toast } from '../../core/notices/toast';
import { saveBase64, saveBlob } from '../../desktop/save/save';
import { systemShare } from '../../desktop/share';
import type { MediaMenuTarget } from '../../preview';
import { dataUrlToBlob, fetchBlob, imageBlob, imageMimeFromData, isHttpAddress } from './clipboard';
import { messageOf } from '../../core/api/apiError';

/** Archives that the preview cannot open; a zip can. */
const ARCHIVE_ENDINGS = new Set(['rar', '7z', 'tar', 'gz', 'bz2', 'xz', 'tgz', 'jar']);

export interface MenuMedia {
  name: string;
  mime: string;
  /** A data URL of Base64 data, else the address, else "". */
  src: string;
  data: string;
  url?: string;
}

export interface MessageMenuState {
  x: number;
  y: number;
  msgId: string;
  isImage: boolean;
  imageData?: string;
  selectedText: string;
  isMedia: boolean;
  isFile: boolean;
  fileIsArchive: boolean;
  media?: MenuMedia;
}

export type MenuKind = 'image' | 'media' | 'file' | 'text';

export function menuKind(menu: MessageMenuState): MenuKind {
  if (menu.isImage) return 'image';
  if (menu.isMedia) return 'media';
  if (menu.isFile) return 'file';
  return 'text';
}

export function isArchiveName(name: string): boolean {
  const dot = name.lastIndexOf('.');
  return dot >= 0 && ARCHIVE_ENDINGS.has(name.slice(dot + 1).toLowerCase());
}

/** The text selected in the page, trimmed; the selection is cleared so the menu replaces it. */
export function takeSelection(): string {
  const selection = window.getSelection();
  const text = selection?.toString().trim() ?? '';
  selection?.removeAllRanges();
  return text;
}

interface Pointer {
  clientX: number;
  clientY: number;
}

export function textMenu(at: Pointer, msgId: string, selectedText: string): MessageMenuState {
  return { x: at.clientX, y: at.clientY, msgId, isImage: false, selectedText, isMedia: false, isFile: false, fileIsArchive: false };
}

export function imageMenu(at: Pointer, msgId: string, selectedText: string, imageData: string): MessageMenuState {
  return { ...textMenu(at, msgId, selectedText), isImage: true, imageData };
}

export function mediaMenu(at: Pointer, msgId: string, selectedText: string, target: MediaMenuTarget): MessageMenuState {
  const isMedia = target.mime.startsWith('video/') || target.mime.startsWith('audio/');
  const src = target.data && !isHttpAddress(target.data) ? `data:${target.mime};base64,${target.data}` : (target.url ?? '');
  return {
    ...textMenu(at, msgId, selectedText),
    isMedia,
    isFile: !isMedia,
    fileIsArchive: !isMedia && isArchiveName(target.name),
    media: { name: target.name, mime: target.mime, src, data: target.data, url: target.url },
  };
}

/** The text "复制" copies without a selection: the text, then the attachment names, then the delivered file names. */
export function messageCopyText(msg: Message): string {
  const parts: string[] = [];
  if (msg.content.trim() !== '') parts.push(msg.content);
  if (msg.attachments && msg.attachments.length > 0) parts.push(msg.attachments.map((a) => a.name).join('\n'));
  if (msg.files && msg.files.length > 0) parts.push(msg.files.map((f) => f.filename).join('\n'));
  return parts.join('\n');
}

export interface ShownFile {
  file: File;
  data: string;
}

/** An image's blob wrapped as a file for the preview; a rejected promise when it cannot be read. */
export async function imagePreviewFile(imageData: string): Promise<ShownFile> {
  const blob = isHttpAddress(imageData) || imageData.startsWith('data:') ? await imageBlob(imageData) : await dataUrlToBlob(`data:image/png;base64,${imageData}`);
  return { file: new File([blob], `image_${Date.now()}.png`, { type: blob.type || 'image/png' }), data: imageData };
}

/** The first available source of a file (its data as an address, its url, its Base64 data) as a file. */
export async function filePreviewFile(media: MenuMedia): Promise<ShownFile | null> {
  const source = isHttpAddress(media.data) ? media.data : media.url ? media.url : media.data ? `data:${media.mime};base64,${media.data}` : '';
  if (source === '') return null;
  const blob = source.startsWith('data:') ? await dataUrlToBlob(source) : await fetchBlob(source);
  return { file: new File([blob], media.name, { type: media.mime }), data: media.data };
}

function downloadThroughLink(href: string, name: string): void {
  const link = document.createElement('a');
  link.href = href;
  link.download = name;
  link.className = 'msg-download-link';
  document.body.appendChild(link);
  link.click();
  link.remove();
}

export async function downloadImage(imageData: string): Promise<void> {
  const name = `image_${Date.now()}.png`;
  if (isHttpAddress(imageData)) {
    const url = URL.createObjectURL(await fetchBlob(imageData));
    downloadThroughLink(url, name);
    URL.revokeObjectURL(url);
  } else {
    downloadThroughLink(imageData.startsWith('data:') ? imageData : `data:image/png;base64,${imageData}`, name);
  }
}

export async function downloadMedia(media: MenuMedia): Promise<void> {
  const address = isHttpAddress(media.data) ? media.data : media.url;
  if (address) {
    let blob: Blob;
    try {
      blob = await fetchBlob(address);
    } catch {
      return;
    }
    await saveBlob(blob, media.name, media.mime);
  } else if (media.data) {
    await saveBase64(media.data, media.name, media.mime);
  }
}

interface ShareSource {
  title: string;
  /** Content to fetch as the shared file: a data URL. */
  dataUrl?: string;
  link?: string;
  type?: string;
}

export function imageShareSource(imageData: string): ShareSource {
  const type = imageMimeFromData(imageData);
  const extension = type === 'image/jpeg' ? 'jpg' : type.split('/')[1] || 'png';
  const title = `image_${Date.now()}.${extension}`;
  if (isHttpAddress(imageData)) return { title, link: imageData, type };
  const marker = imageData.indexOf('base64,');
  const payload = imageData.startsWith('data:') && marker >= 0 ? imageData.slice(marker + 'base64,'.length) : imageData;
  return { title, dataUrl: `data:${type};base64,${payload}`, type };
}

export function mediaShareSource(media: MenuMedia): ShareSource {
  if (isHttpAddress(media.data)) return { title: media.name, link: media.data, type: media.mime };
  const dataUrl = media.data ? `data:${media.mime};base64,${media.data}` : media.url ? undefined : media.src || undefined;
  return { title: media.name, link: media.url, dataUrl, type: media.mime };
}

/** Fetches what is shared (a failed reply gives no file) and hands it to the system's share. */
export async function shareContent(source: ShareSource): Promise<void> {
  try {
    const content = source.dataUrl ?? source.link;
    if (!content) {
      toast.error('没有可分享的内容');
      return;
    }
    let file: File | undefined;
    const reply = await fetch(content, { headers: authHeadersFor(content) });
    if (reply.ok) {
      const blob = await reply.blob();
      file = new File([blob], source.title, { type: source.type || blob.type || 'application/octet-stream' });
    }
    const link = source.link && /^https?:\/\//i.test(source.link) ? source.link : undefined;
    await systemShare({ file, url: link, title: source.title });
  } catch (err) {
    toast.error(`分享失败：${messageOf(err, '请稍后重试')}`);
  }
}
