import { lastReadRecord, readAuthRecord } from './authStorage';
import { restoreSession } from './sessionShape';
import type { PersistedSession } from './types';
import { isRecord } from './valueGuards';

/**
 * Reads the stored session record directly, whatever its version; accepts a
 * bare session object as well. It passes the same check as the store's own
 * restore. Null when no usable signed-in session is stored. After the store's restore, and
 * until the next write, it takes the record that the restore read instead of reading it again.
 */
export async function readStoredAuth(): Promise<PersistedSession | null> {
  try {
    // Right after the store's restore, the record it read; else a read of its own.
    const text = await (lastReadRecord() ?? readAuthRecord());
    if (!text) return null;
    const parsed: unknown = JSON.parse(text);
    if (!isRecord(parsed)) return null;
    return restoreSession(isRecord(parsed.state) ? parsed.state : parsed);
  } catch {
    return null;
  }
}
