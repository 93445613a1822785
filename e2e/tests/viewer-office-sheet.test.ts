// Spreadsheets and decks in Chromium through the check page: windowed sheets, formulas, pictures
// and charts, the other workbook formats, slides drawn or outlined, and the notices for bad input.
// What LibreOffice saved (and the workbooks it was given) is committed in e2e/fixtures/office/
// (e2e/support/makeOfficeFixtures.ts); large generated sheets are written by openpyxl at test time.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { makeGridWorkbook, officeFixture, replaceEntry, scratchDir } from '../support/officeFiles.ts';
import { mountFile, openViewerPage, saveViewerShot, waitForViewerEvent } from '../support/viewer.ts';

const env = useEnv({ resetEach: false });
let scratch: Awaited<ReturnType<typeof scratchDir>>;
before(async () => {
  scratch = await scratchDir('viewer-sheet-');
});
after(async () => {
  await scratch.remove();
});

const OFFICE = { plugins: ['office'] };

/** A folder of the scratch space for one test's files. */
async function folder(name: string): Promise<string> {
  const dir = join(scratch.dir, name);
  await mkdir(dir, { recursive: true });
  return dir;
}
// Large sheets are parsed in a worker: allow a busy machine its time.
const LOAD = { timeout: 120_000 };

async function show(page: Page, path: string, name = path.split('/').pop()!): Promise<void> {
  await mountFile(page, { path, name }, OFFICE);
  await waitForViewerEvent(page, 'load', LOAD);
}

const windowNote = (page: Page) => page.textContent('.qvw-sheet-window-note');
const cellTexts = (page: Page, selector: string) => page.$$eval(selector, (cells) => cells.map((cell) => cell.textContent));
const button = (page: Page, label: string) => page.locator('.qvw-sheet-window button', { hasText: label });

