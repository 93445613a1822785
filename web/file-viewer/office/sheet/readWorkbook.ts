// Reads a workbook with SheetJS in a worker when the page can start one, else on the page.
import type { ParsingOptions } from '@e965/xlsx';
import { readWorkbookFonts, takePackageFiles } from './cellFonts';
import {
  createLocalSource,
  type CellRange,
  type SheetInfo,
  type SourceReply,
  type SourceRequest,
  type WindowData,
  type WorkbookSource,
} from './sheetData';

type SheetJs = typeof import('@e965/xlsx');

let sheetJs: Promise<SheetJs> | null = null;

export function loadSheetJs(): Promise<SheetJs> {
  sheetJs ??= import('@e965/xlsx').catch((error: unknown) => {
    sheetJs = null;
    throw error;
  });
  return sheetJs;
}

/** The worker could not run (or died); a parse error is an ordinary rejection instead. */
class WorkerUnavailable extends Error {}

type RequestBody = SourceRequest extends infer R ? (R extends unknown ? Omit<R, 'id'> : never) : never;

type Pending = { resolve(value: unknown): void; reject(error: Error): void };

/** Null when no worker can be started here. */
async function readInWorker(input: string | Uint8Array, options: ParsingOptions): Promise<WorkbookSource | null> {
  if (typeof Worker === 'undefined') return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL('./sheetWorker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
  const pending = new Map<number, Pending>();
  let nextId = 1;
  let broken: Error | null = null;
  const fail = (error: Error) => {
    broken = error;
    for (const waiter of pending.values()) waiter.reject(error);
    pending.clear();
    worker.terminate();
  };
  worker.onmessage = (event: MessageEvent<SourceReply>) => {
    const reply = event.data;
    const waiter = pending.get(reply.id);
    pending.delete(reply.id);
    if (!waiter) return;
    if (reply.ok) waiter.resolve(reply.value);
    else waiter.reject(new Error(reply.message));
  };
  // A worker that fails to load, or dies of memory, ends every request.
  worker.onerror = (event) => {
    event.preventDefault?.();
    fail(new WorkerUnavailable('Workbook reader stopped before it finished.'));
  };
  worker.onmessageerror = () => fail(new WorkerUnavailable('Workbook reader sent what the page cannot read.'));
  const ask = <T>(request: RequestBody, transfer: Transferable[] = []): Promise<T> => {
    if (broken) return Promise.reject(broken);
    const id = nextId;
    nextId += 1;
    return new Promise<T>((resolve, reject) => {
      pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
      worker.postMessage({ ...request, id } as SourceRequest, transfer);
    });
  };
  // The worker takes its own copy of the bytes.
  const copy = typeof input === 'string' ? input : input.slice();
  const sheetNames = await ask<string[]>(
    { kind: 'read', input: copy, options },
    typeof copy === 'string' ? [] : [copy.buffer],
  );
  return {
    sheetNames,
    sheetInfo: (index) => ask<SheetInfo>({ kind: 'sheet', index }),
    window: (index: number, range: CellRange) => ask<WindowData>({ kind: 'window', index, range }),
    close: () => worker.terminate(),
  };
}

/**
 * Rejects with the parser's own message when SheetJS cannot read the input. Without `readOnPage`
 * a worker that fails is not replaced by a read on the page: for large input that read would
 * freeze the page, or exhaust its memory as it did the worker's.
 */
export async function readWorkbook(
  input: string | Uint8Array,
  options: ParsingOptions,
  readOnPage = true,
): Promise<WorkbookSource> {
  try {
    const source = await readInWorker(input, options);
    if (source) return source;
  } catch (error) {
    if (!(error instanceof WorkerUnavailable) || !readOnPage) throw error;
    console.warn('Workbook worker failed; reading on the page:', error.message);
  }
  const xlsx = await loadSheetJs();
  if (typeof input === 'string') return createLocalSource(xlsx, xlsx.read(input, options));
  const workbook = xlsx.read(input, { ...options, bookFiles: true });
  const fonts = await readWorkbookFonts(input, options.sheetRows || Infinity, takePackageFiles(workbook));
  return createLocalSource(xlsx, workbook, fonts);
}
