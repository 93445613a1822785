import { isDesktopShell } from '../desktop/shell';

/** Whether panel headers must leave room for another platform's window buttons. */
export function isMacDesktop(): boolean {
  if (!isDesktopShell()) return false;
  const name = navigator.platform || navigator.userAgent;
  return /mac|iphone|ipad|ipod/i.test(name);
}
