import { invoke, isDesktopShell } from './shell';

/** Whether the program's window is in full-screen mode; false in a browser. Rejects when the shell cannot say. */
export async function isWindowFullscreen(): Promise<boolean> {
  if (!isDesktopShell()) return false;
  return (await invoke<boolean>('plugin:window|is_fullscreen')) === true;
}
