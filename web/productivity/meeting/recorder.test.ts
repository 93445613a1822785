import { createManualClock } from '../../test/manualClock';
import { describe, expect, it } from 'vitest';
import { MEETING_TEXT, MeetingRecorder, type MeetingResult } from './recorder';
import { blobBytes, FakeSocket, finalizeReply, recorderRig, settle } from '../test/meetingTestKit';
import { BAD_REPLY, NETWORK_FAILED } from '../../core/api/request';

function setup(options: { token?: string | null } = {}) {
  const rig = recorderRig(createManualClock(), options.token === undefined ? 'tok' : options.token);
  const host = {
    socket: new FakeSocket() as FakeSocket | null,
    reconnects: 0,
    onReconnect: null as (() => void) | null,
    finalized: [] as [MeetingResult | null, string | undefined][],
  };
  const recorder = new MeetingRecorder(
    {
      getSocket: () => host.socket,
      reconnect: () => {
        host.reconnects++;
        host.onReconnect?.();
      },
      onFinalized: (result, error) => host.finalized.push([result, error]),
    },
    rig.deps,
  );
  const start = async () => {
    const started = recorder.start('ws-1');
    await settle();
    await started;
  };
  return { rig, host, recorder, start };
}

describe('capture and live frames', () => {
  it.each([
    // rate, blocks fed, frames expected, samples per frame
    [16_000, 7, [], 4096 * 7],
    [16_000, 8, [32_768], 32_768],
    [48_000, 23, [], 1365 * 23],
    [48_000, 24, [32_760], 32_760],
    [44_100, 22, [32_692], 32_692],
  ])('at %i Hz, %i blocks send %j', async (rate, blocks, frames, recorded) => {
    const { rig, host, recorder, start } = setup();
    rig.audio.rate = rate;
    await start();
    rig.audio.feed(blocks);
    expect(host.socket!.frames().map((f) => f.length)).toEqual(frames);
    expect(recorder.recordedSamples()).toBe(recorded);
  });

  it('converts the samples it sends: 0.5 → 16383, full scale clamped', async () => {
    const { rig, host, start } = setup();
    await start();
    rig.audio.feed(4, 0.5);
    rig.audio.feed(4, -1.5);
    const [frame] = host.socket!.frames();
    expect([frame![0], frame![4096 * 4], frame![frame!.length - 1]]).toEqual([16383, -32768, -32768]);
  });

  it('keeps a frame that finds no open socket in the recording, for the WAV', async () => {
    const { rig, host, recorder, start } = setup();
    await start();
    const socket = host.socket!;
    host.socket = null;
    rig.audio.feed(8);
    expect(socket.frames()).toHaveLength(0);
    expect(recorder.recordedSamples()).toBe(32_768);
  });
});

describe('phases', () => {
  it('goes idle → recording → paused → recording → finishing → idle, counting seconds only while recording', async () => {
    const { rig, host, recorder, start } = setup();
    const phases: string[] = [];
    recorder.subscribe(() => phases.push(recorder.getSnapshot().phase));
    await start();
    expect(host.socket!.log()).toEqual(['meeting_start']);
    rig.clock.advance(3_000);
    expect(recorder.getSnapshot().elapsedSec).toBe(3);
    rig.audio.feed(2);
    recorder.pause();
    rig.audio.feed(20); // ignored while paused
    rig.clock.advance(5_000);
    expect(recorder.getSnapshot()).toMatchObject({ phase: 'paused', elapsedSec: 3 });
    recorder.resume();
    rig.clock.advance(1_000);
    expect(recorder.getSnapshot().elapsedSec).toBe(4);
    const stopping = recorder.stop();
    expect(recorder.getSnapshot()).toMatchObject({ phase: 'finishing', elapsedSec: 4 });
    await settle();
    const result = await stopping;
    expect(result).toEqual({ minutes: '# 纪要', folderId: 'kf-1' });
    expect(recorder.getSnapshot()).toMatchObject({ phase: 'idle', elapsedSec: 0 });
    expect(phases.filter((p, i) => p !== phases[i - 1])).toEqual(['recording', 'paused', 'recording', 'finishing', 'idle']);
    expect(host.socket!.log()).toEqual(['meeting_start', 'PCM:8192', 'meeting_pause', 'meeting_resume', 'meeting_stop']);
    expect(host.finalized).toEqual([[{ minutes: '# 纪要', folderId: 'kf-1' }, undefined]]);
    expect(rig.audio.tracksStopped).toBe(1);
    expect(rig.audio.closed).toBe(1);
  });

  it('ignores the calls that do not fit the phase', async () => {
    const { host, recorder, start } = setup();
    recorder.pause();
    recorder.resume();
    expect(await recorder.stop()).toBeNull();
    await start();
    await recorder.start('ws-2');
    recorder.resume();
    expect(host.socket!.log()).toEqual(['meeting_start']);
    expect(recorder.phase).toBe('recording');
  });

  it('wakes a context the system suspends while recording, not while paused', async () => {
    const { rig, recorder, start } = setup();
    await start();
    const before = rig.audio.resumes;
    rig.audio.setState('suspended');
    expect(rig.audio.resumes).toBe(before + 1);
    recorder.pause();
    rig.audio.setState('suspended');
    expect(rig.audio.resumes).toBe(before + 1);
  });
});

