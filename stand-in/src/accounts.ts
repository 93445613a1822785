// The account records: users and their workspaces as the service keeps them, the levels, and the
// forms the API hands out.
import type { PasswordHash } from './password.ts';

export type Level = 'free' | 'plus' | 'pro';
export const LEVELS: readonly Level[] = ['free', 'plus', 'pro'];
export const WORKSPACE_LIMIT = 10;

export interface UserRecord {
  id: string;
  name: string;
  phone: string;
  email: string;
  avatar: string;
  level: Level;
  credits: number;
  creditsMilli: number;
  password: PasswordHash;
  createdAt: number;
}

export interface WorkspaceRecord {
  id: string;
  ownerId: string;
  name: string;
  icon: string | null;
  description: string | null;
  isDefault: boolean;
  createdAt: number;
}

/** The `User` record of the API (never the password hash). */
export interface User {
  id: string;
  name: string;
  phone: string;
  email: string;
  avatar: string;
  level: Level;
  credits: number;
  creditsMilli: number;
}

/** The `Workspace` record of the API. */
export interface Workspace {
  id: string;
  name: string;
  icon: string | null;
  description: string | null;
  isDefault: boolean;
}

export interface NewUser {
  name: string;
  phone: string;
  email?: string;
  password: PasswordHash;
  level?: Level;
  credits?: number;
}

export interface NewWorkspace {
  name: string;
  icon?: string | null;
  description?: string | null;
  isDefault?: boolean;
}

export function publicUser(user: UserRecord): User {
  const { id, name, phone, email, avatar, level, credits, creditsMilli } = user;
  return { id, name, phone, email, avatar, level, credits, creditsMilli };
}

export function publicWorkspace(workspace: WorkspaceRecord): Workspace {
  const { id, name, icon, description, isDefault } = workspace;
  return { id, name, icon, description, isDefault };
}
