// The media player in Chromium, through the preview check page, with video and audio files that
// ffmpeg makes for each run and the stand-in serves.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import type { Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { mountMedia, openPreviewPage, pageFile, previewEvents, waitForToast } from '../support/preview.ts';
import { shotsDir } from '../support/shots.ts';

const run = promisify(execFile);
const ffmpeg = (...args: string[]) => run('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
const SHOTS = shotsDir('preview');

let dir: string;
const file = (name: string) => join(dir, name);
const urls: Record<string, string> = {};
const env = useEnv({
  resetEach: false,
  // The media files, served by the stand-in for every test.
  afterStart: async (started) => {
    dir = await mkdtemp(join(tmpdir(), 'preview-media-'));
    await ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25:duration=3', '-f', 'lavfi', '-i', 'sine=duration=3',
      '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', '-c:a', 'libopus', file('clip.webm'));
    // Long enough that it never ends while a test toggles it, however slow the machine.
    await ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=160x120:rate=10:duration=40',
      '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', file('long.webm'));
    await ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=440:duration=4', '-c:a', 'libopus', file('tone.ogg'));
    // 75 minutes and 3 seconds of silence: FLAC keeps it small and states its length exactly.
    await ffmpeg('-f', 'lavfi', '-i', 'anullsrc=r=8000:cl=mono', '-t', '4503', '-c:a', 'flac', file('long.flac'));
    for (const [name, type] of [['clip.webm', 'video/webm'], ['long.webm', 'video/webm'], ['tone.ogg', 'audio/ogg'], ['long.flac', 'audio/flac']] as const) {
      urls[name] = (await started.service.putFile(name, await readFile(file(name)), { type })).url;
    }
    await mkdir(SHOTS, { recursive: true }).catch(() => {});
  },
});

after(async () => {
  await rm(dir, { recursive: true, force: true });
});

interface MediaState {
  paused: boolean;
  currentTime: number;
  volume: number;
  muted: boolean;
}

function mediaState(page: Page): Promise<MediaState> {
  return page.evaluate(() => {
    const el = document.querySelector<HTMLMediaElement>('.media-preview-modal video, .media-preview-modal audio')!;
    return { paused: el.paused, currentTime: el.currentTime, volume: el.volume, muted: el.muted };
  });
}

/** Waits until the player has the volume and mute the controls set (the page applies them after its render). */
async function volumeReaches(page: Page, volume: number, muted: boolean): Promise<void> {
  await page
    .waitForFunction(
      ([v, m]) => {
        const el = document.querySelector<HTMLMediaElement>('.media-preview-modal video, .media-preview-modal audio');
        return el !== null && el.volume === v && el.muted === m;
      },
      [volume, muted] as const,
      { timeout: 30_000 },
    )
    .catch(async (error: unknown) => {
      throw new Error(`the player stayed at ${JSON.stringify(await mediaState(page))}, not volume ${volume}, muted ${muted}: ${String(error)}`);
    });
}

async function open(props: Record<string, unknown>, theme?: 'light' | 'dark'): Promise<Page> {
  const { page } = await openPreviewPage(env, theme ? { theme } : {});
  await mountMedia(page, props);
  await page.waitForSelector('.media-preview-modal');
  return page;
}

const waitForTime = (page: Page, text: string) =>
  page.waitForFunction((text) => document.querySelector('.media-preview-time')?.textContent === text, text, { timeout: 30_000 });

