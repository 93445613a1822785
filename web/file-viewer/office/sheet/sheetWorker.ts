// Parses a workbook off the page's thread and keeps it here: the page asks for one sheet's outline
// and one window of cells at a time, so neither the parse nor a large sheet ever freezes it.
import * as xlsx from '@e965/xlsx';
import { readWorkbookFonts, takePackageFiles } from './cellFonts';
import { createLocalSource, type SourceReply, type SourceRequest, type WorkbookSource } from './sheetData';

let source: WorkbookSource | null = null;

async function answer(request: SourceRequest): Promise<unknown> {
  if (request.kind === 'read') {
    const { input, options } = request;
    if (typeof input === 'string') source = createLocalSource(xlsx, xlsx.read(input, options));
    else {
      // The package's parts, already inflated for the read, serve the fonts too.
      const workbook = xlsx.read(input, { ...options, bookFiles: true });
      const fonts = await readWorkbookFonts(input, options.sheetRows || Infinity, takePackageFiles(workbook));
      source = createLocalSource(xlsx, workbook, fonts);
    }
    return source.sheetNames;
  }
  if (!source) throw new Error('No workbook has been read.');
  return request.kind === 'sheet' ? source.sheetInfo(request.index) : source.window(request.index, request.range);
}

self.onmessage = async (event: MessageEvent<SourceRequest>) => {
  const request = event.data;
  let reply: SourceReply;
  try {
    reply = { id: request.id, ok: true, value: await answer(request) };
  } catch (error) {
    reply = { id: request.id, ok: false, message: error instanceof Error ? error.message : String(error ?? '') };
  }
  self.postMessage(reply);
};
