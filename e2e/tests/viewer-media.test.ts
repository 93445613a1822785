// The image and video renderers in Chromium, through the viewer's check page, with files that
// ImageMagick and ffmpeg make for each run.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { basename, join } from 'node:path';
import { promisify } from 'node:util';
import type { Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { mountFile, openViewerPage, saveViewerShot, waitForViewerEvent } from '../support/viewer.ts';

const run = promisify(execFile);

const env = useEnv({ resetEach: false });
let dir: string;
const file = (name: string) => join(dir, name);

// ImageMagick and ffmpeg, no shell: every argument is ours.
const convert = (...args: string[]) => run('convert', args);
const ffmpeg = (...args: string[]) => run('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);

async function makeFiles(): Promise<void> {
  // Left half red, right half blue: a sample on each side tells a drawn picture from a blank one.
  const halves = ['-size', '160x100', 'xc:#ff0000', '-size', '160x100', 'xc:#0000ff', '+append'];
  await convert(...halves, file('photo.png'));
  await convert(...halves, '-quality', '92', file('photo.jpg'));
  await convert(...halves, file('photo.webp'));
  await convert(...halves, '-compress', 'lzw', file('scan.tif'));
  await convert(...halves, file('phone.heic'));
  await convert('-delay', '20', '-size', '120x80', 'xc:red', 'xc:lime', 'xc:blue', '-loop', '0', file('anim.gif'));
  const jpeg = await readFile(file('photo.jpg'));
  await writeFile(file('half.jpg'), jpeg.subarray(0, Math.floor(jpeg.length / 2)));
  // A PNG whose header says 60000 × 60000 over the pixel data of a small picture.
  const png = Buffer.from(await readFile(file('photo.png')));
  png.writeUInt32BE(60000, 16);
  png.writeUInt32BE(60000, 20);
  png.writeUInt32BE(crc32(png.subarray(12, 29)), 29);
  await writeFile(file('lying.png'), png);
  await writeFile(file('empty.png'), Buffer.alloc(0));
  await writeFile(
    file('script.svg'),
    '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="120" onload="window.__svgRan = \'onload\'">' +
      '<script>window.__svgRan = \'script\'</script><rect width="200" height="120" fill="#10b981"/></svg>',
  );
  await writeFile(file('drawing.dxf'), '0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n');
  const clip = ['-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25:duration=2', '-f', 'lavfi', '-i', 'sine=duration=2'];
  await ffmpeg(...clip, '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', '-c:a', 'libopus', file('clip.webm'));
  // ffmpeg writes an MP4's index (moov) after the media data unless told otherwise.
  await ffmpeg(...clip, '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', file('clip.mp4'));
  await ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=352x288:rate=25:duration=3', '-c:v', 'mpeg4', file('part2.mp4'));
  await ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=160x120:rate=25:duration=1', '-c:v', 'flv', file('clip.flv'));
  await mkdir(file('hls'));
  await ffmpeg(...clip, '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac',
    '-f', 'hls', '-hls_time', '1', '-hls_list_size', '0', file('hls/index.m3u8'));
}

/** Serves the HLS stream's folder on loopback, to any origin, as a media server would. */
async function serveStream(): Promise<{ url: string; close(): Promise<void> }> {
  const server = createServer(async (request, response) => {
    const name = basename(new URL(request.url ?? '/', 'http://x').pathname);
    try {
      const body = await readFile(file(join('hls', name)));
      response.writeHead(200, {
        'Access-Control-Allow-Origin': '*',
        'Content-Type': name.endsWith('.m3u8') ? 'application/vnd.apple.mpegurl' : 'video/mp2t',
      });
      response.end(body);
    } catch {
      response.writeHead(404, { 'Access-Control-Allow-Origin': '*' }).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return { url: `http://127.0.0.1:${port}/index.m3u8`, close: () => new Promise((resolve) => server.close(() => resolve())) };
}

function crc32(bytes: Uint8Array): number {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k += 1) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'viewer-media-'));
  await makeFiles();
});
after(async () => {
  await rm(dir, { recursive: true, force: true });
});

async function show(name: string, options: Record<string, unknown> = {}, theme?: 'dark'): Promise<Page> {
  const { page } = await openViewerPage(env, theme ? { theme } : {});
  await mountFile(page, { path: file(name), name }, options);
  return page;
}

/** The colour at a point of the displayed picture, read back through a canvas. */
function sample(page: Page, selector: string, x: number, y: number): Promise<number[]> {
  return page.evaluate(
    ([selector, x, y]) => {
      const source = document.querySelector(selector as string) as HTMLImageElement | HTMLCanvasElement;
      const canvas = document.createElement('canvas');
      canvas.width = source instanceof HTMLImageElement ? source.naturalWidth : source.width;
      canvas.height = source instanceof HTMLImageElement ? source.naturalHeight : source.height;
      const context = canvas.getContext('2d')!;
      context.drawImage(source, 0, 0);
      return Array.from(context.getImageData(x as number, y as number, 1, 1).data.slice(0, 3));
    },
    [selector, x, y] as const,
  );
}
const near = (actual: number[], expected: number[]) =>
  assert.ok(actual.every((v, i) => Math.abs(v - expected[i]) <= 24), `${actual} is not near ${expected}`);

const IMAGE = '.qvw-image-content';
const waitForPicture = (page: Page) =>
  page.waitForFunction(() => {
    const image = document.querySelector('img.qvw-image-content') as HTMLImageElement | null;
    return image !== null && image.complete && image.naturalWidth > 0;
  });
const noticeOf = (page: Page, stage: string) =>
  page.locator(`${stage} .qvw-fallback`).evaluate((notice) => ({
    title: notice.querySelector('strong')?.textContent,
    link: notice.querySelector('a')?.textContent,
    download: notice.querySelector('a')?.getAttribute('download'),
  }));
const panelText = (page: Page, selector: string) => page.locator(selector).evaluate((panel) => ({
  text: panel.textContent,
  shown: getComputedStyle(panel).display !== 'none',
}));

describe('image renderer', () => {
  for (const [name, format] of [['photo.png', 'PNG'], ['photo.jpg', 'JPEG'], ['photo.webp', 'WebP']] as const) {
    test(`shows ${format} as it is, with the header panel hidden`, async () => {
      const page = await show(name);
      await waitForViewerEvent(page, 'load');
      await waitForPicture(page);
      near(await sample(page, IMAGE, 40, 50), [255, 0, 0]);
      near(await sample(page, IMAGE, 280, 50), [0, 0, 255]);
      const panel = await panelText(page, '.qvw-image-info');
      assert.equal(panel.shown, false);
      assert.match(panel.text ?? '', new RegExp(`格式${format}尺寸320 x 100px`));
    });
  }

  test('plays an animated GIF', async () => {
    const page = await show('anim.gif');
    await waitForPicture(page);
    // A canvas only ever gets a GIF's first frame, so the picture on screen is compared instead:
    // it changes while the frames follow each other.
    const picture = page.locator(IMAGE);
    const first = await picture.screenshot();
    const deadline = Date.now() + 15_000;
    let changed = false;
    while (!changed && Date.now() < deadline) changed = !first.equals(await picture.screenshot());
    assert.ok(changed, 'the GIF shows one frame only');
  });

  test('decodes a TIFF into a canvas', async () => {
    const page = await show('scan.tif');
    await page.waitForSelector('canvas.qvw-tiff-canvas');
    assert.equal(await page.locator('canvas.qvw-tiff-canvas').getAttribute('aria-label'), 'scan.tif');
    near(await sample(page, 'canvas.qvw-tiff-canvas', 40, 50), [255, 0, 0]);
    near(await sample(page, 'canvas.qvw-tiff-canvas', 280, 50), [0, 0, 255]);
  });

  test('converts a HEIC to JPEG in the page', async () => {
    const page = await show('phone.heic');
    await waitForPicture(page);
    assert.deepEqual(await page.locator(IMAGE).evaluate((image: HTMLImageElement) => [image.naturalWidth, image.naturalHeight]), [320, 100]);
    near(await sample(page, IMAGE, 40, 50), [255, 0, 0]);
    near(await sample(page, IMAGE, 280, 50), [0, 0, 255]);
  });

  test('shows an SVG without running its script', async () => {
    const page = await show('script.svg');
    await waitForPicture(page);
    near(await sample(page, IMAGE, 100, 60), [16, 185, 129]);
    // The page's own later evaluation sees no trace of the SVG's script or handler.
    assert.equal(await page.evaluate(() => (window as { __svgRan?: string }).__svgRan ?? null), null);
    assert.equal(await page.locator('.qvw-image-stage svg, .qvw-image-stage script').count(), 0);
  });

  test('zooms, rotates and pans', async () => {
    const page = await show('photo.png');
    await waitForPicture(page);
    const box = () => page.locator(IMAGE).boundingBox().then((b) => b!);
    const before = await box();
    await page.getByRole('button', { name: '+' }).click();
    await page.getByRole('button', { name: '+' }).click();
    assert.equal(await page.locator('.qvw-image-zoom').textContent(), '150%');
    await page.waitForFunction(([width]) => {
      const rect = document.querySelector('.qvw-image-content')!.getBoundingClientRect();
      return Math.abs(rect.width - width * 1.5) < 1;
    }, [before.width]);
    await page.getByRole('button', { name: '旋转' }).click();
    await page.waitForFunction(([height]) => {
      const rect = document.querySelector('.qvw-image-content')!.getBoundingClientRect();
      return Math.abs(rect.width - height * 1.5) < 1;
    }, [before.height]);

    const stage = await page.locator('.qvw-image-stage').boundingBox();
    await page.mouse.move(stage!.x + 30, stage!.y + 30);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, 100);
    await page.keyboard.up('Control');
    assert.equal(await page.locator('.qvw-image-zoom').textContent(), '140%');
    await page.mouse.down();
    await page.mouse.move(stage!.x + 80, stage!.y + 10, { steps: 4 });
    await page.mouse.up();
    assert.match(await page.locator(IMAGE).evaluate((image) => image.style.transform), /^translate\(50px, -20px\) scale\(1\.4\) rotate\(90deg\)$/);
    await page.getByRole('button', { name: '还原' }).click();
    assert.equal(await page.locator(IMAGE).evaluate((image) => image.style.transform), 'translate(0px, 0px) scale(1) rotate(0deg)');
  });

  test('takes its commands from the viewer toolbar when there is one', async () => {
    const page = await show('photo.png', { toolbar: true, zoom: 20 });
    await waitForPicture(page);
    const item = (id: string) => page.locator(`[data-qvw-toolbar-item="${id}"]`);
    assert.equal(await page.locator('.qvw-image-controls').count(), 0);
    await page.waitForFunction(() => document.querySelector('[data-qvw-toolbar-item="zoom-reset"]')?.textContent === '800%');
    await item('zoom-out').click();
    await item('rotate-right').click();
    assert.equal(await item('zoom-reset').textContent(), '775%');
    assert.equal(await page.locator(IMAGE).evaluate((image) => image.style.transform), 'translate(0px, 0px) scale(7.75) rotate(90deg)');
  });

  test('disables the toolbar\u2019s commands and clears its zoom after a display failure', async () => {
    const page = await show('lying.png', { toolbar: true, zoom: 2 });
    await page.waitForSelector('.qvw-image-stage .qvw-fallback');
    for (const id of ['zoom-out', 'zoom-in', 'zoom-reset', 'rotate-right']) {
      assert.equal(await page.locator(`[data-qvw-toolbar-item="${id}"]`).isDisabled(), true, id);
    }
    assert.equal(await page.locator('[data-qvw-toolbar-item="zoom-reset"]').textContent(), '100%');
  });

  const failures: Array<[string, string]> = [
    ['half.jpg', '格式JPEG尺寸320 x 100px'],
    ['lying.png', '格式PNG尺寸60000 x 60000px'],
    ['empty.png', '格式PNG说明无法读取本地头信息'],
  ];
  for (const [name, facts] of failures) {
    test(`ends ${name} in the notice with what its header says`, async () => {
      const page = await show(name);
      await page.waitForSelector('.qvw-image-stage .qvw-fallback');
      assert.deepEqual(await noticeOf(page, '.qvw-image-stage'), { title: '图片预览失败', link: '下载图片', download: name });
      const panel = await panelText(page, '.qvw-image-info');
      assert.equal(panel.shown, true);
      assert.ok(panel.text?.startsWith(facts), panel.text ?? '');
      assert.equal(await page.locator('img.qvw-image-content').count(), 0);
    });
  }

  for (const [name, type] of [['drawing.dxf', ''], ['layers.psd', 'image/vnd.adobe.photoshop']] as const) {
    test(`leaves ${name} to the fallback card`, async () => {
      const { page } = await openViewerPage(env);
      await mountFile(page, name === 'drawing.dxf' ? { path: file(name), name } : { bytes: Buffer.from('8BPS'), name, type }, { plugins: ['image'] });
      await waitForViewerEvent(page, 'unsupported');
      assert.equal(await page.locator('.qvw-image-viewer').count(), 0);
    });
  }
});

