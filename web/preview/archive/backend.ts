// One interface over the two archive libraries. libarchive.js lists and extracts TAR, gzip, bzip2,
// xz, JAR and the rest; it cannot decrypt 7z or RAR archives (it lists an AES-encrypted 7z but
// refuses its contents, and lists nothing of one with encrypted names), so 7z and RAR archives go
// to 7-Zip compiled to WebAssembly, run in a module worker of ours, which can.
import { ARCHIVE_ENTRY_READ_LIMIT } from './entries';
import { loadLibarchive, workerClientOf, type LibarchiveReader } from './libarchive';
import type { SevenZipReply, SevenZipRequest } from './sevenZipProtocol';

export interface ArchiveItem {
  /** The full path inside the archive. */
  name: string;
  /** Bytes; 0 when unknown. */
  size: number;
  /** The file's whole uncompressed bytes. */
  extract(): Promise<Blob>;
}

/** The files of an archive in its order, and how many other entries (links, devices) it holds. */
export interface ArchiveListing {
  items: ArchiveItem[];
  /** Entries that are neither files nor folders: never listed, only counted. */
  others: number;
}

/** An open archive; it holds one worker until closed. */
export interface OpenArchive {
  /** null when the library cannot tell. */
  hasEncryptedData(): Promise<boolean | null>;
  usePassword(password: string): Promise<void>;
  listFiles(): Promise<ArchiveListing>;
  close(): Promise<void>;
}

/** For each item, how many before it have its name, and the bytes those take. */
function occurrences<T extends { name: string; size: number }>(items: readonly T[]): Array<{ index: number; before: number; total: number }> {
  const seen = new Map<string, { count: number; bytes: number }>();
  const places = items.map((item) => {
    const sofar = seen.get(item.name) ?? { count: 0, bytes: 0 };
    seen.set(item.name, { count: sofar.count + 1, bytes: sofar.bytes + item.size });
    return { index: sofar.count, before: sofar.bytes };
  });
  return places.map((place, i) => ({ ...place, total: seen.get(items[i].name)!.bytes }));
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

const ENTRY_TOO_LARGE_TO_FIND = '压缩包内有同名文件，需要解压整个压缩包才能取出这一个，但压缩包解压后超过可读取的上限';

function wrapLibarchive(reader: LibarchiveReader): OpenArchive {
  // The reader's folder tree keeps one file per path (the last) and drops links silently, and its
  // extraction by path always takes the first: so the worker's own entry list is read instead,
  // where every entry stands in archive order with its type.
  const client = workerClientOf(reader);
  return {
    hasEncryptedData: () => reader.hasEncryptedData(),
    usePassword: (password) => reader.usePassword(password),
    async listFiles() {
      if (!client) return { items: await foldedListing(reader), others: 0 };
      const entries = await client.listFiles();
      const files = entries
        .filter((entry) => entry.type === 'FILE')
        .map((entry) => ({ name: entry.path, size: typeof entry.size === 'number' && entry.size > 0 ? entry.size : 0 }));
      const others = entries.filter((entry) => entry.type !== 'FILE' && entry.type !== 'DIR').length;
      const places = occurrences(files);
      const wholeSize = files.reduce((sum, file) => sum + file.size, 0);
      const items = files.map((file, i) => ({
        ...file,
        extract: async (): Promise<Blob> => {
          if (places[i].index === 0) {
            const found = await client.extractSingleFile(file.name);
            if (!found?.fileData) throw new Error('压缩包内未找到该文件');
            return new Blob([found.fileData]);
          }
          // A later file of a repeated name: only a full extraction reaches it.
          if (wholeSize > ARCHIVE_ENTRY_READ_LIMIT) throw new Error(ENTRY_TOO_LARGE_TO_FIND);
          const all = (await client.extractFiles()).filter((entry) => entry.type === 'FILE' && entry.path === file.name);
          const found = all[places[i].index];
          if (!found?.fileData) throw new Error('压缩包内未找到该文件');
          return new Blob([found.fileData]);
        },
      }));
      return { items, others };
    },
    close: () => reader.close(),
  };
}

/** The reader's own listing, where a repeated path shows once; for a reader without its worker client. */
async function foldedListing(reader: LibarchiveReader): Promise<ArchiveItem[]> {
  const listed = await reader.getFilesArray();
  return listed
    .filter((item) => item.file)
    .map(({ file, path }) => ({
      name: `${path ?? ''}${file.name}`,
      size: typeof file.size === 'number' && file.size > 0 ? file.size : 0,
      extract: async () => (await file.extract()) as Blob,
    }));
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
        const items = reply.items ?? [];
        const places = occurrences(items);
        return {
          items: items.map((item, i) => ({
            name: item.name,
            size: item.size,
            extract: async () => {
              // 7-Zip chooses by path alone: a repeated name writes every file of that name, in
              // archive order, so this one's bytes are its slice of the whole.
              const { before, total } = places[i];
              const repeated = total !== item.size;
              const extracted = await ask({ op: 'extract', name: item.name, size: repeated ? total : item.size, password: usedPassword, cap: ARCHIVE_ENTRY_READ_LIMIT });
              const bytes = extracted.bytes ?? new ArrayBuffer(0);
              return new Blob([repeated ? bytes.slice(before, before + item.size) : bytes]);
            },
          })),
          others: 0,
        };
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
