// The preview engine's core in Chromium, through the check page of the test build: the fallback
// card, the toolbar over a queue, search in a real layout, the themes and printing.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { mountFile, mountFiles, openViewerPage, saveViewerShot, viewerEvents, waitForViewerEvent } from '../support/viewer.ts';

const env = useEnv({ resetEach: false });

const toolbarTexts = (page: Page) =>
  page.$$eval('.qvw-toolbar > *', (items) =>
    items.map((item) => (item instanceof HTMLInputElement || item.querySelector('input') ? '[search]' : item.textContent ?? '')),
  );

const fallbackRows = (page: Page) =>
  page.$$eval('.qvw-fallback-meta dt', (terms) => terms.map((term) => [term.textContent, term.nextElementSibling?.textContent]));

describe('viewer core in a browser', () => {
  test('an unknown file gets the fallback card', async () => {
    const { page } = await openViewerPage(env);
    await mountFile(page, { bytes: new Uint8Array(2048).fill(7), name: 'model.xyz' });
    await waitForViewerEvent(page, 'load');
    assert.deepEqual(
      (await viewerEvents(page)).map((event) => event.type),
      ['unsupported', 'load'],
    );
    assert.equal(await page.textContent('.qvw-fallback strong'), '当前文件暂不支持在线预览');
    assert.deepEqual(await fallbackRows(page), [
      ['文件', 'model.xyz'],
      ['格式', '.xyz'],
      ['MIME', '未声明'],
      ['大小', '2.0 KB'],
      ['来源', '本地/内存文件'],
    ]);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('.qvw-fallback a')]);
    assert.equal(download.suggestedFilename(), 'model.xyz');
    assert.equal(statSync((await download.path())!).size, 2048);
    // The card sits in the middle of the viewport.
    const card = (await page.locator('.qvw-fallback').boundingBox())!;
    const viewport = (await page.locator('.qvw-viewport').boundingBox())!;
    assert.ok(Math.abs(card.x + card.width / 2 - (viewport.x + viewport.width / 2)) < 2);
    assert.ok(Math.abs(card.y + card.height / 2 - (viewport.y + viewport.height / 2)) < 2);
  });

  test('the toolbar moves through three files and tells the position', async () => {
    const { page } = await openViewerPage(env);
    const files = ['一.dat', '二.dat', '三.dat'].map((name) => ({ bytes: `content of ${name}`, name }));
    await mountFiles(page, files, { toolbar: true });
    await waitForViewerEvent(page, 'load');
    assert.deepEqual(await toolbarTexts(page), [
      '上一个', '下一个', '1 / 3', '-', '+', '100%', '旋转', '下载', '全屏', '打印', '[search]',
    ]);
    const button = (label: string) => page.locator('.qvw-toolbar button', { hasText: label }).first();
    assert.equal(await button('上一个').isDisabled(), true);
    // The fallback card takes no commands.
    for (const label of ['-', '+', '100%', '旋转']) assert.equal(await button(label).isDisabled(), true, label);

    for (const [at, name] of [[2, '二.dat'], [3, '三.dat']] as const) {
      await button('下一个').click();
      await page.waitForFunction((text) => document.querySelector('.qvw-toolbar-queue')?.textContent === text, `${at} / 3`);
      await page.waitForFunction((shown) => document.querySelector('.qvw-fallback dd')?.textContent === shown, name);
    }
    assert.equal(await button('下一个').isDisabled(), true);
    assert.equal(await button('上一个').isDisabled(), false);
    await button('上一个').click();
    await page.waitForFunction(() => document.querySelector('.qvw-toolbar-queue')?.textContent === '2 / 3');
    const [download] = await Promise.all([page.waitForEvent('download'), button('下载').click()]);
    assert.equal(download.suggestedFilename(), '二.dat');
  });

  test('search marks only the text a reader sees and scrolls to the first match', async () => {
    const { page } = await openViewerPage(env);
    await page.evaluate(() => {
      window.__viewerChecks.mount({
        file: { base64: btoa('x'), name: 'layout.bin' },
        toolbar: { search: true, download: false, fullscreen: false },
        fallback: 'custom',
        renderFallback(context: { viewport: HTMLElement }) {
          const doc = document.createElement('div');
          doc.innerHTML = `
            <style>.collapsed { display: none; }</style>
            <p hidden>needle in a hidden paragraph</p>
            <div aria-hidden="true"><p>needle in a summary for machines</p></div>
            <p class="collapsed">needle in a collapsed block</p>
            <div style="height: 1500px">top filler</div>
            <pre><span data-qvw-search-skip>needle 1</span><code id="first">the first Needle a reader sees</code></pre>
            <div style="height: 800px">filler</div>
            <p>and a last NEEDLE</p>`;
          context.viewport.append(doc);
          // Method syntax: an arrow property would be wrapped in a helper the page lacks.
          return {
            destroy() {
              doc.remove();
            },
          };
        },
      });
    });
    await waitForViewerEvent(page, 'load');
    await page.fill('.qvw-toolbar-search input', 'needle');
    await page.waitForFunction(() => document.querySelector('.qvw-toolbar-search-count')?.textContent === '2');
    assert.deepEqual(await page.$$eval('mark.qvw-search-match', (marks) => marks.map((mark) => mark.textContent)), ['Needle', 'NEEDLE']);
    assert.equal(await page.$eval('mark.qvw-search-match', (mark) => mark.parentElement?.id), 'first');
    // The first mark was scrolled into the middle of the viewport.
    const mark = (await page.locator('mark.qvw-search-match').first().boundingBox())!;
    const viewport = (await page.locator('.qvw-viewport').boundingBox())!;
    assert.ok(mark.y > viewport.y && mark.y + mark.height < viewport.y + viewport.height, `mark at ${mark.y}`);
    const background = await page.$eval('mark.qvw-search-match', (node) => getComputedStyle(node).backgroundColor);
    assert.equal(background, 'rgb(253, 230, 138)');
    await page.fill('.qvw-toolbar-search input', '');
    await page.waitForFunction(() => document.querySelectorAll('mark.qvw-search-match').length === 0);
    assert.equal(await page.textContent('#first'), 'the first Needle a reader sees');
    assert.equal(await page.textContent('.qvw-toolbar-search-count'), '');
  });

  for (const [theme, className, background, surface] of [
    ['light', 'qvw-theme-light', 'rgb(243, 244, 246)', 'rgb(255, 255, 255)'],
    ['dark', 'qvw-theme-dark', 'rgb(17, 24, 39)', 'rgb(31, 41, 55)'],
  ] as const) {
    test(`the ${theme} theme colours the viewer`, async () => {
      const { page } = await openViewerPage(env, { theme });
      await mountFiles(page, [{ bytes: 'a', name: 'first.unknown' }, { bytes: 'b', name: 'second' }], { toolbar: true });
      await waitForViewerEvent(page, 'load');
      const seen = await page.$eval('#viewer', (root) => ({
        classes: Array.from(root.classList),
        background: getComputedStyle(root).backgroundColor,
        card: getComputedStyle(root.querySelector('.qvw-fallback')!).backgroundColor,
        toolbar: getComputedStyle(root.querySelector('.qvw-toolbar')!).backgroundColor,
      }));
      assert.ok(seen.classes.includes('qvw-root') && seen.classes.includes(className), seen.classes.join(' '));
      assert.equal(seen.background, background);
      assert.equal(seen.card, surface);
      assert.equal(seen.toolbar, surface);
      await saveViewerShot(page, `core-fallback-${theme}`);
    });
  }

  test('printing copies the viewport into a hidden frame and prints it once', async () => {
    const { page } = await openViewerPage(env);
    await page.evaluate(() => {
      const w = window as unknown as { __prints: string[]; __frames: number };
      w.__prints = [];
      w.__frames = 0;
      new MutationObserver((records) => {
        for (const record of records) {
          for (const node of Array.from(record.addedNodes)) {
            if (!(node instanceof HTMLIFrameElement) || !node.classList.contains('qvw-print-frame')) continue;
            w.__frames += 1;
            const view = node.contentWindow!;
            view.print = () => {
              const doc = node.contentDocument!;
              w.__prints.push(`${doc.title}|${doc.querySelector('.qvw-print-root.qvw-root')?.textContent?.includes('print-me.zzz')}`);
            };
          }
        }
      }).observe(document.body, { childList: true });
    });
    await mountFile(page, { bytes: 'x', name: 'print-me.zzz' }, { toolbar: { print: true } });
    await waitForViewerEvent(page, 'load');
    await page.click('.qvw-toolbar button:has-text("打印")');
    await page.waitForFunction(() => (window as unknown as { __prints: string[] }).__prints.length > 0);
    // The frame goes away after a second.
    await page.waitForFunction(() => document.querySelector('.qvw-print-frame') === null);
    const outcome = await page.evaluate(() => {
      const w = window as unknown as { __prints: string[]; __frames: number };
      return { prints: w.__prints, frames: w.__frames };
    });
    assert.deepEqual(outcome, { prints: ['打印预览|true'], frames: 1 });
  });
});
