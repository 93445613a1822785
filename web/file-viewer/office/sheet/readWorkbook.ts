// Reads a workbook with SheetJS in a worker when the page can start one, else on the page.
import type { ParsingOptions, WorkBook } from '@e965/xlsx';

export interface WorkbookReadRequest {
  input: string | Uint8Array;
  options: ParsingOptions;
}

export type WorkbookReadReply =
  | { ok: true; workbook: Pick<WorkBook, 'SheetNames' | 'Sheets'> }
  | { ok: false; message: string };

type SheetJs = typeof import('@e965/xlsx');

let sheetJs: Promise<SheetJs> | null = null;

export function loadSheetJs(): Promise<SheetJs> {
  sheetJs ??= import('@e965/xlsx').catch((error: unknown) => {
    sheetJs = null;
    throw error;
  });
  return sheetJs;
}

/** Null when the worker itself could not run; the caller then reads on the page. */
function readInWorker(request: WorkbookReadRequest): Promise<WorkbookReadReply | null> {
  if (typeof Worker === 'undefined') return Promise.resolve(null);
  let worker: Worker;
  try {
    worker = new Worker(new URL('./sheetWorker.ts', import.meta.url), { type: 'module' });
  } catch {
    return Promise.resolve(null);
  }
  return new Promise((resolve) => {
    const finish = (reply: WorkbookReadReply | null) => {
      worker.terminate();
      resolve(reply);
    };
    worker.onmessage = (event: MessageEvent<WorkbookReadReply>) => finish(event.data);
    // A worker that fails to load, or dies of memory, leaves the reading to the page.
    worker.onerror = () => finish(null);
    worker.onmessageerror = () => finish(null);
    const transfer = request.input instanceof Uint8Array ? [request.input.buffer] : [];
    worker.postMessage(request, transfer);
  });
}

/** Rejects with the parser's own message when SheetJS cannot read the input. */
export async function readWorkbook(input: string | Uint8Array, options: ParsingOptions): Promise<WorkBook> {
  // The worker takes the bytes; the page keeps its own copy for the fallback.
  const reply = await readInWorker({ input: typeof input === 'string' ? input : input.slice(), options });
  if (reply?.ok) return reply.workbook as WorkBook;
  if (reply && !reply.ok) throw new Error(reply.message);
  const xlsx = await loadSheetJs();
  return xlsx.read(input, options);
}
