import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { describe, it } from 'node:test';
import { AgentClient, control, signedIn, type Msg } from './agent-testing.ts';
import { MEETING_MSG, minutesOf, wavSamples } from './meetings.ts';
import { DEMO_USER } from './seed.ts';
import { call, standInForTests } from './testing.ts';

const env = standInForTests();
const MARK = Buffer.from([0x50, 0x43, 0x4d, 0x00]);

function wav(samples: Buffer, patch: (b: Buffer) => void = () => {}): Buffer {
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'latin1');
  header.writeUInt32LE(36 + samples.length, 4);
  header.write('WAVE', 8, 'latin1');
  header.write('fmt ', 12, 'latin1');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(16_000, 24);
  header.writeUInt32LE(32_000, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'latin1');
  header.writeUInt32LE(samples.length, 40);
  const file = Buffer.concat([header, samples]);
  patch(file);
  return file;
}

async function meetingClient(account: string = DEMO_USER.phone) {
  const signed = await signedIn(env.base, account);
  const client = await AgentClient.open(env.base, signed, {});
  await client.waitType('ready');
  return { signed, client };
}

async function finalize(token: string | null, parts: Record<string, string | Buffer>) {
  const form = new FormData();
  for (const [k, v] of Object.entries(parts)) {
    if (typeof v === 'string') form.append(k, v);
    else form.append(k, new Blob([v], { type: 'audio/wav' }), 'meeting.wav');
  }
  return call(env.base, 'POST', '/api/meetings/finalize', { ...(token ? { token } : {}), rawBody: form });
}

async function workspaceOf(token: string): Promise<string> {
  const list = await call(env.base, 'GET', '/api/user/workspaces', { token });
  return list.json.workspaces[0].id;
}

describe('meetings on the agent socket', () => {
  it('refuses a free account with meeting_error and acknowledges a paying one', async () => {
    const seeded = await call(env.base, 'POST', '/__control/seed', { body: { users: [{ name: '免费', phone: '13600000009', password: 'x', level: 'free' }] } });
    assert.equal(seeded.status, 200, seeded.text);
    const free = await meetingClient('13600000009');
    free.client.send({ type: 'meeting_start' });
    assert.equal((await free.client.waitType('meeting_error'))['error'], MEETING_MSG.levelRequired);
    assert.ok(!free.client.types().includes('meeting_started'));

    const pro = await meetingClient();
    pro.client.send({ type: 'meeting_start' });
    await pro.client.waitType('meeting_started');
  });

  it('keeps the samples of PCM frames since the latest start and refuses frames that are not PCM', async () => {
    const { signed, client } = await meetingClient();
    client.send({ type: 'meeting_start' });
    await client.waitType('meeting_started');
    client.ws.send(Buffer.concat([MARK, Buffer.alloc(10)]), { binary: true }); // dropped by the restart below
    client.send({ type: 'meeting_start' });
    await client.waitType('meeting_started');
    const a = Buffer.from([1, 0, 2, 0, 3, 0]);
    const b = Buffer.from([4, 0]);
    const frames: [string, Buffer][] = [
      ['a', Buffer.concat([MARK, a])],
      ['no mark', Buffer.concat([Buffer.from('WAV\0'), a])],
      ['odd bytes', Buffer.concat([MARK, Buffer.from([1, 2, 3])])],
      ['too short', Buffer.from([0x50])],
      ['b', Buffer.concat([MARK, b])],
    ];
    for (const [, frame] of frames) client.ws.send(frame, { binary: true });
    client.send({ type: 'meeting_pause' });
    client.send({ type: 'ping' });
    await client.waitType('pong');
    const state = await call(env.base, 'GET', `/__control/meetings?userId=${signed.userId}`);
    const live = state.json.live[0];
    assert.equal(live.samples, 4);
    assert.equal(live.starts, 2);
    assert.equal(live.paused, true);
    assert.equal(live.sha256, createHash('sha256').update(Buffer.concat([a, b])).digest('hex'));
    assert.deepEqual(
      live.frames.slice(-5).map((f: Msg) => [f.bytes, f.refused ?? null]),
      [[10, null], [10, 'no PCM mark'], [7, 'odd sample bytes'], [1, 'no PCM mark'], [6, null]],
    );
  });

  it('withholds the acknowledgement and delays meeting_stopped as the controls say', async () => {
    await control(env.base, 'PUT', 'behaviour', { meetingAck: false, meetingStopDelayMs: 1_500 });
    const { client } = await meetingClient();
    client.send({ type: 'meeting_start' });
    client.send({ type: 'meeting_stop' });
    client.send({ type: 'ping' });
    await client.waitType('pong');
    assert.ok(!client.types().includes('meeting_started'));
    assert.ok(!client.types().includes('meeting_stopped'), 'not before the delay');
    assert.equal(typeof (await client.waitType('meeting_stopped'))['text'], 'string');
  });
});

