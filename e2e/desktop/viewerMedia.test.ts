// The image and video renderers inside the program, on the viewer's check page: the web view has
// no TIFF decoder and plays media only from blob: addresses, which the renderers take care of.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { endInProgram, type PageProfile } from './support/checks.ts';
import type { Driven } from './support/desktop.ts';
import { openViewerInProgram } from './support/viewerPage.ts';
import { waitFor, type Session } from './support/webdriver.ts';

const run = promisify(execFile);

let dir: string;
let profile: PageProfile;
let driven: Driven;
let session: Session;

before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'viewer-media-desktop-'));
  const halves = ['-size', '160x100', 'xc:#ff0000', '-size', '160x100', 'xc:#0000ff', '+append'];
  await run('convert', [...halves, join(dir, 'photo.png')]);
  await run('convert', [...halves, '-compress', 'lzw', join(dir, 'scan.tif')]);
  await run('convert', [...halves, join(dir, 'phone.heic')]);
  const clip = ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25:duration=2'];
  await run('ffmpeg', [...clip, '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', join(dir, 'clip.webm')]);
  // The index (moov) after the media data, as ffmpeg writes it by default.
  await run('ffmpeg', [...clip, '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', join(dir, 'clip.mp4')]);

  ({ profile, driven, session } = await openViewerInProgram());
});
after(async () => {
  await endInProgram(driven, profile);
  if (dir) await rm(dir, { recursive: true, force: true });
});

async function mount(name: string): Promise<void> {
  const base64 = (await readFile(join(dir, name))).toString('base64');
  await session.execute('window.__viewerChecks.mount({ file: { base64: arguments[0], name: arguments[1] } });', base64, name);
}

/** What the page says about the element `selector`, once `ready` (a script expression over `el`) holds. */
function whenReady<T>(what: string, selector: string, ready: string, value: string, timeoutMs = 30000): Promise<T> {
  return waitFor(what, () => session.execute<T | false>(
    `const el = document.querySelector(arguments[0]); return el && (${ready}) ? (${value}) : false;`, selector), timeoutMs);
}

describe('media in the program', () => {
  test('a PNG is shown', async () => {
    await mount('photo.png');
    const size = await whenReady<number[]>('the picture', 'img.qvw-image-content', 'el.complete && el.naturalWidth > 0', '[el.naturalWidth, el.naturalHeight]');
    assert.deepEqual(size, [320, 100]);
  });

  test('a TIFF is decoded into a canvas', async () => {
    await mount('scan.tif');
    const pixels = await whenReady<number[]>('the TIFF canvas', 'canvas.qvw-tiff-canvas', 'el.width > 0',
      '[...el.getContext("2d").getImageData(40, 50, 1, 1).data.slice(0, 3), ...el.getContext("2d").getImageData(280, 50, 1, 1).data.slice(0, 3)]');
    assert.deepEqual(pixels, [255, 0, 0, 0, 0, 255]);
  });

  test('a HEIC is converted under the program\u2019s content policy', async () => {
    await mount('phone.heic');
    // The converter is large and runs in a worker made from a blob: address, without eval.
    const image = await whenReady<{ src: string; size: number[] }>('the converted picture', 'img.qvw-image-content',
      'el.complete && el.naturalWidth > 0', '({ src: el.currentSrc, size: [el.naturalWidth, el.naturalHeight] })', 90000);
    assert.deepEqual(image.size, [320, 100]);
    // What is shown is the JPEG made in the page, not the HEIC itself.
    const head = await session.execute<number[]>(
      'return fetch(arguments[0]).then((r) => r.arrayBuffer()).then((b) => Array.from(new Uint8Array(b, 0, 2)));', image.src);
    assert.deepEqual(head, [0xff, 0xd8]);
  });

  for (const name of ['clip.webm', 'clip.mp4']) {
    test(`${name} plays from a blob: address`, async () => {
      await mount(name);
      const video = await whenReady<{ src: string; width: number }>(`${name} to load`, 'video.qvw-media',
        'el.readyState >= 1 && el.videoWidth > 0', '({ src: el.currentSrc, width: el.videoWidth })');
      assert.match(video.src, /^blob:/);
      assert.equal(video.width, 320);
    });
  }
});
