// libarchive.js: its page-side module loads the first time an archive is opened; each open archive
// runs a module worker of its own, which loads the WebAssembly module from the worker's folder.

/** Where `archiveAssets` in vite.config.ts puts the worker; libarchive.wasm lies beside it. */
export const LIBARCHIVE_WORKER_PATH = '/libarchive/worker-bundle.js';

export interface LibarchiveCompressedFile {
  name: string;
  size: number;
  extract(): Promise<File>;
}

export interface LibarchiveReader {
  hasEncryptedData(): Promise<boolean | null>;
  usePassword(password: string): Promise<void>;
  getFilesArray(): Promise<Array<{ file: LibarchiveCompressedFile; path: string }>>;
  close(): Promise<void>;
}

/** One entry of the worker's own listing, in archive order: type "FILE", "DIR", "SYMBOLIC_LINK", …
 *  (a hard link has none). */
export interface LibarchiveWorkerEntry {
  path: string;
  size: number;
  type?: string;
  fileData?: Uint8Array<ArrayBuffer>;
}

/** The reader's worker, as libarchive.js 2.0 keeps it (`client`). */
export interface LibarchiveWorkerClient {
  listFiles(): Promise<LibarchiveWorkerEntry[]>;
  /** The first entry of that path, with its bytes. */
  extractSingleFile(path: string): Promise<LibarchiveWorkerEntry | undefined>;
  /** Every entry with its bytes. */
  extractFiles(): Promise<LibarchiveWorkerEntry[]>;
}

/** The worker client behind a reader, or null when the library keeps none where 2.0 does. */
export function workerClientOf(reader: LibarchiveReader): LibarchiveWorkerClient | null {
  const client = (reader as unknown as { client?: Partial<LibarchiveWorkerClient> | null }).client;
  return client && typeof client.listFiles === 'function' ? (client as LibarchiveWorkerClient) : null;
}

export interface LibarchiveApi {
  init(options: { workerUrl: string }): unknown;
  open(file: File): Promise<LibarchiveReader>;
}

export const LIBRARY_LOAD_FAILED = '压缩包解析库加载失败';

let loading: Promise<LibarchiveApi> | null = null;

/** The archive interface of a loaded module, initialised once; a module without it fails. */
export function archiveInterfaceOf(module: unknown): LibarchiveApi {
  const api = (module as { Archive?: Partial<LibarchiveApi> } | null)?.Archive;
  if (!api || typeof api.open !== 'function' || typeof api.init !== 'function') throw new Error(LIBRARY_LOAD_FAILED);
  api.init({ workerUrl: new URL(LIBARCHIVE_WORKER_PATH, document.baseURI).href });
  return api as LibarchiveApi;
}

export function loadLibarchive(): Promise<LibarchiveApi> {
  if (!loading) {
    loading = import('libarchive.js').then(archiveInterfaceOf).catch((error: unknown) => {
      // A later archive tries again (the module may have failed to arrive).
      loading = null;
      throw error instanceof Error && error.message === LIBRARY_LOAD_FAILED ? error : new Error(LIBRARY_LOAD_FAILED);
    });
  }
  return loading;
}
