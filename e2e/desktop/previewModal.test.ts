// The preview modal inside the program, on the preview check page: a previewed HTML file whose
// script (web/checks/bridgeProbe.js) tries every way to the shell's bridge gets nowhere, and "用默认应用打开" writes the
// temporary copy and hands it to the opener.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pageFile } from '../support/preview.ts';
import { endInProgram, type PageProfile } from './support/checks.ts';
import type { Driven } from './support/desktop.ts';
import { openPreviewInProgram } from './support/previewPage.ts';
import { waitFor, type Session } from './support/webdriver.ts';

const MIB = 1024 * 1024;
const DOCX = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

let profile: PageProfile;
let driven: Driven;
let session: Session;
let tempRoot: string;

before(async () => {
  ({ profile, driven, session } = await openPreviewInProgram());
  // The shell's own temporary folder, inside the profile's system one.
  tempRoot = join(profile.tmp, `vyt-${process.getuid!()}`);
});
after(async () => {
  await endInProgram(driven, profile);
});

const mount = (props: Record<string, unknown>) => session.execute('window.__previewChecks.modal(arguments[0]);', props);

describe('the preview modal in the program', () => {
  test('an HTML file\'s script reaches nothing of the shell', async () => {
    const target = join(tempRoot, 'bridge-probe.txt');
    // The page's policy, which the frame's document inherits, admits the application's own scripts
    // only; the check page ships one that tries the bridge (web/checks/bridgeProbe.js).
    const scriptUrl = await session.execute<string>(`
      window.__frameReports = [];
      window.addEventListener('message', (e) => window.__frameReports.push(e.data));
      return window.__previewChecks.bridgeProbeUrl;`);
    const html = `<!doctype html><html><head><meta charset="utf-8"></head><body data-target="${target}"><h1>预览页</h1><script src="${scriptUrl}"></script></body></html>`;
    await mount({ filename: 'probe.html', mimeType: 'text/html', previewBlob: await pageFile({ bytes: html, name: 'probe.html', type: 'text/html' }) });

    const { report } = await waitFor('the frame\'s report', () => session.execute<{ report: Record<string, string> } | false>(
      'return window.__frameReports.find((r) => r && r.kind === "bridge-probe") || false;'), 30000);
    for (const [attempt, outcome] of Object.entries(report)) {
      assert.match(outcome, /^refused:/, `${attempt}: ${outcome}`);
    }
    assert.deepEqual(Object.keys(report).sort(), ['ownHandler', 'ownHandlerWithKey', 'parentHandler', 'parentMarker', 'topMarker']);
    assert.equal(existsSync(target), false, 'nothing was written');
    assert.equal(await session.execute<string>('return document.querySelector(".file-preview-html").getAttribute("sandbox");'),
      'allow-scripts allow-forms allow-modals');
  });

  test('"用默认应用打开" writes the temporary copy and hands its path to the opener', async () => {
    const bytes = new Uint8Array(3000).map((_, i) => (i * 31) % 256);
    await mount({
      filename: '季度报告:终稿.docx',
      mimeType: DOCX,
      fileSize: 50 * MIB,
      previewBlob: await pageFile({ bytes, name: 'any.docx', type: DOCX }),
    });
    // The sheet slides in: a click on the moving button can land beside it without an error, and
    // clicking again could open a second copy, so the one click waits until the sheet has arrived.
    await waitFor('the sheet in place', () => session.execute<boolean>(
      'const s = document.querySelector(".file-preview-modal"); return !!s && s.getAnimations().every((a) => a.playState !== "running");'));
    await session.click(await session.findXPath("//button[normalize-space()='用默认应用打开']"));
    const [path] = await waitFor('the opener\'s call', () => (profile.opened().length > 0 ? profile.opened() : undefined), 30000);
    const folder = join(tempRoot, 'vyt-preview');
    assert.match(path!, new RegExp(`^${folder}/岚序预览_[0-9a-z]+_季度报告_终稿\\.docx$`));
    assert.deepEqual(new Uint8Array(readFileSync(path!)), bytes);
    assert.deepEqual(readdirSync(folder), [path!.slice(folder.length + 1)]);
  });
});
