// PDFs, code and a Word document inside the program, on the viewer's check page: pdf.js's worker,
// character maps and text extraction, the highlighter and the DOCX libraries must all work in this
// web view under the program's page policy, not only in Chromium.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { makePdf, numberedPdf } from '../support/pdfFiles.ts';
import { endInProgram, type PageProfile } from './support/checks.ts';
import { Screen, type Driven } from './support/desktop.ts';
import { openViewerInProgram } from './support/viewerPage.ts';
import { waitFor, type Session } from './support/webdriver.ts';

const run = promisify(execFile);
const MAKE_DOCX = fileURLToPath(new URL('../support/make_docx.py', import.meta.url));

let dir: string;
let profile: PageProfile;
let driven: Driven;
let session: Session;

before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'viewer-documents-desktop-'));
  await run('/usr/bin/python3', [MAKE_DOCX, 'letter', join(dir, 'letter.docx')]);
  ({ profile, driven, session } = await openViewerInProgram());
});
after(async () => {
  await endInProgram(driven, profile);
  if (dir) await rm(dir, { recursive: true, force: true });
});

async function mount(bytes: Uint8Array, name: string, options: Record<string, unknown> = {}): Promise<void> {
  const base64 = Buffer.from(bytes).toString('base64');
  await session.execute('window.__viewerChecks.mount({ file: { base64: arguments[0], name: arguments[1] }, toolbar: true, ...arguments[2] });',
    base64, name, options);
}

const lastEvent = () => session.execute<{ type: string; message?: string } | null>(
  'const e = window.__viewerChecks.events; return e.length ? e[e.length - 1] : null;');

/** Waits for the render to end and fails with the viewer's own message when it failed. */
async function loaded(what: string): Promise<void> {
  const event = await waitFor(what, async () => (await lastEvent()) ?? false, 60000);
  assert.equal(event.type, 'load', `${what}: ${event.message ?? event.type}`);
}

describe('documents in the program', () => {
  test('a Chinese PDF draws its page and its text layer is searchable', async () => {
    await mount(makePdf([{ lines: [{ text: '季度报告：收入增长', x: 72, y: 760, size: 28, font: 'cjk' }] }]), '季度报告.pdf');
    await loaded('the PDF');
    // The text layer comes from pdf.js's text extraction, which needs async iteration of streams.
    const text = await waitFor('the text layer', () => session.execute<string | false>(
      'const l = document.querySelector(".qvw-pdf-text-layer"); return l && l.textContent.trim() ? l.textContent : false;'), 60000);
    assert.match(text, /季度报告：收入增长/);
    const count = await session.execute<number>(
      'const input = document.querySelector(".qvw-toolbar-search input"); input.value = "收入";' +
      ' input.dispatchEvent(new Event("input", { bubbles: true })); return document.querySelectorAll(".qvw-search-match").length;');
    assert.equal(count, 1);
  });

  test('a long PDF draws its first pages without drawing them all', async () => {
    await mount(numberedPdf(40), 'long.pdf');
    await loaded('the long PDF');
    await waitFor('the first page drawn', () => session.execute<boolean>(
      'return !!document.querySelector(".qvw-pdf-page-wrapper[data-page-index=\\"0\\"] .qvw-pdf-text-layer");'), 60000);
    const drawn = await session.execute<number>('return document.querySelectorAll(".qvw-pdf-page-wrapper .qvw-pdf-text-layer").length;');
    assert.ok(drawn >= 1 && drawn < 40, `drawn pages: ${drawn}`);
  });

  test('code is highlighted with line numbers', async () => {
    const source = ['// 汇总每个区域的收入', 'export function total(rows: number[]): number {', '  return rows.reduce((a, b) => a + b, 0);', '}', ''].join('\n');
    await mount(new TextEncoder().encode(source), 'total.ts');
    await loaded('the code');
    const view = await waitFor('highlighted code', () => session.execute<{ tokens: number; gutter: string } | false>(
      'const code = document.querySelector(".qvw-code-body pre code"); const gutter = document.querySelector(".qvw-code-gutter");' +
      ' return code && code.querySelector(".token") ? { tokens: code.querySelectorAll(".token").length, gutter: gutter ? gutter.textContent : "" } : false;'));
    assert.ok(view.tokens > 5);
    assert.match(view.gutter, /1\s+2\s+3\s+4/);
  });

  test('a Word document shows its pages', async () => {
    await mount(new Uint8Array(await readFile(join(dir, 'letter.docx'))), 'letter.docx');
    await loaded('the DOCX');
    const text = await waitFor('the document text', () => session.execute<string | false>(
      'const d = document.querySelector(".qvw-docx-wrapper, .qvw-docx-document"); return d && d.textContent.includes("项目进展报告") ? d.textContent : false;'), 60000);
    assert.match(text, /尊敬的李经理/);
    const dangerous = await session.execute<number>('return document.querySelectorAll("a[href^=\\"javascript:\\"]").length;');
    assert.equal(dangerous, 0);
  });
});

