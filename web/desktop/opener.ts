// Opening a local file in the system's default application.
import { invoke } from './shell';

/**
 * Hands an absolute path to the shell's opener, which opens it with the default application.
 * Rejects with the shell's text (outside the shell: that it does not run there).
 */
export function openPath(path: string): Promise<void> {
  return invoke<null>('plugin:opener|open_path', { path }).then(() => undefined);
}
