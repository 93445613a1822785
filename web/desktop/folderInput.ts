import { invoke, isDesktopShell } from './shell';

/**
 * Tells the shell that the file input about to be clicked wants a folder: WebKit asks the shell
 * for files alike for a folder input and a plain one. Call it right before `input.click()`, in the
 * same handler and without waiting for it, so the click keeps the user's gesture; the call reaches
 * the shell before the click's request does. The shell's word lasts for one request, a few seconds.
 */
export function prepareFolderInput(): void {
  if (!isDesktopShell()) return;
  invoke('prepare_folder_input').catch((err: unknown) => console.error('[desktop] folder input:', err));
}
