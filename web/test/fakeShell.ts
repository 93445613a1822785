// An in-page stand-in for the desktop shell's bridge: the marker with its call function for the
// commands the page uses, and event dispatch, over an in-memory file tree. It routes and refuses
// as the shell does, by the shell's own permission set, and answers with the shell's texts, so a
// fallback tested against it sees what the program says.
import permissionSet from '../../config/permissions.json';
import { SHELL_EVENT, type ShellEventMessage } from '../desktop/shell';

// errno values and their glibc texts, for the failures the file commands report.
const ERRNO = {
  ENOENT: [2, 'No such file or directory'],
  EACCES: [13, 'Permission denied'],
  EEXIST: [17, 'File exists'],
  ENOTDIR: [20, 'Not a directory'],
  EISDIR: [21, 'Is a directory'],
  ENOSPC: [28, 'No space left on device'],
  EROFS: [30, 'Read-only file system'],
  ENOTEMPTY: [39, 'Directory not empty'],
} as const;
export type Errno = keyof typeof ERRNO;

const PLUGIN_PREFIX = 'plugin:';

/** The name a command's argument errors use: the part after "|" for a plug-in's command. */
function commandName(key: string): string {
  return key.startsWith(PLUGIN_PREFIX) ? key.slice(key.indexOf('|') + 1) : key;
}

/** How the shell's argument errors show a JSON value. */
function describeValue(value: unknown): string {
  if (value === null) return 'null';
  if (typeof value === 'boolean') return `boolean \`${value}\``;
  if (typeof value === 'number') return Number.isInteger(value) ? `integer \`${value}\`` : `floating point \`${value}\``;
  if (typeof value === 'string') return `string ${JSON.stringify(value)}`;
  if (Array.isArray(value)) return 'sequence';
  return 'map';
}

/** The shell's rejection texts, for tests that make a call fail the way the program does. */
export const shellText = {
  notAllowed: (key: string) => `Command ${key} not allowed by ACL`,
  notFound: (key: string) => `Command ${key} not found`,
  missingKey: (key: string, arg: string) =>
    `invalid args \`${arg}\` for command \`${commandName(key)}\`: command ${commandName(key)} missing required key ${arg}`,
  invalidType: (key: string, arg: string, value: unknown, expected: string) =>
    `invalid args \`${arg}\` for command \`${commandName(key)}\`: invalid type: ${describeValue(value)}, expected ${expected}`,
  notAbsolute: (path: string) => `path must be absolute: ${path}`,
  unknownDirectory: (name: string) => `unknown directory: ${name}`,
  noFolder: (name: string) => `the user has no ${name} folder`,
  /** A failed system call: "<path>: <system text> (os error <errno>)". */
  osError: (what: string, code: Errno) => `${what}: ${ERRNO[code][1]} (os error ${ERRNO[code][0]})`,
};

interface PermissionEntry {
  windows?: string[];
  webviews?: string[];
}
interface PermissionSet {
  allowed: Record<string, PermissionEntry[]>;
  denied?: Record<string, PermissionEntry[]>;
  appCommandsDeclared?: boolean;
}
const PERMISSIONS: PermissionSet = permissionSet;
const WINDOW_LABEL = 'main';

function labelMatches(pattern: string): boolean {
  const re = new RegExp(`^${pattern.split('*').map((p) => p.replace(/[.+?^${}()|[\]\\]/g, '\\$&')).join('.*')}$`);
  return re.test(WINDOW_LABEL);
}

/** The permission set's decision for a call from the application's own main window. */
function refusal(key: string): string | null {
  const own = !key.startsWith(PLUGIN_PREFIX);
  if (own && !PERMISSIONS.appCommandsDeclared) return null;
  if (PERMISSIONS.denied?.[key]) return shellText.notAllowed(key);
  const entries = PERMISSIONS.allowed[key] ?? [];
  const granted = entries.some((e) => [...(e.windows ?? []), ...(e.webviews ?? [])].some(labelMatches));
  return granted ? null : shellText.notAllowed(key);
}