describe('start failures', () => {
  it.each([
    ['NotAllowedError', MEETING_TEXT.denied],
    ['SecurityError', MEETING_TEXT.denied],
    ['NotFoundError', `${MEETING_TEXT.noMic}未找到可用的麦克风`],
    ['NotReadableError', `${MEETING_TEXT.noMic}麦克风正被其他程序占用或无法读取`],
    ['TypeError', `${MEETING_TEXT.noMic}麦克风启动失败`],
  ])('a microphone refused with %s says so in Chinese and stays idle', async (name, text) => {
    const { rig, host, recorder, start } = setup();
    rig.audio.deny = Object.assign(new Error('Requested device not found'), { name });
    await start();
    expect(host.finalized).toEqual([[null, text]]);
    expect(recorder.phase).toBe('idle');
    expect(host.socket!.sent).toEqual([]);
  });

  it('tries the handshake twice, reconnecting, then fails and keeps the microphone for the next start', async () => {
    const { rig, host, recorder, start } = setup();
    host.socket!.ack = false;
    const starting = recorder.start('ws-1');
    await settle();
    rig.clock.advance(5_000);
    await settle();
    expect(host.reconnects).toBe(1);
    rig.clock.advance(5_000);
    await settle();
    await starting;
    expect(host.reconnects).toBe(2);
    expect(host.socket!.log()).toEqual(['meeting_start', 'meeting_start']);
    expect(host.socket!.listenerCount()).toBe(0);
    expect(host.finalized).toEqual([[null, MEETING_TEXT.handshake]]);
    expect(recorder.phase).toBe('idle');
    expect(rig.audio.tracksStopped).toBe(0);
    host.socket!.ack = true;
    await start();
    expect(recorder.phase).toBe('recording');
    expect([rig.audio.mediaCalls.length, rig.audio.contexts]).toEqual([1, 1]);
  });

  it('without an open socket asks for one and polls every 200 ms for up to 8 s', async () => {
    const { rig, host, recorder } = setup();
    const socket = host.socket!;
    host.socket = null;
    host.onReconnect = () => rig.clock.setTimeout(() => (host.socket = socket), 1_000);
    const starting = recorder.start('ws-1');
    await settle();
    for (let i = 0; i < 5; i++) {
      rig.clock.advance(200);
      await settle();
    }
    await starting;
    expect(recorder.phase).toBe('recording');
    expect(host.reconnects).toBe(1);

    const second = setup();
    second.host.socket = null;
    const failing = second.recorder.start('ws-1');
    for (let i = 0; i < 2 * 40 + 2; i++) {
      await settle(2);
      second.rig.clock.advance(200);
    }
    await settle();
    await failing;
    expect(second.host.reconnects).toBe(2);
    expect(second.host.finalized).toEqual([[null, MEETING_TEXT.handshake]]);
  });
});

