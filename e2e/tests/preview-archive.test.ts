// The archive browsers in Chromium, inside the preview modal of the check page, with archives made
// at test time: ZIP listing, filter, nested preview and saving; TAR through libarchive; 7z with
// encrypted contents and with encrypted names through 7-Zip; and what hostile archives get.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { linkSync, statSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { mountModal, openPreviewPage, pageFile, waitForToast } from '../support/preview.ts';
import { archiveWorkspace, deflatedZeros, handZip, type ArchiveWorkspace } from '../support/archiveFiles.ts';

const SHOTS = process.env.VYT_SHOTS_DIR;
const MIB = 1024 * 1024;

const env = useEnv({ resetEach: false });
let files: ArchiveWorkspace;
before(async () => {
  files = archiveWorkspace();
  const project = files.tree('project', {
    'docs/Report.pdf': '%PDF-1.4 not really',
    'notes/a.txt': 'hello from the archive',
    'data.json': '{"ok":true}',
    '.DS_Store': 'finder',
    'src/.git/config': '[core]',
    '__MACOSX/._a.txt': 'resource fork',
    '__MACOSX/readme': 'kept: no segment begins with a dot',
  });
  files.run('zip', ['-qr', join(files.dir, 'project.zip'), '.'], project);
  files.run('tar', ['czf', join(files.dir, 'project.tar.gz'), 'docs', 'notes', 'data.json', '.DS_Store'], project);
  files.run('7z', ['a', '-bd', '-pgood-secret', join(files.dir, 'contents.7z'), 'notes', 'data.json'], project);
  files.run('7z', ['a', '-bd', '-pgood-secret', '-mhe=on', join(files.dir, 'names.7z'), 'notes', 'docs'], project);
  files.run('zip', ['-qr', '-P', 'good-secret', join(files.dir, 'locked.zip'), 'notes'], project);
  // One name twice: appended to the archive the second time.
  files.run('tar', ['cf', join(files.dir, 'twice.tar'), 'x.txt'], files.tree('twice-1', { 'x.txt': 'first' }));
  files.run('tar', ['rf', join(files.dir, 'twice.tar'), 'x.txt'], files.tree('twice-2', { 'x.txt': 'second!' }));
  const linked = files.tree('linked', { 'a.txt': 'one', '.hidden': 'h' });
  symlinkSync('a.txt', join(linked, 'soft.txt'));
  linkSync(join(linked, 'a.txt'), join(linked, 'hard.txt'));
  files.run('tar', ['cf', join(files.dir, 'links.tar'), 'a.txt', 'soft.txt', 'hard.txt', '.hidden'], linked);
  const hidden = files.tree('hidden', { '.DS_Store': 'x', '__MACOSX/._a.txt': 'y' });
  files.run('zip', ['-qr', join(files.dir, 'hidden.zip'), '.'], hidden);
});
after(async () => {
  files.close();
});

async function showArchive(page: Page, name: string, bytes: Uint8Array, type = ''): Promise<void> {
  await mountModal(page, { filename: name, mimeType: type, previewBlob: await pageFile({ bytes, name, type }) });
  // The new sheet, not the one it replaces (the page renders the mount a moment later).
  await page.waitForFunction((name) => {
    if (document.querySelector('.file-preview-title')?.textContent !== name) return false;
    const heading = document.querySelector('.archive-preview-heading')?.textContent ?? '';
    return heading !== '' && heading !== '正在读取压缩包…';
  }, name);
}

