// Puts the theme and font-size preferences into effect on the page. Dark is
// the stylesheet's default; light is selected by data-theme="light".
import { create } from 'zustand';
import type { FontSize, ThemeMode } from './settingsStore';

export type Theme = 'light' | 'dark';

const THEME_KEY = 'app-theme';
const DARK_QUERY = '(prefers-color-scheme: dark)';

export const FONT_SCALES: Readonly<Record<FontSize, number>> = { small: 0.88, medium: 1, large: 1.15 };

function setThemeAttribute(theme: Theme): void {
  const root = document.documentElement;
  root.removeAttribute('data-theme');
  if (theme !== 'dark') root.setAttribute('data-theme', theme);
}

function rememberTheme(theme: Theme): void {
  try {
    localStorage.setItem(THEME_KEY, theme);
  } catch {
    // The attribute is what counts on this page.
  }
}

export interface ThemeState {
  /** The applied theme. */
  theme: Theme;
  setTheme(theme: Theme): void;
}

export const useThemeStore = create<ThemeState>()((set) => ({
  theme: 'dark',
  setTheme: (theme) => {
    setThemeAttribute(theme);
    rememberTheme(theme);
    set({ theme });
  },
}));

function darkQuery(): MediaQueryList | null {
  return typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
}

export function getSystemTheme(): Theme {
  const query = darkQuery();
  return !query || query.matches ? 'dark' : 'light';
}

// At most one system listener exists at any time.
let following: { query: MediaQueryList; listener: (e: MediaQueryListEvent) => void } | null = null;

function stopFollowingSystem(): void {
  if (!following) return;
  following.query.removeEventListener('change', following.listener);
  following = null;
}

/** Applies a theme mode and answers the theme it put into effect. */
export function applyThemeMode(mode: ThemeMode = 'system'): Theme {
  stopFollowingSystem();
  let theme: Theme;
  if (mode === 'system') {
    const query = darkQuery();
    theme = !query || query.matches ? 'dark' : 'light';
    if (query && typeof query.addEventListener === 'function') {
      const listener = (e: MediaQueryListEvent) => useThemeStore.getState().setTheme(e.matches ? 'dark' : 'light');
      query.addEventListener('change', listener);
      following = { query, listener };
    }
  } else {
    theme = mode;
  }
  useThemeStore.getState().setTheme(theme);
  return theme;
}

export function applyFontSize(size: FontSize): void {
  const scale = FONT_SCALES[size] ?? FONT_SCALES.medium;
  document.documentElement.style.setProperty('--app-font-scale', String(scale));
}