describe('a replaced socket', () => {
  it('gets meeting_start and the whole recording, 70 s as 30, 30 and 10 s, without the pending samples twice', async () => {
    const { rig, host, recorder, start } = setup();
    await start();
    rig.audio.feed(Math.ceil((70 * 16_000) / 4096)); // 273 blocks: 70.0 s and a bit
    const total = recorder.recordedSamples();
    const fresh = new FakeSocket();
    host.socket = fresh;
    rig.clock.advance(3_000);
    const seconds = fresh.frames().map((f) => f.length / 16_000);
    expect(fresh.log()[0]).toBe('meeting_start');
    expect(seconds.slice(0, 2)).toEqual([30, 30]);
    expect(seconds[2]).toBeCloseTo(70 - 60 + (total - 70 * 16_000) / 16_000, 6);
    rig.audio.feed(8);
    recorder.pause(); // sends what is pending
    // After the replay the live stream carries only what is new: the socket got each sample once.
    const got = fresh.frames().reduce((n, f) => n + f.length, 0);
    expect(got).toBe(recorder.recordedSamples());
    rig.clock.advance(3_000);
    expect(fresh.log().filter((t) => t === 'meeting_start')).toHaveLength(1);
  });

  it('while paused also gets meeting_start and the replay, and no pause message', async () => {
    const { rig, host, recorder, start } = setup();
    await start();
    rig.audio.feed(3);
    recorder.pause();
    const fresh = new FakeSocket();
    host.socket = fresh;
    rig.clock.advance(3_000);
    expect(fresh.log()).toEqual(['meeting_start', `PCM:${3 * 4096}`]);
  });
});

describe('stop and finalize', () => {
  it('posts the final transcript and the WAV of exactly the samples sent, with the bearer token', async () => {
    const { rig, host, recorder, start } = setup();
    await start();
    rig.audio.feed(9, 0.25);
    const stopping = recorder.stop();
    await settle();
    await stopping;
    const [call] = rig.fetches;
    expect(call!.url).toBe('http://api.test/api/meetings/finalize');
    expect(call!.headers).toEqual({ Authorization: 'Bearer tok' });
    expect([call!.form.get('workspaceId'), call!.form.get('transcript')]).toEqual(['ws-1', '最终转写']);
    const wav = call!.form.get('audio') as File;
    expect([wav.name, wav.type]).toEqual(['meeting.wav', 'audio/wav']);
    const bytes = await blobBytes(wav);
    const sent = host.socket!.frames();
    const samples = new Int16Array(bytes.buffer.slice(44));
    expect(samples.length).toBe(sent.reduce((n, f) => n + f.length, 0));
    expect(samples.length).toBe(9 * 4096);
  });

  it.each([
    ['no open socket', null, 'noted'],
    ['no meeting_stopped within 15 s', 'silent', 'noted'],
    ['an empty final text', '', 'noted'],
  ])('archives the last noted transcript with %s', async (_, mode, expected) => {
    const { rig, host, recorder, start } = setup();
    await start();
    recorder.noteTranscript('noted');
    if (mode === null) host.socket = null;
    else if (mode === 'silent') host.socket!.stoppedText = null;
    else host.socket!.stoppedText = mode;
    const stopping = recorder.stop();
    await settle();
    if (mode === 'silent') {
      expect(rig.fetches).toHaveLength(0);
      rig.clock.advance(15_000);
      await settle();
    }
    await stopping;
    expect(rig.fetches[0]!.form.get('transcript')).toBe(expected);
    expect(rig.fetches[0]!.form.has('audio')).toBe(false); // no sample was recorded
  });

  it('posts without a token header when signed out, and shows a warning as a notice', async () => {
    const { rig, recorder, start } = setup({ token: null });
    rig.replies.push(() => finalizeReply(200, { minutes: 'm', warning: '纪要较短' }));
    await start();
    const stopping = recorder.stop();
    await settle();
    expect(await stopping).toEqual({ minutes: 'm', warning: '纪要较短' });
    expect(rig.fetches[0]!.headers).toEqual({});
    expect(rig.infos).toEqual(['纪要较短']);
  });

  it.each([
    ['a 500', () => finalizeReply(500, {}), `${MEETING_TEXT.archiveFailed}（500）`],
    ['a 500 with the service\'s text', () => finalizeReply(500, { error: '会议纪要生成失败，请稍后重试' }), '会议纪要生成失败，请稍后重试'],
    ['a 401 (no sign-out)', () => finalizeReply(401, {}), `${MEETING_TEXT.archiveFailed}（401）`],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), NETWORK_FAILED],
    ['a reply that is no JSON', () => finalizeReply(200, '<html>oops</html>'), BAD_REPLY],
    ['a reply without minutes', () => finalizeReply(200, { ok: true }), MEETING_TEXT.archiveFailed],
  ])('after %s keeps the meeting; a retry sends the same transcript and WAV and then lets it go', async (_, failure, text) => {
    const { rig, host, recorder, start } = setup();
    rig.replies.push(failure);
    await start();
    rig.audio.feed(8);
    const stopping = recorder.stop();
    await settle();
    expect(await stopping).toBeNull();
    expect(host.finalized).toEqual([[null, text]]);
    const kept = recorder.getSnapshot().kept!;
    expect(recorder.getSnapshot().phase).toBe('idle');
    expect(kept.transcript).toBe('最终转写');
    expect((await blobBytes(kept.wav!)).length).toBe(44 + 8 * 4096 * 2);
    const retrying = recorder.retry();
    expect(recorder.phase).toBe('finishing');
    await settle();
    expect(await retrying).toEqual({ minutes: '# 纪要', folderId: 'kf-1' });
    expect(rig.fetches).toHaveLength(2);
    expect(rig.fetches[1]!.form.get('transcript')).toBe('最终转写');
    expect(await blobBytes(rig.fetches[1]!.form.get('audio') as Blob)).toEqual(await blobBytes(kept.wav!));
    expect(recorder.getSnapshot().kept).toBeNull();
    expect(host.socket!.log().filter((t) => t === 'meeting_stop')).toHaveLength(1);
  });

  it('gives up a kept meeting once a new one records, not when the new start fails', async () => {
    const { rig, host, recorder, start } = setup();
    rig.replies.push(() => finalizeReply(500, {}));
    await start();
    const stopping = recorder.stop();
    await settle();
    await stopping;
    expect(recorder.getSnapshot().kept).not.toBeNull();
    rig.audio.deny = Object.assign(new Error('no'), { name: 'NotAllowedError' });
    await start();
    expect(recorder.getSnapshot().kept).not.toBeNull();
    rig.audio.deny = null;
    await start();
    expect(recorder.phase).toBe('recording');
    expect(recorder.getSnapshot().kept).toBeNull();
    expect(host.finalized).toHaveLength(2);
  });
});

