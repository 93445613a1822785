// An in-page stand-in for the desktop shell's bridge: the marker with its call function for the
// commands the page uses, event dispatch, and the app scheme's one-time addresses for file contents
// (through a stand-in for fetch), over an in-memory file tree. It routes and refuses as the shell
// does, by the shell's own permission set and write scopes, and answers with the shell's texts, so
// a fallback tested against it sees what the program says.
import permissionSet from '../../config/permissions.json';
import { SHELL_EVENT, type ShellEventMessage } from '../desktop/shell';
import type { UpdateInfo } from '../desktop/updater';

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
  forbiddenPath: (path: string) => `forbidden path: ${path}`,
  notAllowedUrl: (url: string) => `Not allowed to open url ${url}`,
  notAllowedPath: (path: string) => `Not allowed to open path ${path}`,
  unknownResource: (rid: number) => `resource id ${rid} is not open`,
  noShareSheet: 'share sheet is not available on this platform',
  /** The install commands' answer when the release endpoint offers nothing newer. */
  upToDate: '当前已是最新版本',
  /** What the simple install answers for a program folder that cannot be written. */
  readOnlyInstall: 'E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）',
  /** A download answered with a status outside 200–299, backticks included. */
  downloadStatus: (code: number, reason: string) => `\`Download request failed with status: ${code} ${reason}\``,
  /** A failed system call: "<path>: <system text> (os error <errno>)". */
  osError: (what: string, code: Errno) => `${what}: ${ERRNO[code][1]} (os error ${ERRNO[code][0]})`,
};

interface PermissionEntry {
  windows?: string[];
  webviews?: string[];
}
interface ScopeValue {
  path?: string;
  url?: string;
}
interface Scope {
  allow?: ScopeValue[];
  deny?: ScopeValue[];
}
interface PermissionSet {
  allowed: Record<string, (PermissionEntry & { scope?: number })[]>;
  denied?: Record<string, PermissionEntry[]>;
  scopes?: Record<string, Scope>;
  globalScopes?: Record<string, Scope>;
  appCommandsDeclared?: boolean;
}
const PERMISSIONS: PermissionSet = permissionSet;
const WINDOW_LABEL = 'main';

function labelMatches(pattern: string): boolean {
  const re = new RegExp(`^${pattern.split('*').map((p) => p.replace(/[.+?^${}()|[\]\\]/g, '\\$&')).join('.*')}$`);
  return re.test(WINDOW_LABEL);
}

/** What the permission set's folder variables (`$APPDATA`, `$DOWNLOAD`, ...) stand for; a missing one admits nothing. */
type ScopeFolders = Partial<Record<string, string>>;

/**
 * The permission set's glob over paths: "*" stays in one folder, "**" crosses folders. A leading
 * `$NAME` is the folder it stands for, taken as plain text.
 */
function pathGlob(pattern: string, path: string, folders: ScopeFolders = {}): boolean {
  let folder = '';
  const variable = /^\$([A-Z]+)/.exec(pattern);
  if (variable) {
    const value = folders[variable[1]];
    if (value === undefined || value === '/' || value === '') return false;
    folder = value.replace(/[.+*?^${}()|[\]\\]/g, '\\$&');
    pattern = pattern.slice(variable[0].length);
  }
  const re = folder + pattern
    .split(/(\*\*\/?|\*|\?)/)
    .map((part) => {
      if (part === '**/') return '(?:.*/)?';
      if (part === '**') return '.*';
      if (part === '*') return '[^/]*';
      if (part === '?') return '[^/]';
      return part.replace(/[.+^${}()|[\]\\]/g, '\\$&');
    })
    .join('');
  return new RegExp(`^${re}$`, 's').test(path);
}

/** The permission set's glob over addresses: "*" any run, "?" any one character. */
function textGlob(pattern: string, text: string): boolean {
  const re = pattern.split(/([*?])/).map((p) => (p === '*' ? '.*' : p === '?' ? '.' : p.replace(/[.+^${}()|[\]\\]/g, '\\$&'))).join('');
  return new RegExp(`^${re}$`, 's').test(text);
}

