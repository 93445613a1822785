// The meeting recorder without React: microphone → 16 kHz PCM blocks → live frames on an agent
// socket, with the start/pause/resume/stop handshake, a replay when the socket is replaced, and the
// finalize upload. Its phase is readable synchronously, so a block, a timer or a socket message
// that comes after pause or stop sees the new phase at once.
import {
  CHUNK_SAMPLES,
  encodeWav,
  MEETING_SAMPLE_RATE,
  pcmFrame,
  replayFrames,
  resampleLinear,
  toInt16,
} from './pcm';
import { ApiError, messageOf } from '../../core/api/apiError';
import { BAD_REPLY, NETWORK_FAILED } from '../../core/api/request';

export type MeetingPhase = 'idle' | 'recording' | 'paused' | 'finishing';

export interface MeetingResult {
  minutes: string;
  folderId?: string;
  warning?: string;
}

/** What the recorder needs of a WebSocket. */
export interface MeetingSocket {
  readonly readyState: number;
  send(data: string | ArrayBuffer): void;
  addEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
  removeEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
}

export interface MeetingHost {
  getSocket(): MeetingSocket | null;
  reconnect(): void;
  onFinalized(result: MeetingResult | null, error?: string): void;
}

export interface RecorderClock {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface RecorderDeps {
  clock: RecorderClock;
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  createAudioContext(sampleRate: number): AudioContext;
  fetch(url: string, init: RequestInit): Promise<Response>;
  apiBase: string;
  token(): string | null;
  info(message: string): void;
}

/** A meeting whose finalize failed: kept for a retry or a save until one succeeds or a new meeting records. */
export interface KeptMeeting {
  workspaceId: string;
  transcript: string;
  wav: Blob | null;
}

export interface RecorderSnapshot {
  phase: MeetingPhase;
  elapsedSec: number;
  kept: KeptMeeting | null;
}

export const BLOCK_FRAMES = 4096;
export const SOCKET_WATCH_MS = 3_000;
export const ELAPSED_TICK_MS = 1_000;
export const OPEN_WAIT_MS = 8_000;
export const OPEN_POLL_MS = 200;
export const START_ACK_MS = 5_000;
export const HANDSHAKE_ATTEMPTS = 2;
export const STOP_ACK_MS = 15_000;

export const MEETING_TEXT = {
  denied: '麦克风权限被拒绝，请在系统设置中允许本应用使用麦克风后重试',
  noMic: '无法访问麦克风: ',
  handshake: '语音服务连接失败，请检查网络后重试',
  archiveFailed: '归档失败',
} as const;

const OPEN = 1;

function isOpen(ws: MeetingSocket | null): ws is MeetingSocket {
  return ws !== null && ws.readyState === OPEN;
}

function messageType(data: unknown): { type?: unknown; text?: unknown } | null {
  if (typeof data !== 'string') return null;
  try {
    const parsed: unknown = JSON.parse(data);
    return parsed !== null && typeof parsed === 'object' ? (parsed as { type?: unknown; text?: unknown }) : null;
  } catch {
    return null;
  }
}

function errorName(err: unknown): string {
  return err !== null && typeof err === 'object' && 'name' in err ? String((err as { name: unknown }).name) : '';
}

// What a capture failure means, by the browser's name for it; its own text goes to the console.
const MIC_FAILURES: Record<string, string> = {
  NotFoundError: '未找到可用的麦克风',
  NotReadableError: '麦克风正被其他程序占用或无法读取',
  OverconstrainedError: '麦克风不支持所需的录音格式',
  AbortError: '麦克风启动被中断',
};

function micFailure(err: unknown): string {
  console.warn('[meeting] microphone failed:', err);
  return MIC_FAILURES[errorName(err)] ?? '麦克风启动失败';
}

/** The service's `error` text of a refused reply, when it sent one. */
async function refusalText(reply: Response): Promise<string | null> {
  try {
    const body: unknown = await reply.json();
    const error = body !== null && typeof body === 'object' ? (body as { error?: unknown }).error : undefined;
    return typeof error === 'string' && error !== '' ? error : null;
  } catch {
    return null;
  }
}

function quietly(fn: () => unknown): void {
  try {
    const r = fn();
    if (r instanceof Promise) r.catch(() => {});
  } catch {
    // each release step stands alone
  }
}

export class MeetingRecorder {
  private phaseNow: MeetingPhase = 'idle';
  private elapsed = 0;
  private keptMeeting: KeptMeeting | null = null;
  private snapshot: RecorderSnapshot = { phase: 'idle', elapsedSec: 0, kept: null };
  private readonly listeners = new Set<() => void>();

