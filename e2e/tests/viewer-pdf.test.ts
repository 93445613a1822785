// The PDF renderer in Chromium through the viewer's check page, with PDFs written at test time:
// lazy pages, zoom, rotation, search and copy over the text layer, Chinese text through the
// character maps of the build, and the notices of files that do not open. No request may leave
// the application's origin.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { makePdf, mixedTurnCases, mixedTurnPdf, numberedPdf, encryptedPdf, withBrokenXref } from '../support/pdfFiles.ts';
import { mountFile, openViewerPage, saveViewerShot, waitForViewerEvent } from '../support/viewer.ts';

const SHOTS = process.env.E2E_SHOTS_DIR ?? fileURLToPath(new URL('../../build/screens/', import.meta.url));
const WAIT = { timeout: 30_000 };
const DAMAGED = '该 PDF 文件可能已损坏或格式无效。';

const env = useEnv({ resetEach: false });
before(async () => {
  await mkdir(SHOTS, { recursive: true });
});

/** The check page, recording every request the page and its workers make. */
async function open(theme: 'light' | 'dark' = 'light') {
  const { context, page } = await openViewerPage(env, { theme });
  const requests: string[] = [];
  context.on('request', (request) => requests.push(request.url()));
  return { page, requests };
}

/** Requests that went anywhere but the application itself (object URLs of the page are its own). */
function foreign(requests: readonly string[]): string[] {
  const app = new URL(env.app).origin;
  return requests.filter((url) => !url.startsWith('blob:') && !url.startsWith('data:') && new URL(url).origin !== app);
}

async function showPdf(page: Page, bytes: Uint8Array, name: string, options: Record<string, unknown> = {}) {
  await mountFile(page, { bytes, name, type: 'application/pdf' }, { plugins: ['pdf'], toolbar: true, ...options });
}

const drawnPages = (page: Page) =>
  page.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLElement>('.qvw-pdf-page-wrapper'))
      .filter((w) => w.querySelector('.qvw-pdf-text-layer'))
      .map((w) => Number(w.dataset.pageIndex)),
  );

const boxOf = (page: Page, index: number) =>
  page.evaluate((i) => {
    const wrapper = document.querySelector<HTMLElement>(`.qvw-pdf-page-wrapper[data-page-index="${i}"]`)!;
    return { width: wrapper.offsetWidth, height: wrapper.offsetHeight };
  }, index);

/** Waits until page `index` (0-based) carries its text layer. */
const pageDrawn = (page: Page, index: number) =>
  page.waitForFunction(
    (i) => document.querySelector(`.qvw-pdf-page-wrapper[data-page-index="${i}"] .qvw-pdf-text-layer span`) !== null,
    index,
    WAIT,
  );

/** Whether a drawn canvas holds dark pixels (text) where the page is otherwise white. */
const canvasHasInk = (page: Page, index: number) =>
  page.evaluate((i) => {
    const canvas = document.querySelector<HTMLCanvasElement>(`.qvw-pdf-page-wrapper[data-page-index="${i}"] canvas`)!;
    const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    for (let p = 0; p < data.length; p += 4) if (data[p + 3] > 0 && data[p] < 128) return true;
    return false;
  }, index);

async function search(page: Page, query: string): Promise<number> {
  const box = page.getByLabel('搜索预览文本');
  await box.fill(query);
  await box.press('Enter');
  return page.evaluate(() => document.querySelectorAll('.qvw-pdf-text-layer mark.qvw-search-match').length);
}

