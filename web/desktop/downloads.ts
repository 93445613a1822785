// Downloads the web view starts (the preview engine's download links) are saved by the shell
// through the save dialog; the page tells the user how each ended, as its own saves do.
import { errorText } from './errorText';
import { notifyError, notifySuccess } from './host';
import { pathBaseName } from './path';
import { listen } from './shell';

/** The shell's event for a download that ended: `{state: "saved", path}` or `{state: "failed", error}`. */
export const DOWNLOAD_EVENT = 'download';

/** Tells every download's end for the page's life; answers the function that stops. Nothing outside the shell. */
export function watchDownloads(): () => void {
  return listen<unknown>(DOWNLOAD_EVENT, (payload) => {
    if (typeof payload !== 'object' || payload === null) return;
    const { state, path, error } = payload as Record<string, unknown>;
    if (state === 'saved' && typeof path === 'string' && path !== '') {
      notifySuccess(`已保存：${pathBaseName(path)}`);
    } else if (state === 'failed') {
      notifyError(`下载失败：${errorText(typeof error === 'string' ? error : '')}`);
    }
  });
}
