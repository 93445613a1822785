import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Browser, BrowserContext, Page } from 'playwright-core';

// Required, not imported: Node reads the export names of a CommonJS package imported as a module
// out of its source, and this one's seven megabytes cost every test file a second of CPU.
const { chromium } = createRequire(import.meta.url)('playwright-core') as typeof import('playwright-core');

// Debian's headless shell is the same engine without the browser's own windows and pages: about
// half the CPU of the full browser per test file. The full browser stands in where it is missing.
const HEADLESS_SHELL = '/usr/bin/chromium-headless-shell';
export const CHROMIUM = process.env.CHROMIUM_PATH ?? (existsSync(HEADLESS_SHELL) ? HEADLESS_SHELL : '/usr/bin/chromium');

/** Switches for Debian's Chromium, headless, with nothing that reaches out of this machine. */
export const CHROMIUM_SWITCHES: readonly string[] = [
  '--no-sandbox',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
  '--disable-gpu',
  '--no-first-run',
  '--lang=zh-CN',
];

export function launchChromium(extraArgs: readonly string[] = []): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: [...CHROMIUM_SWITCHES, ...extraArgs] });
}

// Endless CSS animations (spinners, pulses, the reply's blinking cursor) are cancelled in
// test pages once they have started; finite ones (fades, slides) run as written. A spinner left
// turning redraws the page sixty times a second, a tenth of the browser tests' CPU in all, and no
// test looks at the motion: the styles, animation names and durations stay the page's own.
async function stopEndlessAnimations(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    document.addEventListener('animationstart', (event) => {
      if (!(event.target instanceof Element)) return;
      for (const animation of event.target.getAnimations({ subtree: true })) {
        if (animation.effect?.getTiming().iterations === Infinity && animation.playState === 'running') animation.cancel();
      }
    }, true);
  });
}

/** A fresh profile for a test: `browser.newContext` with endless animations stopped. */
export async function newTestContext(browser: Browser, options: Parameters<Browser['newContext']>[0] = {}): Promise<BrowserContext> {
  const context = await browser.newContext(options);
  await stopEndlessAnimations(context);
  return context;
}

type Options = NonNullable<Parameters<Browser['newContext']>[0]>;
type Viewport = { width: number; height: number };
type Listener = (...args: unknown[]) => void;
// The client's objects are event emitters, though their types show only `on` and `off`.
interface Emitter {
  eventNames(): (string | symbol)[];
  rawListeners(event: string | symbol): Listener[];
  removeListener(event: string | symbol, listener: Listener): void;
}

// What a test may change in a profile that `release` puts back: the rest of the profile's state
// (a page clock, a socket route, emulation set for the whole profile, default timeouts) is not
// reset but marks the profile to be closed once the test ends, and the next test gets a new one.
const UNDONE = ['addInitScript', 'exposeBinding', 'exposeFunction'] as const;
const NOT_UNDONE = ['routeWebSocket', 'setGeolocation', 'setOffline', 'setExtraHTTPHeaders', 'setHTTPCredentials', 'setDefaultTimeout', 'setDefaultNavigationTimeout', 'routeFromHAR'] as const;

/**
 * One profile that the tests of a file take one after the other, each finding it as a fresh one
 * would be but for its cache, which keeps the app's scripts (docs/decisions.md, One browser
 * profile per file). When a test ends its pages are closed and what it added to the profile is taken back (init scripts,
 * bindings, routes, permissions, cookies, event listeners); when the next test takes it, the
 * storage of every origin its pages showed (local storage, IndexedDB, Cache Storage, service
 * workers, cookies) is emptied before its first page loads anything. Session storage belongs to a
 * page and goes with it.
 */
export class SharedContext {
  private context: BrowserContext | null = null;
  private baseline = new Map<string | symbol, Listener[]>();
  private disposables: { dispose(): Promise<void> }[] = [];
  private origins = new Set<string>();
  private used = false;
  private tainted = false;

  constructor(private browser: Browser, private options: Options, private knownOrigins: readonly string[]) {}

  /** A page in the emptied profile, with the given viewport. */
  async take(viewport: Viewport): Promise<{ context: BrowserContext; page: Page }> {
    const context = this.context ?? (await this.open());
    const page = await context.newPage();
    const base = this.options.viewport;
    if (base && (base.width !== viewport.width || base.height !== viewport.height)) await page.setViewportSize(viewport);
    if (this.used) await this.emptyStorage(context, page);
    this.used = true;
    return { context, page };
  }

  /** Closes the test's pages and takes back what it added; a profile it changed otherwise is closed. */
  async release(): Promise<void> {
    const context = this.context;
    if (!context || !this.used) return;
    try {
      await Promise.all(context.pages().map((p) => p.close()));
      const added = this.disposables.splice(0);
      await Promise.all(added.map((d) => d.dispose()));
      await context.unrouteAll({ behavior: 'ignoreErrors' });
      await context.clearPermissions();
      await context.clearCookies();
      const emitter = context as unknown as Emitter;
      for (const event of emitter.eventNames()) {
        const kept = this.baseline.get(event) ?? [];
        for (const listener of emitter.rawListeners(event)) {
          if (!kept.includes(listener)) emitter.removeListener(event, listener);
        }
      }
    } catch {
      this.tainted = true;
    }
    if (this.tainted) await this.close();
  }

  async close(): Promise<void> {
    const context = this.context;
    this.context = null;
    await context?.close().catch(() => {});
  }

  private async open(): Promise<BrowserContext> {
    const context = await newTestContext(this.browser, this.options);
    this.context = context;
    this.used = false;
    this.tainted = false;
    this.disposables = [];
    this.origins = new Set(this.knownOrigins);
    const patched = context as unknown as Record<string, (...args: unknown[]) => Promise<unknown>>;
    for (const name of UNDONE) {
      const original = patched[name].bind(context);
      patched[name] = async (...args) => {
        const disposable = (await original(...args)) as { dispose(): Promise<void> };
        this.disposables.push(disposable);
        return disposable;
      };
    }
    const taint = (target: Record<string, (...args: unknown[]) => unknown>, name: string) => {
      const original = target[name].bind(target);
      target[name] = (...args) => {
        this.tainted = true;
        return original(...args);
      };
    };
    for (const name of NOT_UNDONE) taint(patched, name);
    // A page's clock is its profile's.
    const clock = context.clock as unknown as Record<string, (...args: unknown[]) => unknown>;
    for (const name of Object.getOwnPropertyNames(Object.getPrototypeOf(clock))) {
      if (name !== 'constructor' && typeof clock[name] === 'function') taint(clock, name);
    }
    context.on('page', (page) => {
      page.on('framenavigated', (frame) => this.noteOrigin(frame.url()));
    });
    context.on('close', () => {
      if (this.context === context) this.context = null;
    });
    const emitter = context as unknown as Emitter;
    this.baseline = new Map(emitter.eventNames().map((event) => [event, [...emitter.rawListeners(event)]]));
    return context;
  }

  private noteOrigin(url: string): void {
    try {
      const { origin, protocol } = new URL(url);
      if (protocol === 'http:' || protocol === 'https:') this.origins.add(origin);
    } catch {
      // not a URL with an origin
    }
  }

  private async emptyStorage(context: BrowserContext, page: Page): Promise<void> {
    const cdp = await context.newCDPSession(page);
    try {
      for (const origin of this.origins) await cdp.send('Storage.clearDataForOrigin', { origin, storageTypes: 'all' });
    } finally {
      await cdp.detach().catch(() => {});
    }
    this.origins = new Set(this.knownOrigins);
  }
}
