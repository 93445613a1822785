// The page's JavaScript heap as the benches read it.
import type { BrowserContext, Page } from 'playwright-core';

/** The page's used heap in bytes, read after two full collections so that only what is held counts. */
export async function heapAfterGc(page: Page, context: BrowserContext): Promise<number> {
  const cdp = await context.newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = (await cdp.send('Runtime.getHeapUsage')) as { usedSize: number };
  await cdp.detach();
  return usedSize;
}
