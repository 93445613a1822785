// The PDF preview in Chromium through the preview check page: a Base64 PDF in the modal, written
// at test time. Page count, zoom and redraw, sharpness at the device ratio, lazy drawing and
// release while scrolling, Chinese text through the build's character maps, and the error block
// with its download for text that is not Base64 and for bytes that are not a PDF.
import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import type { BrowserContext, Page } from 'playwright-core';
import { newTestContext } from '../support/browser.ts';
import { useEnv } from '../support/env.ts';
import { encryptedPdf, makePdf, mixedTurnCases, mixedTurnPdf, numberedPdf, rotatedPdf } from '../support/pdfFiles.ts';
import { mountModal } from '../support/preview.ts';
import { shooter } from '../support/shots.ts';

const shot = shooter('preview-pdf');

const WAIT = { timeout: 30_000 };
/** A4 in points: the CSS size of a page at 100 %. */
const A4 = { width: 595, height: 842 };
/** The pixel budget of one page canvas. */
const MAX_CANVAS_PIXELS = 16_777_216;

const env = useEnv({ resetEach: false });
// Each test's profiles close when it ends: kept to the file's end, every drawn PDF stayed in memory.
const contexts: BrowserContext[] = [];
afterEach(async () => {
  for (const context of contexts.splice(0)) await context.close().catch(() => {});
});

/** The check page in a fresh profile at the given device pixel ratio. */
async function openPage(deviceScaleFactor = 1, theme: 'light' | 'dark' = 'light') {
  const context = await newTestContext(env.browser, { locale: 'zh-CN', viewport: { width: 1000, height: 680 }, deviceScaleFactor });
  contexts.push(context);
  const page = await context.newPage();
  const requests: string[] = [];
  context.on('request', (request) => requests.push(request.url()));
  await page.goto(`${env.app}/checks/preview.html?theme=${theme}`);
  await page.waitForFunction(() => window.__previewChecks !== undefined);
  return { page, requests };
}

async function showPdf(page: Page, data: string, filename = '报告.pdf') {
  await mountModal(page, { filename, mimeType: 'application/pdf', data });
}

const pdf20 = numberedPdf(20);
/** A one-page PDF that opens only with its password, made by qpdf once. */
let locked: Buffer;

/** Pages whose canvas is finished, in document order. */
const drawnPages = (page: Page) =>
  page.evaluate(() => Array.from(document.querySelectorAll<HTMLElement>('.pdf-preview-page.drawn')).map((box) => Number(box.dataset.page)));

/** Pages that hold a canvas (drawn or being drawn). */
const pagesWithCanvas = (page: Page) =>
  page.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLElement>('.pdf-preview-page'))
      .filter((box) => box.querySelector('canvas'))
      .map((box) => Number(box.dataset.page)),
  );

const pageDrawn = (page: Page, n: number) =>
  page.waitForFunction((n) => document.querySelector(`.pdf-preview-page.drawn[data-page="${n}"]`) !== null, n, WAIT);

const zoomLabel = (page: Page) => page.locator('.pdf-preview-zoom').textContent();

/** The canvas of page `n`: its pixel size and CSS size. */
const canvasOf = (page: Page, n: number) =>
  page.evaluate((n) => {
    const canvas = document.querySelector<HTMLCanvasElement>(`.pdf-preview-page[data-page="${n}"] canvas`)!;
    const box = canvas.getBoundingClientRect();
    return { width: canvas.width, height: canvas.height, cssWidth: box.width, cssHeight: box.height };
  }, n);

/** Whether page `n`'s canvas holds dark pixels (text) on its white page. */
const canvasHasInk = (page: Page, n: number) =>
  page.evaluate((n) => {
    const canvas = document.querySelector<HTMLCanvasElement>(`.pdf-preview-page[data-page="${n}"] canvas`)!;
    const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    for (let p = 0; p < data.length; p += 4) if (data[p + 3] > 0 && data[p] < 128) return true;
    return false;
  }, n);

