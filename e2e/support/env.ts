import { after, afterEach, before, beforeEach } from 'node:test';
import type { Browser, BrowserContext, BrowserContextOptions, Page } from 'playwright-core';
import { createStandIn } from '../../stand-in/src/server.ts';
import { launchChromium, newTestContext } from './browser.ts';
import { serveStatic, type StaticSite } from './staticServer.ts';
import { StandInControl } from './standIn.ts';
import { standInPort, worksContentPort } from './testPort.ts';

export interface Env {
  app: string;
  service: StandInControl;
  browser: Browser;
  /**
   * A fresh browser profile with one page, closed by `close()`. `bypassCSP` lifts the page policy,
   * for a test of what the page itself does where the policy would refuse it anyway.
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

export type PageOptions = Pick<BrowserContextOptions, 'bypassCSP' | 'viewport' | 'acceptDownloads' | 'locale'>;

/**
 * The stand-in on the port the build was pointed at, the built app served locally, and Chromium
 * (started with `browserArgs` besides the usual ones).
 */
export async function startEnv(browserArgs: readonly string[] = []): Promise<Env> {
  const webDir = process.env.E2E_WEB_DIR;
  const port = standInPort();
  if (!webDir) throw new Error('E2E_WEB_DIR names the web build made for these tests');
  const standIn = await createStandIn({ port, contentPort: worksContentPort(), host: '127.0.0.1', control: true });
  const site: StaticSite = await serveStatic(webDir);
  const browser = await launchChromium(browserArgs);
  const contexts: BrowserContext[] = [];
  let testContexts: BrowserContext[] | null = null;
  return {
    app: site.url,
    service: new StandInControl(standIn.url),
    browser,
    async newPage(options = {}) {
      const context = await newTestContext(browser, { locale: 'zh-CN', viewport: { width: 1000, height: 680 }, bypassCSP: false, ...options });
      (testContexts ?? contexts).push(context);
      const page = await context.newPage();
      return { context, page };
    },
    testStarted() {
      testContexts = [];
    },
    async testEnded() {
      const open = testContexts ?? [];
      testContexts = null;
      await Promise.all(open.map((c) => c.close().catch(() => {})));
    },
    async close() {
      // Pages first, so that none reconnects while the servers close; each step is taken even
      // when one before it failed: a server left listening keeps the file's process from ending.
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
