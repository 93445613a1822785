import { invoke } from './shell';

export function mkdir(path: string, options: { recursive: boolean }): Promise<void> {
  return invoke<null>('plugin:fs|mkdir', { path, recursive: options.recursive }).then(() => undefined);
}

export function readTextFile(path: string): Promise<string> {
  return invoke<string>('plugin:fs|read_text_file', { path });
}

/** Replaces the file's content; the shell creates it readable by the user alone. */
export function writeTextFile(path: string, contents: string): Promise<void> {
  return invoke<null>('plugin:fs|write_text_file', { path, contents }).then(() => undefined);
}

export function remove(path: string): Promise<void> {
  return invoke<null>('plugin:fs|remove', { path }).then(() => undefined);
}

export function exists(path: string): Promise<boolean> {
  return invoke<boolean>('plugin:fs|exists', { path });
}

interface ReadAnswer {
  url: string;
  size: number;
}

async function replyError(res: Response): Promise<string> {
  const text = await res.text().catch(() => '');
  return text || `HTTP ${res.status}`;
}

/**
 * Gives a piece's memory back at once: a piece read from a body is garbage once copied, but the
 * collector takes its time, and meanwhile the pieces of a large file add up to the file again.
 * Detaching the piece's buffer (ArrayBuffer.prototype.transfer) frees its contents now.
 */
function release(piece: Uint8Array) {
  const buffer = piece.buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer };
  if (typeof buffer.transfer === 'function' && piece.byteOffset === 0 && piece.byteLength === buffer.byteLength) {
    buffer.transfer(0);
  }
}

/**
 * The most of a file the page asks the shell for at once when reading. WebKit hands a body to the
 * page in messages of 8 KiB, queued at once on the channel that also carries the answers to the
 * page's calls, so an answer waits behind what is left of the piece: 8 MiB pieces kept calls
 * waiting up to 4.5 s on a busy machine, a quarter of a MiB under a second, and the file comes
 * in no slower.
 */
export const READ_PIECE_BYTES = 256 * 1024;

/**
 * Reads a whole file. The bytes come through an address of the app's own scheme, never as numbers
 * over the bridge, one piece at a time (`?offset=…&length=…`): WebKit takes a response body as fast
 * as the shell reads it, however slowly the page copies it out, so a file fetched whole sits in
 * the web process once more on a busy machine, and the page's calls wait behind it. Each piece is
 * copied into one array of the size the shell announced and released; the first piece shorter than
 * asked ends the file, which may have grown or shrunk since it was opened.
 */
export async function readFile(path: string): Promise<Uint8Array> {
  const { url, size } = await invoke<ReadAnswer>('plugin:fs|read_file', { path });
  let out = new Uint8Array(size);
  let filled = 0;
  for (;;) {
    const res = await fetch(`${url}?offset=${filled}&length=${READ_PIECE_BYTES}`);
    if (!res.ok) throw new Error(await replyError(res));
    const piece = new Uint8Array(await res.arrayBuffer());
    if (filled + piece.byteLength > out.byteLength) {
      // The file grew since it was opened: make room, as a read of the whole file would.
      const grown = new Uint8Array(Math.max(out.byteLength * 2, filled + piece.byteLength));
      grown.set(out.subarray(0, filled));
      out = grown;
    }
    out.set(piece, filled);
    filled += piece.byteLength;
    const last = piece.byteLength < READ_PIECE_BYTES;
    release(piece);
    if (last) break;
  }
  return filled === out.byteLength ? out : out.slice(0, filled);
}

export interface OpenOptions {
  /** Create the file when it does not exist. */
  create?: boolean;
  /** Start from nothing instead of the file's content. */
  truncate?: boolean;
  /** The file must not exist yet: the shell reserves the name exclusively. */
  createNew?: boolean;
  /** With createNew: when the name is taken, the shell picks "base(n).ext" instead. */
  nextFreeName?: boolean;
}

export interface WriteHandle {
  /** The path actually written, which may differ from the one asked for (nextFreeName). */
  readonly path: string;
  /** Appends a chunk; await each before writing the next. */
  write(chunk: Blob | Uint8Array): Promise<void>;
  /** Puts the written file in place. */
  close(): Promise<void>;
  /** Drops what was written; a file that was there before stays as it was. */
  discard(): Promise<void>;
}

