// Pictures of screens to look at, kept in the repository's build/ folder, or in the folder
// E2E_SHOTS_DIR names.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';

type ShotOptions = Omit<NonNullable<Parameters<Page['screenshot']>[0]>, 'path'>;

/** Where a set of pictures goes: build/<folder>-shots/, or <E2E_SHOTS_DIR>/<folder>/ when set. */
export function shotsDir(folder: string): string {
  const base = process.env.E2E_SHOTS_DIR;
  return base ? join(base, folder) : fileURLToPath(new URL(`../../build/${folder}-shots/`, import.meta.url));
}

/**
 * A picture taker for shotsDir(folder). A folder that cannot be written only loses the picture:
 * the pictures are for people, never a test's verdict.
 */
export function shooter(folder: string, options: ShotOptions = { animations: 'disabled' }) {
  const dir = shotsDir(folder);
  return async (page: Page, name: string): Promise<void> => {
    try {
      mkdirSync(dir, { recursive: true });
      await page.screenshot({ ...options, path: join(dir, `${name}.png`) });
    } catch {
      // Left without the picture.
    }
  };
}
