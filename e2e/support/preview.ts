// The preview views' check page (web/checks/preview.html of the test build): open it, mount the
// modal, the media player or file cards with files read in Node, sign the page in, and wait for
// notices.
import { readFile } from 'node:fs/promises';
import type { BrowserContext, Page } from 'playwright-core';
import type { Env } from './env.ts';
import { DEMO } from './session.ts';

/** A file for the page: read from `path`, or the given bytes. */
export interface PreviewFileSpec {
  path?: string;
  bytes?: Uint8Array | string;
  name: string;
  type?: string;
}

/** A file as the page takes it: the page makes it into a `File`. */
export interface PageFile {
  base64: string;
  name: string;
  type?: string;
}

export interface PreviewEvent {
  type: string;
  [detail: string]: unknown;
}

/** Props as the page takes them: files as records, callbacks as "record". */
export type CheckProps = Record<string, unknown>;

interface PreviewChecks {
  modal(props: CheckProps): void;
  media(props: CheckProps): void;
  cards(list: CheckProps[], options?: { bubble?: boolean }): void;
  unmount(): void;
  signIn(token: string): void;
  setTheme(theme: 'light' | 'dark'): void;
  events: PreviewEvent[];
  toasts(): string[];
  bridgeProbeUrl: string;
}

declare global {
  interface Window {
    __previewChecks: PreviewChecks;
  }
}

/** The check page in a fresh profile, ready to mount; dark unless `theme` says light. */
export async function openPreviewPage(
  env: Env,
  { theme, bypassCSP }: { theme?: 'light' | 'dark'; bypassCSP?: boolean } = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await env.newPage({ bypassCSP });
  await page.goto(`${env.app}/checks/preview.html${theme ? `?theme=${theme}` : ''}`);
  await page.waitForFunction(() => window.__previewChecks !== undefined);
  return { context, page };
}

/** Reads a file spec in Node into the record the page makes a `File` of. */
export async function pageFile(spec: PreviewFileSpec): Promise<PageFile> {
  let bytes: Uint8Array;
  if (spec.path !== undefined) bytes = await readFile(spec.path);
  else if (typeof spec.bytes === 'string') bytes = new TextEncoder().encode(spec.bytes);
  else if (spec.bytes !== undefined) bytes = spec.bytes;
  else throw new Error('a preview file needs a path or bytes');
  return { base64: Buffer.from(bytes).toString('base64'), name: spec.name, type: spec.type };
}

/** Mounts `FilePreviewModal` (what was mounted before goes, with its events). */
export async function mountModal(page: Page, props: CheckProps): Promise<void> {
  await page.evaluate((props) => window.__previewChecks.modal(props), props);
}

/** Mounts `MediaPreviewModal`; `src` may be a record. */
export async function mountMedia(page: Page, props: CheckProps): Promise<void> {
  await page.evaluate((props) => window.__previewChecks.media(props), props);
}

/** Mounts one `FileCard` per props object, inside an agent bubble unless `bubble` is false. */
export async function mountCards(page: Page, list: CheckProps[], options: { bubble?: boolean } = {}): Promise<void> {
  await page.evaluate(({ list, options }) => window.__previewChecks.cards(list, options), { list, options });
}

/** Waits until a toast with exactly this text shows. */
export async function waitForToast(page: Page, text: string, timeout = 30_000): Promise<void> {
  await page.waitForFunction((text) => window.__previewChecks.toasts().includes(text), text, { timeout });
}

/** What the page recorded since the last mount. */
export function previewEvents(page: Page): Promise<PreviewEvent[]> {
  return page.evaluate(() => window.__previewChecks.events.slice());
}

/** Signs the demo user in through the stand-in's control API and hands the token to the page. */
export async function signInPage(env: Env, page: Page, account = DEMO.account): Promise<string> {
  const res = await fetch(`${env.service.url}/__control/session`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ account }),
  });
  if (!res.ok) throw new Error(`sign-in through the control API failed: ${res.status} ${await res.text()}`);
  const { token } = (await res.json()) as { token: string };
  await page.evaluate((token) => window.__previewChecks.signIn(token), token);
  return token;
}