describe('PDF preview', () => {
  test('shows every page of a Base64 PDF in order with its count, and draws those in view with ink', async () => {
    const { page } = await openPage();
    await showPdf(page, pdf20.toString('base64'));
    await page.locator('.pdf-preview-count', { hasText: '20 页' }).waitFor(WAIT);
    assert.equal(await zoomLabel(page), '100%');
    const boxes = await page.evaluate(() =>
      Array.from(document.querySelectorAll<HTMLElement>('.pdf-preview-body .pdf-preview-page')).map((box) => ({
        page: Number(box.dataset.page),
        width: box.getBoundingClientRect().width,
        height: box.getBoundingClientRect().height,
      })),
    );
    assert.deepEqual(
      boxes,
      Array.from({ length: 20 }, (_, i) => ({ page: i + 1, ...A4 })),
    );
    await pageDrawn(page, 1);
    assert.equal(await canvasHasInk(page, 1), true);
    assert.equal(await page.locator('.pdf-preview-loading').count(), 0);
    // Only what lies near the view has a canvas.
    const withCanvas = await pagesWithCanvas(page);
    assert.ok(withCanvas.length <= 4 && !withCanvas.includes(20), `pages with a canvas: ${withCanvas.join(', ')}`);
  });

  test('draws pages further on once scrolled to, and releases the far ones', async () => {
    const { page } = await openPage();
    await showPdf(page, pdf20.toString('base64'));
    await pageDrawn(page, 1);
    await page.evaluate(() => document.querySelector('.pdf-preview-page[data-page="15"]')!.scrollIntoView());
    await pageDrawn(page, 15);
    assert.equal(await canvasHasInk(page, 15), true);
    await page.waitForFunction(() => document.querySelector('.pdf-preview-page[data-page="1"] canvas') === null, null, WAIT);
    const withCanvas = await pagesWithCanvas(page);
    assert.ok(withCanvas.every((n) => Math.abs(n - 15) <= 6), `pages with a canvas: ${withCanvas.join(', ')}`);
    // Canvases that left hold no pixels any more, wherever a reference to them may linger.
    await page.evaluate(() => document.querySelector('.pdf-preview-page[data-page="1"]')!.scrollIntoView());
    await pageDrawn(page, 1);
    await page.waitForFunction(() => document.querySelector('.pdf-preview-page[data-page="15"] canvas') === null, null, WAIT);
  });

  // Pages of other sizes and turns than the first (turned by qpdf): scrolled through, every page is
  // drawn at its own aspect ratio, page 2 of a turned-then-upright file included.
  for (const { name, pages } of mixedTurnCases) {
    test(`${name}: scrolled through, every page is drawn at its own aspect ratio`, async () => {
      const { page } = await openPage();
      // A short view: page 2 lies beyond the drawing margin until it is scrolled to.
      await page.setViewportSize({ width: 700, height: 360 });
      await showPdf(page, (await mixedTurnPdf(pages)).toString('base64'), 'mixed.pdf');
      await page.locator('.pdf-preview-count', { hasText: `${pages.length} 页` }).waitFor(WAIT);
      for (const [index, { size, turn }] of pages.entries()) {
        const n = index + 1;
        const ratio = turn === 90 || turn === 270 ? size.height / size.width : size.width / size.height;
        await page.evaluate((n) => document.querySelector(`.pdf-preview-page[data-page="${n}"]`)!.scrollIntoView(), n);
        await pageDrawn(page, n);
        const drawn = await page.evaluate((n) => {
          const box = document.querySelector<HTMLElement>(`.pdf-preview-page[data-page="${n}"]`)!;
          const canvas = box.querySelector('canvas')!;
          return { canvas: canvas.width / canvas.height, box: box.offsetWidth / box.offsetHeight };
        }, n);
        assert.equal(await canvasHasInk(page, n), true, `page ${n} is drawn`);
        assert.ok(Math.abs(drawn.canvas - ratio) < 0.02, `page ${n}: canvas ${drawn.canvas.toFixed(3)}, page ${ratio.toFixed(3)}`);
        assert.ok(Math.abs(drawn.box - ratio) < 0.02, `page ${n}: box ${drawn.box.toFixed(3)}, page ${ratio.toFixed(3)}`);
      }
    });
  }

  test('a turned-then-upright PDF in both themes at 100 % and 160 %, every page drawn', async () => {
    const turned = (await rotatedPdf(makePdf([{ ...A4, box: true, lines: [{ text: 'Turned page', x: 40, y: 780, size: 24 }] }, { ...A4, box: true, lines: [{ text: 'Upright page', x: 40, y: 780, size: 24 }] }]), { 1: 90 })).toString('base64');
    for (const theme of ['light', 'dark'] as const) {
      const { page } = await openPage(1, theme);
      await showPdf(page, turned, 'mixed.pdf');
      await page.locator('.pdf-preview-count', { hasText: '2 页' }).waitFor(WAIT);
      for (const zoom of ['100%', '160%']) {
        while ((await zoomLabel(page)) !== zoom) await page.getByRole('button', { name: '放大' }).click();
        for (const n of [1, 2]) {
          await page.evaluate((n) => document.querySelector(`.pdf-preview-page[data-page="${n}"]`)!.scrollIntoView(), n);
          await pageDrawn(page, n);
          assert.equal(await canvasHasInk(page, n), true, `page ${n} at ${zoom} in ${theme}`);
        }
        // The picture shows the turned page above the upright one.
        await page.setViewportSize({ width: 1000, height: 2000 });
        await page.evaluate(() => document.querySelector('.pdf-preview-page[data-page="1"]')!.scrollIntoView());
        await pageDrawn(page, 2);
        await shot(page, `mixed-turn-${theme}-${zoom.replace('%', '')}`);
        await page.setViewportSize({ width: 1000, height: 680 });
      }
    }
  });

  test('zooms in 20 % steps, lays the pages out again and draws them at the new scale', async () => {
    const { page } = await openPage();
    await showPdf(page, numberedPdf(3).toString('base64'));
    await pageDrawn(page, 1);
    await page.getByRole('button', { name: '放大' }).click();
    assert.equal(await zoomLabel(page), '120%');
    await page.waitForFunction(() => document.querySelector<HTMLElement>('.pdf-preview-page.drawn canvas')?.style.width === '714px', null, WAIT);
    const drawn = await canvasOf(page, 1);
    assert.deepEqual([drawn.cssWidth, drawn.width], [714, 714]);
    assert.ok(Math.abs(drawn.cssHeight - 842 * 1.2) < 0.1, `height ${drawn.cssHeight}`);
    for (let i = 0; i < 4; i++) await page.getByRole('button', { name: '缩小' }).click();
    assert.equal(await zoomLabel(page), '50%');
    await page.getByRole('button', { name: '缩小' }).click();
    assert.equal(await zoomLabel(page), '50%');
    await page.waitForFunction(() => document.querySelector<HTMLElement>('.pdf-preview-page.drawn canvas')?.style.width === '297.5px', null, WAIT);
  });

  test('pressing 放大 twice quickly leaves only the last scale\'s pages, each once', async () => {
    const { page } = await openPage();
    await showPdf(page, numberedPdf(3).toString('base64'));
    await pageDrawn(page, 1);
    await page.evaluate(() => {
      const button = document.querySelector<HTMLButtonElement>('.pdf-preview-toolbar button[aria-label="放大"]')!;
      button.click();
      button.click();
    });
    assert.equal(await zoomLabel(page), '140%');
    // At 140 % the first two pages lie near the view.
    await pageDrawn(page, 2);
    const state = await page.evaluate(() => ({
      boxes: Array.from(document.querySelectorAll<HTMLElement>('.pdf-preview-page')).map((box) => box.dataset.page),
      canvases: Array.from(document.querySelectorAll<HTMLCanvasElement>('.pdf-preview-body canvas')).map((canvas) => ({
        page: canvas.closest<HTMLElement>('.pdf-preview-page')?.dataset.page,
        width: canvas.style.width,
      })),
    }));
    assert.deepEqual(state.boxes, ['1', '2', '3']);
    assert.deepEqual(state.canvases, [
      { page: '1', width: '833px' },
      { page: '2', width: '833px' },
    ]);
  });

  test('a 2x screen gets twice the pixels per side at the same CSS size, within the budget at 400 %', async () => {
    const sizes: Array<{ width: number; height: number; cssWidth: number }> = [];
    for (const ratio of [1, 2]) {
      const { page } = await openPage(ratio);
      await showPdf(page, numberedPdf(2).toString('base64'));
      await pageDrawn(page, 1);
      const { width, height, cssWidth } = await canvasOf(page, 1);
      sizes.push({ width, height, cssWidth });
      if (ratio === 2) {
        // 放大 to 400 %: the page keeps its CSS size and a canvas of at most the budget.
        await page.evaluate(() => {
          const button = document.querySelector<HTMLButtonElement>('.pdf-preview-toolbar button[aria-label="放大"]')!;
          for (let i = 0; i < 16; i++) button.click();
        });
        assert.equal(await zoomLabel(page), '400%');
        await page.waitForFunction(() => document.querySelector<HTMLElement>('.pdf-preview-page.drawn canvas')?.style.width === '2380px', null, WAIT);
        const big = await page.evaluate(() => {
          const canvas = document.querySelector<HTMLCanvasElement>('.pdf-preview-page.drawn canvas')!;
          return { width: canvas.width, height: canvas.height };
        });
        assert.ok(big.width * big.height <= MAX_CANVAS_PIXELS, `${big.width}×${big.height}`);
        assert.ok(big.width > 2380, `sharper than 1x: ${big.width}`);
        assert.equal(await canvasHasInk(page, 1), true);
      }
    }
    assert.deepEqual(sizes, [
      { width: 595, height: 842, cssWidth: 595 },
      { width: 1190, height: 1684, cssWidth: 595 },
    ]);
  });

  test('Chinese text in a font the file does not embed is drawn through the build\'s character maps', async () => {
    const { page, requests } = await openPage();
    const pdf = makePdf([{ lines: [{ text: '季度报告：收入增长', x: 72, y: 700, size: 40, font: 'cjk' }] }]);
    await showPdf(page, pdf.toString('base64'), '季度报告.pdf');
    await pageDrawn(page, 1);
    assert.equal(await canvasHasInk(page, 1), true);
    const maps = requests.filter((url) => url.includes('/pdfjs/cmaps/'));
    assert.ok(maps.some((url) => url.endsWith('/UniGB-UCS2-H.bcmap')), `maps fetched: ${maps.join(', ')}`);
    const app = new URL(env.app).origin;
    assert.deepEqual(requests.filter((url) => !/^(blob|data):/.test(url) && new URL(url).origin !== app), []);
  });

  test('the toolbar\'s 下载 saves the PDF\'s bytes under its name', async () => {
    const { page } = await openPage();
    const pdf = numberedPdf(1);
    await showPdf(page, pdf.toString('base64'), '季度报告.pdf');
    await page.locator('.pdf-preview-count', { hasText: '1 页' }).waitFor(WAIT);
    const [download] = await Promise.all([page.waitForEvent('download', WAIT), page.getByRole('button', { name: '下载', exact: true }).click()]);
    assert.equal(download.suggestedFilename(), '季度报告.pdf');
    assert.deepEqual(await readFile((await download.path())!), pdf);
  });

  for (const [name, data, message, saved] of [
    // The decoder's and the library's own words are English: the user reads the reason's kind.
    ['text that is not Base64', 'not base64!', /^PDF 预览失败：该 PDF 文件可能已损坏或格式无效。$/, () => Buffer.from('not base64!')],
    ['bytes that are not a PDF', Buffer.from('<html>这不是 PDF</html>').toString('base64'), /^PDF 预览失败：该 PDF 文件可能已损坏或格式无效。$/, () => Buffer.from('<html>这不是 PDF</html>')],
    // A locked file is no fault of the browser's.
    ['a PDF locked by a password', null, /^PDF 预览失败：该 PDF 已加密（受密码保护），请下载后使用密码打开。$/, () => locked],
  ] as const) {
    test(`${name} shows the error block, and 下载 PDF still saves the data`, async () => {
      locked ??= await encryptedPdf(numberedPdf(1));
      const { page } = await openPage();
      await showPdf(page, data ?? locked.toString('base64'), 'broken.pdf');
      const block = page.locator('.pdf-preview-error');
      await block.waitFor(WAIT);
      assert.match((await block.locator('.pdf-preview-error-text').textContent()) ?? '', message);
      assert.equal(await page.locator('.pdf-preview-loading').count(), 0);
      assert.equal(await page.locator('.pdf-preview-count').textContent(), '');
      const [download] = await Promise.all([page.waitForEvent('download', WAIT), block.getByRole('button', { name: '下载 PDF' }).click()]);
      assert.equal(download.suggestedFilename(), 'broken.pdf');
      assert.deepEqual(await readFile((await download.path())!), saved());
    });
  }
});
