// Archives in the preview modal inside the program: libarchive's module worker and WebAssembly, and
// 7-Zip's, must run in this web view under the program's page policy, with the password flow.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { archiveWorkspace, type ArchiveWorkspace } from '../support/archiveFiles.ts';
import { endInProgram, type PageProfile } from './support/checks.ts';
import type { Driven } from './support/desktop.ts';
import { openPreviewInProgram } from './support/previewPage.ts';
import { waitFor, type Session } from './support/webdriver.ts';

let files: ArchiveWorkspace;
let profile: PageProfile;
let driven: Driven;
let session: Session;

before(async () => {
  files = archiveWorkspace();
  const project = files.tree('project', { 'notes/计划.txt': '第一季度计划：整理压缩包', 'data.json': '{"ok":true}' });
  files.run('7z', ['a', '-bd', '-p口令 with space', '-mhe=on', join(files.dir, 'secret.7z'), 'notes', 'data.json'], project);
  files.run('tar', ['czf', join(files.dir, 'plain.tar.gz'), 'notes', 'data.json'], project);
  ({ profile, driven, session } = await openPreviewInProgram());
});
after(async () => {
  await endInProgram(driven, profile);
  files?.close();
});

async function showArchive(name: string): Promise<void> {
  const base64 = files.read(name).toString('base64');
  await session.execute('window.__previewChecks.modal({ filename: arguments[0], mimeType: "", previewBlob: { base64: arguments[1], name: arguments[0] } });', name, base64);
  await waitFor('the archive read', () => session.execute<string | false>(
    'const h = document.querySelector(".archive-preview-heading"); return h && h.textContent !== "正在读取压缩包…" ? h.textContent : false;'), 60000);
}

const heading = () => session.execute<string>('return document.querySelector(".archive-preview-heading").textContent;');

async function openRow(path: string, expected: string): Promise<void> {
  await session.click(await session.find(`.archive-preview-row[title="${path}"]`));
  const text = await waitFor('the nested preview', () => session.execute<string | false>(
    'const sheets = document.querySelectorAll(".file-preview-modal");' +
    ' return sheets.length === 2 && sheets[1].textContent.includes(arguments[0]) ? sheets[1].querySelector(".file-preview-title").textContent : false;', expected), 60000);
  return void assert.equal(text, path.split('/').pop());
}

describe('archives in the program', () => {
  test('a tar.gz lists through libarchive and an entry opens', async () => {
    await showArchive('plain.tar.gz');
    assert.equal(await heading(), '压缩包内容 · 2 个文件');
    await openRow('notes/计划.txt', '第一季度计划');
  });

  test('a 7z with a password asks for it, refuses a wrong one, lists with the right one and opens an entry', async () => {
    await showArchive('secret.7z');
    assert.equal(await heading(), '加密压缩包');
    // The sheet slides in; a control is only clickable once it has arrived.
    await waitFor('the sheet in place', () => session.execute<boolean>(
      'const s = document.querySelector(".file-preview-modal"); return !!s && s.getAnimations().every((a) => a.playState !== "running");'));
    const box = await session.find('.archive-preview-password');
    await session.type(box, 'wrong');
    await session.click(await session.find('.archive-preview-submit'));
    await waitFor('the wrong password told', () => session.execute<boolean>(
      'const e = document.querySelector(".archive-preview-password-error"); return !!e && e.textContent === "密码错误或压缩包已损坏";'), 60000);

    await session.clear(box);
    await session.type(box, '口令 with space');
    await session.click(await session.find('.archive-preview-submit'));
    await waitFor('the listing', () => session.execute<boolean>('return document.querySelectorAll(".archive-preview-row").length === 2;'), 60000);
    assert.equal(await heading(), '压缩包内容 · 2 个文件');
    await openRow('notes/计划.txt', '第一季度计划');
  });
});
