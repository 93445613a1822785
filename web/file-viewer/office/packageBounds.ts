// A library that opens a package itself gets its bytes only after the shared ZIP reader has checked
// every listed entry against its bounds (opening rejects over-bound directories as a whole).
import { openZip } from './zip';

export function looksLikeZip(bytes: ArrayBuffer): boolean {
  const head = new Uint8Array(bytes, 0, Math.min(4, bytes.byteLength));
  return head.length >= 4 && head[0] === 0x50 && head[1] === 0x4b && head[2] === 0x03 && head[3] === 0x04;
}

/** Rejects with the reader's error for a ZIP package over its bounds; other bytes pass. */
export async function checkPackageBeforeLibrary(bytes: ArrayBuffer): Promise<void> {
  if (looksLikeZip(bytes)) await openZip(bytes);
}
