// Launch at login, through the shell's plug-in; a plain browser has none.
import { invoke, isDesktopShell } from './shell';

interface AutostartOps {
  isEnabled(): Promise<boolean>;
  enable(): Promise<void>;
  disable(): Promise<void>;
}

// Decided once, when the module loads: a page outside the shell never gains the plug-in.
const plugin: AutostartOps | null = isDesktopShell()
  ? {
      isEnabled: async () => (await invoke<unknown>('plugin:autostart|is_enabled')) === true,
      enable: () => invoke('plugin:autostart|enable').then(() => undefined),
      disable: () => invoke('plugin:autostart|disable').then(() => undefined),
    }
  : null;

/** Whether the program starts at login; false outside the shell and when the query fails. */
export async function isAutoStartEnabled(): Promise<boolean> {
  if (!plugin) return false;
  try {
    return await plugin.isEnabled();
  } catch {
    return false;
  }
}

/** Registers or removes the start at login; a failure is passed on for the caller to show. */
export async function setAutoStart(enabled: boolean): Promise<void> {
  if (!plugin) return;
  await (enabled ? plugin.enable() : plugin.disable());
}