/** Whether the command's scopes (the plug-in's global one and the command's own) admit `value`. */
function inScope(key: string, kind: 'path' | 'url', value: string, folders: ScopeFolders = {}): boolean {
  const plugin = key.slice(PLUGIN_PREFIX.length, key.indexOf('|'));
  const scopes: Scope[] = [];
  const global = PERMISSIONS.globalScopes?.[plugin];
  if (global) scopes.push(global);
  for (const entry of PERMISSIONS.allowed[key] ?? []) {
    if (entry.scope !== undefined) scopes.push(PERMISSIONS.scopes?.[String(entry.scope)] ?? {});
  }
  const matches = (v: ScopeValue) => {
    const pattern = v[kind];
    if (pattern === undefined) return false;
    return kind === 'path' ? pathGlob(pattern, value, folders) : textGlob(pattern, value);
  };
  let allowed = false;
  for (const scope of scopes) {
    if ((scope.deny ?? []).some(matches)) return false;
    if ((scope.allow ?? []).some(matches)) allowed = true;
  }
  return allowed;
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
  'show_main_window', 'hide_main_window', 'read_auth_file',
  'plugin:path|app_data_dir', 'plugin:path|join',
  'plugin:fs|write_file',
  'plugin:dialog|message', 'plugin:dialog|confirm',
]);

/** Folders of `plugin:path|resolve_directory`; a missing one is a folder the user has not got. */
export type Directory = 'AppData' | 'Home' | 'Temp' | 'Download' | 'Desktop' | 'Document' | 'Picture' | 'Video';
const SPECIAL_FOLDER_NAMES: Partial<Record<Directory, string>> = {
  Download: 'Downloads', Desktop: 'Desktop', Document: 'Documents', Picture: 'Pictures', Video: 'Videos',
};

export interface FakeShellOptions {
  appDataDir?: string;
  /** Like the program: the data folder and auth.json's text (as the files hold it at install) go in with the page. */
  handsIn?: boolean;
  /** Other folders the shell resolves; without one, Download and the like are missing. */
  folders?: Partial<Record<Exclude<Directory, 'AppData'>, string>>;
  /** Files present from the start, by absolute path; their folders exist too. */
  files?: Record<string, string>;
  /** Folders that exist from the start, besides the ones files and `folders` name. */
  dirs?: string[];
  /** Folders of `folders` the shell resolves but that are not made yet (a fresh ~/Downloads). */
  unmade?: string[];
  /** Folders the user picked in the folder picker in earlier runs: writable, as the shell remembers them. */
  pickedFolders?: string[];
  /** Whether launch at login is registered. */
  autostart?: boolean;
  /** A platform with a share sheet (this one has none). */
  shareSheet?: boolean;
  /** Answers addresses other than the app's own transfer addresses; the fetch found at install by default. */
  net?: typeof fetch;
  /** Milliseconds before a command answers; none answers on the next microtask. */
  delay?: (cmd: string, args: Record<string, unknown>) => number;
  /** The newer release the endpoint offers; none by default. */
  update?: UpdateInfo | null;
  /** The failure text of downloading, verifying or installing it; none: the install succeeds. */
  installFailure?: string | null;
  /** How the program was installed ("deb": by the package manager); "bin" by default. */
  bundleType?: 'deb' | 'bin';
}

/** What a test answers the shell's dialogs with; undefined: the test did not expect that dialog. */
export interface DialogAnswers {
  save?: string | null;
  open?: string | null;
}

