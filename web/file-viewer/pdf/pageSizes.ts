// Page sizes at scale 1, read alike by the viewer's PDF view and the preview modal's page stack:
// a page that cannot be read counts as US Letter, and the sizes not known yet are read in batches.
import type { ViewerSize } from '../types';

/** The size of a page whose own size cannot be read: US Letter in points. */
export const FALLBACK_PAGE_SIZE: ViewerSize = { width: 612, height: 792 };

/** The part of a pdf.js page the size needs. */
interface SizedPage {
  getViewport(params: { scale: number }): { width: number; height: number };
}

/** The part of a pdf.js document the sizes need. */
interface PagedDocument {
  getPage(pageNumber: number): Promise<SizedPage>;
}

/** A page's size at scale 1; an unreadable or empty one counts as US Letter. */
export function pageSizeOf(page: SizedPage): ViewerSize {
  try {
    const { width, height } = page.getViewport({ scale: 1 });
    return width > 0 && height > 0 ? { width, height } : FALLBACK_PAGE_SIZE;
  } catch {
    return FALLBACK_PAGE_SIZE;
  }
}

/** The size at scale 1 of page `pageNumber` (1-based); a page that cannot be had counts as US Letter. */
export async function readPageSize(document: PagedDocument, pageNumber: number): Promise<ViewerSize> {
  try {
    return pageSizeOf(await document.getPage(pageNumber));
  } catch {
    return FALLBACK_PAGE_SIZE;
  }
}

/** The sizes not known yet are asked this many at a time. */
const SIZE_BATCH = 32;

/**
 * Reads the sizes of the pages whose index is not in `known`, a batch at a time, and hands each
 * batch to `found` as pairs of index and size. Stops before a batch, and drops its answer, once
 * `stopped()` holds.
 */
export async function readUnknownPageSizes(
  document: PagedDocument,
  pageCount: number,
  known: ReadonlySet<number>,
  stopped: () => boolean,
  found: (sizes: ReadonlyArray<readonly [number, ViewerSize]>) => void,
): Promise<void> {
  for (let from = 0; from < pageCount && !stopped(); from += SIZE_BATCH) {
    const batch: number[] = [];
    for (let index = from; index < Math.min(pageCount, from + SIZE_BATCH); index++) if (!known.has(index)) batch.push(index);
    if (batch.length === 0) continue;
    const sizes = await Promise.all(batch.map(async (index) => [index, await readPageSize(document, index + 1)] as const));
    if (stopped()) return;
    found(sizes);
  }
}
