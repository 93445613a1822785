// Writing a message's text or image to the clipboard. Each function answers whether a write took
// place, so that the page reports a copy only when it happened.
import { authHeadersFor } from '../../core/api/serviceAddress';
import { copyTextToClipboard } from '../../core/clipboard';
import { base64ToBlob } from '../../preview';

export { copyTextToClipboard };

const BASE64_SIGNATURES: readonly [string, string][] = [
  ['iVBORw0KGgo', 'image/png'],
  ['/9j/', 'image/jpeg'],
  ['R0lGOD', 'image/gif'],
  ['UklGR', 'image/webp'],
];

/** The image type named by a data URL, else told by the start of the Base64 text; PNG when unknown. */
export function imageMimeFromData(data: string): string {
  const named = /^data:(image\/[^;,]+);base64,/i.exec(data);
  if (named) return named[1];
  return BASE64_SIGNATURES.find(([start]) => data.startsWith(start))?.[1] ?? 'image/png';
}

export function isHttpAddress(value: string): boolean {
  return /^https?:\/\//i.test(value);
}

/** A data URL's content as a blob of its own type. */
export async function dataUrlToBlob(dataUrl: string): Promise<Blob> {
  const reply = await fetch(dataUrl);
  return reply.blob();
}

/** Fetches an address (with the sign-in token only on the service's host); a failed reply throws. */
export async function fetchBlob(address: string): Promise<Blob> {
  const reply = await fetch(address, { headers: authHeadersFor(address) });
  if (!reply.ok) throw new Error(`HTTP ${reply.status}`);
  return reply.blob();
}

/** An address, a data URL or raw Base64 (PNG) as a blob. */
export async function imageBlob(data: string): Promise<Blob> {
  if (isHttpAddress(data)) return fetchBlob(data);
  if (data.startsWith('data:')) return dataUrlToBlob(data);
  return base64ToBlob(data, 'image/png');
}

/**
 * Puts the image on the clipboard as an image item; when that fails, the text of `data` itself.
 * True when either write took place.
 */
export async function copyImage(data: string): Promise<boolean> {
  try {
    const blob = await imageBlob(data);
    const type = blob.type || 'image/png';
    await navigator.clipboard.write([new ClipboardItem({ [type]: blob })]);
    return true;
  } catch {
    return copyTextToClipboard(data);
  }
}