describe('abort and dispose', () => {
  it('abort drops everything at once: nothing sent, no call back, microphone and timers let go', async () => {
    const { rig, host, recorder, start } = setup();
    await start();
    rig.audio.feed(5);
    recorder.abort();
    expect(recorder.getSnapshot()).toMatchObject({ phase: 'idle', elapsedSec: 0 });
    expect(recorder.recordedSamples()).toBe(0);
    expect(rig.audio.tracksStopped).toBe(1);
    rig.clock.advance(10_000);
    rig.audio.feed(10);
    expect(host.socket!.log()).toEqual(['meeting_start']);
    expect(host.finalized).toEqual([]);
  });

  it('dispose during the handshake lets go of the microphone and gives up the start quietly', async () => {
    const { rig, host, recorder } = setup();
    host.socket!.ack = false;
    const starting = recorder.start('ws-1');
    await settle();
    recorder.dispose();
    expect(rig.audio.tracksStopped).toBe(1);
    expect(rig.audio.closed).toBe(1);
    expect(host.socket!.listenerCount()).toBe(1); // the abandoned wait ends by its own timer
    rig.clock.advance(5_000);
    await settle();
    await starting;
    expect(host.socket!.listenerCount()).toBe(0);
    expect(host.finalized).toEqual([]);
    expect(host.reconnects).toBe(0);
  });

  it('dispose while the microphone is being asked for stops the stream that comes after', async () => {
    const { rig, recorder } = setup();
    let grant: (s: MediaStream) => void = () => {};
    rig.deps.getUserMedia = () => new Promise((resolve) => (grant = resolve));
    const starting = recorder.start('ws-1');
    recorder.dispose();
    let stopped = 0;
    grant({ getTracks: () => [{ stop: () => stopped++ }] } as unknown as MediaStream);
    await settle();
    await starting;
    expect(stopped).toBe(1);
    expect(rig.audio.contexts).toBe(0);
    expect(recorder.phase).toBe('idle');
  });
});