export interface FakeShell {
  /** Text files: those written by the text commands and those given at install. */
  files: Map<string, string>;
  /** Files written through a write handle, by path. */
  bytes: Map<string, Uint8Array>;
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** Each post to a write handle's address: the handle's file and the body's size. */
  posts: { path: string; size: number }[];
  /** Addresses the opener opened. */
  opened: string[];
  /** Paths the opener handed to the default application, as resolved. */
  openedPaths: string[];
  /** What went to the share sheet (on a platform that has one). */
  shared: Record<string, unknown>[];
  /** Whether launch at login is registered. */
  autostart: boolean;
  dialogs: DialogAnswers;
  /** How many times the page asked the marker for its call function. */
  connects: number;
  /** What `check_for_update` answers and the install commands install; changeable as a release comes or goes. */
  update: UpdateInfo | null;
  /** The install step's failure text, before the simple install maps a read-only one. */
  installFailure: string | null;
  bundleType: 'deb' | 'bin';
  /** What `download_update_package` fails with (the user's text); none: it saves the package. */
  packageFailure: string | null;
  /** Whether the system's package installer opens a saved package. */
  packageOpens: boolean;
  /** Whether the user has sudo: the saved package's install command names it, else su. */
  hasSudo: boolean;
  /** What `read_clipboard_files` answers: the files a file manager copied, as the program reads them from the clipboard. */
  clipboardFiles: string[];
  /** The names `read_clipboard_files` answers of copied files whose paths are not UTF-8. */
  clipboardNotUtf8: string[];
  /** Installs that succeeded: the program restarted, so their calls never answer. */
  restarts: number;
  /** A file's content as bytes, text files included; undefined when there is none. */
  contentOf(path: string): Uint8Array | undefined;
  /** Write handles not yet closed. */
  openHandles(): number;
  /** The next call of `cmd` rejects with `text`: one the shell answers, made with `shellText`. */
  failNext(cmd: string, text: string): void;
  /** A post to a write handle fails as the disk would, status 500 with `text`: the next one, or the one after `after` more. */
  failNextPost(text: string, after?: number): void;
  /** Delivers a native event to the page as the shell does. */
  emit(event: string, payload?: unknown): void;
  uninstall(): void;
}

export const FAKE_APP_DATA_DIR = '/home/u/.local/share/cn.zentravo.assistant';
/** The shell's own temporary folder, `<system tmp>/vyt-<uid>`. */
export const FAKE_TEMP_DIR = '/tmp/vyt-1000';
/** Where the page fetches file contents and posts written chunks. */
const IO_PREFIX = 'vytapp://app/__io/';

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

/** The path as the system resolves it (there are no links here): "." and ".." taken, no empty parts. */
function resolved(path: string): string {
  const parts: string[] = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') parts.pop();
    else parts.push(part);
  }
  return `/${parts.join('/')}`;
}

function isInside(path: string, folder: string): boolean {
  return path === folder || path.startsWith(folder === '/' ? '/' : `${folder}/`);
}

// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;
// Control characters, Unicode white space and bidirectional controls, which the opener refuses anywhere in an address.
// eslint-disable-next-line no-control-regex
const BLANK_OR_CONTROL = /[\u0000-\u0020\u007f-\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]|\p{Bidi_Control}/u;

/** A mailto: address whose fields name an attachment, judged after every layer of percent-encoding. */
function mailtoWithAttachment(url: string): boolean {
  let text = url.toLowerCase();
  if (!text.startsWith('mailto:')) return false;
  for (;;) {
    const decoded = text.replace(/%([0-9a-f]{2})/gi, (_, hex: string) => String.fromCharCode(parseInt(hex, 16))).toLowerCase();
    if (decoded === text) break;
    text = decoded;
  }
  const query = text.indexOf('?');
  if (query < 0) return false;
  return text
    .slice(query + 1)
    .split(/[&?]/)
    .some((field) => ['attach', 'attachment'].includes(field.split('=')[0]!.replace(/^[ \t]+|[ \t]+$/g, '')));
}

