// The page's first script: a classic script in the head, deferred and render-blocking, so that it
// runs once the body is parsed, before the first paint and before the application's module. It
// puts the stored theme and font size into effect and says whether the sign-in form rendered into
// index.html is what the application will show. The build compiles this file on
// its own and wraps it in a function: it imports nothing and only declares; startPage(window) runs.
// The keys and values it reads are the stores' own; pageStart.test.ts holds them to the stores.

export const SETTINGS_KEY = 'nestwise-settings';
export const AUTH_KEY = 'nestwise-auth';
export const FONT_SCALES: Record<string, number> = { small: 0.88, medium: 1, large: 1.15 };
export const SESSION_MAX_AGE_MS = 172_800_000;
/** Where a signed-out user lands on the sign-in form (the program opens /index.html). */
export const SIGN_IN_PATHS = ['/', '/index.html', '/login'];
/** On the root element: "sign-in" while the prerendered form is the first screen. */
export const START_ATTRIBUTE = 'data-start';

function readStored(storage: Storage, key: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(storage.getItem(key) ?? 'null');
    if (typeof value !== 'object' || value === null) return null;
    const state = (value as { state?: unknown }).state;
    return typeof state === 'object' && state !== null ? (state as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** Whether a session that is still usable is stored: then the first screen is not the sign-in form. */
export function storedSessionAtStart(storage: Storage, now: number): boolean {
  const auth = readStored(storage, AUTH_KEY);
  if (!auth || typeof auth.token !== 'string' || auth.token === '') return false;
  const loginAt = auth.loginAt;
  return typeof loginAt !== 'number' || !Number.isFinite(loginAt) || now - loginAt <= SESSION_MAX_AGE_MS;
}

/** The theme and font scale the settings store will apply, from its stored record. */
export function startLook(storage: Storage, prefersDark: boolean): { theme: 'light' | 'dark'; fontScale: number } {
  const settings = readStored(storage, SETTINGS_KEY) ?? {};
  const mode = settings.themeMode;
  const theme = mode === 'light' || mode === 'dark' ? mode : prefersDark ? 'dark' : 'light';
  const size = settings.fontSize;
  const fontScale = typeof size === 'string' && Object.hasOwn(FONT_SCALES, size) ? FONT_SCALES[size] : FONT_SCALES.medium;
  return { theme, fontScale };
}

export function startPage(win: Window): void {
  const root = win.document.documentElement;
  let storage: Storage | null = null;
  try {
    storage = win.localStorage;
  } catch {
    // A page without storage starts with the defaults and the sign-in form.
  }
  const prefersDark = typeof win.matchMedia !== 'function' || win.matchMedia('(prefers-color-scheme: dark)').matches;
  const empty = { getItem: () => null } as unknown as Storage;
  const look = startLook(storage ?? empty, prefersDark);
  // Dark is the stylesheet's default; the attribute and the variable are the ones the settings apply.
  if (look.theme === 'light') root.setAttribute('data-theme', 'light');
  root.style.setProperty('--app-font-scale', String(look.fontScale));
  // Inside the program the session file, as the shell handed it in with the page, counts too: web
  // storage may have lost the record the file still holds.
  // This script runs before any module and imports nothing, so it cannot ask web/desktop.
  // eslint-disable-next-line layers/no-shell-bridge
  const shell = (win as unknown as { __VYT_SHELL__?: { peekHandedIn?: () => unknown } }).__VYT_SHELL__;
  const handed = shell?.peekHandedIn?.() as { session?: unknown } | null | undefined;
  const handedSession = typeof handed?.session === 'string' ? handed.session : null;
  const fromShell = { getItem: (key: string) => (key === AUTH_KEY ? handedSession : null) } as unknown as Storage;
  const now = Date.now();
  const signIn = SIGN_IN_PATHS.includes(win.location.pathname)
    && !storedSessionAtStart(storage ?? empty, now) && !storedSessionAtStart(fromShell, now);
  if (signIn) root.setAttribute(START_ATTRIBUTE, 'sign-in');
}
