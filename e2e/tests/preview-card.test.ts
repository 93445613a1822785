// File cards in Chromium, through the preview check page, with files that ImageMagick and ffmpeg
// make for each run and the stand-in serves: the three layouts, preview of each kind, download,
// the pause for large files, the token rule and the video poster.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import type { Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { numberedPdf } from '../support/pdfFiles.ts';
import { mountCards, openPreviewPage, previewEvents, signInPage, waitForToast, type CheckProps } from '../support/preview.ts';
import { shotsDir } from '../support/shots.ts';

const run = promisify(execFile);
const convert = (...args: string[]) => run('convert', args);
const ffmpeg = (...args: string[]) => run('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
const SHOTS = shotsDir('preview');
const MIB = 1024 * 1024;

const env = useEnv({ resetEach: false });
let dir: string;
const file = (name: string) => join(dir, name);
const base64Of = async (name: string) => (await readFile(file(name))).toString('base64');

before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'preview-card-'));
  for (const [name, colour] of [['red.png', '#ff0000'], ['green.png', '#00ff00'], ['blue.png', '#0000ff']]) {
    await convert('-size', '160x180', `xc:${colour}`, file(name!));
  }
  await ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25:duration=2', '-c:v', 'libvpx-vp9', '-deadline', 'realtime',
    '-cpu-used', '8', file('clip.webm'));
  await mkdir(SHOTS, { recursive: true }).catch(() => {});
});
after(async () => {
  await rm(dir, { recursive: true, force: true });
});

async function cardsPage(list: CheckProps[], options: { theme?: 'light' | 'dark'; bubble?: boolean; bypassCSP?: boolean } = {}): Promise<Page> {
  const { page } = await openPreviewPage(env, { theme: options.theme, bypassCSP: options.bypassCSP });
  await mountCards(page, list, options.bubble === undefined ? {} : { bubble: options.bubble });
  return page;
}

/** Bytes a download saved, read once it finished. */
async function downloaded(page: Page, click: () => Promise<void>): Promise<{ name: string; bytes: Buffer }> {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: download.suggestedFilename(), bytes: await readFile((await download.path())!) };
}

const fileStats = async (name: string) => (await env.service.files()).find((f) => f.name === name)!;
const pdfBytes = () => numberedPdf(2);

describe('file card layouts', () => {
  for (const theme of ['dark', 'light'] as const) {
    test(`image, video and compact cards in the ${theme} theme`, async () => {
      const video = await env.service.putFile(`layout-${theme}.webm`, await readFile(file('clip.webm')), { type: 'video/webm' });
      const page = await cardsPage(
        [
          { filename: '红.png', mimeType: 'image/png', data: await base64Of('red.png') },
          { filename: '片段.webm', mimeType: 'video/webm', url: video.url },
          { filename: '季度报告（终稿）.pdf', mimeType: 'application/pdf', data: pdfBytes().toString('base64'), timestamp: new Date(2026, 2, 5, 9, 7).getTime() },
          { filename: '录音.mp3', mimeType: 'audio/mpeg', url: 'http://127.0.0.1:1/none.mp3' },
        ],
        { theme, bubble: false },
      );
      await page.evaluate(() => {
        // Side by side, as a message lays out narrow tiles.
        const holder = document.querySelector<HTMLElement>('.preview-check-cards')!;
        holder.style.cssText = 'display:grid;grid-template-columns:200px 200px;gap:12px;padding:16px;width:460px';
        holder.querySelectorAll<HTMLElement>('.event-item').forEach((card) => (card.style.gridColumn = '1 / -1'));
      });
      await page.waitForFunction(() => (document.querySelector('.md-img-box img') as HTMLImageElement | null)?.complete === true);

      const boxes = await page.locator('.md-img-box').evaluateAll((els) => els.map((el) => {
        const r = el.getBoundingClientRect();
        const s = getComputedStyle(el);
        return { ratio: r.width / r.height, radius: s.borderRadius, background: s.backgroundColor };
      }));
      assert.equal(boxes.length, 2);
      for (const box of boxes) assert.ok(Math.abs(box.ratio - 8 / 9) < 0.01, `ratio ${box.ratio}`);
      assert.equal(boxes[1]!.background, 'rgb(0, 0, 0)', 'the video tile is black');
      assert.equal(boxes[0]!.background, theme === 'dark' ? 'rgb(34, 34, 58)' : 'rgb(255, 255, 255)');

      const cards = await page.locator('.event-item').evaluateAll((els) => els.map((el) => ({
        width: el.getBoundingClientRect().width,
        background: getComputedStyle(el).backgroundColor,
        name: el.querySelector('.file-card-name')!.textContent,
        time: el.querySelector('.file-card-time')?.textContent ?? null,
        buttons: Array.from(el.querySelectorAll('.btn-icon')).map((b) => b.getAttribute('title')),
      })));
      assert.deepEqual(cards.map((c) => [c.name, c.time, c.buttons]), [
        ['季度报告（终稿）.pdf', '文档创建时间：2026/03/05 09:07', ['预览', '下载']],
        ['录音.mp3', null, ['播放', '下载']],
      ]);
      for (const c of cards) assert.ok(c.width <= 360);
      assert.equal(cards[0]!.background, theme === 'dark' ? 'rgb(34, 34, 58)' : 'rgb(255, 255, 255)');

      // The action bar shows while the pointer is over a tile.
      const actions = page.locator('.md-img-actions').first();
      assert.equal(await actions.evaluate((el) => getComputedStyle(el).opacity), '0');
      await page.locator('.md-img-box').first().hover();
      await page.waitForFunction(() => getComputedStyle(document.querySelector('.md-img-actions')!).opacity === '1');
      await page.screenshot({ path: join(SHOTS, `cards-${theme}.png`) }).catch(() => {});
    });
  }
});

