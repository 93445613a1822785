import { AUTH_STORAGE_KEY, authStorage } from './authStorage';
import { restoreSession } from './sessionShape';
import type { PersistedSession } from './types';
import { isRecord } from './valueGuards';

/**
 * Reads the stored session record directly, whatever its version; accepts a
 * bare session object as well. It passes the same check as the store's own
 * restore. Null when no usable signed-in session is stored.
 */
export async function readStoredAuth(): Promise<PersistedSession | null> {
  try {
    const text = await authStorage.getItem(AUTH_STORAGE_KEY);
    if (!text) return null;
    const parsed: unknown = JSON.parse(text);
    if (!isRecord(parsed)) return null;
    return restoreSession(isRecord(parsed.state) ? parsed.state : parsed);
  } catch {
    return null;
  }
}
