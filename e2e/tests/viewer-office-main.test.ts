// The office plug-in in the check page: documents saved by LibreOffice and packages zipped by
// hand, each through its route, and bad packages ending in the viewer's error.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { buildZip, zeroBombStream } from '../../web/test/zipBuilder.ts';
import { useEnv } from '../support/env.ts';
import { officeFixture } from '../support/officeFiles.ts';
import { mountFile, openViewerPage, waitForViewerEvent, type ViewerFileSpec } from '../support/viewer.ts';

const env = useEnv({ resetEach: false });
const made: Record<string, Uint8Array> = {};

// Documents and decks LibreOffice saved from one HTML report and one flat ODP deck, committed in
// e2e/fixtures/office/ (e2e/support/makeOfficeFixtures.ts).
before(async () => {
  for (const name of ['report.odt', 'report.rtf', 'report.doc', 'report.docx', 'deck.odp', 'deck.pptx']) {
    made[name] = await readFile(officeFixture(name));
  }
});

async function show(spec: ViewerFileSpec, theme?: 'dark'): Promise<Page> {
  const { page } = await openViewerPage(env, { theme });
  await mountFile(page, spec, { plugins: ['office'] });
  return page;
}

async function shown(spec: ViewerFileSpec): Promise<Page> {
  const page = await show(spec);
  await waitForViewerEvent(page, 'load', { timeout: 60_000 });
  return page;
}

const textsOf = (page: Page, selector: string) => page.locator(selector).allTextContents();

describe('office documents made by LibreOffice', () => {
  test('an ODT shows its Chinese paragraphs as a document', async () => {
    const page = await shown({ bytes: made['report.odt'], name: 'report.odt' });
    const paragraphs = await textsOf(page, '.qvw-office article.qvw-document p');
    assert.deepEqual(paragraphs, ['第一章 概述', '这是正文内容，包含中文与 English 混排。', 'Quarterly revenue grew by twelve percent.']);
    assert.equal(await page.locator('.qvw-office section.qvw-section h3').isHidden(), true);
  });

  test('the toolbar zooms a document view in steps and offers no rotation', async () => {
    const { page } = await openViewerPage(env);
    await mountFile(page, { bytes: made['report.odt'], name: 'report.odt' }, { plugins: ['office'], toolbar: true });
    await waitForViewerEvent(page, 'load', { timeout: 60_000 });
    const zoom = () => page.locator('.qvw-office').evaluate((panel) => (panel as HTMLElement).style.getPropertyValue('--qvw-office-zoom'));
    const fontSize = () => page.locator('.qvw-office article.qvw-document').evaluate((article) => getComputedStyle(article).fontSize);
    assert.equal(await zoom(), '1');
    assert.equal(await fontSize(), '14px');
    await page.locator('[data-qvw-toolbar-item="zoom-in"]').click();
    await page.locator('[data-qvw-toolbar-item="zoom-in"]').click();
    assert.equal(await zoom(), '1.24');
    assert.equal(await fontSize(), '17.36px');
    assert.equal(await page.locator('[data-qvw-toolbar-item="rotate-right"]').isDisabled(), true);
    await page.locator('[data-qvw-toolbar-item="zoom-reset"]').click();
    assert.equal(await zoom(), '1');
  });

  test('an RTF in Chinese shows its text, not its tables', async () => {
    const page = await shown({ bytes: made['report.rtf'], name: 'report.rtf' });
    const text = (await page.locator('.qvw-office pre.qvw-text-block').textContent()) ?? '';
    assert.match(text, /^第一章 概述\n/);
    assert.match(text, /这是正文内容，包含中文与 English 混排。/);
    assert.doesNotMatch(text, /Times New Roman|Heading 1|Normal/);
  });

  test('an ODP shows its slides, its picture under page 1 and a hidden summary', async () => {
    const page = await shown({ bytes: made['deck.odp'], name: 'deck.odp' });
    const slides = page.locator('.qvw-office .qvw-slide');
    // LibreOffice gives each page a notes page whose thumbnail starts a piece of its own.
    const titles = await page.locator('.qvw-office section.qvw-section h3').allTextContents();
    assert.deepEqual(titles, ['ODP 演示文稿 1', 'ODP 演示文稿 2', 'ODP 演示文稿 3', 'ODP 演示文稿 4']);
    const paragraphs = await slides.evaluateAll((all) => all.map((slide) => Array.from(slide.querySelectorAll('p'), (p) => p.textContent)));
    assert.deepEqual(paragraphs, [['年度汇报'], ['这一页没有可提取文本。'], ['第二页 Agenda'], ['这一页没有可提取文本。']]);
    assert.equal(await slides.nth(0).locator('figure.qvw-slide-image img').count(), 1);
    assert.equal(await page.locator('.qvw-office figure').count(), 1);
    const width = await slides.nth(0).locator('img').evaluate((image) => (image as HTMLImageElement).naturalWidth);
    assert.ok(width > 0, 'the picture decodes');
    assert.equal(await page.locator('.qvw-presentation-summary').isHidden(), true);
  });

  test('a Word 97 file shows the legacy notice with its fingerprint and its text', async () => {
    for (const [name, key] of [['report.doc', '.doc'], ['report.wps', '.wps']]) {
      const page = await shown({ bytes: made['report.doc'], name });
      const notice = page.locator('.qvw-office .qvw-office-conversion');
      assert.equal(await notice.locator('p strong').first().textContent(), key);
      const meta = await textsOf(page, '.qvw-office-binary-meta dd');
      assert.equal(meta[0], 'Word 二进制文件格式');
      assert.equal(meta[1], '检测到 OLE Compound File 签名');
      assert.ok((await textsOf(page, '.qvw-office-binary-fragments p')).includes('Quarterly revenue grew by twelve percent.'));
    }
  });

  test('packages renamed to a legacy or WPS extension go to the renderer of what they are', async () => {
    for (const [source, name, selector] of [
      ['report.docx', 'report.doc', '.qvw-docx-document'],
      ['report.docx', 'report.wps', '.qvw-docx-document'],
      ['deck.pptx', 'deck.dps', '.qvw-pptx-viewer'],
      ['deck.pptx', 'deck.ppt', '.qvw-pptx-viewer'],
    ]) {
      const page = await shown({ bytes: made[source], name });
      assert.equal(await page.locator(`.qvw-office ${selector}`).count(), 1, `${name} shows ${selector}`);
      assert.equal(await page.locator('.qvw-office-conversion').count(), 0);
    }
  });

  test('an ODT renamed to .wps is probed and shown as the document it is', async () => {
    const page = await shown({ bytes: made['report.odt'], name: 'renamed.wps' });
    assert.equal(await page.locator('.qvw-office section h3').first().textContent(), 'WPS 文档');
    assert.ok((await textsOf(page, '.qvw-office article.qvw-document p')).includes('第一章 概述'));
  });
});

