// The one check of a stored session, used by the store's restore and by the
// root's recovery from the raw record alike.
import type { PersistedSession } from './types';
import { toUser } from './userShape';
import { isFiniteNumber, isRecord } from './valueGuards';
import { toWorkspaceList } from './workspaceShape';

// A bearer token's own syntax: anything else could not even be sent as a header.
const TOKEN = /^[A-Za-z0-9\-._~+/]+=*$/;

export function isSessionToken(value: unknown): value is string {
  return typeof value === 'string' && TOKEN.test(value);
}

/**
 * A signed-in session from a stored record, or null when the record holds
 * none: no usable token means signed out. The rest is taken over as far as it
 * is usable: an unusable account becomes none (the screens show placeholders),
 * unusable workspaces are dropped, a workspace choice counts only when the
 * list holds it, and a sign-in time that is not a number counts as absent.
 */
export function toSession(value: unknown): PersistedSession | null {
  if (!isRecord(value) || !isSessionToken(value.token)) return null;
  const workspaces = toWorkspaceList(value.workspaces);
  const chosen = value.currentWorkspaceId;
  return {
    token: value.token,
    user: toUser(value.user),
    workspaces,
    currentWorkspaceId: workspaces.some((w) => w.id === chosen) ? (chosen as string) : null,
    loginAt: isFiniteNumber(value.loginAt) ? value.loginAt : null,
  };
}

/** toSession for a restore: says so when a record that carries a token is refused. */
export function restoreSession(value: unknown): PersistedSession | null {
  const session = toSession(value);
  if (!session && isRecord(value) && value.token !== undefined && value.token !== null) {
    console.warn('[auth] the stored session has an unusable token; starting signed out');
  }
  return session;
}