describe('meeting finalize', () => {
  it('files the minutes in the workspace 会议 folder and answers its id, one folder for every meeting', async () => {
    const { token } = await signedIn(env.base);
    const workspaceId = await workspaceOf(token);
    const samples = Buffer.from([1, 0, 255, 255, 0, 128]);
    const first = await finalize(token, { workspaceId, transcript: '大家好。<b>今天</b>讨论进度！', audio: wav(samples) });
    assert.equal(first.status, 200, first.text);
    assert.match(first.json.minutes, /# 会议纪要/);
    assert.match(first.json.minutes, /<b>今天<\/b>/, 'the transcript goes in as the user said it');
    const second = await finalize(token, { workspaceId, transcript: '' });
    assert.equal(second.status, 200, second.text);
    assert.equal(second.json.folderId, first.json.folderId);
    const files = await call(env.base, 'GET', `/api/knowledge/files?workspaceId=${workspaceId}`, { token });
    const list: Msg[] = files.json.files ?? files.json;
    const folder = list.find((e) => e.id === first.json.folderId)!;
    assert.deepEqual([folder.name, folder.isFolder, folder.parentId], ['会议', true, null]);
    assert.equal(list.filter((e) => e.parentId === folder.id && /^会议纪要-\d{8}-\d{6}\.md$/.test(e.name)).length, 2);
    const state = await call(env.base, 'GET', '/__control/meetings');
    const done = state.json.finalized.slice(-2);
    assert.deepEqual(done.map((f: Msg) => f.wavSamples), [3, null]);
    assert.equal(done[0].wavSha256, createHash('sha256').update(samples).digest('hex'));
  });

  it('refuses a WAV whose header does not match its data, and a missing or foreign workspace', async () => {
    const { token } = await signedIn(env.base);
    const workspaceId = await workspaceOf(token);
    const data = Buffer.alloc(8);
    const cases: [string, Record<string, string | Buffer>, number][] = [
      ['data size too large', { workspaceId, audio: wav(data, (f) => f.writeUInt32LE(10, 40)) }, 400],
      ['RIFF size off', { workspaceId, audio: wav(data, (f) => f.writeUInt32LE(0, 4)) }, 400],
      ['48 kHz', { workspaceId, audio: wav(data, (f) => f.writeUInt32LE(48_000, 24)) }, 400],
      ['stereo', { workspaceId, audio: wav(data, (f) => f.writeUInt16LE(2, 22)) }, 400],
      ['not a WAV', { workspaceId, audio: Buffer.from('hello world, not a wave file at all, long enough') }, 400],
      ['no workspace', { transcript: 'x' }, 400],
      ['foreign workspace', { workspaceId: 'ws-nobody' }, 404],
    ];
    for (const [name, parts, status] of cases) {
      const reply = await finalize(token, parts);
      assert.equal(reply.status, status, name);
    }
    assert.equal((await finalize(token, { workspaceId, audio: wav(data, (f) => f.writeUInt32LE(10, 40)) })).json.error, MEETING_MSG.badWav);
    assert.equal((await finalize(null, { workspaceId })).status, 401);
  });

  it('fails the next finalize once when told, then files as usual', async () => {
    const { token } = await signedIn(env.base);
    const workspaceId = await workspaceOf(token);
    await call(env.base, 'PUT', '/__control/meetings', { body: { failNext: [500], warning: '纪要较短' } });
    const failed = await finalize(token, { workspaceId, transcript: 'x' });
    assert.equal(failed.status, 500);
    const retried = await finalize(token, { workspaceId, transcript: 'x' });
    assert.equal(retried.status, 200);
    assert.equal(retried.json.warning, '纪要较短');
  });
});

describe('minutes and WAV checks', () => {
  it('reads the sample bytes of a fitting WAV only', () => {
    const data = Buffer.from([1, 2, 3, 4]);
    assert.deepEqual(wavSamples(wav(data)), data);
    assert.equal(wavSamples(wav(data).subarray(0, 46)), null, 'cut short');
    assert.equal(wavSamples(wav(Buffer.alloc(0)))?.length, 0);
  });

  it('writes the length and the sentences as points', () => {
    const text = minutesOf('第一句。第二句！', 16_000 * 75, new Date(2026, 0, 2, 3, 4, 5));
    assert.match(text, /- 时间：2026-01-02 03:04/);
    assert.match(text, /- 时长：1 分 15 秒/);
    assert.match(text, /- 第一句。\n- 第二句！/);
  });
});
