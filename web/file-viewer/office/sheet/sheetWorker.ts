// Parses a workbook off the page's thread, so a large sheet never freezes the page while SheetJS
// reads it.
import { read } from '@e965/xlsx';
import type { WorkbookReadRequest, WorkbookReadReply } from './readWorkbook';

self.onmessage = (event: MessageEvent<WorkbookReadRequest>) => {
  const { input, options } = event.data;
  let reply: WorkbookReadReply;
  try {
    const workbook = read(input, options);
    reply = { ok: true, workbook: { SheetNames: workbook.SheetNames, Sheets: workbook.Sheets } };
  } catch (error) {
    reply = { ok: false, message: error instanceof Error ? error.message : String(error ?? '') };
  }
  self.postMessage(reply);
};
