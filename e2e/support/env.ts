import { after, afterEach, before, beforeEach } from 'node:test';
import type { Browser, BrowserContext, BrowserContextOptions, Page } from 'playwright-core';
import { createStandIn } from '../../stand-in/src/server.ts';
import { launchChromium, newTestContext, SharedContext } from './browser.ts';
import { serveStatic, type StaticSite } from './staticServer.ts';
import { StandInControl } from './standIn.ts';
import { standInPort, worksContentPort } from './testPort.ts';

export interface Env {
  app: string;
  service: StandInControl;
  browser: Browser;
  /**
   * An empty browser profile with one page, closed by `close()`. `bypassCSP` lifts the page policy,
   * for a test of what the page itself does where the policy would refuse it anyway. A test's first
   * profile is the file's one profile emptied (`SharedContext`), whose cache the app's scripts
   * stay in from test to test; a second one in the same test, or one with options that profile
   * lacks, is a profile of its own.
   */
  newPage(options?: PageOptions): Promise<{ context: BrowserContext; page: Page }>;
  close(): Promise<void>;
  /**
   * Profiles opened between `testStarted()` and `testEnded()` are closed by the latter, so that a
   * finished test's pages stop running (timers, sockets, animations) beside the next ones; those
   * opened outside a test (a file's `before`) live until `close()`.
   */
  testStarted(): void;
  testEnded(): Promise<void>;
}

export type PageOptions = Pick<BrowserContextOptions, 'bypassCSP' | 'viewport' | 'acceptDownloads' | 'locale'> & {
  /** A profile of its own even for the test's first page: nothing of the app in its cache, as at a first start. */
  fresh?: boolean;
};

const SHARED_OPTIONS = { locale: 'zh-CN', viewport: { width: 1000, height: 680 }, bypassCSP: false, acceptDownloads: true } satisfies BrowserContextOptions;

// The viewport is the page's own; every other option is the profile's.
function sharesProfile(options: Omit<PageOptions, 'viewport'>): boolean {
  return Object.entries(options).every(([key, value]) => value === undefined || value === SHARED_OPTIONS[key as keyof typeof SHARED_OPTIONS]);
}

/**
 * The stand-in on the port the build was pointed at, the built app served locally, and Chromium
 * (started with `browserArgs` besides the usual ones).
 */
export async function startEnv(browserArgs: readonly string[] = []): Promise<Env> {
  const webDir = process.env.E2E_WEB_DIR;
  const port = standInPort();
  if (!webDir) throw new Error('E2E_WEB_DIR names the web build made for these tests');
  const standIn = await createStandIn({ port, contentPort: worksContentPort(), host: '127.0.0.1', control: true });
  const site: StaticSite = await serveStatic(webDir, 0, '127.0.0.1', { fixed: true });
  const browser = await launchChromium(browserArgs);
  const contexts: BrowserContext[] = [];
  let testContexts: BrowserContext[] | null = null;
  const contentOrigin = `http://127.0.0.1:${worksContentPort()}`;
  const shared = new SharedContext(browser, SHARED_OPTIONS, [site.url, standIn.url, contentOrigin]);
  let sharedTaken = false;
  return {
    app: site.url,
    service: new StandInControl(standIn.url),
    browser,
    async newPage(options = {}) {
      const { viewport, fresh, ...rest } = options;
      if (testContexts && !sharedTaken && !fresh && viewport !== null && sharesProfile(rest)) {
        sharedTaken = true;
        return shared.take(viewport ?? SHARED_OPTIONS.viewport);
      }
      const context = await newTestContext(browser, { ...SHARED_OPTIONS, ...rest, ...(viewport !== undefined ? { viewport } : {}) });
      (testContexts ?? contexts).push(context);
      const page = await context.newPage();
      return { context, page };
    },
    testStarted() {
      testContexts = [];
      sharedTaken = false;
    },
    async testEnded() {
      const open = testContexts ?? [];
      testContexts = null;
      await Promise.all([shared.release(), ...open.map((c) => c.close().catch(() => {}))]);
    },
    async close() {
      // Pages first, so that none reconnects while the servers close; each step is taken even
      // when one before it failed: a server left listening keeps the file's process from ending.
      await shared.close();
      for (const c of [...contexts, ...(testContexts ?? [])]) await c.close().catch(() => {});
      const steps = [() => browser.close(), () => site.close(), () => standIn.close()];
      const failures: unknown[] = [];
      for (const step of steps) await step().catch((error: unknown) => failures.push(error));
      if (failures.length > 0) throw failures[0];
    },
  };
}

/**
 * Starts the env before the file's tests and closes it after them. The object is returned at once
 * and filled in when the file's `before` runs, so a file keeps it in a const. `afterStart` is the
 * file's own setup that needs the env, run in the same hook once it has started: a file's other
 * top-level `before` hooks may run beside this one, not after it. With `resetEach` (the default)
 * every test starts from the stand-in's seed with no failures set and an empty request log; a file
 * that needs more reset adds its own `beforeEach`. `browserArgs` go to the file's Chromium (a fake
 * microphone, say), whose pages `newPage` opens and closes as for any other file.
 */
export function useEnv(options: { resetEach?: boolean; browserArgs?: readonly string[]; afterStart?: (env: Env) => Promise<unknown> } = {}): Env {
  const env = {} as Env;
  before(async () => {
    Object.assign(env, await startEnv(options.browserArgs));
    await options.afterStart?.(env);
  });
  after(async () => {
    // Nothing to close when the start failed.
    await env.close?.();
  });
  beforeEach(() => env.testStarted?.());
  afterEach(async () => {
    await env.testEnded?.();
  });
  if (options.resetEach ?? true) {
    beforeEach(async () => {
      await env.service.reset();
      await env.service.clearFailures();
      await env.service.clearRequests();
    });
  }
  return env;
}
