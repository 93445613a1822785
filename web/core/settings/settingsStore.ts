// The user's preferences, restored synchronously from local storage so that
// they hold from the first render. Putting them into effect is the caller's
// business (applyThemeMode, applyFontSize).
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';

export type ThemeMode = 'system' | 'light' | 'dark';
export type FontSize = 'small' | 'medium' | 'large';

export interface Settings {
  themeMode: ThemeMode;
  fontSize: FontSize;
  autoStart: boolean;
  /** Folder for automatic saves; "" when none was chosen. */
  saveDir: string;
}

export interface SettingsState extends Settings {
  setThemeMode(mode: ThemeMode): void;
  setFontSize(size: FontSize): void;
  setAutoStart(enabled: boolean): void;
  setSaveDir(dir: string): void;
}

const THEME_MODES: readonly string[] = ['system', 'light', 'dark'];
const FONT_SIZES: readonly string[] = ['small', 'medium', 'large'];

// Takes over only known fields with valid values; anything else keeps its default.
function pickSettings(stored: unknown): Partial<Settings> {
  if (typeof stored !== 'object' || stored === null) return {};
  const s = stored as Record<string, unknown>;
  const out: Partial<Settings> = {};
  if (typeof s.themeMode === 'string' && THEME_MODES.includes(s.themeMode)) out.themeMode = s.themeMode as ThemeMode;
  if (typeof s.fontSize === 'string' && FONT_SIZES.includes(s.fontSize)) out.fontSize = s.fontSize as FontSize;
  if (typeof s.autoStart === 'boolean') out.autoStart = s.autoStart;
  if (typeof s.saveDir === 'string') out.saveDir = s.saveDir;
  return out;
}

export const useSettingsStore = create<SettingsState>()(
  persist(
    (set) => ({
      themeMode: 'system',
      fontSize: 'medium',
      autoStart: false,
      saveDir: '',
      setThemeMode: (mode) => set({ themeMode: mode }),
      setFontSize: (size) => set({ fontSize: size }),
      setAutoStart: (enabled) => set({ autoStart: enabled }),
      setSaveDir: (dir) => set({ saveDir: dir }),
    }),
    {
      name: 'nestwise-settings',
      version: 0,
      storage: createJSONStorage<Settings>(() => localStorage),
      partialize: (s): Settings => ({
        themeMode: s.themeMode,
        fontSize: s.fontSize,
        autoStart: s.autoStart,
        saveDir: s.saveDir,
      }),
      merge: (stored, current) => ({ ...current, ...pickSettings(stored) }),
    },
  ),
);

/** Forgets the chat store and the applied theme, then reloads; session and settings stay. */
export function clearAllData(): void {
  for (const key of ['nestwise-chat', 'app-theme']) {
    try {
      localStorage.removeItem(key);
    } catch {
      // nothing more to clear
    }
  }
  window.location.reload();
}
