// Headless Chromium driven over a bare debugging pipe (--remote-debugging-pipe: the browser reads
// NUL-separated JSON messages on fd 3 and writes its own on fd 4), for the benches that report the
// page's longest main-thread task. Playwright turns on the developer tools' Network domain in every
// page, and with it Chromium decodes each reply's body for the driver on the page's main thread: a
// 6 MB reply cost 0.5-1.2 s of main-thread work the program's own web view never does. This driver
// enables only Page (for the load event) and asks nothing of the network, so the long tasks read in
// the page are the application's own.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Readable, Writable } from 'node:stream';
import { CHROMIUM, CHROMIUM_SWITCHES } from '../e2e/support/browser.ts';

type Params = Record<string, unknown>;
type Listener = (params: Params, sessionId: string | undefined) => void;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** What a page element is looked for by, as Playwright's locators would: a role and its name, a text, or CSS. */
export interface Find {
  /** Only inside elements matching this CSS. */
  within?: string;
  css?: string;
  role?: 'button' | 'menuitem' | 'tab' | 'heading';
  /** The accessible name (aria-label, else the text): a part of it, or a pattern. */
  name?: string | RegExp;
  /** The innermost element whose text holds this. */
  text?: string;
  /** Of the found, only those whose text holds this. */
  hasText?: string;
}

// The page side of `Find`: the first visible match, or null. A string, so that the bundler's
// helpers stay out of the page.
const FIND_IN_PAGE = `(spec) => {
  const norm = (s) => (s || '').replace(/\\s+/g, ' ').trim();
  const matches = (text, want) => (want.re !== undefined ? new RegExp(want.re, want.flags).test(text) : text.toLowerCase().includes(want.s.toLowerCase()));
  const roles = {
    button: 'button,[role=button]',
    menuitem: '[role=menuitem],[role=menuitemcheckbox],[role=menuitemradio]',
    tab: '[role=tab]',
    heading: 'h1,h2,h3,h4,h5,h6,[role=heading]',
  };
  const roots = spec.within ? [...document.querySelectorAll(spec.within)] : [document];
  let found = [];
  for (const root of roots) {
    if (spec.role) {
      for (const el of root.querySelectorAll(roles[spec.role])) {
        if (!spec.name || matches(norm(el.getAttribute('aria-label') || el.textContent), spec.name)) found.push(el);
      }
    } else if (spec.css) {
      found.push(...root.querySelectorAll(spec.css));
    } else if (spec.text) {
      const holds = (el) => norm(el.textContent).includes(spec.text);
      for (const el of root.querySelectorAll('*')) {
        if (holds(el) && ![...el.children].some(holds)) found.push(el);
      }
    }
  }
  if (spec.hasText) found = found.filter((el) => norm(el.textContent).includes(spec.hasText));
  return found.find((el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
  }) || null;
}`;

const specOf = (find: Find) => ({
  ...find,
  name: find.name === undefined ? undefined : typeof find.name === 'string' ? { s: find.name } : { re: find.name.source, flags: find.name.flags },
});

export class BareChromium {
  private nextId = 1;
  private readonly pending = new Map<number, { resolve: (v: Params) => void; reject: (e: Error) => void; method: string }>();
  private readonly listeners = new Set<{ method: string; fn: Listener }>();
  private closed = false;

  private constructor(
    private readonly child: ChildProcess,
    private readonly profile: string,
  ) {
    const input = child.stdio[4] as Readable;
    let buffered = '';
    input.setEncoding('utf8');
    input.on('data', (chunk: string) => {
      buffered += chunk;
      let end: number;
      while ((end = buffered.indexOf('\0')) >= 0) {
        const text = buffered.slice(0, end);
        buffered = buffered.slice(end + 1);
        this.receive(JSON.parse(text) as { id?: number; method?: string; params?: Params; result?: Params; error?: { message: string }; sessionId?: string });
      }
    });
    child.once('exit', () => {
      this.closed = true;
      for (const { reject, method } of this.pending.values()) reject(new Error(`${method}: the browser ended`));
      this.pending.clear();
    });
  }

