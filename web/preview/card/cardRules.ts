// What a file card works out from its props, and its fetch of a file known by its link.
import { authHeadersFor } from '../../core/api/serviceAddress';
import { isLargeForPreview } from '../fileTypes';

export type CardKind = 'image' | 'video' | 'other';

export interface MediaMenuTarget {
  name: string;
  mime: string;
  /** Base64 content, or empty for a link. */
  data: string;
  url?: string;
}

export interface CardSource {
  /** `data` when non-empty, else `url`, else empty. */
  reference: string;
  /** The reference is a link. */
  remote: boolean;
  /** The reference when it is content (Base64), else empty. */
  base64: string;
}

export function cardSource(data: string | undefined, url: string | undefined): CardSource {
  const reference = data || url || '';
  const remote = reference.startsWith('http');
  return { reference, remote, base64: remote ? '' : reference };
}

/**
 * The size the pause rule uses: the given size, the local copy's, or what Base64 content decodes
 * to. A file known only by its link has no size here: its length is not the file's.
 */
export function cardSize(fileSize: number | undefined, localFile: File | undefined, base64: string): number | undefined {
  if (fileSize !== undefined) return fileSize;
  if (localFile) return localFile.size;
  if (base64) return Math.floor((base64.length * 3) / 4);
  return undefined;
}

/**
 * Content given as empty Base64 with no other source: the file itself is empty (zero bytes), not
 * missing. A card with a link, a local copy or fallback addresses has its content elsewhere, and
 * one whose given size is above zero lacks its content rather than being empty.
 */
export function isEmptyContent(
  data: string | undefined,
  url: string | undefined,
  localFile: File | undefined,
  fallbackUrls: readonly string[] | undefined,
  fileSize?: number,
): boolean {
  return data === '' && !url && !localFile && !fallbackUrls?.some((address) => address !== '') && !fileSize;
}

export function cardKind(mimeType: string): CardKind {
  if (mimeType.startsWith('image/')) return 'image';
  if (mimeType.startsWith('video/')) return 'video';
  return 'other';
}

export function isMediaType(mimeType: string): boolean {
  return mimeType.startsWith('audio/') || mimeType.startsWith('video/');
}

export function mediaMenuTarget(filename: string, mimeType: string, source: CardSource): MediaMenuTarget {
  return {
    name: filename,
    mime: mimeType,
    data: source.base64,
    ...(source.remote ? { url: source.reference } : {}),
  };
}

const TIME_FORMAT: Intl.DateTimeFormatOptions = { year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit' };

/** The card's creation time for zh-CN; empty for a value that is no time. */
export function formatCardTime(value: number | string | Date | undefined): string {
  if (value === undefined || value === '') return '';
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleString('zh-CN', TIME_FORMAT);
}

async function failureOf(res: Response): Promise<Error> {
  let detail = '';
  try {
    const body: unknown = JSON.parse(await res.text());
    const error = (body as { error?: unknown } | null)?.error;
    if (typeof error === 'string' && error) detail = ` ${error}`;
  } catch {
    // An error page that is not JSON says nothing more than its status.
  }
  return new Error(`HTTP ${res.status}${detail}`);
}

async function openCardFetch(url: string, signal?: AbortSignal): Promise<Response> {
  const res = await fetch(url, { headers: authHeadersFor(url), ...(signal ? { signal } : {}) });
  if (!res.ok) throw await failureOf(res);
  return res;
}

/** The file behind a card's link; a reply that is not 2xx fails with "HTTP <status>". */
export async function fetchCardFile(url: string): Promise<Blob> {
  return (await openCardFetch(url)).blob();
}

export type CardPreviewFetch = { blob: Blob } | { largeSize: number };

/**
 * The file behind a card's link for preview. When `checkLength` holds (the card knows no size),
 * a reply whose length makes the file large stops after its headers and answers that length, so
 * the modal can hold the file on its pause panel instead of reading it whole.
 */
export async function fetchCardPreview(url: string, filename: string, checkLength: boolean): Promise<CardPreviewFetch> {
  const controller = new AbortController();
  const res = await openCardFetch(url, controller.signal);
  if (checkLength) {
    const header = res.headers.get('content-length') ?? '';
    const length = /^\d+$/.test(header) ? Number(header) : undefined;
    if (isLargeForPreview(filename, length)) {
      controller.abort();
      return { largeSize: length! };
    }
  }
  return { blob: await res.blob() };
}
