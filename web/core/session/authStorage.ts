// Where the session record lives: local storage always, and inside the
// desktop shell also auth.json in the application-data folder, which is read
// first so that the session survives a cleared web view profile. The shell
// hands the file in with the page, so the restore at start asks it nothing.
import { isDesktopShell } from '../../desktop/shell';
import { dropHandedInSession, handedInSession } from '../../desktop/handedIn';
import { appDataDir, join } from '../../desktop/path';
import { mkdir, readTextFile, remove, writeTextFile } from '../../desktop/fs';

export const AUTH_STORAGE_KEY = 'nestwise-auth';
const AUTH_FILE_NAME = 'auth.json';

/** Where auth.json is, without making its folder: a read needs none, and at start-up every
 * round trip to the shell holds the first screen back. */
async function authFileToRead(): Promise<string> {
  return join(await appDataDir(), AUTH_FILE_NAME);
}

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

/** The record: auth.json first inside the shell, then local storage. */
export async function readAuthRecord(): Promise<string | null> {
  if (isDesktopShell()) {
    const given = handedInSession();
    if (given !== undefined) return given || localStorage.getItem(AUTH_STORAGE_KEY) || null;
    try {
      const text = await readTextFile(await authFileToRead());
      if (text) return text;
    } catch {
      // No file yet: local storage may still hold the record.
    }
  }
  return localStorage.getItem(AUTH_STORAGE_KEY) || null;
}

// The store's restore reads the record at start; the recovery right after it looks at the same
// record (twice under React's strict mode). It takes this read instead of asking the shell again
// (resolving the folder, making it, reading the file). Any write drops it, so nothing stale is
// ever taken.
let lastRead: Promise<string | null> | null = null;

/** What the last getItem read, unless a write came after it; else null. */
export function lastReadRecord(): Promise<string | null> | null {
  return lastRead;
}

export const authStorage: AuthStorage = {
  getItem(): Promise<string | null> {
    const read = readAuthRecord();
    lastRead = read;
    return read;
  },

  setItem(_name: string, value: string): Promise<void> {
    lastRead = null;
    dropHandedInSession();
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
    lastRead = null;
    dropHandedInSession();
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
