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
