// Reading the document part through the shared, bounded ZIP module.
import { openZip, type ZipPackage } from '../zip';

export const DOCUMENT_PART = 'word/document.xml';

// The renderer, its repairs and every text test read the part of one buffer: inflate it once.
const partTexts = new WeakMap<ArrayBuffer, Promise<string | null>>();

/** The document part's text; the package's own errors (not a ZIP, over a bound) reject. */
export function readDocumentPart(bytes: ArrayBuffer): Promise<string | null> {
  let pending = partTexts.get(bytes);
  if (!pending) {
    pending = (async () => {
      const pkg = await openZip(bytes);
      const entry = pkg.find(DOCUMENT_PART) ?? pkg.find(DOCUMENT_PART, true);
      if (!entry || entry.dir) return null;
      return pkg.text(entry.name);
    })();
    partTexts.set(bytes, pending);
  }
  return pending;
}

/** Above this listed size the part is never decoded whole: only counted and its start read. */
export const LARGE_PART_BYTES = 8 * 1024 * 1024;

/** The part as text, or as bytes when it lists more than `LARGE_PART_BYTES`; null when absent. */
export async function readDocumentPartForView(bytes: ArrayBuffer): Promise<string | Uint8Array | null> {
  const pkg = await openZip(bytes);
  const entry = pkg.find(DOCUMENT_PART) ?? pkg.find(DOCUMENT_PART, true);
  if (!entry || entry.dir) return null;
  return entry.size > LARGE_PART_BYTES ? pkg.bytes(entry.name) : readDocumentPart(bytes);
}

/** As `readDocumentPart`, with any failure read as "no part": for the tests that answer false. */
export async function tryReadDocumentPart(bytes: ArrayBuffer): Promise<string | null> {
  try {
    return await readDocumentPart(bytes);
  } catch {
    return null;
  }
}

/**
 * The libraries that lay out or convert a DOCX open the package with their own ZIP reader, which
 * has no bounds and notices a lying size only after inflating all of it. They get the bytes only
 * after every entry has inflated within its listed size through ours (one entry at a time, each
 * dropped at once), so a bomb ends here with `PackageLimitError`.
 */
export function verifyPackage(bytes: ArrayBuffer): Promise<ZipPackage> {
  let pending = verified.get(bytes);
  if (!pending) {
    pending = (async () => {
      const pkg = await openZip(bytes);
      for (const entry of pkg.entries) {
        if (!entry.dir) await pkg.bytes(entry.name);
      }
      return pkg;
    })();
    verified.set(bytes, pending);
  }
  return pending;
}

const verified = new WeakMap<ArrayBuffer, Promise<ZipPackage>>();
