// The PDF preview inside the program: a Base64 PDF in the preview modal of the check page. pdf.js's
// worker and the build's character maps must work in this web view under the program's page
// policy, and the pages must be drawn lazily here as in Chromium.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { makePdf, numberedPdf, rotatedPdf } from '../support/pdfFiles.ts';
import { endInProgram, type PageProfile } from './support/checks.ts';
import type { Driven } from './support/desktop.ts';
import { openPreviewInProgram } from './support/previewPage.ts';
import { waitFor, type Session } from './support/webdriver.ts';

let profile: PageProfile;
let driven: Driven;
let session: Session;

before(async () => {
  ({ profile, driven, session } = await openPreviewInProgram());
});
after(async () => {
  await endInProgram(driven, profile);
});

/** Waits until page `n`'s canvas is finished, and tells whether it holds dark pixels (text). */
const pageInked = (n: number) =>
  waitFor(
    `page ${n} drawn`,
    () =>
      session.execute<boolean>(
        'const c = document.querySelector(`.pdf-preview-page.drawn[data-page="${arguments[0]}"] canvas`);' +
          ' if (!c) return false;' +
          ' const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;' +
          ' for (let p = 0; p < d.length; p += 4) if (d[p + 3] > 0 && d[p] < 128) return true;' +
          ' return false;',
        n,
      ),
    60000,
  );

const pagesWithCanvas = () =>
  session.execute<number[]>(
    'return Array.from(document.querySelectorAll(".pdf-preview-page")).filter((b) => b.querySelector("canvas")).map((b) => Number(b.dataset.page));',
  );

describe('the PDF preview in the program', () => {
  test('a Base64 PDF in the modal draws the pages near the view, more when scrolled, and redraws on 放大', async () => {
    await session.execute(
      'window.__previewChecks.modal({ filename: "报告.pdf", mimeType: "application/pdf", data: arguments[0] });',
      numberedPdf(20).toString('base64'),
    );
    const count = await waitFor(
      'the page count',
      () => session.execute<string | false>('const t = document.querySelector(".pdf-preview-count")?.textContent; return t || false;'),
      60000,
    );
    assert.equal(count, '20 页');
    await pageInked(1);
    assert.ok(!(await pagesWithCanvas()).includes(20), 'the last page waits until it is near');

    await session.execute('document.querySelector(`.pdf-preview-page[data-page="15"]`).scrollIntoView();');
    await pageInked(15);
    await waitFor('page 1 released', () => session.execute<boolean>('return !document.querySelector(`.pdf-preview-page[data-page="1"] canvas`);'), 60000);

    await session.execute('document.querySelector(".pdf-preview-toolbar button[aria-label=\\"放大\\"]").click();');
    const label = await session.execute<string>('return document.querySelector(".pdf-preview-zoom").textContent;');
    assert.equal(label, '120%');
    // A page drawn at 100 % stays until its redraw at 120 % replaces it: the wait is for that redraw.
    await waitFor(
      'a page drawn at 120 % (714 px wide)',
      () => session.execute<boolean>('const c = document.querySelector(".pdf-preview-page.drawn canvas"); return c !== null && c.style.width === "714px";'),
      60000,
    );
  });

  test('a PDF whose first page is turned and whose second is upright draws both, each at its own aspect', async () => {
    const A4 = { width: 595, height: 842 };
    const pdf = await rotatedPdf(
      makePdf([
        { ...A4, box: true, lines: [{ text: 'Turned page', x: 40, y: 780, size: 24 }] },
        { ...A4, box: true, lines: [{ text: 'Upright page', x: 40, y: 780, size: 24 }] },
      ]),
      { 1: 90 },
    );
    await session.execute(
      'window.__previewChecks.modal({ filename: "mixed.pdf", mimeType: "application/pdf", data: arguments[0] });',
      pdf.toString('base64'),
    );
    await waitFor('two pages', () => session.execute<boolean>('return document.querySelector(".pdf-preview-count")?.textContent === "2 页";'), 60000);
    await pageInked(1);
    await session.execute('document.querySelector(`.pdf-preview-page[data-page="2"]`).scrollIntoView();');
    await pageInked(2);
    const ratios = await session.execute<Array<{ box: number; canvas: number }>>(
      'return [1, 2].map((n) => { const b = document.querySelector(`.pdf-preview-page[data-page="${n}"]`); const c = b.querySelector("canvas");' +
        ' return { box: b.offsetWidth / b.offsetHeight, canvas: c.width / c.height }; });',
    );
    for (const [i, ratio] of [842 / 595, 595 / 842].entries()) {
      assert.ok(Math.abs(ratios[i].box - ratio) < 0.02 && Math.abs(ratios[i].canvas - ratio) < 0.02, `page ${i + 1}: ${JSON.stringify(ratios[i])}`);
    }
  });
});
