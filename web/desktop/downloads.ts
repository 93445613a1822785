// Downloads the web view starts (the preview engine's download links) are saved by the shell
// through the save dialog; the page tells the user how each ended, as its own saves do.
import { errorText } from './errorText';
import { notifyError, notifySuccess } from './host';
import { pathBaseName } from './path';
import { listen } from './shell';

/** The shell's event for a download that ended: `{state: "saved", path}` or `{state: "failed", error}`. */
export const DOWNLOAD_EVENT = 'download';

let stopWatching: (() => void) | null = null;

/**
 * Tells every download's end for the page's life; answers the function that stops. A page watches
 * once however often it is asked (the application root and a check page sharing its chunk both
 * ask). Nothing outside the shell.
 */
export function watchDownloads(): () => void {
  if (stopWatching) return stopWatching;
  const unlisten = listen<unknown>(DOWNLOAD_EVENT, (payload) => {
    if (typeof payload !== 'object' || payload === null) return;
    const { state, path, error } = payload as Record<string, unknown>;
    if (state === 'saved' && typeof path === 'string' && path !== '') {
      notifySuccess(`已保存：${pathBaseName(path)}`);
    } else if (state === 'failed') {
      notifyError(`下载失败：${errorText(typeof error === 'string' ? error : '')}`);
    }
  });
  const stop = () => {
    unlisten();
    if (stopWatching === stop) stopWatching = null;
  };
  stopWatching = stop;
  return stop;
}