describe('video renderer', () => {
  test('plays a WebM from a blob: URL', async () => {
    const page = await show('clip.webm');
    await page.waitForFunction(() => {
      const video = document.querySelector('video.qvw-media') as HTMLVideoElement | null;
      return video !== null && video.readyState >= 1 && Math.abs(video.duration - 2) < 0.2;
    });
    const video = await page.locator('video.qvw-media').evaluate((element: HTMLVideoElement) => ({
      src: element.currentSrc,
      width: element.videoWidth,
      height: element.videoHeight,
    }));
    assert.match(video.src, /^blob:/);
    assert.deepEqual([video.width, video.height], [320, 240]);
  });

  test('plays an MP4 whose index follows the media data', async () => {
    const page = await show('clip.mp4');
    await page.waitForFunction(() => {
      const video = document.querySelector('video.qvw-media') as HTMLVideoElement | null;
      return video !== null && video.readyState >= 1 && video.videoWidth === 320;
    });
  });

  test('reads the size and length of an MP4 it cannot play from the index at its end', async () => {
    const page = await show('part2.mp4');
    await page.waitForSelector('.qvw-video-stage .qvw-fallback');
    assert.deepEqual(await noticeOf(page, '.qvw-video-stage'), {
      title: '当前浏览器不支持直接播放该视频格式 (MP4)',
      link: '下载视频',
      download: 'part2.mp4',
    });
    const panel = await panelText(page, '.qvw-media-info');
    assert.equal(panel.shown, true);
    assert.equal(panel.text, '格式MP4编码isom尺寸352 x 288px时长0:03轨道1');
  });

  test('plays an HLS stream through hls.js', async () => {
    const stream = await serveStream();
    try {
      // The stream's server is another host, which the page policy refuses; lifted here, as the
      // test is of the player.
      const { page } = await openViewerPage(env, { bypassCSP: true });
      // A URL source, as a host hands one over: the check page takes it as it stands.
      await page.evaluate((url) => void window.__viewerChecks.mount({ file: url, fileName: 'index.m3u8' }), stream.url);
      await page.waitForFunction(() => {
        const video = document.querySelector('video.qvw-media') as HTMLVideoElement | null;
        return video !== null && video.readyState >= 1 && video.videoWidth === 320;
      });
      // hls.js feeds the element through Media Source Extensions.
      assert.match(await page.locator('video.qvw-media').evaluate((video: HTMLVideoElement) => video.currentSrc), /^blob:/);
    } finally {
      await stream.close();
    }
  });

  test('ends an FLV in the notice: no player for it ships', async () => {
    const page = await show('clip.flv');
    await page.waitForSelector('.qvw-video-stage .qvw-fallback');
    assert.equal((await noticeOf(page, '.qvw-video-stage')).title, '当前浏览器不支持直接播放该视频格式 (FLV)');
    assert.equal(await page.locator('video').count(), 0);
  });
});

describe('screenshots', () => {
  for (const theme of ['light', 'dark'] as const) {
    test(`the picture and the notices in the ${theme} theme`, async () => {
      const shoot = (page: Page, name: string) => saveViewerShot(page, `media-${name}-${theme}`);
      const picture = await show('photo.png', {}, theme === 'dark' ? 'dark' : undefined);
      await waitForPicture(picture);
      await shoot(picture, 'image');
      const broken = await show('lying.png', {}, theme === 'dark' ? 'dark' : undefined);
      await broken.waitForSelector('.qvw-fallback');
      const surface = await broken.locator('.qvw-image-info').evaluate((panel) => getComputedStyle(panel).backgroundColor);
      assert.equal(surface, theme === 'dark' ? 'rgb(31, 41, 55)' : 'rgb(255, 255, 255)');
      await shoot(broken, 'image-notice');
      const video = await show('part2.mp4', {}, theme === 'dark' ? 'dark' : undefined);
      await video.waitForSelector('.qvw-fallback');
      await shoot(video, 'video-notice');
    });
  }
});