const heading = (page: Page) => page.textContent('.archive-preview-heading');
const rowTitles = (page: Page) => page.$$eval('.archive-preview-row', (rows) => rows.map((row) => row.getAttribute('title')));
// A CSS string: quotes and backslashes escaped, control characters as hexadecimal escapes.
const cssString = (text: string) =>
  text.replace(/["\\]/g, '\\$&').replace(/[\u0000-\u001f\u007f]/g, (char) => `\\${char.charCodeAt(0).toString(16)} `);
const row = (page: Page, path: string) => page.locator(`.archive-preview-row[title="${cssString(path)}"]`);
const modalCount = (page: Page) => page.locator('.file-preview-modal').count();

async function waitForNested(page: Page, title: string, text?: string): Promise<void> {
  await page.waitForFunction(
    ({ title, text }) => {
      const sheets = document.querySelectorAll('.file-preview-modal');
      const nested = sheets[1];
      if (sheets.length !== 2 || nested.querySelector('.file-preview-title')?.textContent !== title) return false;
      return text === undefined || (nested.textContent ?? '').includes(text);
    },
    { title, text },
    { timeout: 30_000 },
  );
}

async function shot(page: Page, name: string): Promise<void> {
  if (SHOTS) await page.screenshot({ path: join(SHOTS, `${name}.png`) });
}

async function submitPassword(page: Page, password: string): Promise<void> {
  await page.fill('.archive-preview-password', password);
  await page.click('.archive-preview-submit');
}

describe('ZIP archives', () => {
  test('list without hidden entries, filter, open in a second sheet and come back to the same filter', async () => {
    const { page } = await openPreviewPage(env, { theme: 'light' });
    await showArchive(page, 'project.zip', files.read('project.zip'), 'application/zip');
    assert.equal(await heading(page), '压缩包内容 · 4 个文件');
    assert.deepEqual(
      await rowTitles(page),
      ['__MACOSX/readme', 'data.json', 'docs/Report.pdf', 'notes/a.txt'].sort(new Intl.Collator('zh-CN').compare),
    );
    assert.equal(await row(page, 'docs/Report.pdf').locator('.archive-preview-row-meta').textContent(), 'docs · 1 KB');
    await shot(page, 'archive-zip-light');

    await page.fill('.archive-preview-filter', ' PDF ');
    assert.deepEqual(await rowTitles(page), ['docs/Report.pdf']);
    await page.fill('.archive-preview-filter', 'TXT');
    assert.deepEqual(await rowTitles(page), ['notes/a.txt']);
    // The count stays that of the whole archive.
    assert.equal(await heading(page), '压缩包内容 · 4 个文件');

    // Keyboard: the row is reachable by Tab from the filter, Enter opens it.
    await page.focus('.archive-preview-filter');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('title')), 'notes/a.txt');
    await page.keyboard.press('Enter');
    await waitForNested(page, 'a.txt', 'hello from the archive');
    await page.locator('.file-preview-modal').nth(1).locator('button[aria-label="关闭"]').click();
    await page.waitForFunction(() => document.querySelectorAll('.file-preview-modal').length === 1);
    assert.equal(await page.inputValue('.archive-preview-filter'), 'TXT');
    assert.deepEqual(await rowTitles(page), ['notes/a.txt']);

    await page.fill('.archive-preview-filter', 'nothing like it');
    assert.equal(await page.textContent('.archive-preview-note'), '没有匹配的文件');
  });

  test('save an entry under its last segment, and an archive of hidden entries is empty', async () => {
    const { page } = await openPreviewPage(env);
    await showArchive(page, 'project.zip', files.read('project.zip'));
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      row(page, 'notes/a.txt').locator('button[aria-label="下载此文件"]').click(),
    ]);
    assert.equal(download.suggestedFilename(), 'a.txt');
    assert.equal(statSync((await download.path())!).size, 'hello from the archive'.length);
    // Saving does not open the row.
    assert.equal(await modalCount(page), 1);
    await shot(page, 'archive-zip-dark');

    await showArchive(page, 'hidden.zip', files.read('hidden.zip'));
    assert.equal(await heading(page), '压缩包内容 · 0 个文件');
    assert.equal(await page.textContent('.archive-preview-note'), '压缩包是空的');
  });

  test('names with "..", a leading / or a drive: the first are left out and counted, the rest saved by their last segment', async () => {
    const { page } = await openPreviewPage(env);
    const bytes = (text: string) => new TextEncoder().encode(text);
    const zip = handZip([
      { name: '../evil.txt', data: bytes('up') },
      { name: 'a/../../up.txt', data: bytes('up') },
      { name: '/etc/cron.d/abs', data: bytes('abs') },
      { name: 'C:\\Windows\\win.ini', data: bytes('drive') },
      { name: 'odd/bell\u0007name.txt', data: bytes('bell') },
    ]);
    await showArchive(page, 'hostile.zip', zip);
    assert.equal(await heading(page), '压缩包内容 · 3 个文件');
    assert.deepEqual(await rowTitles(page), ['/etc/cron.d/abs', 'C:\\Windows\\win.ini', 'odd/bell\u0007name.txt'].sort(new Intl.Collator('zh-CN').compare));
    assert.equal(await page.textContent('.archive-preview-unlisted'), '另有 2 个条目未列出');
    for (const [path, saved] of [
      ['/etc/cron.d/abs', 'abs'],
      ['C:\\Windows\\win.ini', 'win.ini'],
      ['odd/bell\u0007name.txt', 'bellname.txt'],
    ]) {
      const [download] = await Promise.all([page.waitForEvent('download'), row(page, path).locator('button[aria-label="下载此文件"]').click()]);
      assert.equal(download.suggestedFilename(), saved, path);
    }
    await shot(page, 'archive-unlisted');
    await row(page, '/etc/cron.d/abs').click();
    await waitForNested(page, 'abs', 'abs');
  });

  test('a long listing draws the rows in view, and scrolling reaches and opens the last one', async () => {
    const { page } = await openPreviewPage(env);
    const count = 3000;
    const zip = handZip(
      Array.from({ length: count }, (_, index) => ({ name: `part-${String(index).padStart(4, '0')}.txt`, data: new TextEncoder().encode(`part ${index}`) })),
    );
    await showArchive(page, 'long.zip', zip);
    assert.equal(await heading(page), `压缩包内容 · ${count} 个文件`);
    const drawn = await page.locator('.archive-preview-row').count();
    assert.ok(drawn > 5 && drawn < 200, `rows drawn: ${drawn}`);
    await page.locator('.archive-preview-list').evaluate((list) => list.scrollTo(0, list.scrollHeight));
    const last = row(page, `part-${count - 1}.txt`);
    await last.waitFor();
    assert.equal(await row(page, 'part-0000.txt').count(), 0);
    await last.click();
    await waitForNested(page, `part-${count - 1}.txt`, `part ${count - 1}`);
  });

  test('an encrypted ZIP cannot be read', async () => {
    const { page } = await openPreviewPage(env);
    await showArchive(page, 'locked.zip', files.read('locked.zip'));
    assert.equal(await heading(page), '无法读取压缩包');
    assert.match((await page.textContent('.archive-preview-note')) ?? '', /已加密/);
  });

  test('ZIP bombs end in notices: one listed over 60 MB, one whose listed size lies', async () => {
    const { page } = await openPreviewPage(env);
    const honest = await deflatedZeros(200 * MIB);
    const lying = await deflatedZeros(512 * MIB);
    const zip = handZip([
      { name: 'honest.bin', deflated: honest },
      { name: 'liar.txt', deflated: lying, listedSize: 1024 },
    ]);
    await showArchive(page, 'bombs.zip', zip);
    assert.equal(await heading(page), '压缩包内容 · 2 个文件');
    await row(page, 'honest.bin').click();
    await waitForToast(page, '文件较大（200 MB），请先下载压缩包后查看');
    // Only a reader that stops at the listed size says so; one that inflated on would open 512 MiB.
    await row(page, 'liar.txt').click();
    await page.waitForFunction(() => window.__previewChecks.toasts().some((text) => text.startsWith('读取失败：') && text.includes('登记的大小')));
    assert.equal(await modalCount(page), 1);
  });
});

