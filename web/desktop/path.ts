import { invoke } from './shell';

/** The application-data folder of the shell, an absolute path. */
export function appDataDir(): Promise<string> {
  return invoke<string>('plugin:path|resolve_directory', { directory: 'AppData' });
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
