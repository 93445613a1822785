// File cards and the media player inside the program, on the preview check page: a video card
// played from the service, and a large file opened in its default application through the opener.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { promisify } from 'node:util';
import type { StandIn } from '../../stand-in/src/server.ts';
import { numberedPdf } from '../support/pdfFiles.ts';
import { StandInControl } from '../support/standIn.ts';
import { endInProgram, type PageProfile } from './support/checks.ts';
import type { Driven } from './support/desktop.ts';
import { startStandIn } from './support/program.ts';
import { openPreviewInProgram } from './support/previewPage.ts';
import { waitFor, type Session } from './support/webdriver.ts';

const run = promisify(execFile);
const MIB = 1024 * 1024;

let dir: string;
let standIn: StandIn;
let service: StandInControl;
let profile: PageProfile;
let driven: Driven;
let session: Session;

before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'preview-media-desktop-'));
  await run('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=25:duration=3',
    '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', join(dir, 'clip.webm')]);
  ({ standIn, service } = await startStandIn());
  ({ profile, driven, session } = await openPreviewInProgram());
});
after(async () => {
  await endInProgram(driven, profile);
  await standIn?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

const mountCards = (list: unknown[]) => session.execute('window.__previewChecks.cards(arguments[0]);', list);
const clickOn = async (css: string) => session.click(await waitFor(css, () => session.find(css).catch(() => undefined)));

describe('file cards in the program', () => {
  test('a video card plays in the media player', async () => {
    const { url } = await service.putFile('clip.webm', await readFile(join(dir, 'clip.webm')), { type: 'video/webm' });
    await mountCards([{ filename: '片段.webm', mimeType: 'video/webm', url }]);
    await clickOn('.md-img-box');
    await waitFor('the video player', () => session.execute<boolean>('return document.querySelector(".media-preview-modal.video video") !== null'));
    await waitFor('the video\u2019s length', () => session.execute<boolean>(
      'return document.querySelector(".media-preview-time").textContent === "0:00 / 0:03"'), 30000);

    await clickOn('.media-preview-play-layer');
    const playing = await waitFor('playback', () => session.execute<{ src: string; time: number } | false>(
      'const v = document.querySelector(".media-preview-modal video"); return !v.paused && v.currentTime > 0.3 ? { src: v.currentSrc, time: v.currentTime } : false;'), 30000);
    assert.equal(playing.src, url);
    await clickOn('.media-preview-controls [title="暂停"]');
    await waitFor('the pause', () => session.execute<boolean>('return document.querySelector(".media-preview-modal video").paused'));

    // Escape closes the player (no full screen is on).
    await session.perform([{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }], []);
    await waitFor('the player to close', () => session.execute<boolean>('return document.querySelector(".media-preview-modal") === null'));
  });

  test('a large file opens in its default application from a copy of its real bytes', async () => {
    const pdf = numberedPdf(2);
    const { url } = await service.putFile('report.pdf', pdf, { type: 'application/pdf' });
    const before = profile.opened().length;
    await mountCards([{ filename: '季度报告.pdf', mimeType: 'application/pdf', url, fileSize: 41 * MIB }]);
    await clickOn('[title="点击预览"]');
    await waitFor('the pause panel', () => session.execute<boolean>('return document.querySelector(".file-preview-pause") !== null'));
    // The sheet slides in; a control is only clickable once it has arrived.
    await waitFor('the sheet in place', () => session.execute<boolean>(
      'const s = document.querySelector(".file-preview-modal"); return !!s && s.getAnimations().every((a) => a.playState !== "running");'));
    const open = await session.findXPath('//button[normalize-space(.)="用默认应用打开"]');
    // Right after the player of the test before has closed, the driver may still refuse the click
    // as not interactable though the button is drawn, enabled and on top: it is tried again.
    await waitFor('the button to take the click', () => session.click(open).then(() => true));
    await waitFor('the notice', () => session.execute<boolean>('return window.__previewChecks.toasts().includes("正在准备文件…")'));

    const path = await waitFor('the opener', () => profile.opened().slice(before).at(-1));
    assert.match(basename(path), /^岚序预览_[0-9a-z]+_季度报告\.pdf$/);
    assert.equal(basename(join(path, '..')), 'vyt-preview');
    try {
      assert.ok((await readFile(path)).equals(pdf), 'the copy holds the file\u2019s bytes');
    } finally {
      await rm(path, { force: true });
    }
    const reads = (await service.files()).find((f) => f.name === 'report.pdf')!;
    assert.equal(reads.complete, 1, 'fetched once, for the copy');
  });
});