// Commands the shell answers that this fake does not act out: calling one is a mistake in the
// test, not something the program would answer "not found" to.
const UNSIMULATED = new Set([
  'show_main_window', 'hide_main_window', 'read_clipboard_files', 'read_auth_file',
  'plugin:path|app_data_dir', 'plugin:path|join',
  'plugin:fs|exists', 'plugin:fs|stat', 'plugin:fs|read_dir', 'plugin:fs|read_file', 'plugin:fs|write_file',
  'plugin:dialog|message', 'plugin:dialog|confirm', 'plugin:opener|open_url', 'plugin:opener|open_path',
  'plugin:autostart|is_enabled', 'plugin:autostart|enable', 'plugin:autostart|disable',
]);

/** Folders of `plugin:path|resolve_directory`; a missing one is a folder the user has not got. */
export type Directory = 'AppData' | 'Home' | 'Temp' | 'Download' | 'Desktop' | 'Document' | 'Picture' | 'Video';
const SPECIAL_FOLDER_NAMES: Partial<Record<Directory, string>> = {
  Download: 'Downloads', Desktop: 'Desktop', Document: 'Documents', Picture: 'Pictures', Video: 'Videos',
};

export interface FakeShellOptions {
  appDataDir?: string;
  /** Other folders the shell resolves; without one, Download and the like are missing. */
  folders?: Partial<Record<Exclude<Directory, 'AppData'>, string>>;
  /** Files present from the start, by absolute path; their folders exist too. */
  files?: Record<string, string>;
  /** Milliseconds before a command answers; none answers on the next microtask. */
  delay?: (cmd: string, args: Record<string, unknown>) => number;
}

