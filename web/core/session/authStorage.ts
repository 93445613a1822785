// Where the session record lives: local storage always, and inside the
// desktop shell also auth.json in the application-data folder, which is read
// first so that the session survives a cleared web view profile.
import { isDesktopShell } from '../../desktop/shell';
import { appDataDir, join } from '../../desktop/path';
import { mkdir, readTextFile, remove, writeTextFile } from '../../desktop/fs';

export const AUTH_STORAGE_KEY = 'nestwise-auth';
const AUTH_FILE_NAME = 'auth.json';

export async function authFilePath(): Promise<string> {
  const dir = await appDataDir();
  try {
    await mkdir(dir, { recursive: true });
  } catch {
    // The write that follows reports the real problem, if any.
  }
  return join(dir, AUTH_FILE_NAME);
}

// File writes run one after another in the order of the changes, so the file
// always ends with the last change even when the shell answers out of order.
let fileQueue: Promise<void> = Promise.resolve();

function enqueueFileTask(task: () => Promise<void>): Promise<void> {
  const next = fileQueue.then(task, task);
  fileQueue = next.catch(() => {});
  return fileQueue;
}

/** The storage of the session record; the key is always AUTH_STORAGE_KEY, whatever name is passed. */
export interface AuthStorage {
  getItem(name?: string): Promise<string | null>;
  setItem(name: string, value: string): Promise<void>;
  removeItem(name?: string): Promise<void>;
}

export const authStorage: AuthStorage = {
  async getItem(): Promise<string | null> {
    if (isDesktopShell()) {
      try {
        const text = await readTextFile(await authFilePath());
        if (text) return text;
      } catch {
        // No file yet: local storage may still hold the record.
      }
    }
    return localStorage.getItem(AUTH_STORAGE_KEY) || null;
  },

  setItem(_name: string, value: string): Promise<void> {
    try {
      localStorage.setItem(AUTH_STORAGE_KEY, value);
    } catch (err) {
      console.error('[auth-storage] localStorage write failed:', err);
    }
    if (!isDesktopShell()) return Promise.resolve();
    return enqueueFileTask(async () => {
      try {
        await writeTextFile(await authFilePath(), value);
      } catch (err) {
        console.error('[auth-storage] file write failed:', err);
      }
    });
  },

  removeItem(): Promise<void> {
    try {
      localStorage.removeItem(AUTH_STORAGE_KEY);
    } catch {
      // Nothing to do: the record is gone or unreachable either way.
    }
    if (!isDesktopShell()) return Promise.resolve();
    return enqueueFileTask(async () => {
      try {
        await remove(await authFilePath());
      } catch {
        // A missing file is what we wanted.
      }
    });
  },
};
