// Saving a picture of a reply under a name made from its alternative text.
import { saveBase64, saveBlob } from '../desktop/save/save';
import { toast } from '../core/notices/toast';

const UNSAFE_NAME_CHARS = /[\\/:*?"<>|\n\r\t]+/g;
const DATA_URL = /^data:([^;,]+);base64,(.*)$/s;

/** The alternative text as a file's base name: no path or reserved characters, at most 40 characters. */
export function sanitizeImageFileName(text: string): string {
  const name = Array.from(text.replace(UNSAFE_NAME_CHARS, '').trim()).slice(0, 40).join('');
  return name === '' ? '图片' : name;
}

/** The subtype of a media type as an extension (image/svg+xml gives svg); png when unusable. */
export function extensionFromMime(mime: string): string {
  const subtype = (mime.split(';')[0].split('/')[1] ?? '').split('+')[0];
  return subtype.length >= 1 && subtype.length <= 5 ? subtype : 'png';
}

export async function downloadImage(src: string, alt: string): Promise<void> {
  const base = sanitizeImageFileName(alt || '图片');
  const data = DATA_URL.exec(src);
  if (data) {
    const [, mime, base64] = data;
    await saveBase64(base64, `${base}.${extensionFromMime(mime)}`, mime);
    return;
  }
  let blob: Blob;
  try {
    // A plain request: the picture may live on any host, so no credentials go with it.
    const res = await fetch(src);
    if (!res.ok) throw new Error(`HTTP ${res.status}`);
    blob = await res.blob();
  } catch (err) {
    console.error('image download failed', err);
    toast.error('图片下载失败');
    return;
  }
  await saveBlob(blob, `${base}.${extensionFromMime(blob.type)}`);
}