  private context: AudioContext | null = null;
  private rate = MEETING_SAMPLE_RATE;
  private stream: MediaStream | null = null;
  private source: AudioNode | null = null;
  private processor: ScriptProcessorNode | null = null;
  private sink: GainNode | null = null;

  private pending: Int16Array[] = [];
  private pendingCount = 0;
  private blocks: Int16Array[] = [];
  private blockCount = 0;

  private startedOn: MeetingSocket | null = null;
  private workspaceId = '';
  private noted = '';
  private watchTimer: unknown = null;
  private tickTimer: unknown = null;
  private starting = false;
  /** Moves on abort and dispose: an await that comes back to another generation gives up. */
  private generation = 0;

  constructor(
    private host: MeetingHost,
    private readonly deps: RecorderDeps,
  ) {}

  setHost(host: MeetingHost): void {
    this.host = host;
  }

  // ---- state ----

  get phase(): MeetingPhase {
    return this.phaseNow;
  }

  getSnapshot = (): RecorderSnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Samples held for the WAV, for tests and the bench. */
  recordedSamples(): number {
    return this.blockCount;
  }

  private publish(): void {
    const s = this.snapshot;
    if (s.phase === this.phaseNow && s.elapsedSec === this.elapsed && s.kept === this.keptMeeting) return;
    this.snapshot = { phase: this.phaseNow, elapsedSec: this.elapsed, kept: this.keptMeeting };
    for (const l of [...this.listeners]) l();
  }

  private setPhase(phase: MeetingPhase): void {
    this.phaseNow = phase;
    this.publish();
  }

  noteTranscript = (text: string): void => {
    this.noted = text;
  };

  // ---- capture ----

  /** One processing block of the capture callback. */
  captureBlock(channel: Float32Array): void {
    if (this.phaseNow !== 'recording') return;
    const block = toInt16(resampleLinear(channel, this.rate, MEETING_SAMPLE_RATE));
    if (block.length === 0) return;
    this.pending.push(block);
    this.pendingCount += block.length;
    this.blocks.push(block);
    this.blockCount += block.length;
    if (this.pendingCount >= CHUNK_SAMPLES) this.flush();
  }

  private flush(): void {
    if (this.phaseNow !== 'recording' || this.pendingCount === 0) return;
    const frame = pcmFrame(this.pending);
    this.pending = [];
    this.pendingCount = 0;
    const ws = this.host.getSocket();
    if (!isOpen(ws)) return; // stays in the whole recording for the replay and the WAV
    quietly(() => ws.send(frame));
  }

  private async openAudio(gen: number): Promise<void> {
    if (this.context) {
      await this.context.resume();
      return;
    }
    const stream = await this.deps.getUserMedia({
      audio: { channelCount: 1, echoCancellation: true, noiseSuppression: true },
    });
    if (gen !== this.generation) {
      for (const track of stream.getTracks()) quietly(() => track.stop());
      throw new Error('cancelled');
    }
    this.stream = stream;
    const context = this.deps.createAudioContext(MEETING_SAMPLE_RATE);
    this.context = context;
    await context.resume();
    this.rate = context.sampleRate;
    const source = context.createMediaStreamSource(stream);
    const processor = context.createScriptProcessor(BLOCK_FRAMES, 1, 1);
    processor.onaudioprocess = (event) => this.captureBlock(event.inputBuffer.getChannelData(0));
    const sink = context.createGain();
    sink.gain.value = 0;
    source.connect(processor);
    processor.connect(sink);
    sink.connect(context.destination);
    this.source = source;
    this.processor = processor;
    this.sink = sink;
    // A context the system suspends mid-meeting is woken again.
    context.addEventListener('statechange', () => {
      if (context === this.context && context.state === 'suspended' && this.phaseNow === 'recording') {
        quietly(() => context.resume());
      }
    });
  }

  private releaseAudio(): void {
    const { processor, source, sink, context, stream } = this;
    if (processor) {
      processor.onaudioprocess = null;
      quietly(() => processor.disconnect());
    }
    if (source) quietly(() => source.disconnect());
    if (sink) quietly(() => sink.disconnect());
    if (context) {
      // Closed rather than only suspended: every meeting makes a new context, and an old one
      // left suspended would hold its audio thread for the page's life.
      quietly(() => context.suspend());
      quietly(() => context.close());
    }
    if (stream) for (const track of stream.getTracks()) quietly(() => track.stop());
    this.processor = null;
    this.source = null;
    this.sink = null;
    this.context = null;
    this.stream = null;
  }

  // ---- waits ----

