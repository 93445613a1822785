// Puts the light or dark theme class on the viewer's container; "auto" follows the system.
import type { ViewerTheme } from './types';

const LIGHT = 'qvw-theme-light';
const DARK = 'qvw-theme-dark';
const DARK_QUERY = '(prefers-color-scheme: dark)';

export interface ThemeController {
  /** Removes the listener and both classes. */
  end(): void;
}

export function startTheme(container: HTMLElement, theme: ViewerTheme = 'light'): ThemeController {
  const apply = (dark: boolean) => {
    container.classList.toggle(DARK, dark);
    container.classList.toggle(LIGHT, !dark);
  };
  let stopListening = () => {};
  if (theme === 'auto') {
    const query = typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : undefined;
    apply(query?.matches ?? false);
    if (query) {
      const onChange = (event: MediaQueryListEvent) => apply(event.matches);
      if (typeof query.addEventListener === 'function') {
        query.addEventListener('change', onChange);
        stopListening = () => query.removeEventListener('change', onChange);
      } else {
        // Older engines offer only the query's own listener registration.
        query.addListener(onChange);
        stopListening = () => query.removeListener(onChange);
      }
    }
  } else {
    apply(theme === 'dark');
  }
  return {
    end() {
      stopListening();
      container.classList.remove(LIGHT, DARK);
    },
  };
}
