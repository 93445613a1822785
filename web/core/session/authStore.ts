// Who is signed in. The persisted part goes through authStorage on every
// change; the restore from it starts when this module loads.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { syncMenuLoginState } from '../../desktop/menu';
import { AUTH_STORAGE_KEY, authStorage } from './authStorage';
import { restoreSession } from './sessionShape';
import type { PersistedSession, User, Workspace } from './types';

export type { PersistedSession } from './types';

/** 48 hours; a session older than this is signed out when next checked. */
export const SESSION_MAX_AGE_MS = 172_800_000;

export interface AuthState extends PersistedSession {
  /** Why the service signed this device out; not persisted. */
  kickedReason: string | null;

  isAuthenticated(): boolean;
  setLogin(token: string, user: User | null, workspaces: Workspace[]): void;
  updateUser(fields: Partial<User>): void;
  selectWorkspace(id: string): void;
  addWorkspace(workspace: Workspace): void;
  updateWorkspace(id: string, fields: Partial<Workspace>): void;
  removeWorkspace(id: string): void;
  setWorkspaces(list: Workspace[]): void;
  logout(): void;
  setKickedReason(text: string | null): void;
}

type Hook = () => void;

/**
 * Workspaces the stored session keeps at most (the current one always among them): the record is
 * written on every change of the store, and an account has a handful, so a huge list from the
 * service must not be written out each time. The screens read the full list again from the service.
 */
export const STORED_WORKSPACES_MAX = 100;

/** A list as long as the stored session keeps may have lost its tail on the way through storage. */
export function workspacesMayBeCut(list: readonly Workspace[]): boolean {
  return list.length >= STORED_WORKSPACES_MAX;
}

export function storedWorkspaces(list: readonly Workspace[], currentId: string | null): Workspace[] {
  if (list.length <= STORED_WORKSPACES_MAX) return list as Workspace[];
  const kept = list.slice(0, STORED_WORKSPACES_MAX);
  const current = currentId === null ? undefined : list.find((w) => w.id === currentId);
  if (current && !kept.includes(current)) kept[kept.length - 1] = current;
  return kept;
}

const signOutHooks = new Set<Hook>();
const signInHooks = new Set<Hook>();

/** Runs at the start of every logout (closing sockets, forgetting turns). */
export function registerSignOutHook(fn: Hook): () => void {
  signOutHooks.add(fn);
  return () => {
    signOutHooks.delete(fn);
  };
}

/** Runs after setLogin has stored the session. */
export function registerSignInHook(fn: Hook): () => void {
  signInHooks.add(fn);
  return () => {
    signInHooks.delete(fn);
  };
}

function runHooks(hooks: Set<Hook>, label: string): void {
  for (const hook of [...hooks]) {
    try {
      hook();
    } catch (err) {
      console.error(`[auth] ${label} hook failed:`, err);
    }
  }
}

let restored = false;
const restoreListeners = new Set<() => void>();

/** Whether the restore from storage has finished (successfully or not). */
export function hasRestored(): boolean {
  return restored;
}

/**
 * Calls the listener once when the restore finishes. A caller that may come
 * after the end asks hasRestored first.
 */
export function onRestored(listener: () => void): () => void {
  restoreListeners.add(listener);
  return () => {
    restoreListeners.delete(listener);
  };
}

function finishRestore(): void {
  if (restored) return;
  restored = true;
  const listeners = [...restoreListeners];
  restoreListeners.clear();
  for (const listener of listeners) {
    try {
      listener();
    } catch (err) {
      console.error('[auth] restore listener failed:', err);
    }
  }
}

function signedOut(): PersistedSession {
  return { token: null, user: null, workspaces: [], currentWorkspaceId: null, loginAt: null };
}

export const useAuthStore = create<AuthState>()(
  persist(
    (set, get) => ({
      ...signedOut(),
      kickedReason: null,

      isAuthenticated: () => {
        const { token, loginAt } = get();
        if (!token) return false;
        if (loginAt !== null && Date.now() - loginAt > SESSION_MAX_AGE_MS) {
          get().logout();
          return false;
        }
        return true;
      },

      setLogin: (token, user, workspaces) => {
        set({ token, user, workspaces, currentWorkspaceId: null, loginAt: Date.now() });
        runHooks(signInHooks, 'sign-in');
        void syncMenuLoginState(true);
      },

      updateUser: (fields) => {
        const { user } = get();
        if (!user) return;
        set({ user: { ...user, ...fields } });
      },

      selectWorkspace: (id) => set({ currentWorkspaceId: id }),

      addWorkspace: (workspace) => set({ workspaces: [...get().workspaces, workspace] }),

      updateWorkspace: (id, fields) =>
        set({ workspaces: get().workspaces.map((w) => (w.id === id ? { ...w, ...fields } : w)) }),

      removeWorkspace: (id) => {
        const { workspaces, currentWorkspaceId } = get();
        const remaining = workspaces.filter((w) => w.id !== id);
        set({
          workspaces: remaining,
          currentWorkspaceId: currentWorkspaceId === id ? (remaining[0]?.id ?? null) : currentWorkspaceId,
        });
      },

      setWorkspaces: (list) => set({ workspaces: list }),

      logout: () => {
        runHooks(signOutHooks, 'sign-out');
        set(signedOut());
        void syncMenuLoginState(false);
      },

      setKickedReason: (text) => set({ kickedReason: text }),
    }),
    {
      name: AUTH_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage<PersistedSession>(() => authStorage),
      partialize: (s): PersistedSession => ({
        token: s.token,
        user: s.user,
        workspaces: storedWorkspaces(s.workspaces, s.currentWorkspaceId),
        currentWorkspaceId: s.currentWorkspaceId,
        loginAt: s.loginAt,
      }),
      // Only the persisted fields, checked, are taken over, so that a damaged
      // record can neither replace an action nor break a screen.
      merge: (stored, current) => ({ ...current, ...(restoreSession(stored) ?? signedOut()) }),
      onRehydrateStorage: () => (_state, error) => {
        // A record that does not parse, or a storage that fails, leaves the
        // store signed out; either way the start screen must stop waiting.
        if (error) console.error('[auth] session restore failed:', error);
        finishRestore();
      },
    },
  ),
);