  private sleep(ms: number): Promise<void> {
    return new Promise((resolve) => this.deps.clock.setTimeout(resolve, ms));
  }

  private async waitForOpenSocket(gen: number): Promise<MeetingSocket | null> {
    for (let waited = 0; waited < OPEN_WAIT_MS; waited += OPEN_POLL_MS) {
      await this.sleep(OPEN_POLL_MS);
      if (gen !== this.generation) return null;
      const ws = this.host.getSocket();
      if (isOpen(ws)) return ws;
    }
    return null;
  }

  /** Sends `type` and waits for the reply `expect`; resolves with that message, or null after `ms`. */
  private exchange(ws: MeetingSocket, type: string, expect: string, ms: number): Promise<{ text?: unknown } | null> {
    return new Promise((resolve) => {
      let timer: unknown = null;
      const done = (value: { text?: unknown } | null) => {
        ws.removeEventListener('message', onMessage);
        this.deps.clock.clearTimeout(timer);
        resolve(value);
      };
      const onMessage = (event: { data: unknown }) => {
        const message = messageType(event.data);
        if (message?.type === expect) done(message);
      };
      ws.addEventListener('message', onMessage);
      timer = this.deps.clock.setTimeout(() => done(null), ms);
      try {
        ws.send(JSON.stringify({ type }));
      } catch {
        done(null);
      }
    });
  }

  private async handshake(gen: number): Promise<boolean> {
    for (let attempt = 0; attempt < HANDSHAKE_ATTEMPTS; attempt++) {
      let ws = this.host.getSocket();
      if (!isOpen(ws)) {
        this.host.reconnect();
        ws = await this.waitForOpenSocket(gen);
        if (gen !== this.generation) return false;
        if (!ws) continue;
      }
      const ack = await this.exchange(ws, 'meeting_start', 'meeting_started', START_ACK_MS);
      if (gen !== this.generation) return false;
      if (ack) return true;
      this.host.reconnect();
    }
    return false;
  }

  // ---- the meeting ----

  async start(workspaceId: string): Promise<void> {
    if (this.phaseNow !== 'idle' || this.starting) return;
    this.starting = true;
    const gen = this.generation;
    this.workspaceId = workspaceId;
    try {
      try {
        await this.openAudio(gen);
      } catch (err) {
        if (gen !== this.generation) return;
        // A microphone got before the context failed is not kept.
        this.releaseAudio();
        const name = errorName(err);
        this.host.onFinalized(
          null,
          name === 'NotAllowedError' || name === 'SecurityError' ? MEETING_TEXT.denied : MEETING_TEXT.noMic + micFailure(err),
        );
        return;
      }
      if (gen !== this.generation) {
        this.releaseAudio();
        return;
      }
      const confirmed = await this.handshake(gen);
      if (gen !== this.generation) return;
      if (!confirmed) {
        // Microphone and context stay open for the next start.
        this.host.onFinalized(null, MEETING_TEXT.handshake);
        return;
      }
      this.keptMeeting = null; // a new meeting records: the failed one is given up
      this.pending = [];
      this.pendingCount = 0;
      this.blocks = [];
      this.blockCount = 0;
      this.elapsed = 0;
      this.startedOn = this.host.getSocket();
      this.setPhase('recording');
      this.startTimers();
    } finally {
      this.starting = false;
    }
  }

  private startTimers(): void {
    this.stopTimers();
    this.watchTimer = this.deps.clock.setInterval(() => this.watchSocket(), SOCKET_WATCH_MS);
    this.tickTimer = this.deps.clock.setInterval(() => {
      if (this.phaseNow !== 'recording') return;
      this.elapsed += 1;
      this.publish();
    }, ELAPSED_TICK_MS);
  }

  private stopTimers(): void {
    if (this.watchTimer !== null) this.deps.clock.clearInterval(this.watchTimer);
    if (this.tickTimer !== null) this.deps.clock.clearInterval(this.tickTimer);
    this.watchTimer = null;
    this.tickTimer = null;
  }

  /** On a socket other than the one the meeting was started on: start again and replay everything. */
  private watchSocket(): void {
    if (this.phaseNow !== 'recording' && this.phaseNow !== 'paused') return;
    const ws = this.host.getSocket();
    if (!isOpen(ws) || ws === this.startedOn) return;
    this.startedOn = ws;
    try {
      ws.send(JSON.stringify({ type: 'meeting_start' }));
    } catch {
      return;
    }
    // The replay carries the pending samples too: sent again live they would count twice.
    this.pending = [];
    this.pendingCount = 0;
    for (const frame of replayFrames(this.blocks)) {
      try {
        ws.send(frame);
      } catch {
        return;
      }
    }
  }