export interface FakeShell {
  files: Map<string, string>;
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** How many times the page asked the marker for its call function. */
  connects: number;
  /** The next call of `cmd` rejects with `text`: one the shell answers, made with `shellText`. */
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

/** The path and its ancestors, from the path up to "/". */
function ancestors(path: string): string[] {
  const out: string[] = [];
  for (let p = path; p !== '/'; p = parentOf(p)) out.push(p);
  out.push('/');
  return out;
}

export function installFakeShell(options: FakeShellOptions = {}): FakeShell {
  const appDataDir = options.appDataDir ?? FAKE_APP_DATA_DIR;
  const folders: Partial<Record<Directory, string>> = { Home: '/home/u', Temp: '/tmp', ...options.folders, AppData: appDataDir };
  const files = new Map<string, string>(Object.entries(options.files ?? {}));
  // The data folder itself does not exist until someone creates it.
  const dirs = new Set<string>(ancestors(parentOf(appDataDir)));
  for (const path of files.keys()) for (const d of ancestors(parentOf(path))) dirs.add(d);
  const calls: FakeShell['calls'] = [];
  const failures = new Map<string, string[]>();

  function fail(text: string): never {
    throw new Error(text);
  }
  function osFail(path: string, code: Errno): never {
    throw new Error(shellText.osError(path, code));
  }

  function stringArg(key: string, args: Record<string, unknown>, name: string): string {
    const value = args[name];
    if (value === undefined) fail(shellText.missingKey(key, name));
    if (typeof value !== 'string') fail(shellText.invalidType(key, name, value, 'a string'));
    return value;
  }

  function booleanArg(key: string, args: Record<string, unknown>, name: string): boolean {
    const value = args[name];
    if (value === undefined) fail(shellText.missingKey(key, name));
    if (typeof value !== 'boolean') fail(shellText.invalidType(key, name, value, 'a boolean'));
    return value;
  }

  function optionalBooleanArg(key: string, args: Record<string, unknown>, name: string): boolean {
    const value = args[name];
    if (value === undefined || value === null) return false;
    if (typeof value !== 'boolean') fail(shellText.invalidType(key, name, value, 'a boolean'));
    return value;
  }

  /** The path argument of a file command, checked as the shell checks it before any work. */
  function pathArg(key: string, args: Record<string, unknown>): string {
    const path = stringArg(key, args, 'path');
    if (!path.startsWith('/')) fail(shellText.notAbsolute(path));
    return path;
  }

  /** Why the folders above `path` do not lead to it, as the system would say. */
  function reachError(path: string): Errno | null {
    const above = ancestors(parentOf(path)).reverse();
    for (const a of above) {
      if (files.has(a)) return 'ENOTDIR';
      if (!dirs.has(a)) return 'ENOENT';
    }
    return null;
  }

  function mkdir(path: string, recursive: boolean): void {
    if (!recursive) {
      const err = reachError(path);
      if (err) osFail(path, err);
      if (files.has(path) || dirs.has(path)) osFail(path, 'EEXIST');
      dirs.add(path);
      return;
    }
    // Each missing folder from the top, as `mkdir -p` does; an existing one is fine.
    const parts = ancestors(path).reverse().slice(1);
    for (const [i, part] of parts.entries()) {
      if (files.has(part) && part !== path) osFail(parts[i + 1], 'ENOTDIR');
      if (!files.has(part)) dirs.add(part);
    }
    if (files.has(path)) osFail(path, 'ENOTDIR');
  }

  function remove(path: string, recursive: boolean): void {
    if (files.delete(path)) return;
    if (!dirs.has(path)) osFail(path, reachError(path) ?? 'ENOENT');
    const inside = (p: string) => p.startsWith(`${path}/`);
    const hasContent = [...files.keys()].some(inside) || [...dirs].some(inside);
    if (hasContent && !recursive) osFail(path, 'ENOTEMPTY');
    for (const f of [...files.keys()]) if (inside(f)) files.delete(f);
    for (const d of [...dirs]) if (inside(d)) dirs.delete(d);
    dirs.delete(path);
  }

  function readTextFile(path: string): string {
    const err = reachError(path);
    if (err) osFail(path, err);
    if (dirs.has(path)) osFail(path, 'EISDIR');
    const text = files.get(path);
    return text ?? osFail(path, 'ENOENT');
  }

  function writeTextFile(path: string, contents: string): void {
    const err = reachError(path);
    if (err) osFail(path, err);
    if (dirs.has(path)) osFail(path, 'EISDIR');
    files.set(path, contents);
  }

  function resolveDirectory(name: string): string {
    if (!(name in SPECIAL_FOLDER_NAMES) && !['AppData', 'Home', 'Temp'].includes(name)) fail(shellText.unknownDirectory(name));
    const dir = folders[name as Directory];
    return dir ?? fail(shellText.noFolder(SPECIAL_FOLDER_NAMES[name as Directory] ?? name));
  }

  // Each command reads and checks its arguments first and returns the work, as the shell answers
  // a bad argument before anything runs.
  const commands: Record<string, (key: string, args: Record<string, unknown>) => () => unknown> = {
    'plugin:path|resolve_directory': (key, args) => {
      const name = stringArg(key, args, 'directory');
      return () => resolveDirectory(name);
    },
    'plugin:fs|mkdir': (key, args) => {
      const path = pathArg(key, args);
      const recursive = optionalBooleanArg(key, args, 'recursive');
      return () => (mkdir(path, recursive), null);
    },
    'plugin:fs|read_text_file': (key, args) => {
      const path = pathArg(key, args);
      return () => readTextFile(path);
    },
    'plugin:fs|write_text_file': (key, args) => {
      const path = pathArg(key, args);
      const contents = stringArg(key, args, 'contents');
      return () => (writeTextFile(path, contents), null);
    },
    'plugin:fs|remove': (key, args) => {
      const path = pathArg(key, args);
      const recursive = optionalBooleanArg(key, args, 'recursive');
      return () => (remove(path, recursive), null);
    },
    set_new_chat_enabled: (key, args) => {
      booleanArg(key, args, 'enabled');
      return () => null;
    },
  };

  function run(key: string, args: Record<string, unknown>): unknown {
    const refused = refusal(key);
    if (refused) fail(refused);
    const command = Object.hasOwn(commands, key) ? commands[key] : undefined;
    if (!command) {
      if (UNSIMULATED.has(key)) throw new Error(`the fake shell does not act out ${key}; add it to test/fakeShell.ts`);
      fail(shellText.notFound(key));
    }
    const work = command(key, args);
    const pending = failures.get(key);
    if (pending && pending.length > 0) fail(pending.shift()!);
    return work();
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
