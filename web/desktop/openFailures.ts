// Addresses no browser could be opened for: the user is told, with the address to copy.
import { notifyError } from './host';
import { listen } from './shell';

/** What the user reads when no browser could be opened: the address, to copy into one. */
export function openFailedText(url: string): string {
  return `无法打开系统浏览器，请复制链接到浏览器中打开：${url}`;
}

/** The shell's event for a link its page script handed to the opener in vain: `{url}`. */
export const OPEN_FAILED_EVENT = 'open-url-failed';

let stopWatching: (() => void) | null = null;

/** Tells, for the page's life, every link (target _blank) that no browser could open; once per page however often asked. */
export function watchOpenFailures(): () => void {
  if (stopWatching) return stopWatching;
  const unlisten = listen<unknown>(OPEN_FAILED_EVENT, (payload) => {
    const url = typeof payload === 'object' && payload !== null ? (payload as { url?: unknown }).url : undefined;
    if (typeof url === 'string' && url !== '') notifyError(openFailedText(url));
  });
  const stop = () => {
    unlisten();
    if (stopWatching === stop) stopWatching = null;
  };
  stopWatching = stop;
  return stop;
}