  private sendControl(type: string): void {
    const ws = this.host.getSocket();
    if (ws) quietly(() => ws.send(JSON.stringify({ type })));
  }

  pause(): void {
    if (this.phaseNow !== 'recording') return;
    this.flush();
    this.setPhase('paused');
    this.sendControl('meeting_pause');
  }

  resume(): void {
    if (this.phaseNow !== 'paused') return;
    this.sendControl('meeting_resume');
    this.setPhase('recording');
  }

  async stop(): Promise<MeetingResult | null> {
    if (this.phaseNow !== 'recording' && this.phaseNow !== 'paused') return null;
    const gen = this.generation;
    this.flush();
    this.setPhase('finishing');
    this.stopTimers();
    this.releaseAudio();
    let text = '';
    const ws = this.host.getSocket();
    if (isOpen(ws)) {
      const stopped = await this.exchange(ws, 'meeting_stop', 'meeting_stopped', STOP_ACK_MS);
      if (gen !== this.generation) return null;
      text = typeof stopped?.text === 'string' ? stopped.text : '';
    }
    const meeting: KeptMeeting = {
      workspaceId: this.workspaceId,
      transcript: text || this.noted,
      wav: this.blockCount > 0 ? encodeWav(this.blocks) : null,
    };
    this.blocks = [];
    this.blockCount = 0;
    this.pending = [];
    this.pendingCount = 0;
    return this.finalize(meeting, gen);
  }

  /** Sends a kept meeting's transcript and WAV again. */
  async retry(): Promise<MeetingResult | null> {
    const meeting = this.keptMeeting;
    if (this.phaseNow !== 'idle' || this.starting || !meeting) return null;
    this.setPhase('finishing');
    return this.finalize(meeting, this.generation);
  }

  private async finalize(meeting: KeptMeeting, gen: number): Promise<MeetingResult | null> {
    let result: MeetingResult;
    try {
      result = await this.upload(meeting);
    } catch (err) {
      if (gen !== this.generation) return null;
      this.keptMeeting = meeting;
      this.elapsed = 0;
      this.setPhase('idle');
      this.host.onFinalized(null, messageOf(err, MEETING_TEXT.archiveFailed));
      return null;
    }
    if (gen !== this.generation) return null;
    if (result.warning) this.deps.info(result.warning);
    this.keptMeeting = null;
    this.elapsed = 0;
    this.setPhase('idle');
    this.host.onFinalized(result);
    return result;
  }

  private async upload(meeting: KeptMeeting): Promise<MeetingResult> {
    const form = new FormData();
    form.append('workspaceId', meeting.workspaceId);
    form.append('transcript', meeting.transcript);
    if (meeting.wav) form.append('audio', meeting.wav, 'meeting.wav');
    const headers: Record<string, string> = {};
    const token = this.deps.token();
    if (token) headers['Authorization'] = `Bearer ${token}`;
    let reply: Response;
    try {
      reply = await this.deps.fetch(`${this.deps.apiBase}/api/meetings/finalize`, { method: 'POST', headers, body: form });
    } catch (err) {
      console.warn('[meeting] finalize got no answer:', err);
      throw new ApiError(0, NETWORK_FAILED);
    }
    if (!reply.ok) throw new ApiError(reply.status, (await refusalText(reply)) ?? `${MEETING_TEXT.archiveFailed}（${reply.status}）`);
    let body: unknown;
    try {
      body = await reply.json();
    } catch (err) {
      console.warn('[meeting] finalize reply is not JSON:', err);
      throw new ApiError(reply.status, BAD_REPLY);
    }
    if (body === null || typeof body !== 'object' || typeof (body as { minutes?: unknown }).minutes !== 'string') {
      throw new Error('');
    }
    const { minutes, folderId, warning } = body as Record<string, unknown>;
    return {
      minutes: minutes as string,
      ...(typeof folderId === 'string' && folderId !== '' ? { folderId } : {}),
      ...(typeof warning === 'string' && warning !== '' ? { warning } : {}),
    };
  }

  /** Drops everything at once: nothing is sent and the host is not called. */
  abort(): void {
    this.generation++;
    this.stopTimers();
    this.releaseAudio();
    this.pending = [];
    this.pendingCount = 0;
    this.blocks = [];
    this.blockCount = 0;
    this.startedOn = null;
    this.noted = '';
    this.elapsed = 0;
    this.setPhase('idle');
  }

  /** The page goes away: microphone, context and timers are let go, a kept meeting with them. */
  dispose(): void {
    this.abort();
    this.keptMeeting = null;
    this.publish();
  }
}
