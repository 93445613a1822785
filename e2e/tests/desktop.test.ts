// The desktop modules in a plain browser, through the check page of the test build: every one
// falls back to the browser's own means or stays quiet, and says what happened by notices.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import type { BrowserContext, Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { apiSignIn, storeSession } from '../support/session.ts';
import { chatShown } from '../support/chat.ts';

interface Notice { type: 'success' | 'error'; text: string }
interface Checks {
  isDesktopShell(): boolean;
  saveBlob(data: Blob | string, name: string, mediaType?: string): Promise<void>;
  saveBase64(text: string, name: string, mediaType: string): Promise<void>;
  autoSaveBlob(data: string, name: string, target?: string): Promise<string | null>;
  pickSaveDirectory(current?: string): Promise<string | null>;
  systemShare(request: { title?: string; file?: File; url?: string }): Promise<void>;
  openUrl(url: string): Promise<void>;
  fetchAsFile(url: string, name: string, mediaType?: string): Promise<File>;
  drops: string[][];
}
declare global {
  interface Window { __desktopChecks: Checks; __desktopNotices: Notice[]; __bridgePosts: unknown[] }
}

const env = useEnv();

/** The check page, loaded and ready, in a fresh profile. */
async function openChecks(prepare?: (context: BrowserContext) => Promise<void>): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await env.newPage();
  await prepare?.(context);
  await page.goto(`${env.app}/checks/desktop.html`);
  await page.waitForFunction(() => window.__desktopChecks !== undefined);
  return { context, page };
}

const notices = (page: Page) => page.evaluate(() => window.__desktopNotices);

// Headless Chromium may or may not offer a share function; these cases are about the ones without.
const withoutShareFunction = async (context: BrowserContext) => {
  await context.addInitScript(() => {
    Object.defineProperty(navigator, 'share', { value: undefined, configurable: true });
  });
};

