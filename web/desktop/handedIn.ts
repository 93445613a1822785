// What the shell hands in with the page itself: the application-data folder and the text of the
// stored session file, read by the shell as this load started. The session restore takes them
// instead of asking the shell (folder, then file) before the first screen can show.
import type { ShellMarker } from './shell';

export interface HandedIn {
  /** The application-data folder; null when the shell could not resolve it. */
  appDataDir: string | null;
  /** auth.json's text; null when there is no such file or it could not be read. */
  session: string | null;
}

let taken: { marker: ShellMarker; value: HandedIn | null; sessionDropped: boolean } | undefined;

function checked(value: unknown): HandedIn | null {
  if (typeof value !== 'object' || value === null) return null;
  const { appDataDir, session } = value as Record<string, unknown>;
  const textOrNull = (v: unknown) => typeof v === 'string' || v === null;
  if (!textOrNull(appDataDir) || !textOrNull(session)) return null;
  return { appDataDir: appDataDir as string | null, session: session as string | null };
}

function handedIn(): { value: HandedIn | null; sessionDropped: boolean } | undefined {
  const marker = typeof window !== 'undefined' ? window.__VYT_SHELL__ : undefined;
  if (!marker) return undefined;
  if (taken?.marker !== marker) taken = { marker, value: checked(marker.takeHandedIn?.()), sessionDropped: false };
  return taken;
}

// Taken as the application starts, like the call function: nothing the page loads later gets it.
handedIn();

/** The application-data folder the shell handed in; undefined when it handed in none. */
export function handedInAppDataDir(): string | undefined {
  return handedIn()?.value?.appDataDir ?? undefined;
}

/**
 * The stored session file as the shell read it when this page loaded: its text, null when there
 * was none, undefined when the shell handed in nothing or the page has written the session since
 * (only the file tells then).
 */
export function handedInSession(): string | null | undefined {
  const state = handedIn();
  if (!state?.value || state.sessionDropped) return undefined;
  return state.value.session;
}

/** The page changed the stored session: what was handed in is out of date. */
export function dropHandedInSession(): void {
  const state = handedIn();
  if (state) state.sessionDropped = true;
}
