import { invoke, isDesktopShell, listen } from './shell';

/** Tells the shell whether someone is signed in; never fails. */
export async function syncMenuLoginState(signedIn: boolean): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    await invoke('set_new_chat_enabled', { enabled: signedIn });
  } catch (err) {
    console.error('[menu] sync login state failed:', err);
  }
}

// Native menu events and the window events screens listen to instead.
const MENU_EVENTS = {
  'menu-new-chat': 'app:menu-new-chat',
  'menu-install-update': 'app:menu-install-update',
} as const;

let bridged = false;

/**
 * Turns the shell's native menu events into window events, once for the page's life. Runs when
 * this module loads; outside the shell there is nothing to listen to.
 */
export function initMenuBridge(): void {
  if (bridged || !isDesktopShell()) return;
  bridged = true;
  for (const [native, windowEvent] of Object.entries(MENU_EVENTS)) {
    listen(native, () => window.dispatchEvent(new CustomEvent(windowEvent)));
  }
}

function onWindowEvent(name: string, handler: () => void): () => void {
  if (!isDesktopShell()) return () => {};
  const listener = () => handler();
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

/** Runs `handler` for each 新对话 request of the native menu; returns the remover. */
export function onMenuNewChat(handler: () => void): () => void {
  return onWindowEvent(MENU_EVENTS['menu-new-chat'], handler);
}

/** Runs `handler` for each install request of the native menu; returns the remover. */
export function onMenuInstallUpdate(handler: () => void): () => void {
  return onWindowEvent(MENU_EVENTS['menu-install-update'], handler);
}

initMenuBridge();
