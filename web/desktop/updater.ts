// The page's side of updates: a background check of the shell's release endpoint, what it found
// for whoever subscribes, and the user's request to see the update dialog. Outside the shell
// nothing here runs and nobody hears of an update.
import { invoke, isDesktopShell } from './shell';

/** What `check_for_update` answers when a newer version is published. */
export interface UpdateInfo {
  version: string;
  /** Release notes; null when the release has none. */
  body: string | null;
  /** Publication time as the shell renders it; null when the release has none. */
  date: string | null;
}

export type UpdateListener = (update: UpdateInfo | null) => void;

export const UPDATE_CHECK_INTERVAL_MS = 300 * 60 * 1000;
// The first check waits until start-up has settled.
const FIRST_CHECK_DELAY_MS = 10_000;

// The last successful check's answer; a failed check leaves it as it was.
let latest: UpdateInfo | null = null;
let updateCheckTimer: ReturnType<typeof setInterval> | null = null;
let updateDialogRequested = false;
const updateListeners = new Set<UpdateListener>();

/** The update the last successful check found, or null. */
export function latestUpdate(): UpdateInfo | null {
  return latest;
}

export function notifyUpdateListeners(): void {
  // A copy: a listener may unsubscribe while it is told.
  for (const listener of [...updateListeners]) listener(latest);
}

/** Tells `listener` the known update at once and after every change; returns the unsubscribe. */
export function subscribeUpdate(listener: UpdateListener): () => void {
  updateListeners.add(listener);
  listener(latest);
  return () => {
    updateListeners.delete(listener);
  };
}

/** Asks the shell once. Never rejects: a failure is logged and answers null. */
export async function silentCheckForUpdate(): Promise<UpdateInfo | null> {
  if (!isDesktopShell()) return null;
  let found: UpdateInfo | null;
  try {
    found = (await invoke<UpdateInfo | null | undefined>('check_for_update')) || null;
  } catch (err) {
    console.warn('[updater] silent check failed:', err);
    return null;
  }
  latest = found;
  notifyUpdateListeners();
  return found;
}

/**
 * Checks 10 s from now and every five hours from now on, for the page's life. Only the first
 * call inside the shell starts anything.
 */
export function startUpdateChecker(): void {
  if (!isDesktopShell() || updateCheckTimer !== null) return;
  setTimeout(() => void silentCheckForUpdate(), FIRST_CHECK_DELAY_MS);
  updateCheckTimer = setInterval(() => void silentCheckForUpdate(), UPDATE_CHECK_INTERVAL_MS);
}

function requestUpdateDialog(): void {
  updateDialogRequested = true;
  notifyUpdateListeners();
}

export { requestUpdateDialog as showUpdateDialog };

export function dismissUpdateDialog(): void {
  updateDialogRequested = false;
  notifyUpdateListeners();
}

/** The user asked for the dialog and an update is known. The request outlives checks that find nothing. */
export function isUpdateDialogRequested(): boolean {
  return latest !== null && updateDialogRequested;
}

/**
 * Downloads, verifies and installs the offered update; a success restarts the program, so the
 * page normally ends first. Rejects with the shell's text.
 */
export async function installUpdateSimple(): Promise<void> {
  await invoke('install_update_simple');
}

/** How the program was installed: "deb" (the system's package manager), else "bin". */
export async function bundleType(): Promise<'deb' | 'bin'> {
  try {
    return (await invoke<unknown>('plugin:app|bundle_type')) === 'deb' ? 'deb' : 'bin';
  } catch {
    return 'bin';
  }
}

/**
 * Where `downloadUpdatePackage` saved the package, the command that installs it (run in its folder;
 * the shell names sudo where the user has it, else su, and quotes the name), and whether the
 * system's installer opened it.
 */
export interface SavedPackage {
  path: string;
  folder: string;
  fileName: string;
  installCommand: string;
  opened: boolean;
}

function isSavedPackage(value: unknown): value is SavedPackage {
  const v = value as Partial<SavedPackage> | null;
  return (
    typeof v?.path === 'string' && typeof v.folder === 'string' && typeof v.fileName === 'string' &&
    /^[^/\0]+$/.test(v.fileName) && typeof v.installCommand === 'string' && v.installCommand !== '' &&
    typeof v.opened === 'boolean'
  );
}

/**
 * For a program its package manager installed: the shell downloads the new package, verifies it
 * against the release key, saves it in the download folder and hands it to the system's package
 * installer, which asks the user. Rejects with the shell's text.
 */
export async function downloadUpdatePackage(): Promise<SavedPackage> {
  const saved = await invoke<unknown>('download_update_package');
  if (!isSavedPackage(saved)) throw new Error('下载结果无法识别');
  return saved;
}
