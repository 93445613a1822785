// The preview engine's check page (web/checks/viewer.html of the test build): open it, hand it
// files read in Node, and wait for what the viewer reports.
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { BrowserContext, Page } from 'playwright-core';
import type { Env } from './env.ts';

export interface ViewerEvent {
  type: 'load' | 'error' | 'unsupported';
  name: string;
  message?: string;
}

/** A file for the page: read from `path`, or the given bytes. */
export interface ViewerFileSpec {
  path?: string;
  bytes?: Uint8Array | string;
  name: string;
  type?: string;
}

interface PageFile {
  base64: string;
  name: string;
  type?: string;
}

/** Viewer options as the page takes them (no container; plug-ins by name). */
export type MountOptions = Record<string, unknown>;

interface ViewerChecks {
  mount(options: MountOptions): unknown;
  wasmProbeUrl: string;
  handle(): { goTo(index: number): Promise<void>; next(): Promise<void>; previous(): Promise<void>; getCurrentIndex(): number } | undefined;
  events: ViewerEvent[];
  plugins: string[];
}

declare global {
  interface Window {
    __viewerChecks: ViewerChecks;
  }
}

/** The check page in a fresh profile, ready to mount. `theme` dark sets the viewer's default theme. */
export async function openViewerPage(
  env: Env,
  { theme, bypassCSP }: { theme?: 'light' | 'dark'; bypassCSP?: boolean } = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await env.newPage({ bypassCSP });
  await page.goto(`${env.app}/checks/viewer.html${theme === 'dark' ? '?theme=dark' : ''}`);
  await page.waitForFunction(() => window.__viewerChecks !== undefined);
  return { context, page };
}

async function toPageFile(spec: ViewerFileSpec): Promise<PageFile> {
  let bytes: Uint8Array;
  if (spec.path !== undefined) bytes = await readFile(spec.path);
  else if (typeof spec.bytes === 'string') bytes = new TextEncoder().encode(spec.bytes);
  else if (spec.bytes !== undefined) bytes = spec.bytes;
  else throw new Error('a viewer file needs a path or bytes');
  return { base64: Buffer.from(bytes).toString('base64'), name: spec.name, type: spec.type };
}

/** Mounts a new viewer showing one file (the previous viewer and its events are dropped). */
export async function mountFile(page: Page, spec: ViewerFileSpec, options: MountOptions = {}): Promise<void> {
  const file = await toPageFile(spec);
  await page.evaluate(({ file, options }) => void window.__viewerChecks.mount({ ...options, file }), { file, options });
}

/** Mounts a new viewer with a queue of files. */
export async function mountFiles(page: Page, specs: readonly ViewerFileSpec[], options: MountOptions = {}): Promise<void> {
  const files = await Promise.all(specs.map(toPageFile));
  await page.evaluate(({ files, options }) => void window.__viewerChecks.mount({ ...options, files }), { files, options });
}

/**
 * The first event of this type since the mount (a later one, `after` events in), waiting for it
 * with a generous deadline.
 */
export async function waitForViewerEvent(
  page: Page,
  type: ViewerEvent['type'],
  { after = 0, timeout = 30_000 }: { after?: number; timeout?: number } = {},
): Promise<ViewerEvent> {
  const handle = await page.waitForFunction(
    ({ type, after }) => window.__viewerChecks.events.slice(after).find((event) => event.type === type),
    { type, after },
    { timeout },
  );
  return (await handle.jsonValue()) as ViewerEvent;
}

/** Every event since the mount. */
export function viewerEvents(page: Page): Promise<ViewerEvent[]> {
  return page.evaluate(() => window.__viewerChecks.events.slice());
}

const SHOTS_DIR = fileURLToPath(new URL('../../build/viewer-shots/', import.meta.url));

/** Saves the page as build/viewer-shots/<name>.png for a person to look at; answers the path. */
export async function saveViewerShot(page: Page, name: string): Promise<string> {
  await mkdir(SHOTS_DIR, { recursive: true });
  const path = join(SHOTS_DIR, `${name}.png`);
  await page.screenshot({ path, animations: 'disabled' });
  return path;
}
