// Archives for the archive browsers' tests, made at test time: with 7z, zip and tar from Debian, and
// by hand where no archiver writes what a hostile file holds (names with ../ or a leading /, listed
// sizes that lie).
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { crc32, createDeflateRaw } from 'node:zlib';

export interface ArchiveWorkspace {
  dir: string;
  /** Writes files (path → content) under a fresh folder and returns that folder. */
  tree(name: string, files: Record<string, string | Uint8Array>): string;
  /** Runs an archiver in `cwd`; the arguments are passed as they are, with no shell. */
  run(tool: '7z' | 'zip' | 'tar', args: string[], cwd: string): void;
  /** A RAR5 archive of stored files (make_rar5.py), encrypted when a password is given. */
  rar(name: string, password: string, files: Record<string, string> | ReadonlyArray<readonly [string, string]>, options?: { encryptNames?: boolean }): Buffer;
  read(name: string): Buffer;
  close(): void;
}

const MAKE_RAR5 = fileURLToPath(new URL('./make_rar5.py', import.meta.url));

export function archiveWorkspace(): ArchiveWorkspace {
  const dir = mkdtempSync(join(tmpdir(), 'vyt-archives-'));
  return {
    dir,
    tree(name, files) {
      const root = join(dir, name);
      for (const [path, content] of Object.entries(files)) {
        mkdirSync(dirname(join(root, path)), { recursive: true });
        writeFileSync(join(root, path), content);
      }
      return root;
    },
    run(tool, args, cwd) {
      execFileSync(tool, args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
    },
    rar(name, password, files, { encryptNames = false } = {}) {
      // Pairs, where a name may repeat; a record otherwise.
      const specs = (Array.isArray(files) ? files : Object.entries(files)).map(([path, text]) => `${path}=${text}`);
      const args = [MAKE_RAR5, join(dir, name), password, ...(encryptNames ? ['--encrypt-names'] : []), ...specs];
      execFileSync('/usr/bin/python3', args, { stdio: ['ignore', 'ignore', 'pipe'] });
      return readFileSync(join(dir, name));
    },
    read: (name) => readFileSync(join(dir, name)),
    close: () => rmSync(dir, { recursive: true, force: true }),
  };
}

export interface HandZipEntry {
  name: string;
  /** Stored (method 0) unless `deflated` is given. */
  data?: Uint8Array;
  /** A raw deflate stream and the size it inflates to. */
  deflated?: { stream: Uint8Array; size: number };
  /** The uncompressed size written in the headers (default: the true size). */
  listedSize?: number;
}

/** A ZIP archive written field by field, so that names and listed sizes are exactly as given. */
export function handZip(entries: HandZipEntry[]): Buffer {
  const parts: Buffer[] = [];
  const central: Buffer[] = [];
  let offset = 0;
  for (const entry of entries) {
    const name = Buffer.from(entry.name, 'utf8');
    const stored = entry.deflated ? Buffer.from(entry.deflated.stream) : Buffer.from(entry.data ?? new Uint8Array());
    const size = entry.deflated ? entry.deflated.size : stored.length;
    const listed = entry.listedSize ?? size;
    const method = entry.deflated ? 8 : 0;
    const crc = entry.deflated ? 0 : crc32(stored);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x800, 6);
    local.writeUInt16LE(method, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(stored.length, 18);
    local.writeUInt32LE(listed, 22);
    local.writeUInt16LE(name.length, 26);
    parts.push(local, name, stored);
    const record = Buffer.alloc(46);
    record.writeUInt32LE(0x02014b50, 0);
    record.writeUInt16LE(20, 4);
    record.writeUInt16LE(20, 6);
    record.writeUInt16LE(0x800, 8);
    record.writeUInt16LE(method, 10);
    record.writeUInt32LE(crc, 16);
    record.writeUInt32LE(stored.length, 20);
    record.writeUInt32LE(listed, 24);
    record.writeUInt16LE(name.length, 28);
    record.writeUInt32LE(offset, 42);
    central.push(record, name);
    offset += 30 + name.length + stored.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...parts, directory, end]);
}

/** A raw deflate stream of `bytes` zero bytes, fed in chunks so the zeros never sit in memory whole. */
export async function deflatedZeros(bytes: number): Promise<{ stream: Uint8Array; size: number }> {
  const deflate = createDeflateRaw({ level: 9 });
  const out: Buffer[] = [];
  deflate.on('data', (chunk: Buffer) => out.push(chunk));
  const done = new Promise<void>((resolve, reject) => {
    deflate.on('end', resolve);
    deflate.on('error', reject);
  });
  const chunk = Buffer.alloc(4 * 1024 * 1024);
  for (let left = bytes; left > 0; left -= chunk.length) {
    const piece = left >= chunk.length ? chunk : chunk.subarray(0, left);
    if (!deflate.write(piece)) await new Promise((resolve) => deflate.once('drain', resolve));
  }
  deflate.end();
  await done;
  return { stream: Buffer.concat(out), size: bytes };
}