describe('spreadsheets in a browser', () => {
  test('a styled workbook shows its used range, merge, formulas, picture and charts, as text', async () => {
    // Written by openpyxl and saved again by LibreOffice, with its formula results and chart data.
    const path = officeFixture('styled.xlsx');
    for (const theme of ['light', 'dark'] as const) {
      const { page } = await openViewerPage(env, { theme });
      await show(page, path);
      assert.deepEqual(await cellTexts(page, '.qvw-tabs button'), ['销售']);
      assert.deepEqual(await cellTexts(page, 'table.qvw-workbook-table tr:first-child th'), ['地区', '一月', '二月', '三月', '合计']);
      const total = page.locator('[data-cell="E2"]');
      assert.equal(await total.textContent(), '60');
      assert.equal(await total.getAttribute('title'), '=SUM(B2:D2)');
      const merged = page.locator('[data-cell="A6"]');
      assert.equal(await merged.getAttribute('rowspan'), '2');
      assert.equal(await merged.getAttribute('colspan'), '3');
      assert.equal(await page.locator('[data-cell="B6"]').count(), 0);
      // The picture over the #N/A cell shows alone.
      const pictured = page.locator('[data-cell="E6"]');
      assert.equal(await pictured.locator('figure.qvw-workbook-image img').count(), 1);
      assert.equal((await pictured.textContent())?.trim(), '');
      // Markup in a cell stays text.
      assert.equal(await page.textContent('[data-cell="B8"]'), '<img src=x onerror="window.__sheetInjected=1">');
      assert.equal(await page.evaluate(() => (window as { __sheetInjected?: number }).__sheetInjected), undefined);
      assert.equal(await page.locator('.qvw-chart-card').count(), 2);
      assert.deepEqual(await cellTexts(page, '.qvw-chart-card header span'), ['条形图 · 2 个系列', '折线图 · 1 个系列']);
      assert.equal(await page.locator('.qvw-chart-card').first().locator('rect[data-index]').count(), 6);
      await saveViewerShot(page, `sheet-styled-${theme}`);
    }
  });

  test('cells show their font: weight, slant, size within 9-24 pt and colour, in xlsx and ods and both themes', async () => {
    // The workbook as openpyxl wrote it, and as LibreOffice saved it.
    const [xlsx, ods] = [officeFixture('fonts.xlsx'), officeFixture('fonts.ods')];
    // Cells without a size of their own are drawn at the workbook's default, Calibri 11 pt.
    const DEFAULT_SIZE = '14.6667px';
    // Cell B of each row: what the cell's own font sets; null keeps the sheet's own text colour.
    const expected: Record<string, { weight: string; style: string; size: string; color: string | null }> = {
      B2: { weight: '700', style: 'normal', size: DEFAULT_SIZE, color: null },
      B3: { weight: '400', style: 'italic', size: DEFAULT_SIZE, color: null },
      B4: { weight: '400', style: 'normal', size: '32px', color: null }, // 40 pt shown at 24 pt
      B5: { weight: '400', style: 'normal', size: '12px', color: null }, // 6 pt shown at 9 pt
      B6: { weight: '400', style: 'normal', size: DEFAULT_SIZE, color: 'rgb(192, 0, 0)' },
      B7: { weight: '400', style: 'normal', size: DEFAULT_SIZE, color: 'rgb(0, 0, 255)' }, // palette entry 12
      B8: { weight: '400', style: 'normal', size: DEFAULT_SIZE, color: 'rgb(192, 80, 77)' }, // theme accent 2
      B9: { weight: '700', style: 'italic', size: '18.6667px', color: 'rgb(0, 176, 80)' },
      B10: { weight: '400', style: 'normal', size: DEFAULT_SIZE, color: null }, // the default font, number format only
    };
    for (const theme of ['light', 'dark'] as const) {
      const { page } = await openViewerPage(env, { theme });
      for (const path of [xlsx, ods]) {
        const format = path.split('.').pop()!;
        await show(page, path);
        const shown = await page.$$eval('table.qvw-workbook-table td', (cells) =>
          Object.fromEntries(
            cells.map((cell) => {
              const style = getComputedStyle(cell);
              return [cell.dataset.cell!, { weight: style.fontWeight, style: style.fontStyle, size: style.fontSize, color: style.color }];
            }),
          ),
        );
        // A cell without a font of its own keeps the sheet's text colour.
        const plain = shown.A2.color;
        assert.deepEqual(shown.A2, { weight: '400', style: 'normal', size: DEFAULT_SIZE, color: plain }, `${format} ${theme}`);
        for (const [address, font] of Object.entries(expected)) {
          assert.deepEqual(shown[address], { ...font, color: font.color ?? plain }, `${address} of ${format} in ${theme}`);
        }
        await saveViewerShot(page, `sheet-fonts-${format}-${theme}`);
      }
    }
  });

  test('cells show their alignment, theme and palette fills and sizes, at 100 % and 150 %, in xlsx, xls and both themes', async () => {
    const [xlsx, xls] = [officeFixture('formats.xlsx'), officeFixture('formats.xls')];
    for (const theme of ['light', 'dark'] as const) {
      const { page } = await openViewerPage(env, { theme });
      for (const path of [xlsx, xls]) {
        const format = path.split('.').pop()!;
        const measured: Record<number, { column: number; row: number; sizes: Record<string, number> }> = {};
        for (const zoom of [1, 1.5]) {
          await mountFile(page, { path, name: path.split('/').pop()! }, { ...OFFICE, zoom });
          await waitForViewerEvent(page, 'load', LOAD);
          const cells = await page.$$eval('table.qvw-workbook-table td', (tds) =>
            Object.fromEntries(
              tds.map((td) => {
                const style = getComputedStyle(td);
                return [td.dataset.cell!, { align: style.textAlign, valign: style.verticalAlign, wrap: style.whiteSpace, fill: style.backgroundColor, color: style.color, size: parseFloat(style.fontSize) }];
              }),
            ),
          );
          const where = `${format} in ${theme} at ${zoom * 100} %`;
          assert.equal(cells.B2.align, 'center', where);
          assert.equal(cells.B2.valign, 'middle', where);
          assert.equal(cells.B3.align, 'right', where);
          assert.equal(cells.B4.wrap, 'pre-wrap', where);
          const none = 'rgba(0, 0, 0, 0)';
          if (format === 'xlsx') {
            // Theme 0 (white) darkened 15 %, palette entry 13, accent 1 under theme 0 text.
            assert.equal(cells.B5.fill, 'rgb(217, 217, 217)', where);
            assert.equal(cells.B6.fill, 'rgb(255, 255, 0)', where);
            assert.equal(cells.B7.fill, 'rgb(79, 129, 189)', where);
            assert.equal(cells.B3.valign, 'bottom', where);
          } else {
            // The binary format keeps its colours in a palette of its own: each fill shows.
            for (const address of ['B5', 'B6', 'B7']) assert.notEqual(cells[address].fill, none, `${address} of ${where}`);
          }
          assert.equal(cells.B7.color, 'rgb(255, 255, 255)', where);
          // A filled cell without a colour of its own is drawn in black, in the dark theme too.
          assert.equal(cells.B5.color, 'rgb(0, 0, 0)', where);
          // 11 pt (the default), 10 pt and 16 pt, times the zoom.
          assert.ok(Math.abs(cells.B8.size - (11 * 4) / 3 * zoom) < 0.1, `${where}: ${cells.B8.size}`);
          assert.ok(Math.abs(cells.B9.size - (10 * 4) / 3 * zoom) < 0.1, `${where}: ${cells.B9.size}`);
          assert.ok(Math.abs(cells.B10.size - (16 * 4) / 3 * zoom) < 0.1, `${where}: ${cells.B10.size}`);
          measured[zoom] = await page.$eval('table.qvw-workbook-table', (table) => ({
            column: table.querySelector('[data-cell="B2"]')!.getBoundingClientRect().width,
            row: table.querySelector('[data-cell="B2"]')!.closest('tr')!.getBoundingClientRect().height,
            sizes: {},
          }));
          await saveViewerShot(page, `sheet-formats-${format}-${theme}-${zoom * 100}`);
        }
        // Column widths and row heights follow the zoom.
        assert.ok(Math.abs(measured[1.5].column / measured[1].column - 1.5) < 0.02, `${format}: ${JSON.stringify(measured)}`);
        assert.ok(Math.abs(measured[1.5].row / measured[1].row - 1.5) < 0.05, `${format}: ${JSON.stringify(measured)}`);
      }
    }
  });

  test('large sheets move through windows of 200 rows by 80 columns', async () => {
    const path = await makeGridWorkbook(join(scratch.dir, 'grid.xlsx'), [
      { name: '大表', rows: 450, columns: 100 },
      { name: '宽表', rows: 150, columns: 90 },
    ]);
    const { page } = await openViewerPage(env);
    await show(page, path);
    assert.equal(await windowNote(page), '大表格窗口化渲染：当前 1-200 行，1-80 列');
    assert.equal(await page.locator('.qvw-sheet-window button:visible').count(), 4);
    assert.equal(await page.locator('table tr').count(), 200);
    assert.equal(await page.locator('table tr:first-child > *').count(), 80);
    await button(page, '下 200 行').click();
    await page.waitForFunction(() => document.querySelector('.qvw-sheet-window-note')?.textContent?.includes('201-400 行'));
    await button(page, '下 200 行').click();
    await page.waitForFunction(() => document.querySelector('table tr td')?.textContent === 'R251C1');
    assert.equal(await windowNote(page), '大表格窗口化渲染：当前 251-450 行，1-80 列');
    assert.equal(await button(page, '下 200 行').isDisabled(), true);
    await button(page, '右 80 列').click();
    await page.waitForFunction(() => document.querySelector('table tr td')?.textContent === 'R251C21');
    assert.equal(await windowNote(page), '大表格窗口化渲染：当前 251-450 行，21-100 列');
    await saveViewerShot(page, 'sheet-window');

    await page.locator('.qvw-tabs button', { hasText: '宽表' }).click();
    await page.waitForFunction(() => document.querySelector('.qvw-sheet-window-note')?.textContent?.includes('1-150 行'));
    assert.deepEqual(await cellTexts(page, '.qvw-sheet-window button:visible'), ['左 80 列', '右 80 列']);
  });

  test('no cell or handle is positioned, the right edge of a cell is its handle, and a drag there widens the column', async () => {
    const path = await makeGridWorkbook(join(scratch.dir, 'resize.xlsx'), [{ name: '表', rows: 450, columns: 4 }]);
    const { page } = await openViewerPage(env);
    await show(page, path);
    await button(page, '下 200 行').click();
    await page.waitForFunction(() => document.querySelector('table tr td')?.textContent === 'R201C1');
    // A positioned cell or handle is a paint layer of its own: none of the window's is one.
    const positioned = () =>
      page.$$eval('table.qvw-workbook-table td, .qvw-column-resize-handle', (cells) => cells.filter((cell) => getComputedStyle(cell).position !== 'static').length);
    assert.equal(await positioned(), 0);
    const cell = page.locator('[data-cell="B300"]');
    await cell.scrollIntoViewIfNeeded();
    const box = (await cell.boundingBox())!;
    const col = page.locator('col[data-column="1"]');
    const startWidth = box.width;
    // The handle covers the cell's right edge.
    const [x, y] = [box.x + box.width - 1.5, box.y + box.height / 2];
    await page.mouse.move(x, y);
    const under = await page.evaluate(([x, y]) => {
      const element = document.elementFromPoint(x, y);
      return { handle: element?.classList.contains('qvw-column-resize-handle'), cell: element?.parentElement?.dataset.cell, cursor: element && getComputedStyle(element).cursor };
    }, [x, y]);
    assert.deepEqual(under, { handle: true, cell: 'B300', cursor: 'col-resize' });
    assert.equal(await positioned(), 0);
    await page.mouse.down();
    await page.mouse.move(x + 30, y + 200, { steps: 4 });
    await page.mouse.move(x + 60, y + 300, { steps: 4 });
    await page.mouse.up();
    const width = Math.round(startWidth + 60);
    // Widths are kept at 100 % and drawn at the office zoom.
    const colWidth = () => col.evaluate((element) => [(element as HTMLElement).dataset.width, element.style.width]);
    assert.deepEqual(await colWidth(), [String(width), `calc(${width}px * var(--qvw-office-zoom, 1))`]);
    assert.ok(Math.abs((await cell.boundingBox())!.width - width) <= 1);
    // The width holds in the next window.
    await button(page, '上 200 行').click();
    await page.waitForFunction(() => document.querySelector('table tr th') !== null);
    assert.deepEqual(await colWidth(), [String(width), `calc(${width}px * var(--qvw-office-zoom, 1))`]);
  });

  test('the formula list shows 200 formulas and counts the rest', async () => {
    const path = await makeGridWorkbook(join(scratch.dir, 'formulas.xlsx'), [{ name: '公式', rows: 250, columns: 2, formulas: 250 }]);
    const { page } = await openViewerPage(env);
    await show(page, path);
    const items = await cellTexts(page, '.qvw-formula-list li');
    assert.equal(items.length, 201);
    assert.equal(items[0], 'A1: =LEN("R1")');
    assert.equal(items[200], '还有 50 个公式未展示。');
    assert.equal(await page.textContent('.qvw-sheet-summary'), '250 行 x 2 列，包含 250 个公式单元格');
  });

  test('csv and tsv reach the sheet view when no text renderer takes them', async () => {
    const { page } = await openViewerPage(env);
    for (const [name, text] of [
      ['清单.csv', '名称,数量\n"苹果, 红",3\n梨,4\n'],
      ['清单.tsv', '名称\t数量\n苹果\t3\n'],
    ] as const) {
      await mountFile(page, { bytes: text, name }, OFFICE);
      await waitForViewerEvent(page, 'load', LOAD);
      assert.deepEqual(await cellTexts(page, 'table tr:first-child th'), ['名称', '数量']);
      assert.equal(await page.textContent('[data-cell="A2"]'), name.endsWith('.csv') ? '苹果, 红' : '苹果');
    }
  });

  test('xls, ods and fods from LibreOffice show the same sheet', async () => {
    const { page } = await openViewerPage(env);
    // A sheet of 3 x 3 generated texts, saved by LibreOffice in each format.
    for (const format of ['xls', 'ods', 'fods']) {
      const path = officeFixture(`small-grid.${format}`);
      await show(page, path);
      assert.deepEqual(await cellTexts(page, 'table tr:first-child th'), ['R1C1', 'R1C2', 'R1C3'], format);
      assert.equal(await page.textContent('[data-cell="C3"]'), 'R3C3', format);
    }
  });

  test('huge declared ranges and repeated rows stay bounded', async () => {
    const { page } = await openViewerPage(env);
    // A flat ODS whose filled row repeats 1000 times and whose empty row repeats to the sheet's end.
    const fods =
      '<?xml version="1.0" encoding="UTF-8"?><office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:body><office:spreadsheet>' +
      '<table:table table:name="重复"><table:table-row table:number-rows-repeated="1000"><table:table-cell><text:p>行</text:p></table:table-cell></table:table-row>' +
      '<table:table-row table:number-rows-repeated="1048576"><table:table-cell table:number-columns-repeated="16384"/></table:table-row></table:table>' +
      '</office:spreadsheet></office:body></office:document>';
    await mountFile(page, { bytes: fods, name: '重复.fods' }, OFFICE);
    await waitForViewerEvent(page, 'load', LOAD);
    assert.equal(await page.textContent('.qvw-sheet-summary'), '200 行 x 1 列');
    assert.equal(await page.locator('table tr').count(), 200);
  });

  test('bad workbooks end in the failure notice', async () => {
    const good = await makeGridWorkbook(join(scratch.dir, 'good.xlsx'), [{ name: 'S', rows: 2, columns: 2 }]);
    const bytes = await readFile(good);
    const truncated = join(scratch.dir, 'truncated.xlsx');
    await writeFile(truncated, bytes.subarray(0, Math.floor(bytes.length / 2)));
    const broken = await replaceEntry(good, join(scratch.dir, 'broken.xlsx'), 'xl/workbook.xml', '<workbook');
    const { page } = await openViewerPage(env);
    for (const path of [truncated, broken]) {
      await show(page, path);
      assert.equal(await page.textContent('.qvw-section h3'), '表格解析失败', path);
      const paragraphs = await cellTexts(page, '.qvw-section p');
      assert.equal(paragraphs[0], '.xlsx 文件无法解析为可预览表格。');
      assert.match(paragraphs[1] ?? '', /^解析器(返回：.+|未返回具体错误信息。)$/);
    }
    await saveViewerShot(page, 'sheet-failure');
  });
});

