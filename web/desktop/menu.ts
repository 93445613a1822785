import { invoke, isDesktopShell } from './shell';

/** Tells the shell whether someone is signed in; never fails. */
export async function syncMenuLoginState(signedIn: boolean): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    await invoke('set_new_chat_enabled', { enabled: signedIn });
  } catch (err) {
    console.error('[menu] sync login state failed:', err);
  }
}
