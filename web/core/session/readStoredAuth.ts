import { AUTH_STORAGE_KEY, authStorage } from './authStorage';
import type { User, Workspace } from './types';

/** A session as stored, possibly incomplete. */
export interface StoredSession {
  token?: string | null;
  user?: User | null;
  workspaces?: Workspace[];
  currentWorkspaceId?: string | null;
  loginAt?: number | null;
}

/**
 * Reads the stored session record directly, whatever its version; accepts a
 * bare session object as well. Null when nothing usable is stored.
 */
export async function readStoredAuth(): Promise<StoredSession | null> {
  try {
    const text = await authStorage.getItem(AUTH_STORAGE_KEY);
    if (!text) return null;
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
    const state = (parsed as { state?: unknown }).state;
    if (typeof state === 'object' && state !== null && !Array.isArray(state)) return state as StoredSession;
    return parsed as StoredSession;
  } catch {
    return null;
  }
}
