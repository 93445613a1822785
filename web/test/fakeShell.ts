// An in-page stand-in for the desktop shell's bridge: the marker with its call
// function for the commands the page uses, and event dispatch, over an
// in-memory file map.
import { SHELL_EVENT, type ShellEventMessage } from '../desktop/shell';

export interface FakeShellOptions {
  appDataDir?: string;
  /** Files present from the start, by absolute path. */
  files?: Record<string, string>;
  /** Milliseconds before a command answers; none answers on the next microtask. */
  delay?: (cmd: string, args: Record<string, unknown>) => number;
}

export interface FakeShell {
  files: Map<string, string>;
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** How many times the page asked the marker for its call function. */
  connects: number;
  /** The next call of `cmd` rejects with `text`. */
  failNext(cmd: string, text: string): void;
  /** Delivers a native event to the page as the shell does. */
  emit(event: string, payload?: unknown): void;
  uninstall(): void;
}

export const FAKE_APP_DATA_DIR = '/home/u/.local/share/cn.zentravo.assistant';

function parentOf(path: string): string {
  const i = path.lastIndexOf('/');
  return i <= 0 ? '/' : path.slice(0, i);
}

function ancestors(path: string): string[] {
  const out: string[] = [];
  for (let p = path; p !== '/'; p = parentOf(p)) out.push(p);
  out.push('/');
  return out;
}

export function installFakeShell(options: FakeShellOptions = {}): FakeShell {
  const appDataDir = options.appDataDir ?? FAKE_APP_DATA_DIR;
  const files = new Map<string, string>(Object.entries(options.files ?? {}));
  // The data folder itself does not exist until someone creates it.
  const dirs = new Set<string>(ancestors(parentOf(appDataDir)));
  for (const path of files.keys()) for (const d of ancestors(parentOf(path))) dirs.add(d);
  const calls: FakeShell['calls'] = [];
  const failures = new Map<string, string[]>();

  function stringArg(args: Record<string, unknown>, name: string): string {
    const value = args[name];
    if (typeof value !== 'string') throw new Error(`invalid args \`${name}\`: expected a string`);
    return value;
  }

  function run(cmd: string, args: Record<string, unknown>): unknown {
    const pending = failures.get(cmd);
    if (pending && pending.length > 0) throw new Error(pending.shift());
    switch (cmd) {
      case 'plugin:path|resolve_directory':
        if (args.directory !== 'AppData') throw new Error(`unknown directory ${String(args.directory)}`);
        return appDataDir;
      case 'plugin:fs|mkdir': {
        const path = stringArg(args, 'path');
        if (args.recursive === true) {
          for (const d of ancestors(path)) dirs.add(d);
          return null;
        }
        if (dirs.has(path)) throw new Error(`failed to create directory ${path}: File exists (os error 17)`);
        if (!dirs.has(parentOf(path))) throw new Error(`failed to create directory ${path}: No such file or directory (os error 2)`);
        dirs.add(path);
        return null;
      }
      case 'plugin:fs|read_text_file': {
        const path = stringArg(args, 'path');
        const text = files.get(path);
        if (text === undefined) throw new Error(`failed to open file at path: ${path} with error: No such file or directory (os error 2)`);
        return text;
      }
      case 'plugin:fs|write_text_file': {
        const path = stringArg(args, 'path');
        const contents = stringArg(args, 'contents');
        if (!dirs.has(parentOf(path))) throw new Error(`failed to open file at path: ${path} with error: No such file or directory (os error 2)`);
        files.set(path, contents);
        return null;
      }
      case 'plugin:fs|remove': {
        const path = stringArg(args, 'path');
        if (files.delete(path)) return null;
        if (dirs.delete(path)) return null;
        throw new Error(`failed to remove path: ${path} with error: No such file or directory (os error 2)`);
      }
      case 'set_new_chat_enabled':
        if (typeof args.enabled !== 'boolean') throw new Error('invalid args `enabled`: expected a boolean');
        return null;
      default:
        throw new Error(`Command ${cmd} not found`);
    }
  }

  function dispatch(message: ShellEventMessage): void {
    window.dispatchEvent(new CustomEvent(SHELL_EVENT, { detail: message }));
  }

  async function postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown> {
    const { cmd, args } = message;
    calls.push({ cmd, args });
    const ms = options.delay?.(cmd, args) ?? 0;
    if (ms > 0) await new Promise((resolve) => setTimeout(resolve, ms));
    else await Promise.resolve();
    return run(cmd, args);
  }

  // Like the shell's script: the call function goes to the first that asks, nobody else.
  let taken = false;
  const connect = () => {
    fake.connects += 1;
    if (taken) return undefined;
    taken = true;
    return (cmd: string, args: Record<string, unknown>) => postMessage({ cmd, args });
  };
  window.__VYT_SHELL__ = Object.freeze({ platform: 'linux', version: 1, dispatch, connect });

  const fake: FakeShell = {
    files,
    calls,
    connects: 0,
    failNext(cmd, text) {
      const list = failures.get(cmd) ?? [];
      list.push(text);
      failures.set(cmd, list);
    },
    emit(event, payload = null) {
      dispatch({ event, payload });
    },
    uninstall() {
      delete window.__VYT_SHELL__;
    },
  };
  return fake;
}

/**
 * A plain browser in which a message handler happens to exist but the shell's
 * marker does not: records anything posted, which must stay nothing.
 */
export function watchBridgeWithoutShell(): { posted: unknown[]; uninstall(): void } {
  const posted: unknown[] = [];
  window.webkit = {
    messageHandlers: {
      vyt: {
        postMessage: (message) => {
          posted.push(message);
          return Promise.resolve(null);
        },
      },
    },
  };
  return {
    posted,
    uninstall() {
      delete window.webkit;
    },
  };
}