describe('other archives', () => {
  test('a tar.gz lists through libarchive and opens an entry', async () => {
    const { page } = await openPreviewPage(env);
    await showArchive(page, 'project.tar.gz', files.read('project.tar.gz'));
    assert.equal(await heading(page), '压缩包内容 · 3 个文件');
    assert.deepEqual(await rowTitles(page), ['data.json', 'docs/Report.pdf', 'notes/a.txt'].sort(new Intl.Collator('zh-CN').compare));
    await row(page, 'notes/a.txt').click();
    await waitForNested(page, 'a.txt', 'hello from the archive');
  });

  test('a 7z with encrypted contents lists, asks on opening, refuses a wrong password and opens with the right one', async () => {
    const { page } = await openPreviewPage(env);
    await showArchive(page, 'contents.7z', files.read('contents.7z'));
    assert.equal(await heading(page), '压缩包内容 · 2 个文件');
    await row(page, 'notes/a.txt').click();
    await page.waitForSelector('.archive-preview-password-error');
    assert.equal(await page.textContent('.archive-preview-password-error'), '该压缩包可能需要密码，请输入密码后重试');
    assert.equal(await heading(page), '加密压缩包');
    assert.equal(await page.textContent('.archive-preview-note'), '请输入密码后查看内容');
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'archive-preview-password');
    await shot(page, 'archive-password-dark');

    await submitPassword(page, 'wrong');
    await page.waitForFunction(() => document.querySelector('.archive-preview-password-error')?.textContent === '密码错误或压缩包已损坏');
    await submitPassword(page, 'good-secret');
    await page.waitForSelector('.archive-preview-row');
    assert.equal(await heading(page), '压缩包内容 · 2 个文件');
    await row(page, 'notes/a.txt').click();
    await waitForNested(page, 'a.txt', 'hello from the archive');
  });

  test('a 7z with encrypted names asks at once, refuses a wrong password and lists and opens with the right one', async () => {
    const { page } = await openPreviewPage(env, { theme: 'light' });
    await showArchive(page, 'names.7z', files.read('names.7z'));
    assert.equal(await heading(page), '加密压缩包');
    assert.equal(await page.locator('.archive-preview-password-error').count(), 0);
    assert.equal(await page.isDisabled('.archive-preview-submit'), true);
    await shot(page, 'archive-password-light');
    await submitPassword(page, 'wrong');
    await page.waitForFunction(() => document.querySelector('.archive-preview-password-error')?.textContent === '密码错误或压缩包已损坏');
    assert.equal(await heading(page), '加密压缩包');
    await submitPassword(page, 'good-secret');
    await page.waitForSelector('.archive-preview-row');
    assert.deepEqual(await rowTitles(page), ['docs/Report.pdf', 'notes/a.txt']);
    await row(page, 'notes/a.txt').click();
    await waitForNested(page, 'a.txt', 'hello from the archive');
  });

  test('RAR archives go to 7-Zip: plain, encrypted contents and encrypted names with their passwords', async () => {
    const { page } = await openPreviewPage(env);
    const notes = { 'notes/a.txt': 'hello from the RAR', 'data.json': '{"rar":true}' };
    await showArchive(page, 'plain.rar', files.rar('plain.rar', '', notes));
    assert.deepEqual(await rowTitles(page), ['data.json', 'notes/a.txt']);
    await row(page, 'notes/a.txt').click();
    await waitForNested(page, 'a.txt', 'hello from the RAR');

    await showArchive(page, 'contents.rar', files.rar('contents.rar', '秘密 pass', notes));
    assert.equal(await heading(page), '压缩包内容 · 2 个文件');
    await row(page, 'notes/a.txt').click();
    await page.waitForFunction(() => document.querySelector('.archive-preview-password-error')?.textContent === '该压缩包可能需要密码，请输入密码后重试');
    await submitPassword(page, '秘密 pass');
    await row(page, 'notes/a.txt').click();
    await waitForNested(page, 'a.txt', 'hello from the RAR');

    await showArchive(page, 'names.rar', files.rar('names.rar', '秘密 pass', notes, { encryptNames: true }));
    assert.equal(await heading(page), '加密压缩包');
    await submitPassword(page, '秘密');
    await page.waitForFunction(() => document.querySelector('.archive-preview-password-error')?.textContent === '密码错误或压缩包已损坏');
    await submitPassword(page, '秘密 pass');
    await page.waitForSelector('.archive-preview-row');
    assert.deepEqual(await rowTitles(page), ['data.json', 'notes/a.txt']);
    await row(page, 'data.json').click();
    await waitForNested(page, 'data.json', 'rar');
  });

  test('each of two files of one name opens its own bytes: ZIP, TAR and RAR', async () => {
    const { page } = await openPreviewPage(env);
    const archives: Array<[string, Uint8Array]> = [
      ['twice.zip', handZip([{ name: 'x.txt', data: Buffer.from('first') }, { name: 'x.txt', data: Buffer.from('second!') }])],
      ['twice.tar', files.read('twice.tar')],
      ['twice.rar', files.rar('twice.rar', '', [['x.txt', 'first'], ['x.txt', 'second!']])],
    ];
    for (const [name, bytes] of archives) {
      await showArchive(page, name, bytes);
      assert.equal(await heading(page), '压缩包内容 · 2 个文件', name);
      const texts: string[] = [];
      for (const index of [0, 1]) {
        await row(page, 'x.txt').nth(index).click();
        await waitForNested(page, 'x.txt');
        const nested = page.locator('.file-preview-modal').nth(1);
        await nested.locator('.qvw-viewport').getByText(/^(first|second!)$/).first().waitFor({ timeout: 30_000 });
        texts.push((await nested.locator('.qvw-viewport').innerText()).match(/first|second!/)![0]);
        await nested.locator('button[aria-label="关闭"]').click();
        await page.waitForFunction(() => document.querySelectorAll('.file-preview-modal').length === 1);
      }
      assert.deepEqual(texts.sort(), ['first', 'second!'], name);
    }
  });

  test('a TAR lists its files and counts its links and hidden entries under the list', async () => {
    const { page } = await openPreviewPage(env);
    await showArchive(page, 'links.tar', files.read('links.tar'));
    assert.equal(await heading(page), '压缩包内容 · 1 个文件');
    assert.deepEqual(await rowTitles(page), ['a.txt']);
    // A symbolic link, a hard link and .hidden.
    assert.equal(await page.textContent('.archive-preview-unlisted'), '另有 3 个条目未列出');
  });

  test('corrupt archives end in a notice, not a hang', async () => {
    const { page } = await openPreviewPage(env);
    const sevenZip = files.read('contents.7z');
    const broken7z = Buffer.concat([sevenZip.subarray(0, 12), Buffer.alloc(200, 0x5a)]);
    await showArchive(page, 'broken.7z', broken7z);
    assert.equal(await heading(page), '无法读取压缩包');
    // In Chinese: the library's own words stay in the console.
    assert.match((await page.textContent('.archive-preview-note')) ?? '', /^[^A-Za-z]*[\u4e00-\u9fff][^A-Za-z]*$/);

    const tarGz = files.read('project.tar.gz');
    await showArchive(page, 'cut.tar.gz', tarGz.subarray(0, Math.floor(tarGz.length / 2)));
    // libarchive.js's worker ends a listing at a read error without telling why, so a cut TAR shows
    // what came before the cut (here nothing); what matters is that it ends and holds still.
    assert.match((await heading(page)) ?? '', /^(无法读取压缩包|压缩包内容 · \d+ 个文件)$/);
  });
});