/** The split the shell numbers a taken name by: at the last "." that is not the first character. */
function numbered(name: string, n: number | string): string {
  const dot = name.lastIndexOf('.');
  const [base, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
  return typeof n === 'number' ? `${base}(${n})${ext}` : `${base}_${n}${ext}`;
}

/** The extension of a name for the save dialog's second writable path. */
function dialogExtension(name: string): string {
  return /\.[A-Za-z0-9]+$/.exec(name.slice(name.lastIndexOf('/') + 1))?.[0] ?? '';
}

interface WriteHandle {
  rid: number;
  path: string;
  chunks: Uint8Array[];
  /** The name was taken by an exclusive create, so a discard gives it back. */
  reserved: boolean;
}

let tokenCounter = 0;
function newToken(): string {
  tokenCounter += 1;
  const hex = (n: number) => n.toString(16).padStart(16, '0');
  return hex(tokenCounter) + hex(Date.now()) + hex(Math.floor(Math.random() * 2 ** 48)) + hex(tokenCounter * 7919);
}

export function installFakeShell(options: FakeShellOptions = {}): FakeShell {
  const appDataDir = options.appDataDir ?? FAKE_APP_DATA_DIR;
  const folders: Partial<Record<Directory, string>> = { Home: '/home/u', Temp: FAKE_TEMP_DIR, ...options.folders, AppData: appDataDir };
  const files = new Map<string, string>(Object.entries(options.files ?? {}));
  const bytes = new Map<string, Uint8Array>();
  // The data folder itself does not exist until someone creates it; the others do.
  const dirs = new Set<string>(ancestors(parentOf(appDataDir)));
  for (const [name, dir] of Object.entries(folders)) {
    if (name === 'AppData' || !dir) continue;
    for (const d of ancestors(options.unmade?.includes(dir) ? parentOf(dir) : dir)) dirs.add(d);
  }
  for (const dir of [...(options.dirs ?? []), ...(options.pickedFolders ?? [])]) for (const d of ancestors(dir)) dirs.add(d);
  for (const path of files.keys()) for (const d of ancestors(parentOf(path))) dirs.add(d);
  const calls: FakeShell['calls'] = [];
  const failures = new Map<string, string[]>();
  let postFailure: { after: number; text: string } | null = null;

  // Write scopes: the data folder, the temp root, the user's named folders, picked folders, and the
  // exact paths chosen in a save dialog during this run.
  const pickedFolders = new Set((options.pickedFolders ?? []).map(resolved));
  const chosenPaths = new Set<string>();
  const scopeFolders: ScopeFolders = {
    APPDATA: appDataDir, TEMP: folders.Temp, DOWNLOAD: folders.Download, DESKTOP: folders.Desktop,
    DOCUMENT: folders.Document, PICTURE: folders.Picture, VIDEO: folders.Video,
  };
  /** What the user chose in the file choosers: writable beside the permission set's write scopes. */
  function granted(path: string): boolean {
    if ([...pickedFolders].some((folder) => isInside(path, folder))) return true;
    return chosenPaths.has(path);
  }

  const isFile = (path: string) => files.has(path) || bytes.has(path);
  const deleteFile = (path: string) => files.delete(path) || bytes.delete(path);
  const contentOf = (path: string): Uint8Array | undefined => {
    const text = files.get(path);
    return text !== undefined ? new TextEncoder().encode(text) : bytes.get(path);
  };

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

  function optionalStringArg(key: string, args: Record<string, unknown>, name: string): string | undefined {
    const value = args[name];
    if (value === undefined || value === null) return undefined;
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

  /**
   * The path argument of a file command, checked as the shell checks it before any work: the path
   * as sent must be clean and absolute, and the resolved path must be in the command's scope (and,
   * for a write, in the write scopes). The command acts on the resolved path.
   */
  function pathArg(key: string, args: Record<string, unknown>, write = false): string {
    const path = stringArg(key, args, 'path');
    if (CONTROL.test(path)) fail(shellText.forbiddenPath(path));
    if (!path.startsWith('/')) fail(shellText.notAbsolute(path));
    const target = resolved(path);
    if (!inScope(key, 'path', target, scopeFolders) && !(write && granted(target))) fail(shellText.forbiddenPath(path));
    return target;
  }

  /** Why the folders above `path` do not lead to it, as the system would say. */
  function reachError(path: string): Errno | null {
    const above = ancestors(parentOf(path)).reverse();
    for (const a of above) {
      if (isFile(a)) return 'ENOTDIR';
      if (!dirs.has(a)) return 'ENOENT';
    }
    return null;
  }

  function mkdir(path: string, recursive: boolean): void {
    if (!recursive) {
      const err = reachError(path);
      if (err) osFail(path, err);
      if (isFile(path) || dirs.has(path)) osFail(path, 'EEXIST');
      dirs.add(path);
      return;
    }
    // Each missing folder from the top, as `mkdir -p` does; an existing one is fine.
    const parts = ancestors(path).reverse().slice(1);
    for (const [i, part] of parts.entries()) {
      if (isFile(part) && part !== path) osFail(parts[i + 1], 'ENOTDIR');
      if (!isFile(part)) dirs.add(part);
    }
    if (isFile(path)) osFail(path, 'ENOTDIR');
  }

  function remove(path: string, recursive: boolean): void {
    if (deleteFile(path)) return;
    if (!dirs.has(path)) osFail(path, reachError(path) ?? 'ENOENT');
    const inside = (p: string) => p.startsWith(`${path}/`);
    const hasContent = [...files.keys(), ...bytes.keys()].some(inside) || [...dirs].some(inside);
    if (hasContent && !recursive) osFail(path, 'ENOTEMPTY');
    for (const f of [...files.keys()]) if (inside(f)) files.delete(f);
    for (const f of [...bytes.keys()]) if (inside(f)) bytes.delete(f);
    for (const d of [...dirs]) if (inside(d)) dirs.delete(d);
    dirs.delete(path);
  }

  /** The content of a file that can be read, or the system's refusal. */
  function readable(path: string): Uint8Array {
    const err = reachError(path);
    if (err) osFail(path, err);
    if (dirs.has(path)) osFail(path, 'EISDIR');
    return contentOf(path) ?? osFail(path, 'ENOENT');
  }

  function readTextFile(path: string): string {
    const text = files.get(path);
    return text ?? new TextDecoder().decode(readable(path));
  }

  /** A file may be written at `path`: its folder exists and it is no folder. */
  function checkWritable(path: string): void {
    const err = reachError(path);
    if (err) osFail(path, err);
    if (dirs.has(path)) osFail(path, 'EISDIR');
  }

  function writeTextFile(path: string, contents: string): void {
    checkWritable(path);
    bytes.delete(path);
    files.set(path, contents);
  }

  function resolveDirectory(name: string): string {
    if (!(name in SPECIAL_FOLDER_NAMES) && !['AppData', 'Home', 'Temp'].includes(name)) fail(shellText.unknownDirectory(name));
    const dir = folders[name as Directory];
    return dir ?? fail(shellText.noFolder(SPECIAL_FOLDER_NAMES[name as Directory] ?? name));
  }

  // Read addresses and the open write handles, by the token of their address.
  const reads = new Map<string, { path: string; content: Uint8Array }>();
  const handles = new Map<string, WriteHandle>();
  let nextRid = 1;

  interface OpenOptions {
    create: boolean;
    truncate: boolean;
    createNew: boolean;
    nextFreeName: boolean;
  }

  function openOptionsArg(key: string, args: Record<string, unknown>): OpenOptions {
    const value = args.options;
    if (value === undefined) fail(shellText.missingKey(key, 'options'));
    if (typeof value !== 'object' || value === null || Array.isArray(value)) fail(shellText.invalidType(key, 'options', value, 'a map'));
    const o = value as Record<string, unknown>;
    const flag = (name: string) => optionalBooleanArg(key, o, name);
    return { create: flag('create'), truncate: flag('truncate'), createNew: flag('createNew'), nextFreeName: flag('nextFreeName') };
  }

  /** Takes a name that no file has, exclusively: the asked one, else the numbered ones in turn. */
  function reserve(asked: string, path: string, nextFreeName: boolean): string {
    const folder = parentOf(path);
    const name = path.slice(folder === '/' ? 1 : folder.length + 1);
    if (name === '' || asked.endsWith('/') || asked.endsWith('/.') || asked.endsWith('/..')) fail(shellText.forbiddenPath(asked));
    checkWritable(path);
    const candidates = nextFreeName
      ? [name, ...Array.from({ length: 999 }, (_, i) => numbered(name, i + 1)), numbered(name, Date.now())]
      : [name];
    for (const candidate of candidates) {
      const p = folder === '/' ? `/${candidate}` : `${folder}/${candidate}`;
      if (!isFile(p) && !dirs.has(p)) {
        bytes.set(p, new Uint8Array());
        return p;
      }
    }
    return osFail(path, 'EEXIST');
  }

  function open(asked: string, path: string, o: OpenOptions): { rid: number; path: string; url: string } {
    let target = path;
    let reserved = false;
    const chunks: Uint8Array[] = [];
    if (o.createNew) {
      target = reserve(asked, path, o.nextFreeName);
      reserved = true;
    } else {
      checkWritable(path);
      const present = contentOf(path);
      if (!present && !o.create) osFail(path, 'ENOENT');
      if (present && !o.truncate) chunks.push(present);
    }
    const token = newToken();
    const rid = nextRid++;
    handles.set(token, { rid, path: target, chunks, reserved });
    return { rid, path: target, url: IO_PREFIX + token };
  }

  function close(rid: number, discard: boolean): void {
    const entry = [...handles.entries()].find(([, h]) => h.rid === rid);
    if (!entry) fail(shellText.unknownResource(rid));
    const [token, handle] = entry;
    handles.delete(token);
    if (discard) {
      if (handle.reserved) bytes.delete(handle.path);
      return;
    }
    const size = handle.chunks.reduce((n, c) => n + c.length, 0);
    const out = new Uint8Array(size);
    let at = 0;
    for (const c of handle.chunks) {
      out.set(c, at);
      at += c.length;
    }
    files.delete(handle.path);
    bytes.set(handle.path, out);
  }

  function openUrl(url: string): void {
    if (BLANK_OR_CONTROL.test(url) || mailtoWithAttachment(url) || !inScope('plugin:opener|open_url', 'url', url)) {
      fail(shellText.notAllowedUrl(url));
    }
  }

  // A failure to write the program's folder reads as the read-only case, as in the shell.
  function installSimple(): Promise<never> {
    if (!fake.update) fail(shellText.upToDate);
    const failure = fake.installFailure;
    if (failure !== null) {
      fail(failure.includes('os error 30') || failure.toLowerCase().includes('read-only') ? shellText.readOnlyInstall : failure);
    }
    fake.restarts += 1;
    return new Promise<never>(() => {});
  }

  const dialogs: DialogAnswers = {};
  function dialogAnswer(kind: keyof DialogAnswers): string | null {
    const answer = dialogs[kind];
    if (answer === undefined) throw new Error(`the test gave no answer for the ${kind} dialog`);
    return answer;
  }

  const SHARE_INLINE_MAX = 50 * 1024 * 1024;
  const MAX_SHARED_FILES = 16;
  function share(content: Record<string, unknown>): void {
    if (!options.shareSheet) fail(shellText.noShareSheet);
    const inline = Array.isArray(content.files) ? (content.files as { name?: string; data?: string }[]) : [];
    const paths = Array.isArray(content.filePaths) ? content.filePaths : [];
    if (inline.length + paths.length > MAX_SHARED_FILES) fail(`at most ${MAX_SHARED_FILES} files can be shared at once`);
    for (const f of inline) {
      const data = f.data ?? '';
      const size = (data.length * 3) / 4 - (data.endsWith('==') ? 2 : data.endsWith('=') ? 1 : 0);
      if (size > SHARE_INLINE_MAX) fail(`file ${f.name} is too large to share inline`);
    }
    if (content.url !== undefined && !/^https?:\/\//i.test(String(content.url))) fail(`not an http(s) address: ${String(content.url)}`);
    fake.shared.push(content);
  }

  // Each command reads and checks its arguments first and returns the work, as the shell answers
  // a bad argument before anything runs.
  const commands: Record<string, (key: string, args: Record<string, unknown>) => () => unknown> = {
    'plugin:path|resolve_directory': (key, args) => {
      const name = stringArg(key, args, 'directory');
      return () => resolveDirectory(name);
    },
    'plugin:fs|exists': (key, args) => {
      const path = pathArg(key, args);
      return () => isFile(path) || dirs.has(path);
    },
    'plugin:fs|mkdir': (key, args) => {
      const path = pathArg(key, args, true);
      const recursive = optionalBooleanArg(key, args, 'recursive');
      return () => (mkdir(path, recursive), null);
    },
    'plugin:fs|read_text_file': (key, args) => {
      const path = pathArg(key, args);
      return () => readTextFile(path);
    },
    // This tree has no links: isSymlink is always false.
    'plugin:fs|stat': (key, args) => {
      const path = pathArg(key, args);
      return () => {
        if (dirs.has(path)) return { isFile: false, isDirectory: true, isSymlink: false, size: 0, mtime: 0 };
        if (!isFile(path)) osFail(path, reachError(path) ?? 'ENOENT');
        return { isFile: true, isDirectory: false, isSymlink: false, size: contentOf(path)!.byteLength, mtime: 0 };
      };
    },
    'plugin:fs|read_dir': (key, args) => {
      const path = pathArg(key, args);
      return () => {
        if (!dirs.has(path)) osFail(path, isFile(path) ? 'ENOTDIR' : (reachError(path) ?? 'ENOENT'));
        const children = [...new Set([...dirs, ...files.keys(), ...bytes.keys()])]
          .filter((p) => p !== path && parentOf(p) === path)
          .sort();
        return children.map((p) => ({ name: p.slice(p.lastIndexOf('/') + 1), isFile: !dirs.has(p), isDirectory: dirs.has(p), isSymlink: false }));
      };
    },
    'plugin:fs|read_file': (key, args) => {
      const path = pathArg(key, args);
      return () => {
        const content = readable(path);
        const token = newToken();
        reads.set(token, { path, content });
        return { url: IO_PREFIX + token, size: content.length };
      };
    },
    'plugin:fs|write_text_file': (key, args) => {
      const path = pathArg(key, args, true);
      const contents = stringArg(key, args, 'contents');
      return () => (writeTextFile(path, contents), null);
    },
    'plugin:fs|open': (key, args) => {
      const asked = stringArg(key, args, 'path');
      const path = pathArg(key, args, true);
      const o = openOptionsArg(key, args);
      return () => open(asked, path, o);
    },
    'plugin:fs|close': (key, args) => {
      const rid = args.rid;
      if (rid === undefined) fail(shellText.missingKey(key, 'rid'));
      if (typeof rid !== 'number' || !Number.isInteger(rid) || rid < 0) fail(shellText.invalidType(key, 'rid', rid, 'u32'));
      const discard = optionalBooleanArg(key, args, 'discard');
      return () => (close(rid, discard), null);
    },
    'plugin:fs|remove': (key, args) => {
      const path = pathArg(key, args, true);
      const recursive = optionalBooleanArg(key, args, 'recursive');
      return () => (remove(path, recursive), null);
    },
    'plugin:dialog|save': (key, args) => {
      const defaultPath = optionalStringArg(key, args, 'defaultPath');
      optionalStringArg(key, args, 'title');
      return () => {
        const chosen = dialogAnswer('save');
        if (chosen !== null) {
          chosenPaths.add(resolved(chosen));
          const ext = dialogExtension(defaultPath ?? '');
          if (ext) chosenPaths.add(resolved(chosen + ext));
        }
        return chosen;
      };
    },
    'plugin:dialog|open': (key, args) => {
      optionalBooleanArg(key, args, 'directory');
      optionalBooleanArg(key, args, 'multiple');
      optionalStringArg(key, args, 'title');
      optionalStringArg(key, args, 'defaultPath');
      return () => {
        const chosen = dialogAnswer('open');
        if (chosen !== null) pickedFolders.add(resolved(chosen));
        return chosen;
      };
    },
    'plugin:opener|open_url': (key, args) => {
      const url = stringArg(key, args, 'url');
      return () => {
        openUrl(url);
        fake.opened.push(url);
        return null;
      };
    },
    'plugin:opener|open_path': (key, args) => {
      const path = stringArg(key, args, 'path');
      return () => {
        if (CONTROL.test(path)) fail(shellText.notAllowedPath(path));
        if (!path.startsWith('/')) fail(shellText.notAbsolute(path));
        const target = resolved(path);
        if (!isFile(target) && !dirs.has(target)) osFail(path, 'ENOENT');
        if (!inScope(key, 'path', target, scopeFolders)) fail(shellText.notAllowedPath(path));
        fake.openedPaths.push(target);
        return null;
      };
    },
    'plugin:share|can_share': () => () => options.shareSheet === true,
    'plugin:share|share': (_key, args) => () => (share(args), null),
    'plugin:autostart|is_enabled': () => () => fake.autostart,
    'plugin:autostart|enable': () => () => ((fake.autostart = true), null),
    'plugin:autostart|disable': () => () => ((fake.autostart = false), null),
    set_new_chat_enabled: (key, args) => {
      booleanArg(key, args, 'enabled');
      return () => null;
    },
    check_for_update: () => () => fake.update,
    install_update_simple: () => installSimple,
    'plugin:app|bundle_type': () => () => fake.bundleType,
    download_update_package: () => () => {
      if (!fake.update) fail(shellText.upToDate);
      if (fake.packageFailure !== null) fail(fake.packageFailure);
      const fileName = `vyt-assistant_${fake.update.version}_amd64.deb`;
      const installCommand = fake.hasSudo ? `sudo apt install ./${fileName}` : `su -c 'apt install ./${fileName}'`;
      return { path: `/home/u/Downloads/${fileName}`, folder: '/home/u/Downloads', fileName, installCommand, opened: fake.packageOpens, openError: null };
    },
    read_clipboard_files: () => () => ({ paths: [...fake.clipboardFiles], notUtf8: [...fake.clipboardNotUtf8] }),
    prepare_folder_input: () => () => null,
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

  // The app scheme's transfer addresses: a read address answers one GET of the whole file, or GETs
  // of pieces ("?offset=…&length=…", the file as it is now) until a piece comes back short; a write
  // handle's address takes POSTs until the handle is closed; anything else there is 404.
  async function answerIo(address: string, init?: RequestInit): Promise<Response> {
    const method = (init?.method ?? 'GET').toUpperCase();
    const [token, query] = address.split('?', 2) as [string, string | undefined];
    const read = reads.get(token);
    if (method === 'GET' && read) {
      const octets = { status: 200, headers: { 'Content-Type': 'application/octet-stream' } };
      if (query === undefined) {
        reads.delete(token);
        return new Response(read.content as BodyInit, octets);
      }
      const asked = /^offset=(\d{1,15})&length=(\d{1,15})$/.exec(query);
      const length = Number(asked?.[2] ?? 0);
      if (!asked || length < 1 || length > 16 * 1024 * 1024) return new Response('bad piece', { status: 400 });
      let now = read.content;
      try {
        now = readable(read.path);
      } catch {
        // gone from its folder: the open file is still read
      }
      const offset = Number(asked[1]);
      const piece = now.slice(offset, offset + length);
      if (piece.length < length) reads.delete(token);
      return new Response(piece as BodyInit, octets);
    }
    const handle = handles.get(token);
    if (method === 'POST' && handle) {
      // WebKit ends the program when the scheme handler reads a body made of a file object.
      if (init?.body instanceof Blob) throw new TypeError('Load failed: the program cannot take a file object as a body');
      const body = new Uint8Array(await new Response(init?.body ?? null).arrayBuffer());
      fake.posts.push({ path: handle.path, size: body.length });
      if (postFailure && postFailure.after-- === 0) {
        const { text } = postFailure;
        postFailure = null;
        return new Response(text, { status: 500 });
      }
      handle.chunks.push(body);
      return new Response(null, { status: 204 });
    }
    return new Response(null, { status: 404 });
  }

  const pageFetch = globalThis.fetch;
  const net = options.net ?? pageFetch;
  const fakeFetch: typeof fetch = (input, init) => {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    if (url.startsWith(IO_PREFIX)) return answerIo(url.slice(IO_PREFIX.length), init);
    return net(input, init);
  };
  globalThis.fetch = fakeFetch;

  // Like the shell's script: the call function goes to the first that asks, nobody else.
  let taken = false;
  const connect = () => {
    fake.connects += 1;
    if (taken) return undefined;
    taken = true;
    return (cmd: string, args: Record<string, unknown>) => postMessage({ cmd, args });
  };
  // Like the shell's script: read as the page loads, handed to the first that asks.
  let handedIn: unknown = options.handsIn ? { appDataDir, session: files.get(`${appDataDir}/auth.json`) ?? null } : undefined;
  const takeHandedIn = () => {
    const value = handedIn;
    handedIn = undefined;
    return value;
  };
  window.__VYT_SHELL__ = Object.freeze({ platform: 'linux', version: 1, dispatch, connect, takeHandedIn });

  const fake: FakeShell = {
    files,
    bytes,
    calls,
    posts: [],
    opened: [],
    openedPaths: [],
    shared: [],
    autostart: options.autostart ?? false,
    dialogs,
    connects: 0,
    update: options.update ?? null,
    installFailure: options.installFailure ?? null,
    bundleType: options.bundleType ?? 'bin',
    packageFailure: null,
    packageOpens: true,
    hasSudo: true,
    clipboardFiles: [],
    clipboardNotUtf8: [],
    restarts: 0,
    contentOf,
    openHandles: () => handles.size,
    failNext(cmd, text) {
      const list = failures.get(cmd) ?? [];
      list.push(text);
      failures.set(cmd, list);
    },
    failNextPost(text, after = 0) {
      postFailure = { after, text };
    },
    emit(event, payload = null) {
      dispatch({ event, payload });
    },
    uninstall() {
      delete window.__VYT_SHELL__;
      if (globalThis.fetch === fakeFetch) globalThis.fetch = pageFetch;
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
