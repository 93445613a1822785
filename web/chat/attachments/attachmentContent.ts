// Where a sent attachment's content is found: inline, at its address, or at the service's addresses
// derived from the conversation and the name.
import type { Attachment } from '../../conversation';
import { API_BASE_URL } from '../../core/config';
import { sanitizeFileName } from '../../preview';

const OCTET_STREAM = 'application/octet-stream';

const MEDIA_TYPES: Readonly<Record<string, string>> = {
  mp3: 'audio/mpeg',
  wav: 'audio/wav',
  ogg: 'audio/ogg',
  m4a: 'audio/mp4',
  aac: 'audio/aac',
  flac: 'audio/flac',
  mp4: 'video/mp4',
  webm: 'video/webm',
  mov: 'video/quicktime',
  avi: 'video/x-msvideo',
  mkv: 'video/x-matroska',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
};

// Not the engine's mimeTypeFromFilename: this table knows audio and video and nothing of documents.
export function mimeTypeForMedia(name: string): string {
  const dot = name.lastIndexOf('.');
  const ending = dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
  return Object.hasOwn(MEDIA_TYPES, ending) ? MEDIA_TYPES[ending] : OCTET_STREAM;
}

export function effectiveType(attachment: Attachment): string {
  const { mimeType } = attachment;
  return !mimeType || mimeType === OCTET_STREAM ? mimeTypeForMedia(attachment.name) : mimeType;
}

export function isImageAttachment(attachment: Attachment): boolean {
  return attachment.type === 'image' || (attachment.mimeType ?? '').startsWith('image/');
}

export function isMediaType(type: string): boolean {
  return type.startsWith('audio/') || type.startsWith('video/');
}

/** Base64 content carried by the attachment itself ("" when it has an address or nothing). */
export function inlineData(attachment: Attachment): string {
  return attachment.data && !attachment.data.startsWith('http') ? attachment.data : '';
}

export function attachmentDataUrl(attachment: Attachment): string {
  const data = inlineData(attachment);
  return data ? `data:${effectiveType(attachment)};base64,${data}` : '';
}

/** The service's addresses for an attachment known only by name: its conversation's copy, then the upload folder's. */
export function fallbackAddresses(attachment: Attachment, conversationId?: string): string[] {
  if (!conversationId) return [];
  const uploadPath = `workspace/${conversationId}/uploads/${sanitizeFileName(attachment.name)}`;
  return [
    `${API_BASE_URL}/api/conversations/${encodeURIComponent(conversationId)}/attachments/${encodeURIComponent(attachment.name)}`,
    `${API_BASE_URL}/api/files/download?path=${encodeURIComponent(uploadPath)}`,
  ];
}

/** Its url, else its data when that is an address, else the first fallback address ("" without one). */
export function remoteSource(attachment: Attachment, conversationId?: string): string {
  if (attachment.url) return attachment.url;
  if (attachment.data && attachment.data.startsWith('http')) return attachment.data;
  return fallbackAddresses(attachment, conversationId)[0] ?? '';
}
