// The reply of sign-in and registration, checked before it becomes a session.
import { isSessionToken } from '../session/sessionShape';
import type { User, Workspace } from '../session/types';
import { toUser } from '../session/userShape';
import { isRecord } from '../session/valueGuards';
import { toWorkspaceList } from '../session/workspaceShape';

export interface LoginReply {
  token: string;
  user: User;
  workspaces: Workspace[];
}

/**
 * The usable sign-in reply, or null when it cannot start a session: no usable
 * token, or no account. A workspace list that is missing or damaged is taken as
 * far as it is usable; the workspace page fetches the list when it is empty.
 */
export function toLoginReply(value: unknown): LoginReply | null {
  if (!isRecord(value) || !isSessionToken(value.token)) return null;
  const user = toUser(value.user);
  if (!user) return null;
  return { token: value.token, user, workspaces: toWorkspaceList(value.workspaces) };
}
