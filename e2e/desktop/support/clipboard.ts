// The clipboard of the X display, held by another program as a file manager holds copied files.
import { spawn, type ChildProcess } from 'node:child_process';
import { CLIPBOARD_FILES_EXE, killGroup } from './desktop.ts';
import { waitFor } from './webdriver.ts';

export class ClipboardOwner {
  private out = '';
  private constructor(private readonly child: ChildProcess) {
    child.stdout!.on('data', (d: Buffer) => { this.out += d.toString(); });
  }

  /**
   * Holds `paths` as copied files (x-special/gnome-copied-files, text/uri-list and the paths as
   * text), or with `{ text }` that text alone, once the clipboard is its own.
   */
  static async hold(env: NodeJS.ProcessEnv, what: string[] | { text: string }): Promise<ClipboardOwner> {
    const args = Array.isArray(what) ? what : [`--text=${what.text}`];
    const owner = new ClipboardOwner(spawn(CLIPBOARD_FILES_EXE, args, { env, stdio: ['ignore', 'pipe', 'inherit'], detached: true }));
    await waitFor('the clipboard to be held', () => owner.out.includes('owned\n') || undefined, 10000);
    return owner;
  }

  stop() {
    if (this.child.pid) killGroup(this.child.pid);
  }
}