describe('packages zipped by hand', () => {
  test('an iWork package shows its structure and the metadata of its property list', async () => {
    const plist =
      '<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>Title</key><string>预算 2025</string>' +
      '<key>Authors</key><array><string>张三</string></array><key>Keywords</key><string>财务;预算</string></dict></plist>';
    const bytes = buildZip([
      { name: 'Index/Document.iwa', data: new Uint8Array([1, 2, 3]) },
      { name: 'Metadata/Properties.plist', data: plist },
      { name: 'preview.jpg', data: new Uint8Array([255, 216, 255]) },
    ]);
    const page = await shown({ bytes: new Uint8Array(bytes), name: 'budget.numbers' });
    assert.equal(await page.locator('.qvw-office section h3').textContent(), 'Office 包结构预览');
    const rows = await page.locator('.qvw-iwork-meta-grid .qvw-meta-row').evaluateAll((rows) =>
      rows.map((row) => `${row.querySelector('span')?.textContent}=${row.querySelector('strong')?.textContent}`),
    );
    assert.deepEqual(rows, ['标题=预算 2025', '作者=张三', '关键词=财务, 预算']);
    assert.deepEqual(await textsOf(page, '.qvw-office-package-list li'), ['Index/Document.iwa', 'Metadata/Properties.plist', 'preview.jpg']);
  });

  test('a ZIP without standard entries behind .key shows the package note', async () => {
    const page = await shown({ bytes: new Uint8Array(buildZip([{ name: 'data/blob.bin', data: 'x' }])), name: 'old.key' });
    assert.match((await page.locator('.qvw-office-package-note').textContent()) ?? '', /^\.key 检测到 ZIP 包结构/);
  });

  test('a file with an unknown extension and an office type ends in the basic notice', async () => {
    const page = await shown({ bytes: 'plain bytes', name: 'data.bin', type: 'application/msword' });
    assert.equal(await page.locator('.qvw-office section h3').textContent(), 'Office 基础预览');
    assert.equal(await page.locator('.qvw-office section p strong').textContent(), '.bin');
  });
});

describe('bad packages end in the viewer error, never a hang', () => {
  const gigabyte = zeroBombStream(1024 * 1024 * 1024);
  const cases: Array<[string, () => Promise<Uint8Array> | Uint8Array, string, RegExp]> = [
    ['a bomb whose listed size is its real one', () => new Uint8Array(buildZip([{ name: 'content.xml', data: gigabyte, raw: true, listedSize: 1024 * 1024 * 1024 }])), 'bomb.odt', /超过单个文件的预览上限/],
    ['a bomb whose listed size lies', () => new Uint8Array(buildZip([{ name: 'content.xml', data: gigabyte, raw: true, listedSize: 4096 }])), 'bomb.odt', /登记的大小/],
    ['a bomb renamed to .doc', () => new Uint8Array(buildZip([{ name: 'word/document.xml', data: gigabyte, raw: true, listedSize: 1024 * 1024 * 1024 }])), 'bomb.doc', /预览上限/],
    ['a truncated ODT', () => made['report.odt'].subarray(0, made['report.odt'].length >> 1), 'cut.odt', /ZIP archive/],
    ['an ODP that is no ZIP archive', () => new TextEncoder().encode('not a package'), 'fake.odp', /ZIP archive/],
    [
      'an ODT whose content is damaged',
      () => new Uint8Array(buildZip([{ name: 'content.xml', data: new Uint8Array([0xff, 0xff, 0xff, 0xff, 0xff]), raw: true, listedSize: 100 }])),
      'broken.odt',
      /./,
    ],
  ];
  for (const [label, bytes, name, message] of cases) {
    test(label, async () => {
      const page = await show({ bytes: await bytes(), name });
      const error = await waitForViewerEvent(page, 'error', { timeout: 60_000 });
      assert.match(error.message ?? '', message);
      assert.equal(await page.locator('.qvw-office').count(), 0);
    });
  }
});