describe('file card preview', () => {
  test('an image tile among three in a message opens the gallery at its own position', async () => {
    const page = await cardsPage([
      { filename: '红.png', mimeType: 'image/png', data: await base64Of('red.png') },
      { filename: '绿.png', mimeType: 'image/png', data: await base64Of('green.png') },
      { filename: '蓝.png', mimeType: 'image/png', data: await base64Of('blue.png') },
    ]);
    await page.locator('.md-img-box').nth(1).click();
    await page.waitForSelector('.file-preview-counter');
    assert.equal((await page.locator('.file-preview-counter').textContent())?.trim(), '2 / 3');
    assert.equal(await page.locator('.file-preview-title').textContent(), '绿.png');
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.querySelector('.file-preview-counter')?.textContent?.trim() === '3 / 3');
  });

  test('an image outside a message previews alone', async () => {
    const page = await cardsPage([{ filename: '红.png', mimeType: 'image/png', data: await base64Of('red.png') }], { bubble: false });
    await page.locator('.md-img-box').click();
    await page.waitForSelector('.file-preview-modal');
    assert.equal(await page.locator('.file-preview-counter').count(), 0);
    assert.equal(await page.locator('.file-preview-title').textContent(), '红.png');
  });

  test('a video tile plays in the media player', async () => {
    const { url } = await env.service.putFile('play.webm', await readFile(file('clip.webm')), { type: 'video/webm' });
    const page = await cardsPage([{ filename: '片段.webm', mimeType: 'video/webm', url }]);
    await page.locator('.md-img-box').click();
    await page.waitForSelector('.media-preview-modal.video');
    assert.equal(await page.locator('.media-preview-modal video').getAttribute('src'), url);
    await page.locator('.media-preview-play-layer').click();
    await page.waitForFunction(() => document.querySelector<HTMLVideoElement>('.media-preview-modal video')!.currentTime > 0.3);
    await page.getByTitle('关闭').click();
    await page.waitForSelector('.media-preview-modal', { state: 'detached' });
  });

  test('an audio card plays in the media player, and a PDF or text card opens the modal', async () => {
    const text = await env.service.putFile('notes.txt', Buffer.from('第一行\n第二行\n'), { type: 'text/plain' });
    const page = await cardsPage([
      { filename: '音调.webm', mimeType: 'audio/webm', data: (await readFile(file('clip.webm'))).toString('base64') },
      { filename: '报告.pdf', mimeType: 'application/pdf', data: pdfBytes().toString('base64') },
      { filename: 'notes.txt', mimeType: 'text/plain', url: text.url },
    ]);
    await page.getByTitle('点击播放').click();
    await page.waitForSelector('.media-preview-modal.audio');
    assert.match((await page.locator('.media-preview-modal audio').getAttribute('src'))!, /^blob:/);
    await page.getByTitle('关闭').click();

    for (const [title, name] of [[0, '报告.pdf'], [1, 'notes.txt']] as const) {
      await page.getByTitle('点击预览').nth(title).click();
      await page.waitForSelector('.file-preview-modal');
      assert.equal(await page.locator('.file-preview-title').textContent(), name);
      await page.getByTitle('关闭', { exact: true }).click();
      await page.waitForSelector('.file-preview-modal', { state: 'detached' });
    }
    // The text card's file was fetched in the background and shown by the engine.
    await page.getByTitle('点击预览').nth(1).click();
    await page.waitForFunction(() => document.querySelector('.file-preview-body')?.textContent?.includes('第二行'));
  });
});

