import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type SettingsModule = typeof import('./settingsStore');
type ThemeModule = typeof import('./theme');

async function freshModules(): Promise<SettingsModule & ThemeModule> {
  vi.resetModules();
  const settings = await import('./settingsStore');
  const theme = await import('./theme');
  return { ...settings, ...theme };
}

/** A controllable "(prefers-color-scheme: dark)" query. */
function fakeColorScheme(dark: boolean) {
  const listeners = new Set<(e: MediaQueryListEvent) => void>();
  const query = {
    matches: dark,
    media: '(prefers-color-scheme: dark)',
    addEventListener: (_type: string, fn: (e: MediaQueryListEvent) => void) => listeners.add(fn),
    removeEventListener: (_type: string, fn: (e: MediaQueryListEvent) => void) => listeners.delete(fn),
  };
  vi.stubGlobal(
    'matchMedia',
    vi.fn((media: string) => {
      expect(media).toBe('(prefers-color-scheme: dark)');
      return query;
    }),
  );
  return {
    listeners,
    switchTo(nextDark: boolean) {
      query.matches = nextDark;
      for (const fn of [...listeners]) fn({ matches: nextDark } as MediaQueryListEvent);
    },
  };
}

const root = document.documentElement;

interface JsdomConsole {
  on(event: 'jsdomError', fn: (err: Error) => void): void;
  off(event: 'jsdomError', fn: (err: Error) => void): void;
}

beforeEach(() => {
  localStorage.clear();
  root.removeAttribute('data-theme');
  root.style.removeProperty('--app-font-scale');
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('settings store', () => {
  it('a fresh profile starts with system, medium, no launch at login and no folder', async () => {
    const { useSettingsStore } = await freshModules();
    expect(useSettingsStore.getState()).toMatchObject({ themeMode: 'system', fontSize: 'medium', autoStart: false, saveDir: '' });
  });

  it('restores synchronously from local storage and ignores unusable values', async () => {
    localStorage.setItem(
      'nestwise-settings',
      '{"state":{"themeMode":"light","fontSize":"huge","autoStart":true,"saveDir":"/home/u/out","setThemeMode":1},"version":0}',
    );
    vi.resetModules();
    const { useSettingsStore } = await import('./settingsStore');
    const s = useSettingsStore.getState();
    expect(s).toMatchObject({ themeMode: 'light', fontSize: 'medium', autoStart: true, saveDir: '/home/u/out' });
    expect(typeof s.setThemeMode).toBe('function');
  });

  it('writes the four fields in order on every change', async () => {
    const { useSettingsStore } = await freshModules();
    const s = useSettingsStore.getState();
    s.setThemeMode('dark');
    s.setFontSize('large');
    s.setAutoStart(true);
    s.setSaveDir('/data/保存');
    expect(localStorage.getItem('nestwise-settings')).toBe(
      '{"state":{"themeMode":"dark","fontSize":"large","autoStart":true,"saveDir":"/data/保存"},"version":0}',
    );
  });

  it('clearAllData forgets the chat and the theme key, keeps session and settings, and reloads', async () => {
    const { clearAllData } = await freshModules();
    const entries = {
      'nestwise-chat': '{}',
      'app-theme': 'light',
      'nestwise-auth': '{"state":{"token":"t"},"version":0}',
      'nestwise-settings': '{"state":{"themeMode":"dark"},"version":0}',
      'vyt-device-id': 'dev',
    };
    Object.entries(entries).forEach(([k, v]) => localStorage.setItem(k, v));
    // jsdom cannot navigate; it reports the attempted reload on its virtual console.
    const jsdomConsole = (window as unknown as { _virtualConsole: JsdomConsole })._virtualConsole;
    const reported: string[] = [];
    const onError = (err: Error) => reported.push(err.message);
    jsdomConsole.on('jsdomError', onError);
    try {
      clearAllData();
    } finally {
      jsdomConsole.off('jsdomError', onError);
    }
    expect(localStorage.getItem('nestwise-chat')).toBeNull();
    expect(localStorage.getItem('app-theme')).toBeNull();
    expect(localStorage.getItem('nestwise-auth')).toBe(entries['nestwise-auth']);
    expect(localStorage.getItem('nestwise-settings')).toBe(entries['nestwise-settings']);
    expect(localStorage.getItem('vyt-device-id')).toBe('dev');
    expect(reported).toEqual([expect.stringMatching(/navigation/)]);
  });
});

describe('theme', () => {
  it.each([
    ['light', 'light', 'light'],
    ['dark', 'dark', null],
  ] as const)('mode %s applies %s', async (mode, theme, attribute) => {
    const { applyThemeMode, useThemeStore } = await freshModules();
    expect(applyThemeMode(mode)).toBe(theme);
    expect(root.getAttribute('data-theme')).toBe(attribute);
    expect(localStorage.getItem('app-theme')).toBe(theme);
    expect(useThemeStore.getState().theme).toBe(theme);
  });

  it('switching from light to dark removes the attribute', async () => {
    const { applyThemeMode } = await freshModules();
    applyThemeMode('light');
    applyThemeMode('dark');
    expect(root.hasAttribute('data-theme')).toBe(false);
  });

  it('the theme store starts dark; setTheme applies and remembers', async () => {
    const { useThemeStore } = await freshModules();
    expect(useThemeStore.getState().theme).toBe('dark');
    useThemeStore.getState().setTheme('light');
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(localStorage.getItem('app-theme')).toBe('light');
  });

  it('system mode follows the colour scheme until another mode is chosen', async () => {
    const scheme = fakeColorScheme(true);
    const { applyThemeMode, useThemeStore } = await freshModules();
    expect(applyThemeMode()).toBe('dark');
    scheme.switchTo(false);
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(useThemeStore.getState().theme).toBe('light');
    expect(localStorage.getItem('app-theme')).toBe('light');
    applyThemeMode('dark');
    expect(scheme.listeners.size).toBe(0);
    scheme.switchTo(false);
    expect(root.hasAttribute('data-theme')).toBe(false);
    expect(useThemeStore.getState().theme).toBe('dark');
  });

  it('keeps at most one system listener', async () => {
    const scheme = fakeColorScheme(false);
    const { applyThemeMode } = await freshModules();
    expect(applyThemeMode('system')).toBe('light');
    applyThemeMode('system');
    applyThemeMode('system');
    expect(scheme.listeners.size).toBe(1);
  });

  it('without media queries the system theme is dark', async () => {
    vi.stubGlobal('matchMedia', undefined);
    const { applyThemeMode, getSystemTheme } = await freshModules();
    expect(getSystemTheme()).toBe('dark');
    expect(applyThemeMode('system')).toBe('dark');
  });
});

describe('font scale', () => {
  it.each([
    ['small', '0.88'],
    ['medium', '1'],
    ['large', '1.15'],
  ] as const)('%s sets --app-font-scale to %s', async (size, text) => {
    const { applyFontSize, FONT_SCALES } = await freshModules();
    applyFontSize(size);
    expect(root.style.getPropertyValue('--app-font-scale')).toBe(text);
    expect(String(FONT_SCALES[size])).toBe(text);
  });
});