/** The most of a file object read into the page for one post. */
export const POST_PIECE_BYTES = 8 * 1024 * 1024;

interface OpenAnswer {
  rid: number;
  path: string;
  url: string;
}

/**
 * Opens a file for streamed writing: each chunk is posted to the handle's address of the app's own
 * scheme, and the shell puts the file in place only on close.
 */
export async function openForWrite(path: string, options: OpenOptions = {}): Promise<WriteHandle> {
  const opened = await invoke<OpenAnswer>('plugin:fs|open', { path, options: { ...options, write: true } });
  const post = async (bytes: Uint8Array) => {
    const res = await fetch(opened.url, { method: 'POST', body: bytes as BodyInit });
    if (!res.ok) throw new Error(await replyError(res));
  };
  return {
    path: opened.path,
    async write(chunk) {
      if (ArrayBuffer.isView(chunk)) return post(chunk);
      // A file object goes as its bytes: WebKit ends the program when the app scheme's handler
      // reads a body made of one. Read a piece at a time, so it is never held whole.
      for (let start = 0; start < chunk.size; start += POST_PIECE_BYTES) {
        await post(new Uint8Array(await chunk.slice(start, start + POST_PIECE_BYTES).arrayBuffer()));
      }
    },
    close: () => invoke<null>('plugin:fs|close', { rid: opened.rid }).then(() => undefined),
    discard: () => invoke<null>('plugin:fs|close', { rid: opened.rid, discard: true }).then(() => undefined),
  };
}

/** Writes whatever a handle got, closing it; after a failure the handle is discarded and the failure passed on. */
export async function writeThrough(handle: WriteHandle, chunks: Iterable<Blob | Uint8Array>): Promise<string> {
  try {
    for (const chunk of chunks) await handle.write(chunk);
    await handle.close();
  } catch (err) {
    // The failure that counts is the write's, not a failing clean-up.
    await handle.discard().catch(() => {});
    throw err;
  }
  return handle.path;
}

/**
 * Writes a whole file in one post (created or replaced, unless the options say otherwise).
 * Resolves with the path the shell wrote.
 */
export async function writeFile(path: string, data: Uint8Array | Blob, options: OpenOptions = { create: true, truncate: true }): Promise<string> {
  const handle = await openForWrite(path, options);
  const size = ArrayBuffer.isView(data) ? data.byteLength : data.size;
  return writeThrough(handle, size > 0 ? [data] : []);
}

export interface FileStat {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: number;
}

/** What the path is; `isSymlink` tells whether the path itself is a link, the rest is of its target. */
export function stat(path: string): Promise<FileStat> {
  return invoke<FileStat>('plugin:fs|stat', { path });
}

export interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

/** A folder's entries in the system's order. */
export function readDir(path: string): Promise<DirEntry[]> {
  return invoke<DirEntry[]>('plugin:fs|read_dir', { path });
}

/**
 * Reads at most `maxBytes` from the start of a file, in pieces as `readFile` does, so a large file is
 * neither fetched whole nor keeps the page's calls waiting behind it.
 */
export async function readFileHead(path: string, maxBytes: number): Promise<Uint8Array> {
  const { url } = await invoke<ReadAnswer>('plugin:fs|read_file', { path });
  const out = new Uint8Array(Math.max(0, maxBytes));
  let filled = 0;
  let ended = false;
  while (filled < out.byteLength) {
    const length = Math.min(READ_PIECE_BYTES, out.byteLength - filled);
    const res = await fetch(`${url}?offset=${filled}&length=${length}`);
    if (!res.ok) throw new Error(await replyError(res));
    const piece = new Uint8Array(await res.arrayBuffer());
    const take = Math.min(piece.byteLength, length);
    out.set(piece.subarray(0, take), filled);
    filled += take;
    release(piece);
    if (piece.byteLength < length) {
      ended = true;
      break;
    }
  }
  // A piece past any end closes the read now: the shell would otherwise keep the file open for
  // the address's lifetime.
  if (!ended) await fetch(`${url}?offset=${PAST_ANY_END}&length=1`).catch(() => {});
  return out.slice(0, filled);
}

/** An offset beyond every file (the largest the shell takes): its piece comes back empty. */
const PAST_ANY_END = 999_999_999_999_999;
