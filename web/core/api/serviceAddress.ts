import { API_BASE_URL } from '../config';
import { useAuthStore } from '../session/authStore';

function originOf(url: string): string | null {
  try {
    const parsed = new URL(url);
    // Only http(s) addresses reach the service; blob: would borrow its origin.
    if (parsed.protocol !== 'https:' && parsed.protocol !== 'http:') return null;
    return parsed.origin;
  } catch {
    return null;
  }
}

/**
 * Whether an absolute address belongs to the service, so that it may carry the
 * sign-in token. Compares parsed origins: a text prefix would also accept
 * "https://<api-host>.evil.example" or "https://<api-host>@evil.example".
 */
export function isServiceAddress(url: string): boolean {
  if (typeof url !== 'string') return false;
  const origin = originOf(url);
  return origin !== null && origin === originOf(API_BASE_URL);
}

/**
 * The headers a fetch of `url` carries: the sign-in token only for an address of the service, so
 * that a link to any other host never sees it. Every file fetch decides through this one rule.
 */
export function authHeadersFor(url: string): Record<string, string> {
  const token = useAuthStore.getState().token;
  return token && isServiceAddress(url) ? { Authorization: `Bearer ${token}` } : {};
}

/** An avatar or server file path as an address the page can load. */
export function resolveFileUrl(pathOrUrl?: string | null): string {
  if (!pathOrUrl) return '';
  if (pathOrUrl.startsWith('http://') || pathOrUrl.startsWith('https://')) return pathOrUrl;
  return API_BASE_URL + (pathOrUrl.startsWith('/') ? pathOrUrl : `/${pathOrUrl}`);
}
