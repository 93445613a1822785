// A module worker running 7-Zip (compiled to WebAssembly) over one archive: it lists the archive and
// extracts one file at a time, with a password when given. The archive is mounted read-only from
// the page's file object (read lazily, never copied whole); extracted bytes go to standard output,
// so nothing named after an entry is ever created. Each command gets a fresh instance of the
// compiled module: 7-Zip keeps global state between runs, and an aborted run leaves it broken.
import SevenZip from '7z-wasm';
import wasmUrl from '7z-wasm/7zz.wasm?url';
import type { SevenZipModule } from '7z-wasm';
import { parseTechnicalListing, sevenZipErrorText, type SevenZipItem, type SevenZipReply, type SevenZipRequest } from './sevenZipProtocol';

const MOUNT = '/in';
const ARCHIVE_PATH = `${MOUNT}/archive`;

interface WorkerScope {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  addEventListener(type: 'message', listener: (event: MessageEvent<SevenZipRequest>) => void): void;
}
const scope = self as unknown as WorkerScope;

let compiled: Promise<WebAssembly.Module> | null = null;
let archive: Blob | null = null;
let plainListing: { items: SevenZipItem[] } | { error: string; headersEncrypted: boolean } | null = null;

class OutputOverflow extends Error {}

interface RunResult {
  code: number;
  errors: string[];
  prompted: boolean;
}

/** Runs one 7-Zip command; `onByte` gets standard output byte by byte. */
async function run(args: string[], onByte: (byte: number) => void): Promise<RunResult> {
  if (!compiled || !archive) throw new Error('压缩包尚未打开');
  const module = await compiled;
  const errors: string[] = [];
  let prompted = false;
  const instance: SevenZipModule = await SevenZip({
    instantiateWasm(imports: WebAssembly.Imports, receive: (instance: WebAssembly.Instance) => void) {
      void WebAssembly.instantiate(module, imports).then((created) => receive(created));
      return {};
    },
    stdout: onByte,
    printErr: (line: string) => errors.push(line),
    // A password asked for on the console means the names are encrypted and none was given.
    stdin: () => {
      prompted = true;
      return null;
    },
  } as unknown as Parameters<typeof SevenZip>[0]);
  instance.FS.mkdir(MOUNT);
  instance.FS.mount(instance.WORKERFS, { blobs: [{ name: 'archive', data: archive }] }, MOUNT);
  let code: number;
  try {
    code = (instance.callMain(args) as unknown as number | undefined) ?? 0;
  } catch (error) {
    if (error instanceof OutputOverflow) throw error;
    code = -1;
  }
  return { code, errors, prompted };
}

function passwordSwitch(password: string | null): string[] {
  // The password is one element of the argument list, which no shell ever splits or expands.
  return password === null ? [] : [`-p${password}`];
}

async function list(password: string | null): Promise<SevenZipItem[]> {
  const bytes: number[] = [];
  const result = await run(['l', ARCHIVE_PATH, '-slt', '-ba', '-sccUTF-8', ...passwordSwitch(password)], (byte) => bytes.push(byte));
  if (result.code !== 0 || result.prompted) {
    const text = sevenZipErrorText(result.errors, ARCHIVE_PATH);
    if (result.prompted) throw new Error('Cannot open encrypted archive: a password is needed');
    throw new Error(text || '压缩包解析失败');
  }
  return parseTechnicalListing(new TextDecoder().decode(new Uint8Array(bytes)));
}

/**
 * Extracts one file by its exact path (no wildcards, no list files) into memory. Output beyond the
 * listed size (or `cap` when the size is not listed) stops the run.
 */
async function extract(name: string, size: number, cap: number, password: string | null, keep: boolean): Promise<Uint8Array> {
  const limit = size > 0 ? size : cap;
  const chunks: Uint8Array[] = [];
  let chunk = new Uint8Array(keep ? Math.min(limit, 1024 * 1024) : 0);
  let inChunk = 0;
  let written = 0;
  const result = await run(
    ['e', ARCHIVE_PATH, '-so', '-spd', '-y', '-sccUTF-8', ...passwordSwitch(password), `-i!${name}`],
    (byte) => {
      if (written >= limit) throw new OutputOverflow(`压缩包内的 ${name} 解压后超过它登记的大小，已停止解压`);
      written += 1;
      if (!keep) return;
      if (inChunk === chunk.length) {
        chunks.push(chunk);
        chunk = new Uint8Array(Math.min(limit - (written - 1), 8 * 1024 * 1024));
        inChunk = 0;
      }
      chunk[inChunk++] = byte;
    },
  );
  if (result.code !== 0 || result.prompted) {
    const text = sevenZipErrorText(result.errors, ARCHIVE_PATH);
    throw new Error(result.prompted ? 'Encrypted file: a password is needed' : text || '压缩包解析失败');
  }
  if (size > 0 && written !== size) throw new Error('压缩包内未找到该文件');
  chunks.push(chunk.subarray(0, inChunk));
  if (chunks.length === 1) return chunks[0];
  const output = new Uint8Array(written);
  let at = 0;
  for (const part of chunks) {
    output.set(part, at);
    at += part.byteLength;
  }
  return output;
}

async function handle(request: SevenZipRequest): Promise<SevenZipReply> {
  switch (request.op) {
    case 'open': {
      compiled ??= WebAssembly.compileStreaming(fetch(wasmUrl));
      archive = request.file;
      try {
        plainListing = { items: await list(null) };
      } catch (error) {
        const message = error instanceof Error ? error.message : String(error);
        plainListing = { error: message, headersEncrypted: /encrypted|password/i.test(message) };
      }
      return { id: request.id, ok: true, headersEncrypted: 'error' in plainListing && plainListing.headersEncrypted };
    }
    case 'list': {
      if (request.password === null && plainListing) {
        if ('error' in plainListing) throw new Error(plainListing.error);
        return { id: request.id, ok: true, items: plainListing.items };
      }
      const items = await list(request.password);
      // Names may be readable while the contents are encrypted: try the password on the smallest
      // encrypted file, so that a wrong one is told now and not at the first click.
      if (request.password !== null) {
        const probe = items.filter((item) => item.encrypted).sort((a, b) => a.size - b.size)[0];
        if (probe) {
          try {
            await extract(probe.name, probe.size, request.cap, request.password, false);
          } catch (error) {
            if (error instanceof OutputOverflow) throw error;
            throw new Error(`Wrong password: ${error instanceof Error ? error.message : String(error)}`);
          }
        }
      }
      return { id: request.id, ok: true, items };
    }
    case 'extract': {
      const bytes = await extract(request.name, request.size, request.cap, request.password, true);
      const buffer = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes.buffer : bytes.slice().buffer;
      return { id: request.id, ok: true, bytes: buffer as ArrayBuffer };
    }
  }
}

scope.addEventListener('message', (event) => {
  const request = event.data;
  handle(request).then(
    (reply) => scope.postMessage(reply, 'bytes' in reply && reply.bytes ? [reply.bytes] : []),
    (error: unknown) => scope.postMessage({ id: request.id, ok: false, message: error instanceof Error ? error.message : String(error) } satisfies SevenZipReply),
  );
});