describe('decks in a browser', () => {
  // Saved by LibreOffice from a flat ODP: three slides, a title with markup, pictures on the first and last.
  const deck = async () => officeFixture('slides.pptx');

  test('a LibreOffice deck is drawn slide by slide with its summary, text as text', async () => {
    const path = await deck();
    for (const theme of ['light', 'dark'] as const) {
      const { page } = await openViewerPage(env, { theme });
      await show(page, path);
      assert.equal(await page.locator('.qvw-pptx-viewer > [data-slide-index]').count(), 3);
      assert.equal(await page.getAttribute('.qvw-presentation-summary', 'data-slide-count'), '3');
      assert.equal(await page.getAttribute('.qvw-presentation-summary', 'data-image-count'), '2');
      const text = await page.textContent('.qvw-pptx-viewer');
      assert.ok(text?.includes('第一页 <b>不是标签</b>'), text ?? '');
      assert.equal(await page.locator('.qvw-pptx-viewer b').count(), 0);
      await saveViewerShot(page, `deck-${theme}`);
    }
  });

  test('printing a drawn deck prints each slide whole at its own size, its shapes as drawn', async () => {
    const path = await deck();
    const { page } = await openViewerPage(env);
    await page.setViewportSize({ width: 640, height: 720 });
    await mountFile(page, { path, name: 'deck.pptx' }, { ...OFFICE, toolbar: true });
    await waitForViewerEvent(page, 'load', LOAD);
    const drawn = await page.$$eval('.qvw-pptx-viewer > [data-slide-index]', (frames) =>
      frames.map((frame) => {
        const box = frame.querySelector<HTMLElement>(':scope > .slide')!;
        return { width: box.style.width, height: box.style.height, text: box.textContent, shapes: Array.from(box.children, (shape) => (shape as HTMLElement).style.cssText) };
      }),
    );
    assert.equal(drawn.length, 3);
    // The print copy is read as it is written into its frame; the dialog itself is not opened.
    const copied = page.evaluate(
      () =>
        new Promise<Array<{ frame: string[]; box: string[]; text: string | null; shapes: string[] }>>((resolve) => {
          const observer = new MutationObserver(() => {
            const frame = document.querySelector<HTMLIFrameElement>('iframe.qvw-print-frame');
            const doc = frame?.contentDocument;
            if (!frame || !doc?.body?.firstElementChild) return;
            observer.disconnect();
            frame.contentWindow!.print = () => {};
            resolve(
              Array.from(doc.querySelectorAll<HTMLElement>('.qvw-pptx-viewer > [data-slide-index]'), (slide) => {
                const box = slide.querySelector<HTMLElement>(':scope > .slide')!;
                return {
                  frame: [slide.style.width, slide.style.height],
                  box: [box.style.width, box.style.height, box.style.transform],
                  text: box.textContent,
                  shapes: Array.from(box.children, (shape) => (shape as HTMLElement).style.cssText),
                };
              }),
            );
          });
          observer.observe(document.body, { childList: true });
        }),
    );
    await page.locator('[data-qvw-toolbar-item="print"]').click();
    const printed = await copied;
    assert.equal(printed.length, drawn.length);
    printed.forEach((slide, i) => {
      // Printed in whole pixels.
      const size = [drawn[i].width, drawn[i].height].map((value) => `${Math.round(parseFloat(value))}px`);
      assert.deepEqual(slide.frame, size, `slide ${i + 1}`);
      assert.deepEqual(slide.box, [...size, 'none'], `slide ${i + 1}`);
      assert.equal(slide.text, drawn[i].text, `slide ${i + 1}`);
      assert.deepEqual(slide.shapes, drawn[i].shapes, `slide ${i + 1}: the shapes are untouched`);
    });
  });

  test('a slide wider than the view is scaled to its width, never above 100 %, and zooms to its right edge', async () => {
    const path = await deck();
    const { page } = await openViewerPage(env);
    // Narrower than a slide (LibreOffice's default is 28 cm, some 1,058 px), as the preview sheet is.
    await page.setViewportSize({ width: 640, height: 720 });
    await mountFile(page, { path, name: 'deck.pptx' }, { ...OFFICE, toolbar: true });
    await waitForViewerEvent(page, 'load', LOAD);
    const boxes = () =>
      page.locator('.qvw-pptx-viewer').evaluate((viewer) => {
        const view = viewer.getBoundingClientRect();
        return Array.from(viewer.querySelectorAll(':scope > [data-slide-index]'), (frame) => {
          const outer = frame.getBoundingClientRect();
          const drawn = frame.firstElementChild!.getBoundingClientRect();
          return { left: outer.left - view.left, right: view.right - outer.right, width: outer.width, drawn: drawn.width, natural: (frame.firstElementChild as HTMLElement).offsetWidth, viewWidth: view.width };
        });
      });
    for (const box of await boxes()) {
      // The whole slide shows, scaled: inside the view, as wide as it, drawn as wide as its frame.
      assert.ok(box.natural > box.viewWidth, JSON.stringify(box));
      assert.ok(box.left >= -0.5 && box.right >= -0.5, JSON.stringify(box));
      assert.ok(Math.abs(box.width - box.viewWidth) <= 1, JSON.stringify(box));
      assert.ok(Math.abs(box.drawn - box.width) <= 1, JSON.stringify(box));
    }
    await saveViewerShot(page, 'deck-fit-narrow');

    // Zoomed in, the slide is wider than the view, which scrolls (the office panel does) from its
    // left edge to its right one.
    await page.locator('[data-qvw-toolbar-item="zoom-in"]').click();
    const reach = await page.locator('.qvw-office').evaluate((panel) => {
      const frame = panel.querySelector('.qvw-pptx-viewer > [data-slide-index]')!;
      const start = frame.getBoundingClientRect().left - panel.getBoundingClientRect().left;
      panel.scrollLeft = panel.scrollWidth;
      return { start, width: frame.getBoundingClientRect().width, frameRight: frame.getBoundingClientRect().right, viewRight: panel.getBoundingClientRect().right };
    });
    assert.ok(reach.start >= 0 && reach.frameRight <= reach.viewRight + 0.5 && reach.width > 640, JSON.stringify(reach));

    // Wider than a slide: drawn at its own size, not enlarged.
    await page.setViewportSize({ width: 1600, height: 900 });
    await mountFile(page, { path, name: 'deck.pptx' }, OFFICE);
    await waitForViewerEvent(page, 'load', LOAD);
    for (const box of await boxes()) assert.ok(Math.abs(box.width - box.natural) <= 1 && box.width < box.viewWidth, JSON.stringify(box));
  });

  test('the outline stands in when drawing runs out of time, and late slides never land', async () => {
    const path = await deck();
    const { context, page } = await openViewerPage(env);
    await context.addInitScript(() => {
      (window as { __QVW_PPTX_RENDER_TIMEOUT_MS__?: number }).__QVW_PPTX_RENDER_TIMEOUT_MS__ = 1;
    });
    await page.reload();
    await page.waitForFunction(() => window.__viewerChecks !== undefined);
    await show(page, path);
    // Each slide's first text is its title (LibreOffice may split the first line into runs).
    const titles = await cellTexts(page, '.qvw-pptx-viewer article.qvw-slide h4');
    assert.equal(titles.length, 3);
    assert.ok(titles[0]?.startsWith('第一页'), titles[0] ?? '');
    assert.deepEqual(titles.slice(1), ['第二页', '第三页']);
    assert.deepEqual(await cellTexts(page, '.qvw-pptx-viewer article.qvw-slide:nth-child(2) p'), ['第二页', '内容']);
    assert.equal(await page.locator('.qvw-pptx-viewer b').count(), 0);
    // The library goes on drawing into a container that never moves in: wait for the page to go
    // quiet and check again.
    await page.waitForLoadState('networkidle');
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await page.locator('.qvw-pptx-viewer > div[data-slide-index]').count(), 0);
    assert.equal(await page.locator('.qvw-pptx-viewer article.qvw-slide').count(), 3);
    await saveViewerShot(page, 'deck-outline');
  });

  test('a deck with a broken picture still shows its slides', async () => {
    const broken = await replaceEntry(await deck(), join(await folder('deck-broken'), 'broken.pptx'), 'ppt/media/image1.png', 'not a picture');
    const { page } = await openViewerPage(env);
    await show(page, broken);
    assert.equal(await page.locator('.qvw-pptx-viewer > [data-slide-index]').count(), 3);
  });

  test('a file that is no package ends in the failure text', async () => {
    const { page } = await openViewerPage(env);
    await mountFile(page, { bytes: 'this is not a presentation', name: '坏的.pptx' }, OFFICE);
    await waitForViewerEvent(page, 'load', LOAD);
    assert.equal(await page.textContent('.qvw-pptx-viewer'), 'PPTX 渲染失败，请检查文件是否损坏。');
  });
});