describe('PDF renderer in the browser', () => {
  test('a long document draws its pages as they come near and drops those far away', async () => {
    const { page, requests } = await open();
    const pdf = numberedPdf(12, {
      0: [{ text: 'Quarterly revenue summary', x: 72, y: 700 }],
      2: [{ text: 'zebra crossing', x: 72, y: 700 }],
    });
    await showPdf(page, pdf, 'long.pdf');
    await waitForViewerEvent(page, 'load');
    await pageDrawn(page, 0);
    await pageDrawn(page, 1);
    assert.equal(await page.locator('.qvw-pdf-page-wrapper').count(), 12);
    assert.equal(await canvasHasInk(page, 0), true);
    assert.deepEqual(await drawnPages(page), [0, 1]);
    assert.equal(await page.locator('.qvw-pdf-page-wrapper[data-page-index="11"]').textContent(), '页面 12 加载中...');

    // Search reads the drawn pages only: page 3 is still a placeholder.
    assert.equal(await search(page, 'zebra'), 0);
    assert.equal(await search(page, 'Quarterly'), 1);
    await page.locator('.qvw-pdf-page-wrapper[data-page-index="2"]').scrollIntoViewIfNeeded();
    await pageDrawn(page, 2);
    assert.equal(await search(page, 'zebra'), 1);

    // At the end of the column the first pages are dropped again.
    await page.locator('.qvw-pdf-pages').evaluate((column) => column.scrollTo(0, column.scrollHeight));
    await pageDrawn(page, 11);
    await page.waitForFunction(() => !document.querySelector('.qvw-pdf-page-wrapper[data-page-index="0"] canvas'), undefined, WAIT);
    assert.equal(await page.locator('.qvw-pdf-page-wrapper[data-page-index="0"]').textContent(), '页面 1 加载中...');
    assert.deepEqual(foreign(requests), []);
  });

  test('zoom and rotation lay the pages out again and draw them anew', async () => {
    const { page, requests } = await open();
    await showPdf(page, numberedPdf(3), 'three.pdf');
    await waitForViewerEvent(page, 'load');
    await pageDrawn(page, 0);
    const start = await boxOf(page, 0);
    assert.ok(start.height > start.width, 'an upright A4 page');

    await page.getByRole('button', { name: '放大' }).click();
    await pageDrawn(page, 0);
    const zoomed = await boxOf(page, 0);
    assert.ok(Math.abs(zoomed.width / start.width - 1.15) < 0.01, `zoomed ${zoomed.width} from ${start.width}`);
    assert.equal(await page.locator('.qvw-pdf-summary strong').last().textContent(), '115%');

    await page.getByRole('button', { name: '向右旋转' }).click();
    await pageDrawn(page, 0);
    const turned = await boxOf(page, 0);
    assert.ok(turned.width > turned.height, 'a turned page is wider than high');
    const canvas = await page.locator('.qvw-pdf-page-wrapper[data-page-index="0"] canvas').evaluate((c: HTMLCanvasElement) => [c.width, c.height]);
    assert.ok(canvas[0] > canvas[1], 'the canvas is drawn turned too');
    // One canvas per page, however many layouts ran.
    assert.equal(await page.locator('.qvw-pdf-page-wrapper canvas').count(), await page.locator('.qvw-pdf-page-wrapper').count());

    await page.getByRole('button', { name: '重置缩放' }).click();
    await pageDrawn(page, 0);
    assert.deepEqual(await boxOf(page, 0), start);
    assert.deepEqual(foreign(requests), []);
  });

  // Pages of other sizes and turns than the first: every one is drawn at its own aspect ratio.
  for (const [number, { name, pages }] of mixedTurnCases.entries()) {
    test(`${name}: scrolling through draws every page at its own aspect ratio`, async () => {
      const { page } = await open();
      await showPdf(page, await mixedTurnPdf(pages), 'mixed.pdf');
      await waitForViewerEvent(page, 'load');
      for (const [index, { size, turn }] of pages.entries()) {
        const turned = turn === 90 || turn === 270;
        const ratio = turned ? size.height / size.width : size.width / size.height;
        const wrapper = page.locator(`.qvw-pdf-page-wrapper[data-page-index="${index}"]`);
        await wrapper.scrollIntoViewIfNeeded();
        await pageDrawn(page, index);
        const drawn = await wrapper.evaluate((element: HTMLElement) => {
          const canvas = element.querySelector('canvas')!;
          return { canvas: canvas.width / canvas.height, box: element.offsetWidth / element.offsetHeight };
        });
        assert.equal(await canvasHasInk(page, index), true, `page ${index + 1} is drawn`);
        assert.ok(Math.abs(drawn.canvas - ratio) < 0.02, `page ${index + 1}: canvas ${drawn.canvas.toFixed(3)}, page ${ratio.toFixed(3)}`);
        assert.ok(Math.abs(drawn.box - ratio) < 0.02, `page ${index + 1}: box ${drawn.box.toFixed(3)}, page ${ratio.toFixed(3)}`);
      }
      await page.locator('.qvw-pdf-page-wrapper').first().scrollIntoViewIfNeeded();
      await saveViewerShot(page, `pdf-mixed-${number + 1}`);
    });
  }

  test('a turned-then-upright PDF at 100 % and 150 % in both themes, every page drawn at its aspect', async () => {
    const pdf = await mixedTurnPdf(mixedTurnCases[0]!.pages);
    for (const theme of ['light', 'dark'] as const) {
      for (const zoom of [1, 1.5]) {
        const { page } = await open(theme);
        await showPdf(page, pdf, 'mixed.pdf', { zoom });
        await waitForViewerEvent(page, 'load');
        for (const [index, ratio] of [[0, 842 / 595], [1, 595 / 842]] as const) {
          const wrapper = page.locator(`.qvw-pdf-page-wrapper[data-page-index="${index}"]`);
          await wrapper.scrollIntoViewIfNeeded();
          await pageDrawn(page, index);
          const box = await wrapper.evaluate((element: HTMLElement) => element.offsetWidth / element.offsetHeight);
          assert.ok(Math.abs(box - ratio) < 0.02, `page ${index + 1} at ${zoom} in ${theme}: ${box}`);
        }
        // Tall enough to show the turned page above the upright one.
        await page.setViewportSize({ width: 1000, height: 2400 });
        await page.locator('.qvw-pdf-page-wrapper').first().scrollIntoViewIfNeeded();
        await pageDrawn(page, 1);
        await page.screenshot({ path: join(SHOTS, `viewer-pdf-mixed-turn-${theme}-${zoom * 100}.png`) });
      }
    }
  });

  test('the text layer over a page can be selected and copied', async () => {
    const { page, requests } = await open();
    await showPdf(page, numberedPdf(1, { 0: [{ text: 'Copy this sentence', x: 72, y: 650 }] }), 'copy.pdf');
    await pageDrawn(page, 0);
    const span = page.locator('.qvw-pdf-text-layer span', { hasText: 'Copy this sentence' });
    await span.click({ clickCount: 3 });
    const selected = await page.evaluate(() => window.getSelection()?.toString() ?? '');
    assert.match(selected, /Copy this sentence/);
    assert.deepEqual(foreign(requests), []);
  });

  test('Chinese text is drawn and searchable with the character maps of the build', async () => {
    const { page, requests } = await open();
    const pdf = makePdf([{ lines: [{ text: '季度报告：收入增长', x: 72, y: 760, size: 28, font: 'cjk' }] }]);
    await showPdf(page, pdf, '季度报告.pdf');
    await pageDrawn(page, 0);
    assert.equal(await page.locator('.qvw-pdf-text-layer span').first().textContent(), '季度报告：收入增长');
    assert.equal(await canvasHasInk(page, 0), true);
    assert.equal(await search(page, '收入'), 1);
    const maps = requests.filter((url) => url.includes('/pdfjs/cmaps/'));
    assert.ok(maps.some((url) => url.endsWith('/UniGB-UCS2-H.bcmap')), `maps fetched: ${maps.join(', ')}`);
    assert.deepEqual(foreign(requests), []);
  });

  test('a file without maps to load fetches none', async () => {
    const { page, requests } = await open();
    await showPdf(page, numberedPdf(1), 'latin.pdf');
    await pageDrawn(page, 0);
    assert.deepEqual(requests.filter((url) => url.includes('/pdfjs/cmaps/')), []);
    assert.deepEqual(foreign(requests), []);
  });

  test('a password-protected PDF shows the encrypted notice and asks for no password', async () => {
    const { page, requests } = await open();
    await showPdf(page, await encryptedPdf(numberedPdf(1)), '机密.pdf');
    const notice = page.locator('.qvw-encrypted');
    await notice.waitFor(WAIT);
    assert.equal(await notice.locator('strong').textContent(), 'PDF 已加密，无法在线预览');
    assert.match((await notice.textContent()) ?? '', /请下载后使用密码打开，或上传解密后的 PDF 文件。/);
    assert.equal(await notice.getByRole('link').textContent(), '下载 PDF');
    assert.equal(await page.locator('input[type="password"]').count(), 0);
    assert.equal(await page.getByRole('button', { name: '放大' }).isDisabled(), true);
    assert.deepEqual(foreign(requests), []);
  });

  test('a PDF whose cross-reference table points nowhere is repaired and drawn', async () => {
    const { page, requests } = await open();
    await showPdf(page, withBrokenXref(numberedPdf(2)), 'broken-xref.pdf');
    await pageDrawn(page, 1);
    assert.equal(await page.locator('.qvw-pdf-text-layer span').first().textContent(), 'Page 1 of 2');
    assert.deepEqual(foreign(requests), []);
  });

  for (const [what, bytes] of [
    ['a zero-byte file', new Uint8Array(0)],
    ['a file cut after its header', numberedPdf(3).subarray(0, 200)],
    ['a file that only claims to be a PDF', new TextEncoder().encode('%PDF-1.7\nnot really\n')],
  ] as const) {
    test(`${what} shows the error panel with the damaged-file reason`, async () => {
      const { page, requests } = await open();
      await showPdf(page, bytes, 'bad.pdf');
      const panel = page.locator('.qvw-fallback');
      await panel.waitFor(WAIT);
      assert.equal(await panel.locator('strong').textContent(), 'PDF 预览失败');
      assert.equal(await panel.locator('span').first().textContent(), `${DAMAGED} bad.pdf`);
      assert.equal(await panel.getByRole('link').getAttribute('download'), 'bad.pdf');
      assert.deepEqual(foreign(requests), []);
    });
  }

  for (const theme of ['light', 'dark'] as const) {
    test(`in the ${theme} theme the pages stay white on the viewer's background`, async () => {
      const { page } = await open(theme);
      await showPdf(page, numberedPdf(2, { 0: [{ text: '季度报告', x: 72, y: 700, font: 'cjk', size: 28 }] }), `${theme}.pdf`);
      await pageDrawn(page, 0);
      const colours = await page.evaluate(() => ({
        page: getComputedStyle(document.querySelector('.qvw-pdf-page-wrapper')!).backgroundColor,
        column: getComputedStyle(document.querySelector('.qvw-viewport')!).backgroundColor,
      }));
      assert.equal(colours.page, 'rgb(255, 255, 255)');
      assert.equal(colours.column, theme === 'dark' ? 'rgb(17, 24, 39)' : 'rgb(243, 244, 246)');
      await search(page, '季度');
      await page.screenshot({ path: join(SHOTS, `viewer-pdf-${theme}.png`) });
    });
  }
});
