// The microphone that meetings use is the application page's alone: a previewed HTML file, shown
// in the preview modal's sandboxed frame of an opaque origin, asks for it and is refused.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pageFile } from '../support/preview.ts';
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

describe('the microphone and a previewed page', () => {
  test('a previewed HTML file asking for the microphone is refused', async () => {
    const scriptUrl = await session.execute<string>(`
      window.__frameReports = [];
      window.addEventListener('message', (e) => window.__frameReports.push(e.data));
      return window.__previewChecks.micProbeUrl;`);
    const html = `<!doctype html><html><head><meta charset="utf-8"></head><body><h1>预览页</h1><script src="${scriptUrl}"></script></body></html>`;
    await session.execute('window.__previewChecks.modal(arguments[0]);', {
      filename: 'mic.html',
      mimeType: 'text/html',
      previewBlob: await pageFile({ bytes: html, name: 'mic.html', type: 'text/html' }),
    });
    const report = await waitFor('the frame\'s report', () => session.execute<{ outcome: string } | false>(
      'return window.__frameReports.find((r) => r && r.kind === "mic-probe") || false;'), 30000);
    assert.equal(report.outcome, 'NotAllowedError');
  });
});
