import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// Vitest hands components an empty module for their stylesheets, so a test that needs the real
// rules reads the file itself.
const WEB_ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');

/**
 * Puts a stylesheet (a path from the web folder) into the test document, so that
 * getComputedStyle answers from its rules; call the result to take it out again.
 */
export function applyStylesheet(path: string): () => void {
  const el = document.createElement('style');
  el.textContent = readFileSync(join(WEB_ROOT, path), 'utf8');
  document.head.appendChild(el);
  return () => el.remove();
}
