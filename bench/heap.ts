// The page's JavaScript heap as the benches read it.
import type { BrowserContext, CDPSession, Page } from 'playwright-core';

/** A session on the page after two full collections, so that only what is held counts. */
async function collected(page: Page, context: BrowserContext): Promise<CDPSession> {
  const cdp = await context.newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  return cdp;
}

/** The page's used heap in bytes, after two full collections. */
export async function heapAfterGc(page: Page, context: BrowserContext): Promise<number> {
  const cdp = await collected(page, context);
  const { usedSize } = (await cdp.send('Runtime.getHeapUsage')) as { usedSize: number };
  await cdp.detach();
  return usedSize;
}

/** A heap snapshot's self sizes in bytes, by who owns them. */
export interface HeapOwners {
  /** V8's compiled code and its feedback: grows as functions warm up and are optimised. */
  compiledCode: number;
  /** Hidden classes and the browser's native records (timing entries, DevTools' network records). */
  engine: number;
  /** Everything the page's script holds: objects, closures, arrays, strings, numbers. */
  pageObjects: number;
}

/** Takes a heap snapshot after two full collections and sums it by owner. */
export async function heapOwnersAfterGc(page: Page, context: BrowserContext): Promise<HeapOwners> {
  const cdp = await collected(page, context);
  const chunks: string[] = [];
  cdp.on('HeapProfiler.addHeapSnapshotChunk', (e: { chunk: string }) => chunks.push(e.chunk));
  await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  await cdp.detach();
  const snapshot = JSON.parse(chunks.join('')) as {
    snapshot: { meta: { node_fields: string[]; node_types: [string[]] } };
    nodes: number[];
  };
  const fields = snapshot.snapshot.meta.node_fields;
  const typeNames = snapshot.snapshot.meta.node_types[0];
  const typeAt = fields.indexOf('type');
  const sizeAt = fields.indexOf('self_size');
  const owners: HeapOwners = { compiledCode: 0, engine: 0, pageObjects: 0 };
  for (let i = 0; i < snapshot.nodes.length; i += fields.length) {
    const type = typeNames[snapshot.nodes[i + typeAt]!];
    const size = snapshot.nodes[i + sizeAt]!;
    if (type === 'code') owners.compiledCode += size;
    else if (type === 'native' || type === 'object shape' || type === 'synthetic' || type === 'hidden') owners.engine += size;
    else owners.pageObjects += size;
  }
  return owners;
}