describe('desktop functions in a browser', () => {
  test('the check page runs outside the shell', async () => {
    const { page } = await openChecks();
    assert.equal(await page.evaluate(() => window.__desktopChecks.isDesktopShell()), false);
  });

  test('saveBlob downloads under its name, without a notice', async () => {
    const { page } = await openChecks();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.evaluate(() => window.__desktopChecks.saveBlob('季度数据', '报表.csv', 'text/csv')),
    ]);
    assert.equal(download.suggestedFilename(), '报表.csv');
    assert.equal(await readFile((await download.path())!, 'utf8'), '季度数据');
    assert.deepEqual(await notices(page), []);
  });

  test('saveBase64 of text that is not Base64 rejects', async () => {
    const { page } = await openChecks();
    const outcome = await page.evaluate(() =>
      window.__desktopChecks.saveBase64('not base64!', 'a.bin', 'application/octet-stream').then(() => 'resolved', () => 'rejected'),
    );
    assert.equal(outcome, 'rejected');
  });

  test('automatic saves and the folder picker do nothing', async () => {
    const { page } = await openChecks();
    assert.equal(await page.evaluate(() => window.__desktopChecks.autoSaveBlob('x', 'a.txt', 'downloads')), null);
    assert.equal(await page.evaluate(() => window.__desktopChecks.pickSaveDirectory('/home')), null);
    assert.deepEqual(await notices(page), []);
  });

  test('sharing a link copies it where the clipboard allows', async () => {
    const { page } = await openChecks(async (context) => {
      await withoutShareFunction(context);
      await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.app });
    });
    await page.evaluate(() => window.__desktopChecks.systemShare({ title: '链接', url: 'https://example.invalid/a?b=1' }));
    assert.deepEqual(await notices(page), [{ type: 'success', text: '已复制链接，可直接粘贴发送' }]);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'https://example.invalid/a?b=1');
  });

  test('sharing a link without a clipboard says the copy failed', async () => {
    const { page } = await openChecks(async (context) => {
      await withoutShareFunction(context);
      await context.addInitScript(() => {
        // On the object itself: secure-context members reach the prototype after init scripts run.
        Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
      });
    });
    await page.evaluate(() => window.__desktopChecks.systemShare({ url: 'https://example.invalid/a' }));
    assert.deepEqual(await notices(page), [{ type: 'error', text: '复制链接失败' }]);
  });

  test('sharing a file downloads it and says where it went', async () => {
    const { page } = await openChecks(withoutShareFunction);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.evaluate(() => window.__desktopChecks.systemShare({ file: new File(['正文'], '纪要.txt', { type: 'text/plain' }) })),
    ]);
    assert.equal(download.suggestedFilename(), '纪要.txt');
    assert.equal(await readFile((await download.path())!, 'utf8'), '正文');
    assert.deepEqual(await notices(page), [{ type: 'success', text: '已下载文件，可从下载目录发送' }]);
  });

  test('nothing to share, or only a non-http address, cannot be shared here', async () => {
    const { page } = await openChecks(withoutShareFunction);
    await page.evaluate(async () => {
      await window.__desktopChecks.systemShare({});
      await window.__desktopChecks.systemShare({ url: 'data:text/plain,x' });
    });
    assert.deepEqual(await notices(page), [
      { type: 'error', text: '当前环境不支持系统分享' },
      { type: 'error', text: '当前环境不支持系统分享' },
    ]);
  });

  test('openUrl opens an https address in a new tab and a javascript: address nowhere', async () => {
    const { context, page } = await openChecks();
    // The new tab's address is answered here, so nothing leaves the machine.
    await context.route('https://example.invalid/**', (route) => route.fulfill({ contentType: 'text/html', body: '<p>ok</p>' }));
    const opened: string[] = [];
    page.on('popup', (popup) => opened.push(popup.url()));

    await page.evaluate(() => window.__desktopChecks.openUrl('javascript:alert(1)'));
    // Popups are reported in order: once this one shows, the refused address would have shown before it.
    const [popup] = await Promise.all([
      page.waitForEvent('popup'),
      page.evaluate(() => window.__desktopChecks.openUrl('https://example.invalid/doc')),
    ]);
    await popup.waitForLoadState();
    assert.equal(popup.url(), 'https://example.invalid/doc');
    assert.deepEqual(opened, ['https://example.invalid/doc']);
    // Opened without a way back to the page.
    assert.equal(await popup.evaluate(() => window.opener), null);
  });

  test('fetchAsFile makes a file of a reply and fails with the status of a refusal', async () => {
    const { page } = await openChecks();
    const service = env.service.url;
    const file = await page.evaluate(async (url) => {
      const f = await window.__desktopChecks.fetchAsFile(url, 'captcha.json');
      return { name: f.name, type: f.type, text: await f.text() };
    }, `${service}/api/auth/captcha`);
    assert.equal(file.name, 'captcha.json');
    assert.match(file.type, /^application\/json/);
    assert.ok(JSON.parse(file.text).captchaId);

    const failure = await page.evaluate(
      (url) => window.__desktopChecks.fetchAsFile(url, 'none.pdf').then(() => 'resolved', (e: Error) => e.message),
      `${service}/api/files/none.pdf`,
    );
    assert.equal(failure, '下载失败（404）');
  });

  test('the drag-and-drop hook hears nothing without the shell', async () => {
    const { page } = await openChecks();
    const zone = page.locator('#drop-zone');
    await zone.waitFor({ state: 'attached' });
    const shellEvent = (payload: unknown) =>
      page.evaluate((p) => void window.dispatchEvent(new CustomEvent('vyt-shell-event', { detail: { event: 'drag-drop', payload: p } })), payload);
    await shellEvent({ type: 'enter', paths: ['/tmp/a.txt'] });
    // Two frames: a state change the event had caused would be on the page by then.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    assert.equal(await zone.getAttribute('data-dragging'), 'false');
    // A heard drop would be recorded at once.
    await shellEvent({ type: 'drop', paths: ['/tmp/a.txt'] });
    assert.deepEqual(await page.evaluate(() => window.__desktopChecks.drops), []);
  });
});

describe('updates in a browser', () => {
  test('on the chat page nothing of the updater runs: no dialog and no call, however long the page stays', async () => {
    const { context, page } = await env.newPage();
    const reply = await apiSignIn(env.service);
    await storeSession(context, reply, reply.workspaces[0]!.id);
    // A message handler without the shell's marker: whatever is posted to it is kept.
    await context.addInitScript(() => {
      window.__bridgePosts = [];
      const vyt = { postMessage: (message: unknown) => (window.__bridgePosts.push(message), Promise.resolve(null)) };
      Object.defineProperty(window, 'webkit', { value: { messageHandlers: { vyt } }, configurable: true });
    });
    const logs: string[] = [];
    page.on('console', (message) => logs.push(message.text()));
    await page.clock.install();
    await page.goto(`${env.app}/chat`);
    await chatShown(page);

    // Past the first check's moment and the first periodic one's.
    await page.clock.runFor(5 * 3_600_000 + 10_000);
    // The native menu's install request, delivered as the shell would.
    await page.evaluate(() => void window.dispatchEvent(
      new CustomEvent('vyt-shell-event', { detail: { event: 'menu-install-update', payload: null } })));

    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.deepEqual(await page.evaluate(() => window.__bridgePosts), []);
    assert.deepEqual(logs.filter((line) => line.includes('[updater]') || line.includes('[menu]')), []);
    assert.equal(new URL(page.url()).pathname, '/chat');
  });
});
