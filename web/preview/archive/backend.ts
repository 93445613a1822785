// One interface over the two archive libraries. libarchive.js lists and extracts TAR, gzip, bzip2,
// xz, JAR and the rest; it cannot decrypt 7z or RAR archives (it lists an AES-encrypted 7z but
// refuses its contents, and lists nothing of one with encrypted names), so 7z and RAR archives go
// to 7-Zip compiled to WebAssembly, run in a module worker of ours, which can.
import { ARCHIVE_ENTRY_READ_LIMIT } from './entries';
import { loadLibarchive, type LibarchiveReader } from './libarchive';
import type { SevenZipReply, SevenZipRequest } from './sevenZipProtocol';

export interface ArchiveItem {
  /** The full path inside the archive. */
  name: string;
  /** Bytes; 0 when unknown. */
  size: number;
  /** The file's whole uncompressed bytes. */
  extract(): Promise<Blob>;
}

/** An open archive; it holds one worker until closed. */
export interface OpenArchive {
  /** null when the library cannot tell. */
  hasEncryptedData(): Promise<boolean | null>;
  usePassword(password: string): Promise<void>;
  listFiles(): Promise<ArchiveItem[]>;
  close(): Promise<void>;
}

const SEVEN_ZIP_MAGIC = [0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c];
const RAR_MAGIC = [0x52, 0x61, 0x72, 0x21, 0x1a, 0x07];

async function startsWith(file: Blob, magic: number[]): Promise<boolean> {
  const head = new Uint8Array(await file.slice(0, magic.length).arrayBuffer());
  return head.length === magic.length && magic.every((byte, index) => head[index] === byte);
}

/** Which library reads the archive: by its first bytes, never by its name. */
export async function archiveBackendFor(file: Blob): Promise<'7-zip' | 'libarchive'> {
  return (await startsWith(file, SEVEN_ZIP_MAGIC)) || (await startsWith(file, RAR_MAGIC)) ? '7-zip' : 'libarchive';
}

export async function openArchive(file: Blob): Promise<OpenArchive> {
  if ((await archiveBackendFor(file)) === '7-zip') return openWithSevenZip(file);
  const Archive = await loadLibarchive();
  return wrapLibarchive(await Archive.open(file instanceof File ? file : new File([file], 'archive')));
}

function wrapLibarchive(reader: LibarchiveReader): OpenArchive {
  return {
    hasEncryptedData: () => reader.hasEncryptedData(),
    usePassword: (password) => reader.usePassword(password),
    async listFiles() {
      const listed = await reader.getFilesArray();
      return listed
        .filter((item) => item.file)
        .map(({ file, path }) => ({
          name: `${path ?? ''}${file.name}`,
          size: typeof file.size === 'number' && file.size > 0 ? file.size : 0,
          extract: async () => (await file.extract()) as Blob,
        }));
    },
    close: () => reader.close(),
  };
}

function openWithSevenZip(file: Blob): Promise<OpenArchive> {
  const worker = new Worker(new URL('./sevenZipWorker.ts', import.meta.url), { type: 'module' });
  let nextId = 1;
  let closed = false;
  let password: string | null = null;
  const waiting = new Map<number, { resolve: (reply: SevenZipReply & { ok: true }) => void; reject: (error: Error) => void }>();
  const failAll = (message: string) => {
    for (const { reject } of waiting.values()) reject(new Error(message));
    waiting.clear();
  };
  worker.addEventListener('message', (event: MessageEvent<SevenZipReply>) => {
    const reply = event.data;
    const pending = waiting.get(reply.id);
    if (!pending) return;
    waiting.delete(reply.id);
    if (reply.ok) pending.resolve(reply);
    else pending.reject(new Error(reply.message));
  });
  worker.addEventListener('error', (event) => {
    event.preventDefault();
    failAll(event.message || '压缩包解析库加载失败');
  });
  const ask = <T extends Omit<SevenZipRequest, 'id'>>(request: T) =>
    new Promise<SevenZipReply & { ok: true }>((resolve, reject) => {
      if (closed) {
        reject(new Error('Archive already closed'));
        return;
      }
      const id = nextId++;
      waiting.set(id, { resolve, reject });
      worker.postMessage({ ...request, id });
    });

  return ask({ op: 'open', file }).then(
    (opened) => ({
      // Only encrypted names show at once; encrypted contents show when a file is read.
      hasEncryptedData: async () => opened.headersEncrypted === true,
      async usePassword(value) {
        password = value;
      },
      async listFiles() {
        const reply = await ask({ op: 'list', password, cap: ARCHIVE_ENTRY_READ_LIMIT });
        const usedPassword = password;
        return (reply.items ?? []).map((item) => ({
          name: item.name,
          size: item.size,
          extract: async () => {
            const extracted = await ask({ op: 'extract', name: item.name, size: item.size, password: usedPassword, cap: ARCHIVE_ENTRY_READ_LIMIT });
            return new Blob([extracted.bytes ?? new ArrayBuffer(0)]);
          },
        }));
      },
      async close() {
        closed = true;
        worker.terminate();
        failAll('Archive already closed');
      },
    }),
    (error: unknown) => {
      closed = true;
      worker.terminate();
      throw error;
    },
  );
}
