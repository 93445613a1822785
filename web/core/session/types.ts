/** The levels the screens draw in their own colours; the service may send others, kept as text. */
export type UserLevel = 'free' | 'plus' | 'pro';

/** The service's account record, as checked by toUser. */
export interface User {
  id: string;
  name: string;
  phone?: string;
  email?: string;
  /** A server path or an absolute address; show it through resolveFileUrl. */
  avatar?: string;
  /** A `UserLevel` or another level's own text; absent counts as free. */
  level?: UserLevel | (string & {});
  credits?: number;
  creditsMilli?: number;
}

export interface Workspace {
  id: string;
  name: string;
  icon?: string | null;
  description?: string | null;
  /** The account's default workspace cannot be deleted. */
  isDefault?: boolean;
}

/** The part of the session that is stored and restored. */
export interface PersistedSession {
  token: string | null;
  user: User | null;
  workspaces: Workspace[];
  currentWorkspaceId: string | null;
  /** Milliseconds since the epoch of the last sign-in. */
  loginAt: number | null;
}
