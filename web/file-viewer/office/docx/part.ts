// Reading the document part through the shared, bounded ZIP module.
import { openZip, PackageLimitError, ZIP_LIMITS, type ZipPackage } from '../zip';

export const DOCUMENT_PART = 'word/document.xml';

/** The document part's text; the package's own errors (not a ZIP, over a bound) reject. */
export async function readDocumentPart(bytes: ArrayBuffer): Promise<string | null> {
  const pkg = await openZip(bytes);
  const entry = pkg.find(DOCUMENT_PART) ?? pkg.find(DOCUMENT_PART, true);
  if (!entry || entry.dir) return null;
  return pkg.text(entry.name);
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
 * has no bounds. They get the bytes only after every listed size has passed ours.
 */
export async function checkPackageBounds(bytes: ArrayBuffer): Promise<ZipPackage> {
  const pkg = await openZip(bytes);
  if (pkg.entries.length > ZIP_LIMITS.entries) {
    throw new PackageLimitError(`The package lists ${pkg.entries.length} entries.`);
  }
  let total = 0;
  for (const entry of pkg.entries) {
    if (entry.size > ZIP_LIMITS.entryBytes) throw new PackageLimitError(`${entry.name} is too large.`);
    total += entry.size;
  }
  if (total > ZIP_LIMITS.totalBytes) throw new PackageLimitError('The package is too large.');
  return pkg;
}
