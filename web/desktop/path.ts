import { handedInAppDataDir } from './handedIn';
import { invoke } from './shell';

/** Folders the shell resolves by name. */
export type ShellDirectory = 'AppData' | 'Home' | 'Temp' | 'Download' | 'Desktop' | 'Document' | 'Picture' | 'Video';

/** One of the shell's named folders, an absolute path; fails when the user has no such folder. */
export function resolveDirectory(directory: ShellDirectory): Promise<string> {
  return invoke<string>('plugin:path|resolve_directory', { directory });
}

/** The application-data folder of the shell, an absolute path. */
export function appDataDir(): Promise<string> {
  // The shell names it with the page: no call needed.
  const given = handedInAppDataDir();
  return given ? Promise.resolve(given) : resolveDirectory('AppData');
}

/** Joins path parts with "/", the separator of every platform the shell runs on. */
export function join(...parts: string[]): string {
  const kept = parts.filter((p) => p !== '');
  return kept
    .map((part, i) => {
      let p = part;
      if (i > 0) p = p.replace(/^\/+/, '');
      if (i < kept.length - 1) p = p.replace(/\/+$/, '');
      return p;
    })
    .filter((p, i) => p !== '' || i === 0)
    .join('/');
}

/** The file name of a local path: what follows its last "/" or "\" (either platform's separator). */
export function pathBaseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

// Embedding, override and isolate controls: they reorder what a name shows ("report\u202Efdp.exe"
// reads as "reportexe.pdf").
const BIDI_CONTROLS = /[\u202a-\u202e\u2066-\u2069]/g;

/** A name as it may be shown or offered: without bidirectional controls. */
export function withoutBidiControls(name: string): string {
  return name.replace(BIDI_CONTROLS, '');
}
