// The preview modal in Chromium through the preview check page, against the stand-in's file
// serving: where the bytes come from (addresses in turn, the token only for the service), the pause
// panel, downloads, the gallery, the HTML view's sandbox and the engine view. Files are made here.
import { before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import type { Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { numberedPdf } from '../support/pdfFiles.ts';
import { mountModal, openPreviewPage, pageFile, previewEvents, signInPage, waitForToast } from '../support/preview.ts';
import { handZip } from '../support/archiveFiles.ts';

const run = promisify(execFile);
const SHOTS = process.env.E2E_SHOTS_DIR ?? fileURLToPath(new URL('../../build/screens/', import.meta.url));
const WAIT = { timeout: 30_000 };
const MIB = 1024 * 1024;
const DOCX = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
const NOT_FOUND = '文件不存在（HTTP 404）';

const env = useEnv({ resetEach: false });
before(async () => {
  await mkdir(SHOTS, { recursive: true });
});
beforeEach(async () => {
  await env.service.clearFiles();
  await env.service.clearRequests();
  await env.service.clearFailures();
});

/** The check page, recording every request the page and its workers make. */
/**
 * The preview check page. `bypassCSP` lifts the page policy, which refuses other hosts and inline
 * scripts outright (also in a previewed HTML file, whose frame inherits it), for tests of what the
 * page and the sandbox do by themselves.
 */
async function open(theme: 'light' | 'dark' = 'light', { bypassCSP = false } = {}) {
  const { context, page } = await openPreviewPage(env, { theme, bypassCSP });
  const requests: string[] = [];
  context.on('request', (request) => requests.push(request.url()));
  return { page, requests };
}

/** Requests that went anywhere but the application and the service (object URLs are the page's own). */
function foreign(requests: readonly string[]): string[] {
  const allowed = [new URL(env.app).origin, new URL(env.service.url).origin, new URL(env.service.url).origin.replace('127.0.0.1', 'localhost')];
  return requests.filter((url) => !url.startsWith('blob:') && !url.startsWith('data:') && !allowed.includes(new URL(url).origin));
}

/** A PNG of one colour, made by ImageMagick. */
async function png(width: number, height: number, colour: string): Promise<Buffer> {
  const { stdout } = await run('convert', ['-size', `${width}x${height}`, `xc:${colour}`, 'png:-'], { encoding: 'buffer' });
  return stdout as unknown as Buffer;
}

const bodyText = (page: Page) => page.locator('.file-preview-body').innerText();
const pauseButtons = (page: Page) => page.locator('.file-preview-pause button').allInnerTexts();
const shot = (page: Page, name: string) => page.screenshot({ path: join(SHOTS, `preview-modal-${name}.png`), animations: 'disabled' });

/** A large-by-name file the pause panel holds, so that the test chooses when it is fetched. */
function heldPdf(sourceUrl: string, fallbackUrls: string[] = []) {
  return { filename: 'report.pdf', mimeType: 'application/pdf', fileSize: 41 * MIB, sourceUrl, fallbackUrls };
}

const textLayerOf = (page: Page, index: number) => page.locator(`.qvw-pdf-page-wrapper[data-page-index="${index}"] .qvw-pdf-text-layer`);

describe('where the bytes come from', () => {
  test('a failing address falls back to the next; every failure is listed in order when all fail', async () => {
    const { page } = await open();
    const good = await env.service.putFile('good.pdf', numberedPdf(2), { type: 'application/pdf' });
    const broken = await env.service.putFile('broken.pdf', numberedPdf(2), { type: 'application/pdf' });
    await env.service.fail({ method: 'GET', path: '/api/files/preview/broken.pdf', status: 500, error: '服务器内部错误' });
    const missing = `${env.service.url}/api/files/preview/missing.pdf`;

    await mountModal(page, heldPdf(`${missing}?sig=abc`, [broken.url]));
    await page.click('text=仍要在线预览');
    await waitForToast(page, `加载失败：${missing} → ${NOT_FOUND}；${broken.url} → 服务器内部错误（HTTP 500）`);
    assert.deepEqual(await pauseButtons(page), ['下载文件', '仍要在线预览']);

    // The same file with a working fallback, named twice: fetched once.
    await env.service.clearRequests();
    await mountModal(page, heldPdf(missing, ['', good.url, good.url]));
    await page.click('text=仍要在线预览');
    await textLayerOf(page, 0).waitFor(WAIT);
    assert.match(await textLayerOf(page, 0).innerText(), /Page 1 of 2/);
    assert.equal((await env.service.requests('/api/files/preview/good.pdf')).length, 1);
  });

  test('the token goes to the service and never to another host', async () => {
    const { page } = await open('light', { bypassCSP: true });
    const token = await signInPage(env, page);
    const file = await env.service.putFile('a.pdf', numberedPdf(1), { type: 'application/pdf' });
    const otherHost = file.url.replace('127.0.0.1', 'localhost');

    for (const url of [file.url, otherHost]) {
      await mountModal(page, { ...heldPdf(url), filename: `${new URL(url).hostname}.pdf` });
      await page.click('text=仍要在线预览');
      await textLayerOf(page, 0).waitFor(WAIT);
    }
    const seen = (await env.service.requests('/api/files/preview/a.pdf')).map((r) => [r.headers.host, r.headers.authorization]);
    assert.deepEqual(seen, [
      [new URL(file.url).host, `Bearer ${token}`],
      [new URL(otherHost).host, undefined],
    ]);
  });

  test('a file that needs a session answers 401 without one and opens with one', async () => {
    const { page } = await open();
    const file = await env.service.putFile('secret.pdf', numberedPdf(1), { type: 'application/pdf', auth: true });
    await mountModal(page, heldPdf(file.url));
    await page.click('text=仍要在线预览');
    await waitForToast(page, `加载失败：${file.url} → 登录已过期，请重新登录（HTTP 401）`);

    await signInPage(env, page);
    await mountModal(page, heldPdf(file.url));
    await page.click('text=仍要在线预览');
    await textLayerOf(page, 0).waitFor(WAIT);
  });

  test('a slow reply shows the loading line until the file is there', async () => {
    const { page, requests } = await open();
    const file = await env.service.putFile('slow.pdf', numberedPdf(1), { type: 'application/pdf' });
    await env.service.delay({ method: 'GET', path: '/api/files/preview/slow.pdf', ms: 3000, times: 1 });
    await mountModal(page, heldPdf(file.url));
    await page.click('text=仍要在线预览');
    await page.locator('.file-preview-body .file-preview-loading', { hasText: '加载中...' }).waitFor(WAIT);
    await textLayerOf(page, 0).waitFor(WAIT);
    assert.deepEqual(foreign(requests), []);
  });
});

describe('the pause panel', () => {
  test('a 50 MB DOCX by name waits with its size and two buttons; a PNG of that size does not', async () => {
    for (const theme of ['light', 'dark'] as const) {
      const { page } = await open(theme);
      await mountModal(page, { filename: '年度报告.docx', mimeType: DOCX, fileSize: 50 * MIB, sourceUrl: `${env.service.url}/api/files/preview/none.docx` });
      await page.locator('.file-preview-pause').waitFor(WAIT);
      assert.match(await bodyText(page), /文件较大（50 MB），已暂停在线预览/);
      assert.deepEqual(await pauseButtons(page), ['下载文件', '仍要在线预览']);
      // Nothing is fetched while the file waits.
      assert.deepEqual(await env.service.requests('/api/files/preview/none.docx'), []);
      await shot(page, `pause-${theme}`);
    }
    const { page } = await open();
    await mountModal(page, { filename: 'photo.png', mimeType: 'image/png', fileSize: 50 * MIB, previewBlob: await pageFile({ bytes: await png(64, 48, '#cc3344'), name: 'photo.png', type: 'image/png' }) });
    await page.locator('.file-preview-body .qvw-viewport img').waitFor(WAIT);
    assert.equal(await page.locator('.file-preview-pause').count(), 0);
  });
});

describe('download', () => {
  test('saves the file\'s own bytes', async () => {
    const { page } = await open();
    const bytes = numberedPdf(3);
    const file = await env.service.putFile('saved.pdf', bytes, { type: 'application/pdf' });
    await mountModal(page, heldPdf(file.url));
    const [download] = await Promise.all([page.waitForEvent('download', WAIT), page.click('text=下载文件')]);
    assert.equal(download.suggestedFilename(), 'report.pdf');
    assert.deepEqual(await readFile((await download.path())!), bytes);
  });

  test('a 404 is a failure, never a saved file', async () => {
    const { page } = await open();
    const missing = `${env.service.url}/api/files/preview/gone.pdf`;
    let downloads = 0;
    page.on('download', () => void (downloads += 1));
    await mountModal(page, heldPdf(missing));
    await page.click('text=下载文件');
    await waitForToast(page, `下载失败：${missing} → ${NOT_FOUND}`);
    await page.locator('.file-preview-pause button', { hasText: '下载文件' }).waitFor(WAIT);
    assert.equal(downloads, 0);
  });
});

describe('the gallery', () => {
  test('keys, wheel, counter and the previous and next buttons', async () => {
    const { page } = await open('dark');
    const colours = ['#d9534f', '#5cb85c', '#428bca'];
    const items = [];
    for (const [i, colour] of colours.entries()) {
      const served = await env.service.putFile(`g${i}.png`, await png(400, 300, colour), { type: 'image/png' });
      items.push({ src: served.url, name: `图${i + 1}.png` });
    }
    await mountModal(page, { filename: 'x.png', mimeType: 'image/png', imageGroup: { items, index: 1 } });
    const counter = page.locator('.file-preview-counter');
    const ratio = page.locator('.preview-zoom-ratio');
    await page.locator('.preview-gallery-img').evaluate((img: HTMLImageElement) => img.decode());
    assert.equal(await counter.innerText(), '2 / 3');
    assert.equal(await page.locator('.file-preview-title').innerText(), '图2.png');
    await shot(page, 'gallery-dark');

    await page.keyboard.press('ArrowLeft');
    assert.equal(await counter.innerText(), '1 / 3');
    assert.equal(await page.getByRole('button', { name: '上一张' }).isDisabled(), true);
    await page.keyboard.press('ArrowLeft');
    assert.equal(await counter.innerText(), '1 / 3');

    await page.keyboard.press('=');
    await page.keyboard.press('+');
    assert.equal(await ratio.innerText(), '150%');
    await page.locator('.preview-gallery').hover();
    await page.mouse.wheel(0, 100);
    await page.waitForFunction(() => document.querySelector('.preview-zoom-ratio')?.textContent === '125%');
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => document.querySelector('.preview-zoom-ratio')?.textContent === '150%');
    await page.keyboard.press('r');
    const transform = await page.locator('.preview-gallery-img').evaluate((img) => getComputedStyle(img).getPropertyValue('--rotation').trim());
    assert.equal(transform, '90deg');

    await page.getByRole('button', { name: '下一张' }).click();
    assert.equal(await counter.innerText(), '2 / 3');
    assert.equal(await ratio.innerText(), '100%');
    await page.keyboard.press('ArrowRight');
    assert.equal(await counter.innerText(), '3 / 3');
    assert.equal(await page.getByRole('button', { name: '下一张' }).isDisabled(), true);
    assert.equal(await page.locator('.file-preview-title').innerText(), '图3.png');
  });
});

describe('the HTML view', () => {
  const PROBE = `<!doctype html><html><head><meta charset="utf-8"></head><body>
<h1>来自文件的页面</h1><div id="out">pending</div>
<script>
  const report = { origin: self.origin };
  for (const [name, read] of [
    ['storage', () => localStorage.getItem('nestwise-auth')],
    ['parentStorage', () => parent.localStorage.getItem('nestwise-auth')],
    ['parentDocument', () => parent.document.title],
  ]) {
    try { report[name] = 'read:' + String(read()); } catch (e) { report[name] = 'blocked:' + e.name; }
  }
  document.getElementById('out').textContent = JSON.stringify(report);
  parent.postMessage({ kind: 'frame-report', report }, '*');
</script></body></html>`;

  test('renders the page in an opaque origin that cannot read the application\'s storage, and shows its source', async () => {
    // The probe's inline script runs only with the page policy lifted: the sandbox alone keeps it out.
    const { page, requests } = await open('light', { bypassCSP: true });
    await signInPage(env, page);
    assert.match((await page.evaluate(() => localStorage.getItem('nestwise-auth'))) ?? '', /token/);
    await page.evaluate(() => {
      (window as unknown as { frameReports: unknown[] }).frameReports = [];
      window.addEventListener('message', (e) => (window as unknown as { frameReports: unknown[] }).frameReports.push(e.data));
    });
    await mountModal(page, { filename: 'probe.html', mimeType: 'text/html', previewBlob: await pageFile({ bytes: PROBE, name: 'probe.html', type: 'text/html' }) });

    const handle = await page.waitForFunction(() => (window as unknown as { frameReports: unknown[] }).frameReports[0], undefined, WAIT);
    const { report } = (await handle.jsonValue()) as { report: Record<string, string> };
    assert.deepEqual(report, {
      origin: 'null',
      storage: 'blocked:SecurityError',
      parentStorage: 'blocked:SecurityError',
      parentDocument: 'blocked:SecurityError',
    });
    const frame = page.frames().find((f) => f !== page.mainFrame())!;
    assert.equal(await frame.locator('h1').innerText(), '来自文件的页面');
    assert.equal(await page.locator('.file-preview-html').getAttribute('sandbox'), 'allow-scripts allow-forms allow-modals');
    assert.equal(await page.locator('.preview-html-switch .active').innerText(), '渲染');
    await shot(page, 'html-rendered');

    await page.getByRole('tab', { name: '源码' }).click();
    await page.locator('.file-preview-body .qvw-viewport').getByText('localStorage.getItem').first().waitFor(WAIT);
    assert.equal(await page.locator('.file-preview-html').count(), 0);
    await page.getByRole('tab', { name: '渲染' }).click();
    await page.locator('.file-preview-html').waitFor(WAIT);
    assert.deepEqual(foreign(requests), []);
  });
});

describe('the HTML file in a window of its own', () => {
  test('the header\'s open button shows it sandboxed, never in the application\'s origin', async () => {
    // As above: the probe's inline script runs only with the page policy lifted.
    const { page } = await openPreviewPage(env, { bypassCSP: true });
    await signInPage(env, page);
    const probe = `<!doctype html><html><body><p id="out">pending</p><script>
      let storage; try { storage = 'read:' + localStorage.getItem('nestwise-auth'); } catch (e) { storage = 'blocked:' + e.name; }
      document.getElementById('out').textContent = self.origin + ' ' + storage;
    </script></body></html>`;
    await mountModal(page, { filename: 'window.html', mimeType: 'text/html', previewBlob: await pageFile({ bytes: probe, name: 'window.html', type: 'text/html' }) });
    const [popup] = await Promise.all([page.context().waitForEvent('page', WAIT), page.getByTitle('在默认浏览器打开').click()]);
    await popup.waitForLoadState();
    const frame = await waitForChildFrame(popup);
    await frame.locator('#out', { hasText: 'blocked' }).waitFor(WAIT);
    assert.equal(await frame.locator('#out').innerText(), 'null blocked:SecurityError');
    assert.equal(await popup.locator('iframe').getAttribute('sandbox'), 'allow-scripts allow-forms allow-modals');
    assert.equal(await popup.title(), 'window.html');
  });
});

async function waitForChildFrame(page: Page) {
  const deadline = Date.now() + WAIT.timeout;
  for (;;) {
    const child = page.frames().find((f) => f !== page.mainFrame());
    if (child) return child;
    if (Date.now() > deadline) throw new Error('the window holds no frame');
    await page.waitForEvent('frameattached', { timeout: Math.max(1, deadline - Date.now()) }).catch(() => {});
  }
}

describe('the engine view', () => {
  test('an unknown type gets the engine\'s fallback card', async () => {
    const { page } = await open();
    await mountModal(page, { filename: 'data.qzx', mimeType: 'application/octet-stream', previewBlob: await pageFile({ bytes: new Uint8Array(2048).fill(7), name: 'data.qzx' }) });
    await page.locator('.file-preview-body .qvw-fallback').waitFor(WAIT);
    assert.equal(await page.locator('.qvw-fallback strong').innerText(), '当前文件暂不支持在线预览');
  });

  test('an SVG without a type of its own is shown as a picture, never as markup in the page', async () => {
    const svg = '<?xml version="1.0" encoding="UTF-8"?>\n<!-- made by a tool -->\n'
      + '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120" onload="window.__svgRan = true">'
      + '<rect id="svg-mark" width="240" height="120" fill="#2a9d8f"/><script>window.__svgRan = true</script></svg>';
    const { page } = await open('dark');
    // [name, the type the modal is given, the type of the bytes]
    const cases = [
      ['图示.svg', 'application/octet-stream', 'application/octet-stream'],
      ['图示.svg', 'application/octet-stream', ''],
      ['图示.svg', '', 'application/octet-stream'],
      ['图示.svg', '', ''],
    ] as const;
    for (const [filename, mimeType, type] of cases) {
      await mountModal(page, { filename, mimeType, previewBlob: await pageFile({ bytes: svg, name: filename, type }) });
      const label = `given ${mimeType || 'no type'}, bytes typed ${type || 'none'}`;
      await page.waitForFunction(() => {
        const image = document.querySelector<HTMLImageElement>('.file-preview-body img.qvw-image-content');
        return (image?.complete && image.naturalWidth > 0) || document.querySelector('.file-preview-body .qvw-fallback');
      }, undefined, WAIT);
      assert.equal(await page.locator('.file-preview-body .qvw-fallback').count(), 0, `${label}: ${await bodyText(page)}`);
      assert.deepEqual(
        await page.locator('.file-preview-body img.qvw-image-content').evaluate((img: HTMLImageElement) => [img.naturalWidth, img.naturalHeight]),
        [240, 120],
        label,
      );
      assert.deepEqual(await page.evaluate(() => [document.getElementById('svg-mark'), (window as { __svgRan?: boolean }).__svgRan ?? false]), [null, false], label);
    }
    await shot(page, 'svg-untyped');
  });

  test('a 20-page PDF without Base64 data draws its fifteenth page once scrolled to, not before', async () => {
    const { page } = await open('dark');
    await mountModal(page, { filename: 'kb.pdf', mimeType: 'application/pdf', previewBlob: await pageFile({ bytes: numberedPdf(20), name: 'kb.pdf', type: 'application/pdf' }) });
    await textLayerOf(page, 0).waitFor(WAIT);
    const drawn = () => page.locator('.qvw-pdf-page-wrapper .qvw-pdf-text-layer').count();
    assert.ok((await drawn()) < 20, 'not every page is drawn ahead');
    assert.equal(await textLayerOf(page, 14).count(), 0);
    await shot(page, 'pdf-dark');
    await page.locator('.qvw-pdf-page-wrapper[data-page-index="14"]').scrollIntoViewIfNeeded();
    await textLayerOf(page, 14).waitFor(WAIT);
    assert.match(await textLayerOf(page, 14).innerText(), /Page 15 of 20/);
  });

  test('the modal\'s toolbar drives the engine and searches the text', async () => {
    const { page } = await open();
    await mountModal(page, { filename: 'notes.txt', mimeType: 'text/plain', previewBlob: await pageFile({ bytes: '第一行\n收入增长\n第三行\n', name: 'notes.txt', type: 'text/plain' }) });
    await page.locator('.file-preview-body .qvw-viewport').getByText('收入增长').waitFor(WAIT);
    const search = page.getByPlaceholder('搜索...');
    await search.fill('收入');
    await page.locator('.qvw-search-match').first().waitFor(WAIT);
    assert.equal(await page.locator('.qvw-search-match').count(), 1);
    await search.press('Escape');
    await page.waitForFunction(() => document.querySelectorAll('.qvw-search-match').length === 0);
    assert.equal(await search.inputValue(), '');
    await shot(page, 'text-light');
  });
});

describe('a markdown file', () => {
  const elsewhere = 'http://localhost:1/landing';
  // Each would reach beyond the file's own box: restyle or hide the window, leave it, or re-base it.
  const HOSTILE: ReadonlyArray<readonly [string, string]> = [
    ['a style sheet and a form', `<style>body{background:red}</style>\n\n<form action="${elsewhere}"><input name="q" value="x"><button>提交</button></form>`],
    ['a style that hides everything', '<style>*{display:none}</style>'],
    ['a style sheet link', '<link rel="stylesheet" href="data:text/css,body%7Bbackground:red%7D">'],
    ['a base address', `<base href="${elsewhere}">`],
    ['a refresh', `<meta http-equiv="refresh" content="0;url=${elsewhere}">`],
    ['a fixed layer over the window', '<p style="position:fixed;inset:0;z-index:99999;background:red">遮罩</p>'],
    ['form controls outside a form', `<button form="f" formaction="${elsewhere}" formmethod="post">提交</button><textarea>t</textarea><select><option>o</option></select>`],
    ['frames and objects', `<iframe src="${elsewhere}"></iframe><object data="${elsewhere}"></object><embed src="${elsewhere}">`],
  ];

  const appState = (page: Page) =>
    page.evaluate(() => ({
      background: getComputedStyle(document.body).backgroundColor,
      base: document.baseURI,
      href: location.href,
      strays: Array.from(document.querySelectorAll('.qvw-markdown-body :is(style, form, input, button, textarea, select, iframe, object, embed, link, meta, base, [style], [form], [formaction])'), (node) => node.outerHTML),
    }));

  test('its HTML stays inside its box: the application\'s window is neither restyled, hidden, re-based nor navigated', async () => {
    const { page } = await open();
    const before = await appState(page);
    for (const [label, html] of HOSTILE) {
      const text = `# 说明\n\n开头\n\n${html}\n\n结尾`;
      await mountModal(page, { filename: 'notes.md', mimeType: 'text/markdown', previewBlob: await pageFile({ bytes: text, name: 'notes.md', type: 'text/markdown' }) });
      await page.locator('.qvw-markdown-body').getByText('结尾').waitFor({ state: 'attached', ...WAIT });
      assert.deepEqual(await appState(page), before, label);
      assert.ok(await page.getByTitle('关闭', { exact: true }).isVisible(), `${label}: the close button shows`);
      if (label === 'a style sheet and a form') await shot(page, 'markdown-hostile');
    }
  });
});

describe('Escape', () => {
  const textFile = async () => ({ filename: 'notes.txt', mimeType: 'text/plain', previewBlob: await pageFile({ bytes: '第一行\n收入增长\n', name: 'notes.txt', type: 'text/plain' }) });

  test('closes the sheet, after emptying a filled search box first', async () => {
    const { page } = await open();
    await mountModal(page, await textFile());
    await page.locator('.file-preview-body .qvw-viewport').getByText('收入增长').waitFor(WAIT);
    await page.getByPlaceholder('搜索...').fill('收入');
    await page.getByPlaceholder('搜索...').press('Escape');
    assert.equal(await page.getByPlaceholder('搜索...').inputValue(), '');
    assert.deepEqual(await previewEvents(page), [], 'the sheet stays while the box had text');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.file-preview-modal', { state: 'detached' });
    assert.deepEqual(await previewEvents(page), [{ type: 'close' }]);
  });

  test('closes a markdown file that hides the whole window', async () => {
    const { page } = await open();
    const text = '开头\n\n<style>*{display:none}</style>\n\n结尾';
    await mountModal(page, { filename: 'hide.md', mimeType: 'text/markdown', previewBlob: await pageFile({ bytes: text, name: 'hide.md', type: 'text/markdown' }) });
    await page.locator('.qvw-markdown-body').getByText('结尾').waitFor({ state: 'attached', ...WAIT });
    await page.keyboard.press('Escape');
    await page.waitForSelector('.file-preview-modal', { state: 'detached' });
  });

  test('closes only the topmost sheet: a file opened from an archive, then the archive', async () => {
    const { page } = await open();
    const zip = handZip([{ name: 'notes/a.txt', data: Buffer.from('hello from the archive') }]);
    await mountModal(page, { filename: 'bundle.zip', mimeType: 'application/zip', previewBlob: await pageFile({ bytes: zip, name: 'bundle.zip', type: 'application/zip' }) });
    await page.locator('.archive-preview-row').first().click();
    await page.locator('.file-preview-modal').nth(1).getByText('hello from the archive').waitFor(WAIT);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.querySelectorAll('.file-preview-modal').length === 1);
    assert.equal(await page.locator('.file-preview-title').textContent(), 'bundle.zip');
    assert.deepEqual(await previewEvents(page), []);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.file-preview-modal', { state: 'detached' });
    assert.deepEqual(await previewEvents(page), [{ type: 'close' }]);
  });
});