  /** Starts the headless browser with `extraArgs` beside the usual ones. */
  static async launch(extraArgs: readonly string[] = []): Promise<BareChromium> {
    const profile = mkdtempSync(join(tmpdir(), 'bare-chromium-'));
    const child = spawn(
      CHROMIUM,
      [
        '--headless',
        ...CHROMIUM_SWITCHES,
        '--no-default-browser-check',
        '--remote-debugging-pipe',
        `--user-data-dir=${profile}`,
        ...extraArgs,
        'about:blank',
      ],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] },
    );
    const browser = new BareChromium(child, profile);
    // The first answer says the pipe is up.
    await browser.send('Browser.getVersion');
    return browser;
  }

  get isConnected(): boolean {
    return !this.closed;
  }

  private receive(message: { id?: number; method?: string; params?: Params; result?: Params; error?: { message: string }; sessionId?: string }): void {
    if (message.id !== undefined) {
      const call = this.pending.get(message.id);
      if (!call) return;
      this.pending.delete(message.id);
      if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result ?? {});
      return;
    }
    for (const { method, fn } of this.listeners) if (method === message.method) fn(message.params ?? {}, message.sessionId);
  }

  send(method: string, params: Params = {}, sessionId?: string): Promise<Params> {
    if (this.closed) return Promise.reject(new Error(`${method}: the browser ended`));
    const id = this.nextId++;
    const result = new Promise<Params>((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
    (this.child.stdio[3] as Writable).write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
    return result;
  }

  /** Calls `fn` on every `method` event until the returned function is called. */
  on(method: string, fn: Listener): () => void {
    const entry = { method, fn };
    this.listeners.add(entry);
    return () => this.listeners.delete(entry);
  }

  /** A page in a fresh profile of its own, `width`×`height`, with `initScripts` run before each document's own. */
  async newPage(opts: { width: number; height: number; initScripts?: readonly string[] }): Promise<BarePage> {
    const { browserContextId } = (await this.send('Target.createBrowserContext', { disposeOnDetach: true })) as { browserContextId: string };
    const { targetId } = (await this.send('Target.createTarget', { url: 'about:blank', browserContextId, width: opts.width, height: opts.height })) as { targetId: string };
    const { sessionId } = (await this.send('Target.attachToTarget', { targetId, flatten: true })) as { sessionId: string };
    const page = new BarePage(this, sessionId, browserContextId);
    await page.send('Page.enable');
    await page.send('Emulation.setDeviceMetricsOverride', { width: opts.width, height: opts.height, deviceScaleFactor: 1, mobile: false });
    for (const source of opts.initScripts ?? []) await page.send('Page.addScriptToEvaluateOnNewDocument', { source });
    return page;
  }

  async close(): Promise<void> {
    if (!this.closed) {
      const ended = new Promise((resolve) => this.child.once('exit', resolve));
      await Promise.race([this.send('Browser.close').catch(() => {}), sleep(5000)]);
      if ((await Promise.race([ended.then(() => true), sleep(5000).then(() => false)])) === false) this.child.kill('SIGKILL');
    }
    rmSync(this.profile, { recursive: true, force: true });
  }
}

export class BarePage {
  constructor(
    private readonly browser: BareChromium,
    private readonly sessionId: string,
    private readonly contextId: string,
  ) {}

  send(method: string, params: Params = {}): Promise<Params> {
    return this.browser.send(method, params, this.sessionId);
  }

  /** Goes to `url`; with "load", until its load event. */
  async goto(url: string, waitUntil: 'load' | 'commit' = 'load'): Promise<void> {
    let loaded!: () => void;
    const load = new Promise<void>((resolve) => (loaded = resolve));
    const stop = this.browser.on('Page.loadEventFired', (_p, session) => session === this.sessionId && loaded());
    try {
      const result = (await this.send('Page.navigate', { url })) as { errorText?: string };
      if (result.errorText) throw new Error(`${url}: ${result.errorText}`);
      if (waitUntil === 'load') await load;
    } finally {
      stop();
    }
  }

  /** The value of `expression` (a promise is awaited), as JSON. */
  async evaluate<T>(expression: string): Promise<T> {
    const reply = (await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true })) as {
      result: { value?: unknown };
      exceptionDetails?: { text: string; exception?: { description?: string } };
    };
    if (reply.exceptionDetails) throw new Error(reply.exceptionDetails.exception?.description ?? reply.exceptionDetails.text);
    return reply.result.value as T;
  }

  /** `check` until it gives a value that is not null, every `pollMs`; an error names `what` after `timeoutMs`. */
  async poll<T>(what: string, check: () => Promise<T | null>, timeoutMs = 30_000, pollMs = 50): Promise<T> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      // A page between documents has no context to evaluate in for a moment.
      const value = await check().catch(() => null);
      if (value !== null) return value;
      if (Date.now() > deadline) throw new Error(`waited ${timeoutMs / 1000} s for ${what}`);
      await sleep(pollMs);
    }
  }

  /** Until a visible element matches `find`. */
  async waitFor(find: Find, timeoutMs = 30_000): Promise<void> {
    const spec = JSON.stringify(specOf(find));
    await this.poll(`${spec} to show`, async () => ((await this.evaluate<boolean>(`(${FIND_IN_PAGE})(${spec}) !== null`)) ? true : null), timeoutMs);
  }

  /**
   * Clicks the middle of the element matching `find` with the mouse once it shows, holds still for a
   * frame, and is the element the middle point hits (not covered by another).
   */
  async click(find: Find, timeoutMs = 30_000): Promise<void> {
    const spec = JSON.stringify(specOf(find));
    const at = await this.poll(
      `${spec} to be clickable`,
      () =>
        this.evaluate<{ x: number; y: number } | null>(`(async () => {
          const el = (${FIND_IN_PAGE})(${spec});
          if (!el || el.disabled) return null;
          el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
          const box = () => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
          const before = box();
          await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
          const [left, top, width, height] = box();
          if ([left, top, width, height].some((v, i) => v !== before[i])) return null;
          const x = left + width / 2, y = top + height / 2;
          const hit = document.elementFromPoint(x, y);
          return hit && (hit === el || el.contains(hit)) ? { x, y } : null;
        })()`),
      timeoutMs,
    );
    await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: at.x, y: at.y });
    await this.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: at.x, y: at.y, button: 'left', clickCount: 1 });
    await this.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: at.x, y: at.y, button: 'left', clickCount: 1 });
  }

  /** Starts recording the browser's trace in `categories` (a Tracing run asks nothing of the network). */
  async startTrace(categories: readonly string[]): Promise<void> {
    this.traceEvents = [];
    this.stopCollecting = this.browser.on('Tracing.dataCollected', (params, session) => {
      if (session === this.sessionId) this.traceEvents.push(...(params['value'] as unknown[]));
    });
    await this.send('Tracing.start', { traceConfig: { includedCategories: categories }, transferMode: 'ReportEvents' });
  }

  /** Ends the trace and gives its events, as a trace file's "traceEvents" holds them. */
  async stopTrace(): Promise<unknown[]> {
    let complete!: () => void;
    const done = new Promise<void>((resolve) => (complete = resolve));
    const stop = this.browser.on('Tracing.tracingComplete', (_p, session) => session === this.sessionId && complete());
    await this.send('Tracing.end');
    await done;
    stop();
    this.stopCollecting?.();
    return this.traceEvents;
  }

  private traceEvents: unknown[] = [];
  private stopCollecting: (() => void) | null = null;

  /** Closes the page and its profile. */
  async close(): Promise<void> {
    await this.browser.send('Target.disposeBrowserContext', { browserContextId: this.contextId });
  }
}

/** Script that records, before the page's own, when each reply's body has fully arrived (resource timing) into `window.__replies`. */
export const REPLIES_FROM_START = `(() => {
  window.__replies = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__replies.push({ path: new URL(entry.name).pathname, end: entry.responseEnd });
  }).observe({ type: 'resource', buffered: true });
})();`;

/** Script that stores a signed-in session before the app loads, as a previous run would have left it (once per tab). */
export function storedSessionScript(reply: { token: string; user: unknown; workspaces: unknown[] }, workspaceId: string | null, loginAt = Date.now()): string {
  const record = JSON.stringify({
    state: { token: reply.token, user: reply.user, workspaces: reply.workspaces, currentWorkspaceId: workspaceId, loginAt },
    version: 0,
  });
  return `(() => {
    if (!sessionStorage.getItem('e2e-seeded')) {
      localStorage.setItem('nestwise-auth', ${JSON.stringify(record)});
      sessionStorage.setItem('e2e-seeded', '1');
    }
  })();`;
}