describe('media player', () => {
  test('plays, pauses and seeks a video from the service', async () => {
    const page = await open({ filename: 'long.webm', mimeType: 'video/webm', src: urls['long.webm'] });
    assert.equal(await page.locator('.media-preview-modal').getAttribute('class'), 'media-preview-modal video');
    await waitForTime(page, '0:00 / 0:40');
    // At 680 px high the dialog holds its header, picture and controls whole: nothing to scroll.
    const fit = await page.locator('.media-preview-modal').evaluate((m) => {
      const box = m.getBoundingClientRect();
      const parts = ['.media-preview-header', '.media-preview-stage', '.media-preview-controls'].map((s) => m.querySelector(s)!.getBoundingClientRect());
      return { overflow: m.scrollHeight - m.clientHeight, inside: parts.every((p) => p.top >= box.top - 0.5 && p.bottom <= box.bottom + 0.5) };
    });
    assert.equal(page.viewportSize()!.height, 680);
    assert.deepEqual(fit, { overflow: 0, inside: true });
    assert.equal((await mediaState(page)).paused, true, 'nothing plays before the user asks');
    assert.equal(await page.locator('.media-preview-play-badge').isVisible(), true);

    await page.locator('.media-preview-play-layer').click();
    await page.waitForFunction(() => {
      const v = document.querySelector('video')!;
      return !v.paused && v.currentTime > 0.3;
    });
    assert.equal(await page.locator('.media-preview-play-layer').count(), 0);
    await page.getByTitle('暂停').click();
    await page.waitForFunction(() => document.querySelector('video')!.paused);
    await page.getByTitle('播放', { exact: true }).waitFor();

    // A click on the picture plays, and another pauses.
    await page.locator('.media-preview-play-layer').click();
    await page.waitForFunction(() => !document.querySelector('video')!.paused);
    await page.locator('video').click();
    await page.waitForFunction(() => document.querySelector('video')!.paused);

    // A click at 76 % of the bar seeks to 76 % of the 40 s (30.4 s: clear of a whole second).
    const bar = (await page.locator('.media-preview-seek').boundingBox())!;
    await page.mouse.click(bar.x + bar.width * 0.76, bar.y + bar.height / 2);
    await page.waitForFunction(() => Math.abs(document.querySelector('video')!.currentTime - 30.4) < 0.3);
    await waitForTime(page, '0:30 / 0:40');
    const fill = (await page.locator('.media-preview-seek-fill').boundingBox())!;
    assert.ok(Math.abs(fill.width / bar.width - 0.76) < 0.03, `filled ${fill.width} of ${bar.width}`);
  });

  test('the volume slider mutes at 0, and the mute button brings back full volume', async () => {
    const page = await open({ filename: 'clip.webm', mimeType: 'video/webm', src: urls['clip.webm'] });
    const slider = page.locator('.media-preview-volume');
    await slider.fill('0.35');
    await volumeReaches(page, 0.35, false);
    await slider.fill('0');
    await volumeReaches(page, 0, true);
    await page.getByTitle('取消静音').click();
    await volumeReaches(page, 1, false);
    assert.equal(await slider.inputValue(), '1');
    await page.getByTitle('静音').click();
    await volumeReaches(page, 1, true);
    assert.equal(await slider.inputValue(), '0', 'muted shows the slider at 0');
  });

  test('a refused full-screen request fills the page instead; Escape leaves it, a second Escape closes', async () => {
    const page = await open({ filename: 'clip.webm', mimeType: 'video/webm', src: urls['clip.webm'] });
    await page.evaluate(() => {
      Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('Permissions check failed'));
    });
    await page.getByTitle('全屏').click();
    await page.waitForSelector('.media-preview-modal.media-fs');
    const box = (await page.locator('.media-preview-modal').boundingBox())!;
    assert.deepEqual([box.x, box.y, box.width, box.height], [0, 0, 1000, 680]);
    assert.equal(await page.locator('.media-preview-modal').evaluate((el) => getComputedStyle(el).zIndex), '99999');
    await page.screenshot({ path: join(SHOTS, 'media-video-in-page-full-screen.png') }).catch(() => {});

    await page.keyboard.press('Escape');
    await page.waitForSelector('.media-preview-modal:not(.media-fs)');
    assert.deepEqual(await previewEvents(page), [], 'the first Escape keeps the dialog');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.media-preview-modal', { state: 'detached' });
    assert.deepEqual(await previewEvents(page), [{ type: 'close' }]);
  });

  test('the full-screen button leaves in-page full screen again', async () => {
    const page = await open({ filename: 'clip.webm', mimeType: 'video/webm', src: urls['clip.webm'] });
    await page.evaluate(() => {
      Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('denied'));
    });
    await page.getByTitle('全屏').click();
    await page.waitForSelector('.media-preview-modal.media-fs');
    await page.getByTitle('全屏').click();
    await page.waitForSelector('.media-preview-modal:not(.media-fs)');
    const box = (await page.locator('.media-preview-modal').boundingBox())!;
    assert.ok(box.width <= 900 && box.x > 0, `back to the dialog's size: ${JSON.stringify(box)}`);
  });

  test('a total time of 4,503 seconds reads 75:03', async () => {
    const page = await open({ filename: 'long.flac', mimeType: 'audio/flac', src: urls['long.flac'] });
    await waitForTime(page, '0:00 / 75:03');
  });

  test('a file typed as a byte stream gets the audio layout and plays with moving bars', async () => {
    const page = await open({ filename: 'tone.ogg', mimeType: 'application/octet-stream', src: urls['tone.ogg'] });
    assert.equal(await page.locator('.media-preview-modal').getAttribute('class'), 'media-preview-modal audio');
    assert.equal(await page.locator('.media-preview-modal video').count(), 0);
    assert.equal(await page.getByTitle('全屏').count(), 0);
    assert.equal(await page.locator('.media-preview-bar').count(), 40);
    // The audio element plays from the page without being seen.
    assert.equal(await page.locator('audio').isVisible(), false);

    await page.getByTitle('播放').click();
    await page.waitForFunction(() => document.querySelector('audio')!.currentTime > 0.5);
    assert.equal(await page.locator('.media-preview-bars.playing').count(), 1);
    const heights = await page.locator('.media-preview-bar').evaluateAll((bars) => bars.map((b) => (b as HTMLElement).style.getPropertyValue('--bar-height')));
    assert.ok(new Set(heights).size > 10, `the bars differ in height: ${heights.join(' ')}`);
    const animation = await page.locator('.media-preview-bar').nth(2).evaluate((b) => [getComputedStyle(b).animationName, getComputedStyle(b).animationDuration]);
    assert.deepEqual(animation, ['audio-bar', '0.6s']);
    await page.getByTitle('暂停').click();
    await page.waitForSelector('.media-preview-bars:not(.playing)');
  });

  test('a right click anywhere while it is open shows no menu', async () => {
    const page = await open({ filename: 'tone.ogg', mimeType: 'audio/ogg', src: urls['tone.ogg'] });
    await page.evaluate(() => {
      const seen: Event[] = [];
      (window as unknown as { __menus: Event[] }).__menus = seen;
      window.addEventListener('contextmenu', (e) => seen.push(e), true);
    });
    for (const [x, y] of [[20, 20], [500, 340]]) await page.mouse.click(x, y, { button: 'right' });
    const menus = await page.evaluate(() => (window as unknown as { __menus: Event[] }).__menus.map((e) => e.defaultPrevented));
    assert.deepEqual(menus, [true, true]);
  });

  test('a click on the backdrop closes; inside the dialog it does not', async () => {
    const page = await open({ filename: 'tone.ogg', mimeType: 'audio/ogg', src: urls['tone.ogg'] });
    await page.locator('.media-preview-name').click();
    assert.deepEqual(await previewEvents(page), []);
    await page.mouse.click(10, 10);
    await page.waitForSelector('.media-preview-modal', { state: 'detached' });
    assert.deepEqual(await previewEvents(page), [{ type: 'close' }]);
  });

  test('share in a browser saves the file under its name, with the hint', async () => {
    const page = await open({ filename: '音调.ogg', mimeType: 'audio/ogg', src: urls['tone.ogg'] });
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTitle('分享').click()]);
    assert.equal(download.suggestedFilename(), '音调.ogg');
    const saved = await readFile((await download.path())!);
    assert.ok(saved.equals(await readFile(file('tone.ogg'))));
    await waitForToast(page, '已下载文件，可从下载目录发送');
  });

  test('share of a reply that is not 2xx fails and saves nothing', async () => {
    const page = await open({ filename: 'gone.ogg', mimeType: 'audio/ogg', src: urls['tone.ogg'].replace('tone.ogg', 'gone.ogg') });
    let downloads = 0;
    page.on('download', () => (downloads += 1));
    await page.getByTitle('分享').click();
    await waitForToast(page, '分享失败：HTTP 404');
    assert.equal(downloads, 0);
    assert.equal(await page.locator('.media-preview-modal').count(), 1, 'the dialog stays open');
  });

  test('a local file plays from its object URL', async () => {
    const page = await open({ filename: 'clip.webm', mimeType: 'video/webm', src: await pageFile({ path: file('clip.webm'), name: 'clip.webm', type: 'video/webm' }) });
    assert.match((await page.locator('video').getAttribute('src'))!, /^blob:/);
    await waitForTime(page, '0:00 / 0:03');
  });
});

describe('media player themes', () => {
  const cases = [
    { theme: 'dark', background: 'rgb(26, 26, 26)', color: 'rgb(255, 255, 255)' },
    { theme: 'light', background: 'rgb(255, 255, 255)', color: 'rgb(26, 26, 46)' },
  ] as const;
  for (const { theme, background, color } of cases) {
    test(`follows the ${theme} theme`, async () => {
      for (const [name, type] of [['clip.webm', 'video/webm'], ['tone.ogg', 'audio/ogg']] as const) {
        const page = await open({ filename: name, mimeType: type, src: urls[name] }, theme);
        const colours = await page.locator('.media-preview-modal').evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).color]);
        assert.deepEqual(colours, [background, color], `${name} in ${theme}`);
        if (type === 'video/webm') await waitForTime(page, '0:00 / 0:03');
        await page.screenshot({ path: join(SHOTS, `media-${type.split('/')[0]}-${theme}.png`) }).catch(() => {});
        await page.close();
      }
    });
  }
});
