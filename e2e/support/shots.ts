// Pictures of screens to look at, kept beside the build and in the shared shots folder.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';

type ShotOptions = Omit<NonNullable<Parameters<Page['screenshot']>[0]>, 'path'>;

/**
 * A picture taker for build/<folder>-shots/ and /work/shots/<folder>/. A folder that cannot be
 * written only loses the picture: the pictures are for people, never a test's verdict.
 */
export function shooter(folder: string, options: ShotOptions = { animations: 'disabled' }) {
  const dirs = [fileURLToPath(new URL(`../../build/${folder}-shots/`, import.meta.url)), `/work/shots/${folder}/`];
  return async (page: Page, name: string): Promise<void> => {
    for (const dir of dirs) {
      try {
        mkdirSync(dir, { recursive: true });
        await page.screenshot({ ...options, path: join(dir, `${name}.png`) });
      } catch {
        // Left without the picture.
      }
    }
  };
}