describe('empty files', () => {
  // Every kind of file the agent may deliver, each with zero bytes of content.
  const KINDS: ReadonlyArray<readonly [string, string]> = [
    ['报告.pdf', 'application/pdf'],
    ['说明.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
    ['表格.xlsx', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'],
    ['演示.pptx', 'application/vnd.openxmlformats-officedocument.presentationml.presentation'],
    ['图.png', 'image/png'],
    ['照片.jpg', 'image/jpeg'],
    ['图示.svg', 'image/svg+xml'],
    ['片段.mp4', 'video/mp4'],
    ['片段.webm', 'video/webm'],
    ['数据.csv', 'text/csv'],
    ['配置.json', 'application/json'],
    ['笔记.md', 'text/markdown'],
    ['文档.rtf', 'application/rtf'],
    ['旧文档.doc', 'application/msword'],
    ['无扩展名', ''],
    ['资料.zip', 'application/zip'],
    ['资料.7z', 'application/x-7z-compressed'],
  ];
  const EMPTY = '文件为空，无法预览';

  /** Opens the card's preview and waits for the notice, or reports what the sheet showed instead. */
  async function expectEmptyNotice(page: Page, name: string) {
    await page.locator('.md-img-box, .file-card-main').first().click();
    await page.waitForSelector('.file-preview-modal');
    try {
      await page.waitForFunction((text) => document.querySelector('.file-preview-body')?.textContent === text, EMPTY, { timeout: 10_000 });
    } catch {
      assert.fail(`${name}: the sheet shows "${await page.locator('.file-preview-body').innerText()}"`);
    }
    assert.equal(await page.locator('.file-preview-title').textContent(), name);
  }

  test('a delivered file of zero bytes says it is empty, whatever its kind', async () => {
    const { page } = await openPreviewPage(env);
    for (const [filename, mimeType] of KINDS) {
      // Delivered content is Base64: an empty file is the empty text, with no link.
      await mountCards(page, [{ filename, mimeType, data: '' }]);
      await expectEmptyNotice(page, filename);
    }
    // Saved as what it is, not refused as missing content.
    await mountCards(page, [{ filename: '笔记.md', mimeType: 'text/markdown', data: '' }]);
    const saved = await downloaded(page, () => page.getByTitle('下载', { exact: true }).click());
    assert.deepEqual([saved.name, saved.bytes.length], ['笔记.md', 0]);
  });

  test('a linked file whose reply is empty says so too', async () => {
    const { page } = await openPreviewPage(env);
    for (const [i, [filename, mimeType]] of [KINDS[0]!, KINDS[3]!, KINDS[15]!].entries()) {
      const { url } = await env.service.putFile(`empty-${i}`, Buffer.alloc(0), { type: mimeType });
      await mountCards(page, [{ filename, mimeType, url }]);
      await expectEmptyNotice(page, filename);
    }
    await page.screenshot({ path: join(SHOTS, 'empty-file.png') });
  });
});

describe('file card download', () => {
  test('saves Base64 content and a fetched link under the card’s name', async () => {
    const pdf = pdfBytes();
    const { url } = await env.service.putFile('dl.pdf', pdf, { type: 'application/pdf' });
    const page = await cardsPage([
      { filename: '内嵌.pdf', mimeType: 'application/pdf', data: pdf.toString('base64') },
      { filename: '链接.pdf', mimeType: 'application/pdf', url },
    ]);
    for (const [i, name] of [[0, '内嵌.pdf'], [1, '链接.pdf']] as const) {
      const saved = await downloaded(page, () => page.getByTitle('下载').nth(i).click());
      assert.equal(saved.name, name);
      assert.ok(saved.bytes.equals(pdf), name);
    }
  });

  test('a 404 or 401 reply is a failure notice and nothing is saved', async () => {
    const locked = await env.service.putFile('locked.pdf', pdfBytes(), { type: 'application/pdf', auth: true });
    const page = await cardsPage([
      { filename: 'gone.pdf', mimeType: 'application/pdf', url: locked.url.replace('locked.pdf', 'gone.pdf') },
      { filename: 'locked.pdf', mimeType: 'application/pdf', url: locked.url },
    ]);
    let downloads = 0;
    page.on('download', () => (downloads += 1));
    await page.getByTitle('下载').nth(0).click();
    await waitForToast(page, '下载失败：HTTP 404 文件不存在');
    await page.getByTitle('下载').nth(1).click();
    await waitForToast(page, '下载失败：HTTP 401 登录已过期，请重新登录');
    assert.equal(downloads, 0);
  });

  test('the download of a video tile does not start playback', async () => {
    const { url } = await env.service.putFile('tile.webm', await readFile(file('clip.webm')), { type: 'video/webm' });
    const page = await cardsPage([{ filename: 'tile.webm', mimeType: 'video/webm', url }]);
    await page.locator('.md-img-box').hover();
    const saved = await downloaded(page, () => page.getByTitle('下载').click());
    assert.equal(saved.name, 'tile.webm');
    assert.equal(await page.locator('.media-preview-modal').count(), 0);
  });
});

describe('large remote files', () => {
  test('a PDF large by its given size opens on the pause panel without any fetch', async () => {
    const { url } = await env.service.putFile('sized.pdf', pdfBytes(), { type: 'application/pdf' });
    const page = await cardsPage([{ filename: '大.pdf', mimeType: 'application/pdf', url, fileSize: 41 * MIB }]);
    await page.getByTitle('点击预览').click();
    await page.waitForSelector('.file-preview-pause');
    assert.equal(await page.locator('.file-preview-pause-title').textContent(), '文件较大（41 MB），已暂停在线预览');
    assert.equal((await fileStats('sized.pdf')).reads, 0);
  });

  test('a PDF of unknown size whose reply announces a large length opens on the pause panel, its body unread', async () => {
    const size = 42 * MIB;
    const { url } = await env.service.putFile('unsized.pdf', Buffer.alloc(size, 0x20), { type: 'application/pdf' });
    const page = await cardsPage([{ filename: '大.pdf', mimeType: 'application/pdf', url }]);
    await page.getByTitle('点击预览').click();
    await page.waitForSelector('.file-preview-pause');
    assert.equal(await page.locator('.file-preview-pause-title').textContent(), '文件较大（42 MB），已暂停在线预览');
    // The card stopped reading after the headers: the server never finished the reply.
    const stats = await fileStats('unsized.pdf');
    assert.equal(stats.reads, 1);
    assert.equal(stats.complete, 0);
    assert.ok(stats.sent < size / 2, `${stats.sent} of ${size} bytes went out`);
  });

  test('a small remote file of unknown size is read whole', async () => {
    const { url } = await env.service.putFile('small.txt', Buffer.from('小文件'), { type: 'text/plain' });
    const page = await cardsPage([{ filename: 'small.txt', mimeType: 'text/plain', url }]);
    await page.getByTitle('点击预览').click();
    await page.waitForFunction(() => document.querySelector('.file-preview-body')?.textContent?.includes('小文件'));
    assert.deepEqual([(await fileStats('small.txt')).complete, await page.locator('.file-preview-pause').count()], [1, 0]);
  });
});

describe('the token rule', () => {
  test('a file on the service gets the token; the same server under another host name does not', async () => {
    const body = Buffer.from('仅登录可见');
    const { url } = await env.service.putFile('private.txt', body, { type: 'text/plain', auth: true });
    const otherHost = url.replace('127.0.0.1', 'localhost');
    // The page policy refuses connections to other hosts outright; lifted here, this shows that
    // the page itself never hands the token to another host.
    const page = await cardsPage([
      { filename: 'private.txt', mimeType: 'text/plain', url },
      { filename: 'elsewhere.txt', mimeType: 'text/plain', url: otherHost },
    ], { bypassCSP: true });
    const token = await signInPage(env, page);
    await env.service.clearRequests();

    const saved = await downloaded(page, () => page.getByTitle('下载').nth(0).click());
    assert.ok(saved.bytes.equals(body));
    await page.getByTitle('下载').nth(1).click();
    await waitForToast(page, '下载失败：HTTP 401 登录已过期，请重新登录');

    const seen = await env.service.requests('/api/files/preview/private.txt');
    const byHost = seen.map((r) => [r.headers.host, r.headers.authorization ?? null]);
    assert.deepEqual(byHost, [
      [url.slice('http://'.length).split('/')[0], `Bearer ${token}`],
      [otherHost.slice('http://'.length).split('/')[0], null],
    ]);
  });
});

describe('video poster', () => {
  test('a playable video shows a frame of its own', async () => {
    const { url } = await env.service.putFile('poster.webm', await readFile(file('clip.webm')), { type: 'video/webm' });
    const page = await cardsPage([{ filename: 'poster.webm', mimeType: 'video/webm', url }]);
    await page.waitForFunction(() => document.querySelector('.md-img-box video')?.getAttribute('poster')?.startsWith('blob:'), undefined, { timeout: 30_000 });
    // The capture is a JPEG of the video's size.
    const poster = await page.evaluate(async () => {
      const src = document.querySelector('.md-img-box video')!.getAttribute('poster')!;
      const blob = await (await fetch(src)).blob();
      const bitmap = await createImageBitmap(blob);
      return [blob.type, bitmap.width, bitmap.height];
    });
    assert.deepEqual(poster, ['image/jpeg', 320, 240]);
  });

  test('a video whose frame cannot be captured keeps the default poster, which ships with the build', async () => {
    const { url } = await env.service.putFile('broken.webm', Buffer.from('not a video at all'), { type: 'video/webm' });
    const page = await cardsPage([
      { filename: 'broken.webm', mimeType: 'video/webm', url },
      { filename: 'given.webm', mimeType: 'video/webm', url, poster: '/preview/video-poster.png?given' },
    ]);
    await page.waitForFunction(() => document.querySelector<HTMLVideoElement>('.md-img-box video')!.error !== null, undefined, { timeout: 30_000 });
    const posters = await page.locator('.md-img-box video').evaluateAll((els) => els.map((el) => el.getAttribute('poster')));
    assert.deepEqual(posters, ['/preview/video-poster.png', '/preview/video-poster.png?given']);
    const shipped = await page.evaluate(async () => {
      const res = await fetch('/preview/video-poster.png');
      const bitmap = await createImageBitmap(await res.blob());
      return [res.status, res.headers.get('content-type'), bitmap.width, bitmap.height];
    });
    assert.deepEqual(shipped, [200, 'image/png', 480, 540]);
  });
});

describe('context menus', () => {
  test('an image tile and a video tile hand their menus what they show', async () => {
    const { url } = await env.service.putFile('menu.webm', await readFile(file('clip.webm')), { type: 'video/webm' });
    const png = await base64Of('red.png');
    const page = await cardsPage([
      { filename: '红.png', mimeType: 'image/png', data: png, onImageContextMenu: 'record' },
      { filename: 'menu.webm', mimeType: 'video/webm', url, onMediaContextMenu: 'record' },
      { filename: '报告.pdf', mimeType: 'application/pdf', url: 'http://127.0.0.1:1/r.pdf', onMediaContextMenu: 'record' },
    ]);
    await page.locator('.md-img-box').nth(0).click({ button: 'right' });
    await page.locator('.md-img-box').nth(1).click({ button: 'right' });
    await page.locator('.event-item').click({ button: 'right' });
    assert.deepEqual(await previewEvents(page), [
      { type: 'image-context-menu', reference: png },
      { type: 'media-context-menu', target: { name: 'menu.webm', mime: 'video/webm', data: '', url } },
      { type: 'media-context-menu', target: { name: '报告.pdf', mime: 'application/pdf', data: '', url: 'http://127.0.0.1:1/r.pdf' } },
    ]);
  });
});