// The views' own download controls are links with `download`: in the program WebKit hands them to
// the shell, which asks where to save through the save dialog and never writes a file unasked.
describe('downloads the views start', () => {
  const code = new TextEncoder().encode('export const total = (rows: number[]) => rows.length;\n');
  const png = Buffer.concat([Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'), Buffer.from([0, 0, 0xea, 0x60, 0, 0, 0xea, 0x60, 8, 6, 0, 0, 0]),
    Buffer.from('not the pixels of any picture')]);
  const controls: { what: string; name: string; bytes: Uint8Array; selector: string; text: string }[] = [
    { what: 'the code view\u2019s Download', name: 'total.ts', bytes: code, selector: 'button.qvw-code-action', text: '下载' },
    { what: 'the unknown file\u2019s card', name: '进度表.xyz', bytes: new Uint8Array([0, 1, 2, 3, 250, 251, 252]), selector: '.qvw-fallback a', text: '下载文件' },
    { what: 'the picture\u2019s link', name: 'broken.png', bytes: png, selector: '.qvw-fallback a', text: '下载图片' },
    { what: 'the video\u2019s link', name: 'clip.flv', bytes: Buffer.from('FLV\x01\x05\x00\x00\x00\x09 not a stream'), selector: '.qvw-fallback a', text: '下载视频' },
    { what: 'the PDF view\u2019s link', name: 'broken.pdf', bytes: Buffer.from('%PDF-1.7\nnot a document\n%%EOF\n'), selector: '.qvw-fallback a', text: '下载 PDF' },
  ];
  const screen = new Screen();
  let chosenDir: string;

  before(() => {
    chosenDir = join(profile.home, 'chosen');
    mkdirSync(chosenDir);
  });

  /** What the user's own folders hold: every name with its inode and content. */
  const folders = () => [profile.home, profile.folders.downloads, chosenDir].flatMap((folder) => readdirSync(folder).sort()
    .map((name) => join(folder, name)).filter((path) => statSync(path).isFile())
    .map((path) => `${path} ${statSync(path).ino} ${readFileSync(path).toString('hex')}`));
  const notices = () => session.execute<{ type: string; text: string }[]>('return window.__viewerChecks.notices.slice();');

  /** Shows the file and clicks its control, as the user does; answers the save dialog that opens. */
  async function startDownload(control: (typeof controls)[number]) {
    await mount(control.bytes, control.name);
    await waitFor(`${control.what}`, () => session.execute<boolean>(
      'const e = Array.from(document.querySelectorAll(arguments[0])).find((e) => e.textContent.trim() === arguments[1]);' +
      ' if (e) e.click(); return !!e;', control.selector, control.text), 60000);
    return screen.windowTitled(driven.pid, '保存文件', 20000);
  }

  test('each control saves where the dialog says, and neither file of that name in home or Downloads changes', async () => {
    for (const control of controls) {
      writeFileSync(join(profile.home, control.name), `the user's own ${control.name} at home`);
      writeFileSync(join(profile.folders.downloads, control.name), `the user's own ${control.name} in Downloads`);
    }
    const mine = folders();
    const saved: string[] = [];
    for (const [i, control] of controls.entries()) {
      const dialog = await startDownload(control);
      const target = join(chosenDir, `saved-${i}${control.name.slice(control.name.lastIndexOf('.'))}`);
      await screen.saveAs(dialog.id, target);
      await waitFor(`the notice of ${control.what}`, async () => (await notices()).some((n) => n.text === `已保存：${basename(target)}`) || undefined, 20000);
      assert.deepEqual(readFileSync(target), Buffer.from(control.bytes), control.what);
      saved.push(target);
    }
    // Nothing but the chosen files is new, no private file is left beside them, and the user's own are untouched.
    assert.deepEqual(folders().filter((line) => !saved.some((path) => line.startsWith(`${path} `))), mine);
    assert.deepEqual(await notices(), saved.map((path) => ({ type: 'success', text: `已保存：${basename(path)}` })));
  });

  test('a download cancelled in the dialog leaves nothing behind and says nothing', async () => {
    const before = folders();
    const told = (await notices()).length;
    const dialog = await startDownload(controls[1]!);
    await screen.answerBox(driven.pid, dialog, 'Escape');
    // The cancel has reached WebKit once the page can start another download and save it.
    const next = await startDownload(controls[0]!);
    const target = join(chosenDir, 'after-cancel.ts');
    await screen.saveAs(next.id, target);
    await waitFor('the next download saved', async () => (await notices()).some((n) => n.text === '已保存：after-cancel.ts') || undefined, 20000);
    assert.deepEqual((await notices()).slice(told), [{ type: 'success', text: '已保存：after-cancel.ts' }]);
    assert.deepEqual(folders().filter((line) => !line.startsWith(`${target} `)), before);
  });

  // A place the file cannot be written (no file can be made in /proc, even by root): told in
  // Chinese, and nothing is left anywhere.
  test('a download that cannot be written says so in Chinese and leaves nothing behind', async () => {
    const before = folders();
    const told = (await notices()).length;
    const dialog = await startDownload(controls[0]!);
    await screen.saveAs(dialog.id, '/proc/vyt-download.ts');
    const [failure] = await waitFor('the failure told', async () => {
      const now = (await notices()).slice(told);
      return now.length > 0 ? now : undefined;
    }, 20000);
    assert.equal(failure!.type, 'error');
    assert.match(failure!.text, /^下载失败：[\u3400-\u9fff]/);
    assert.deepEqual(folders(), before);
  });
});
