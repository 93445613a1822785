// Meetings in Chromium against the stand-in, as a user clicks: Chromium's fake capture plays a tone
// file the test writes, so frames with real samples reach the stand-in's agent socket. Start, pause
// and resume, a socket dropped mid-meeting (start again and replay), stop with the minutes and the
// way to the knowledge panel, the WAV against the live frames, a credit stop, a failed finalize and
// its retry and save, and a free user without the microphone.
import { after, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { chatShown, eventually, standInControl } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { apiSignIn, storeSession } from '../support/session.ts';

const PLUS = { name: '会员乙', phone: '13700000002', password: 'Plus@2026', level: 'plus' };
const FREE = { name: '免费丙', phone: '13700000003', password: 'Free@2026', level: 'free' };

/** A mono 16-bit 48 kHz WAV of a 440 Hz tone at half scale. */
function toneWav(seconds: number): Buffer {
  const rate = 48_000;
  const count = rate * seconds;
  const file = Buffer.alloc(44 + count * 2);
  file.write('RIFF', 0, 'latin1');
  file.writeUInt32LE(36 + count * 2, 4);
  file.write('WAVEfmt ', 8, 'latin1');
  file.writeUInt32LE(16, 16);
  file.writeUInt16LE(1, 20);
  file.writeUInt16LE(1, 22);
  file.writeUInt32LE(rate, 24);
  file.writeUInt32LE(rate * 2, 28);
  file.writeUInt16LE(2, 32);
  file.writeUInt16LE(16, 34);
  file.write('data', 36, 'latin1');
  file.writeUInt32LE(count * 2, 40);
  for (let i = 0; i < count; i++) file.writeInt16LE(Math.round(16_000 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + i * 2);
  return file;
}

interface LiveMeeting { userId: string; starts: number; paused: boolean; samples: number; sha256: string; frames: { bytes: number; refused?: string }[] }
interface Finalized { userId: string; status: number; transcript: string; wavSamples: number | null; wavSha256: string | null; folderId: string | null }
interface MeetingState { live: LiveMeeting[]; finalized: Finalized[] }

// The tone is written before the env's browser starts with it; each test's page is closed when
// the test ends, so no earlier meeting records on beside the next one.
const scratch = mkdtempSync(join(tmpdir(), 'e2e-meeting-'));
const tone = join(scratch, 'tone.wav');
writeFileSync(tone, toneWav(2));
const env = useEnv({
  browserArgs: [
    '--use-fake-device-for-media-stream',
    '--use-fake-ui-for-media-stream',
    `--use-file-for-fake-audio-capture=${tone}`,
    '--autoplay-policy=no-user-gesture-required',
  ],
});
after(() => {
  rmSync(scratch, { recursive: true, force: true });
});
beforeEach(async () => {
  await env.service.seed({ users: [PLUS, FREE] });
});

const control = <T = unknown>(method: string, path: string, body?: unknown) => standInControl<T>(env.service.url, method, path, body);
const meetings = (userId: string) => control<MeetingState>('GET', `/__control/meetings?userId=${userId}`);
const input = (page: Page) => page.getByPlaceholder('输入消息...（↑/↓ 切换历史输入）');
const panel = (page: Page) => page.locator('.meeting-panel');

/** The user signed in on the chat page with a conversation open (its socket carries the meeting). */
async function inConversation(account: { phone: string; password: string }): Promise<{ page: Page; userId: string; token: string; workspaceId: string }> {
  const reply = await apiSignIn(env.service, account.phone, account.password);
  const { context, page } = await env.newPage({ viewport: { width: 1200, height: 760 }, acceptDownloads: true });
  await storeSession(context, reply, reply.workspaces[0]!.id);
  await page.goto(`${env.app}/chat`);
  await chatShown(page);
  await input(page).fill('准备开会');
  await input(page).press('Enter');
  await page.locator('.msg-row[data-role="user"]').getByText('准备开会').waitFor();
  return { page, userId: reply.user['id'] as string, token: reply.token, workspaceId: reply.workspaces[0]!.id };
}

const SHOTS = fileURLToPath(new URL('../../build/meeting-shots/', import.meta.url));

/** Pictures of the page in both themes to look at, in build/meeting-shots/. */
async function shoot(page: Page, name: string): Promise<void> {
  for (const theme of ['light', 'dark'] as const) {
    await page.emulateMedia({ colorScheme: theme });
    await page.waitForFunction((t) => (document.documentElement.getAttribute('data-theme') ?? 'dark') === t, theme);
    try {
      mkdirSync(SHOTS, { recursive: true });
      await page.screenshot({ path: join(SHOTS, `${name}-${theme}.png`), animations: 'disabled' });
    } catch {
      // A folder that cannot be written only loses the picture.
    }
  }
}

async function startMeeting(page: Page, userId: string): Promise<void> {
  await page.getByTitle('会议记录').click();
  await page.locator('.meeting-pill.recording').waitFor();
  await eventually(async () => ((await meetings(userId)).live[0]?.samples ?? 0) >= 32_000, 'a live frame at the stand-in');
}

describe('a meeting in the browser', () => {
  test('a plus user records, pauses, survives a dropped socket, stops and gets the minutes; the WAV holds exactly what the frames carried', async () => {
    const { page, userId, token, workspaceId } = await inConversation(PLUS);
    await startMeeting(page, userId);
    await panel(page).locator('.meeting-status').getByText(/^录音中 00:0\d$/).waitFor();
    await panel(page).locator('.meeting-transcript').waitFor(); // the stand-in's transcript of the audio so far
    await shoot(page, 'recording');
    const first = (await meetings(userId)).live[0]!;
    assert.equal(first.starts, 1);
    assert.ok(first.frames.every((f) => f.refused === undefined && (f.bytes - 4) % 2 === 0));
    // Live frames are 2 s of 16 kHz audio, and the tone is not silence.
    assert.ok(first.frames.some((f) => f.bytes === 4 + 2 * 32_768), `frame sizes ${first.frames.map((f) => f.bytes).join(',')}`);

    await page.getByTitle('暂停录音').click();
    await page.locator('.meeting-pill.paused').waitFor();
    await panel(page).locator('.meeting-status').getByText(/^已暂停 /).waitFor();
    await eventually(async () => (await meetings(userId)).live[0]!.paused, 'the pause at the stand-in');
    await page.getByTitle('继续录音').click();
    await page.locator('.meeting-pill.recording').waitFor();

    // The socket goes down mid-meeting: the new one gets meeting_start and the whole recording again.
    const before = (await meetings(userId)).live[0]!.samples;
    await control('POST', '/__control/agent/drop', {});
    await eventually(async () => (await meetings(userId)).live[0]!.starts === 2, 'meeting_start on the new socket', 20_000);
    await eventually(async () => (await meetings(userId)).live[0]!.samples >= before, 'the replay of the recording');
    await eventually(async () => (await meetings(userId)).live[0]!.samples >= before + 32_000, 'live frames after the replay');

    await page.getByTitle('结束录音').click();
    await panel(page).getByText('会议纪要已生成，已存入知识库「会议」文件夹').waitFor();
    await panel(page).locator('.markdown-body').getByRole('heading', { name: '会议纪要' }).waitFor();
    assert.equal(await panel(page).locator('.meeting-status').textContent(), '已完成');
    assert.equal(await page.locator('.meeting-pill').count(), 0);
    await shoot(page, 'minutes');
    const state = await meetings(userId);
    const done = state.finalized[0]!;
    const live = state.live[0]!;
    assert.equal(done.status, 200);
    assert.equal(done.wavSamples, live.samples, 'the WAV has as many samples as the frames since the last start');
    assert.equal(done.wavSha256, live.sha256, 'and the same samples');
    assert.ok(done.transcript.length > 0);

    // The minutes were filed in the workspace's 会议 folder, which 点击前往 opens.
    const entries = await (await fetch(`${env.service.url}/api/knowledge/files?workspaceId=${workspaceId}`, {
      headers: { Authorization: `Bearer ${token}` },
    })).json() as { files: { id: string; name: string; parentId: string | null; isFolder: boolean }[] };
    const folder = entries.files.find((e) => e.id === done.folderId)!;
    assert.deepEqual([folder.name, folder.isFolder], ['会议', true]);
    assert.equal(entries.files.filter((e) => e.parentId === folder.id).length, 1);
    await panel(page).getByText('点击前往').click();
    await page.locator('.settings-header').getByText('知识库').waitFor();
    // It opens in that folder: the path ends at 会议 and the minutes are listed there.
    await page.locator('.kb-crumb.last', { hasText: '会议' }).waitFor();
    const minutes = entries.files.find((e) => e.parentId === folder.id)!;
    await page.locator('.settings-page').getByText(minutes.name, { exact: true }).waitFor();
  });

  test('a credit stop drops the meeting at once and says why; nothing is archived', async () => {
    const { page, userId } = await inConversation(PLUS);
    await startMeeting(page, userId);
    await page.getByTitle('收起会议面板').click();
    await control('POST', '/__control/agent/send', { message: { type: 'meeting_credit_exhausted', message: '' } });
    await panel(page).getByText('积分已用尽，会议已终止。请充值后重新开始会议。').waitFor();
    await page.getByTitle('会议记录').waitFor();
    assert.equal(await page.locator('.meeting-pill').count(), 0);
    assert.equal(await panel(page).locator('.meeting-status').textContent(), '已完成');
    assert.equal((await meetings(userId)).finalized.length, 0);
    const sent = await control<{ kind: string; type?: string }[]>('GET', '/__control/agent/frames');
    assert.equal(sent.filter((f) => f.type === 'meeting_stop').length, 0, 'an abort sends no stop');
  });

  test('a failed finalize keeps the meeting: the WAV saves through the browser, and a retry files the minutes', async () => {
    const { page, userId } = await inConversation(PLUS);
    await control('PUT', '/__control/meetings', { failNext: [500] });
    await startMeeting(page, userId);
    await page.getByTitle('结束录音').click();
    await panel(page).getByText('会议纪要生成失败，请稍后重试').waitFor();
    await shoot(page, 'kept');
    const failed = (await meetings(userId)).finalized[0]!;
    assert.equal(failed.status, 500);
    const [download] = await Promise.all([page.waitForEvent('download'), panel(page).getByText('保存录音').click()]);
    assert.equal(download.suggestedFilename(), '会议录音.wav');
    const saved = readFileSync((await download.path())!);
    assert.equal(saved.toString('latin1', 0, 4), 'RIFF');
    assert.equal((saved.length - 44) / 2, failed.wavSamples);
    await panel(page).getByText('重新归档').click();
    await panel(page).getByText('会议纪要已生成，已存入知识库「会议」文件夹').waitFor();
    const [, retried] = (await meetings(userId)).finalized;
    assert.deepEqual([retried!.status, retried!.wavSha256, retried!.transcript], [200, failed.wavSha256, failed.transcript]);
    assert.equal(await panel(page).getByText('重新归档').count(), 0);
    assert.equal(await panel(page).getByText('会议纪要生成失败，请稍后重试').count(), 0);
  });

  test('a free user sees no microphone and no pill', async () => {
    const { page } = await inConversation(FREE);
    await page.getByRole('button', { name: '发送' }).waitFor();
    assert.equal(await page.getByTitle('会议记录').count(), 0);
    assert.equal(await page.locator('.meeting-buttons, .meeting-pill').count(), 0);
  });
});
