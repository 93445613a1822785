// What the application lends the desktop modules: they import nothing of ours, so notices and the
// chosen save folder reach them through this hook, set once by the application root.

export interface DesktopNotify {
  success(text: string): void;
  error(text: string): void;
}

export interface DesktopHost {
  notify: DesktopNotify;
  /** The folder for automatic saves; "" when none was chosen. */
  saveDir(): string;
}

let host: DesktopHost | null = null;

export function configureDesktopHost(next: DesktopHost): void {
  host = next;
}

/** A success notice; only the console hears it until the application set the host. */
export function notifySuccess(text: string): void {
  if (host) host.notify.success(text);
  else console.info('[desktop]', text);
}

export function notifyError(text: string): void {
  if (host) host.notify.error(text);
  else console.error('[desktop]', text);
}

export function hostSaveDir(): string {
  return host?.saveDir() ?? '';
}
