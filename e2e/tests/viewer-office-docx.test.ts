// The DOCX renderer in Chromium, through the check page's office plug-in, with documents made at
// test time by python3-docx and hand-zipped WordprocessingML (e2e/support/make_docx.py), and one
// LibreOffice saved, committed in e2e/fixtures/office/ (e2e/support/makeOfficeFixtures.ts).
import { after, describe, test, type TestContext } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import type { Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { officeFixture } from '../support/officeFiles.ts';
import { mountFile, openViewerPage, saveViewerShot, waitForViewerEvent } from '../support/viewer.ts';

const run = promisify(execFile);
const MAKE = fileURLToPath(new URL('../support/make_docx.py', import.meta.url));
const DOCX_TYPE = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
const UNREADABLE = 'DOCX 内容解析失败，文件可能已损坏或不是有效的 DOCX。';
// Generous: a loaded machine makes a render slow, not wrong.
const RENDER_DEADLINE = 60_000;

let dir: string;
// The office plug-in registers itself on the check page; until it has, there is nothing to drive.
let officeOnCheckPage = false;
const file = (name: string) => join(dir, name);
const make = (kind: string, out: string, ...args: string[]) => run('/usr/bin/python3', [MAKE, kind, file(out), ...args]);

const env = useEnv({
  resetEach: false,
  // Whether the check page has the office plug-in, and the documents to show.
  afterStart: async (started) => {
    const { context, page } = await openViewerPage(started);
    officeOnCheckPage = (await page.evaluate(() => window.__viewerChecks.plugins)).includes('office');
    await context.close();
    dir = await mkdtemp(join(tmpdir(), 'viewer-docx-'));
    if (!officeOnCheckPage) return;
    await Promise.all([
      make('letter', 'letter.docx'),
      make('altchunk', 'altchunk.docx'),
      make('resume', 'resume.docx'),
      make('resume', 'resume-two-pages.docx', '2'),
      make('encrypted', 'encrypted.docx'),
      make('bomb', 'bomb.docx'),
      make('huge', 'huge.docx', '1000000'),
      // LibreOffice saves frames as text boxes, each as a drawing and as its VML copy.
      copyFile(officeFixture('frames.docx'), file('frames.docx')),
    ]);
    await Promise.all([
      make('truncated', 'truncated.docx', file('letter.docx')),
      make('lying-size', 'lying-size.docx', file('letter.docx')),
      make('broken-settings', 'broken-settings.docx', file('letter.docx')),
      make('crafted-styles', 'crafted-styles.docx', file('letter.docx')),
    ]);
  },
});
after(async () => {
  if (dir) await rm(dir, { recursive: true, force: true });
});

/** Skips the test (saying why) while the check page has no office plug-in. */
function needsOffice(t: TestContext): boolean {
  if (!officeOnCheckPage) t.skip('the check page has no office plug-in registered');
  return officeOnCheckPage;
}

async function show(name: string, options: { theme?: 'light' | 'dark'; toolbar?: boolean } = {}): Promise<Page> {
  const { page } = await openViewerPage(env, { theme: options.theme });
  await mountFile(page, { path: file(name), name, type: DOCX_TYPE }, { plugins: ['office'], toolbar: options.toolbar ?? false });
  await waitForViewerEvent(page, 'load', { timeout: RENDER_DEADLINE });
  await page.waitForSelector('.qvw-docx-document:not(.qvw-docx-measuring)', { timeout: RENDER_DEADLINE });
  return page;
}

const articleParagraphs = (page: Page) =>
  page.$$eval('.qvw-docx-document article.qvw-document > p', (items) => items.map((item) => item.textContent));

describe('DOCX pages', () => {
  test('a letter from python3-docx shows as pages with its heading, table, picture and safe links', async (t) => {
    if (!needsOffice(t)) return;
    const page = await show('letter.docx');
    await page.waitForSelector('.qvw-docx-page-frame > section.qvw-docx');
    const text = await page.textContent('.qvw-docx-wrapper');
    assert.match(text ?? '', /项目进展报告/);
    assert.match(text ?? '', /此致敬礼。/);
    assert.equal(await page.locator('section.qvw-docx table td').count(), 9);
    assert.match((await page.getAttribute('section.qvw-docx img', 'src')) ?? '', /^data:image\/png;base64,/);
    const links = await page.$$eval('section.qvw-docx a', (items) =>
      items.map((a) => [a.textContent, a.getAttribute('href'), a.getAttribute('target')]),
    );
    assert.deepEqual(links, [
      ['项目主页', 'https://example.com/project', '_blank'],
      ['发邮件', 'mailto:team@example.com', '_blank'],
      ['危险链接', null, null],
      ['本地文件', null, null],
    ]);
    await saveViewerShot(page, 'docx-letter-light');
    // The document's styles stand in the page's head while it is shown, and go with the viewer.
    assert.equal(await page.locator('head > .qvw-docx-style-container').count(), 1);
    await mountFile(page, { bytes: 'next file', name: 'next.dat' }, { plugins: [] });
    await waitForViewerEvent(page, 'load');
    assert.equal(await page.locator('head > .qvw-docx-style-container').count(), 0);
  });

  test('pages fit the panel width, never above 1 and never below 0.35, and follow the office zoom', async (t) => {
    if (!needsOffice(t)) return;
    const page = await show('letter.docx', { toolbar: true, theme: 'dark' });
    const scale = () => page.$eval('.qvw-docx-wrapper', (w) => Number(getComputedStyle(w).getPropertyValue('--qvw-docx-scale')));
    const frame = () => page.$eval('.qvw-docx-page-frame', (f) => ({ width: f.getBoundingClientRect().width, height: f.getBoundingClientRect().height }));
    assert.equal(await scale(), 1);
    const unzoomed = await frame();
    await page.locator('.qvw-toolbar button', { hasText: '+' }).first().click();
    await page.waitForFunction((height) => document.querySelector('.qvw-docx-page-frame')!.getBoundingClientRect().height > height, unzoomed.height);
    const zoomed = await frame();
    assert.ok(Math.abs(zoomed.height / unzoomed.height - 1.12) < 0.01, `${zoomed.height} / ${unzoomed.height}`);
    assert.ok(zoomed.width > unzoomed.width);
    await page.locator('.qvw-toolbar button', { hasText: '112%' }).first().click();
    await page.waitForFunction((height) => document.querySelector('.qvw-docx-page-frame')!.getBoundingClientRect().height === height, unzoomed.height);
    await page.setViewportSize({ width: 500, height: 680 });
    await page.waitForFunction(() => Number(getComputedStyle(document.querySelector('.qvw-docx-wrapper')!).getPropertyValue('--qvw-docx-scale')) < 1);
    const fitted = await scale();
    assert.ok(fitted > 0.35 && fitted < 1, `scale ${fitted}`);
    assert.ok((await frame()).width <= 500);
    await saveViewerShot(page, 'docx-letter-dark-narrow');
    // Zoomed wider than the panel, the page is drawn whole: it starts at the panel's left edge and
    // the panel scrolls to its right edge.
    for (let i = 0; i < 4; i += 1) await page.locator('[data-qvw-toolbar-item="zoom-in"]').click();
    await page.waitForFunction(() => document.querySelector('.qvw-docx-page-frame')!.getBoundingClientRect().width > 500);
    const reach = await page.locator('.qvw-office').evaluate((panel) => {
      const pageFrame = panel.querySelector<HTMLElement>('.qvw-docx-page-frame')!;
      const wrapper = panel.querySelector<HTMLElement>('.qvw-docx-wrapper')!;
      const style = getComputedStyle(wrapper);
      const expected =
        parseFloat(style.getPropertyValue('--qvw-docx-page-width')) *
        Number(style.getPropertyValue('--qvw-docx-scale')) *
        Number(getComputedStyle(panel).getPropertyValue('--qvw-office-zoom'));
      const start = pageFrame.getBoundingClientRect().left - panel.getBoundingClientRect().left;
      panel.scrollLeft = panel.scrollWidth;
      return { start, expected, width: pageFrame.getBoundingClientRect().width, frameRight: pageFrame.getBoundingClientRect().right, panelRight: panel.getBoundingClientRect().right };
    });
    assert.ok(Math.abs(reach.width - reach.expected) <= 1, JSON.stringify(reach));
    assert.ok(reach.start >= 0 && reach.frameRight <= reach.panelRight + 0.5, JSON.stringify(reach));
    await page.locator('[data-qvw-toolbar-item="zoom-reset"]').click();
    await page.setViewportSize({ width: 200, height: 680 });
    await page.waitForFunction(() => Number(getComputedStyle(document.querySelector('.qvw-docx-wrapper')!).getPropertyValue('--qvw-docx-scale')) === 0.35);
  });

  test('HTML embedded in a document shows as text and never runs', async (t) => {
    if (!needsOffice(t)) return;
    const page = await show('altchunk.docx');
    await page.waitForSelector('.qvw-docx-altchunk');
    assert.equal(await page.locator('iframe, object, embed').count(), 0);
    assert.equal(await page.textContent('.qvw-docx-altchunk'), '嵌入的标题\n嵌入的段落文字');
    assert.match((await page.textContent('.qvw-docx-wrapper')) ?? '', /嵌入内容之后的正文段落。/);
    const ran = await page.evaluate(() => ({ flag: (window as unknown as { __altchunkRan?: boolean }).__altchunkRan, title: document.title }));
    assert.equal(ran.flag, undefined);
    assert.notEqual(ran.title, 'hacked');
  });
});

describe('DOCX styles', () => {
  test('style and font names cannot add rules outside the document', async (t) => {
    if (!needsOffice(t)) return;
    const page = await show('crafted-styles.docx');
    await page.waitForSelector('.qvw-docx-wrapper');
    const seen = await page.evaluate(() => ({
      body: getComputedStyle(document.body).display,
      root: getComputedStyle(document.querySelector('.qvw-root')!).visibility,
      heading: getComputedStyle(document.querySelector('.qvw-docx-wrapper p.qvw-docx_heading1 span')!).color,
    }));
    assert.equal(seen.body, 'block');
    assert.equal(seen.root, 'visible');
    // The document's own styles still apply: the heading keeps its colour.
    assert.notEqual(seen.heading, 'rgb(0, 0, 0)');
  });
});

describe('DOCX fallbacks', () => {
  test('a document the page layout cannot read shows as converted HTML, links filtered, note hidden', async (t) => {
    if (!needsOffice(t)) return;
    const page = await show('broken-settings.docx');
    await page.waitForSelector('.qvw-docx-document article.qvw-document');
    assert.equal(await page.locator('.qvw-docx-wrapper').count(), 0);
    assert.equal(await page.locator('head > .qvw-docx-style-container').count(), 0);
    assert.equal(await page.locator('.qvw-docx-fallback-note').isHidden(), true);
    assert.equal(await page.textContent('article.qvw-document h1'), '项目进展报告');
    assert.equal(await page.locator('article.qvw-document table td').count(), 9);
    assert.match((await page.getAttribute('article.qvw-document img', 'src')) ?? '', /^data:image\/png;base64,/);
    const links = await page.$$eval('article.qvw-document a', (items) => items.map((a) => [a.textContent, a.getAttribute('href')]));
    assert.deepEqual(links, [
      ['项目主页', 'https://example.com/project'],
      ['发邮件', 'mailto:team@example.com'],
      ['危险链接', null],
      ['本地文件', null],
    ]);
    await saveViewerShot(page, 'docx-converted');
  });
});

describe('DOCX text boxes', () => {
  test('a résumé of text boxes on a dark band is rebuilt as a page with a sidebar and a main column', async (t) => {
    if (!needsOffice(t)) return;
    const page = await show('resume.docx');
    await page.waitForSelector('article.qvw-docx-textbox-page');
    assert.equal(await page.locator('.qvw-docx-wrapper').count(), 0);
    assert.equal(await page.locator('.qvw-docx-fallback-note').isHidden(), true);
    const sidebar = await page.$$eval('.qvw-docx-textbox-page-flow-sidebar h3', (items) => items.map((h) => h.textContent));
    assert.deepEqual(sidebar, ['张三', '专业技能']);
    const main = await page.textContent('.qvw-docx-textbox-page-flow-main');
    for (const text of ['求职意向：前端工程师', '教育背景', '工作经历', '主导组件库建设，服务十余个业务团队']) assert.ok(main?.includes(text), text);
    // The band's colour is drawn behind the sidebar.
    assert.equal(await page.$eval('.qvw-docx-textbox-page-flow-sidebar', (a) => getComputedStyle(a).backgroundColor), 'rgb(31, 28, 52)');
    await saveViewerShot(page, 'docx-resume-light');
  });

  test('a second band starts a second page', async (t) => {
    if (!needsOffice(t)) return;
    const page = await show('resume-two-pages.docx', { theme: 'dark' });
    await page.waitForSelector('article.qvw-docx-textbox-page');
    const pages = page.locator('article.qvw-docx-textbox-page');
    assert.equal(await pages.count(), 2);
    assert.ok(!((await pages.nth(0).textContent()) ?? '').includes('项目经验'));
    const second = pages.nth(1);
    assert.match((await second.locator('.qvw-docx-textbox-page-flow-main').textContent()) ?? '', /^项目经验2022 在线文档预览/);
    assert.match((await second.locator('.qvw-docx-textbox-page-flow-sidebar').textContent()) ?? '', /^自我评价认真负责/);
    await saveViewerShot(page, 'docx-resume-dark');
  });

  test('LibreOffice frames the layout cannot draw fall back to the text-box view, each text once', async (t) => {
    if (!needsOffice(t)) return;
    const page = await show('frames.docx');
    await page.waitForSelector('.qvw-docx-textbox-layout');
    const blocks = await page.$$eval('.qvw-docx-textbox-block', (items) => items.map((b) => b.textContent));
    assert.deepEqual(blocks, ['文本框1：第1项季度指标', '文本框2：第2项季度指标', '文本框3：第3项季度指标', '文本框4：第4项季度指标']);
    await saveViewerShot(page, 'docx-frames');
  });
});

describe('DOCX bad input', () => {
  for (const [name, why] of [
    ['truncated.docx', 'cut in half'],
    ['encrypted.docx', 'encrypted (a compound file, not a package)'],
    ['bomb.docx', 'listing an entry of 300 MB'],
    ['lying-size.docx', 'whose document part inflates past its listed size'],
  ] as const) {
    test(`a document ${why} ends in the notice`, async (t) => {
    if (!needsOffice(t)) return;
      const page = await show(name);
      await page.waitForSelector('.qvw-docx-document article.qvw-document');
      assert.deepEqual(await articleParagraphs(page), [UNREADABLE]);
    });
  }

  test('a document of a million paragraphs ends in a bounded text view with a note', async (t) => {
    if (!needsOffice(t)) return;
    const started = Date.now();
    const page = await show('huge.docx');
    const note = await page.textContent('.qvw-docx-size-note');
    assert.equal(note, '文档篇幅过大（共 1000000 段），仅显示前 5000 段文字。');
    const paragraphs = await articleParagraphs(page);
    assert.equal(paragraphs.length, 5001);
    assert.equal(paragraphs[1], '第 1 段');
    assert.equal(await page.locator('.qvw-docx-wrapper').count(), 0);
    assert.ok(Date.now() - started < RENDER_DEADLINE);
  });
});
