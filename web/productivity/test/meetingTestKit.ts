// Fakes of the recorder's surroundings for its tests: a socket that answers the handshake as told,
// an audio context whose capture callback the test drives, and a finalize endpoint.
import type { MeetingSocket, RecorderClock, RecorderDeps } from '../meeting/recorder';

/** The manual clock of the test helpers, as the tests pass it in. */
export interface RigClock extends RecorderClock {
  advance(ms: number): void;
}

export function blobBytes(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

type Listener = (event: { data: unknown }) => void;

export class FakeSocket implements MeetingSocket {
  readyState = 1;
  readonly sent: (string | ArrayBuffer)[] = [];
  ack = true;
  stoppedText: string | null = '最终转写';
  failSends = false;
  private listeners = new Set<Listener>();

  send(data: string | ArrayBuffer): void {
    if (this.failSends || this.readyState !== 1) throw new Error('send failed');
    this.sent.push(data);
    if (typeof data !== 'string') return;
    const type = (JSON.parse(data) as { type: string }).type;
    if (type === 'meeting_start' && this.ack) queueMicrotask(() => this.deliver({ type: 'meeting_started' }));
    if (type === 'meeting_stop' && this.stoppedText !== null) {
      const text = this.stoppedText;
      queueMicrotask(() => this.deliver({ type: 'meeting_stopped', text }));
    }
  }

  deliver(message: unknown): void {
    for (const l of [...this.listeners]) l({ data: JSON.stringify(message) });
  }

  addEventListener(_: 'message', l: Listener): void {
    this.listeners.add(l);
  }

  removeEventListener(_: 'message', l: Listener): void {
    this.listeners.delete(l);
  }

  listenerCount(): number {
    return this.listeners.size;
  }

  /** The text messages' types in order, and "PCM:<samples>" for each frame. */
  log(): string[] {
    return this.sent.map((d) => (typeof d === 'string' ? (JSON.parse(d) as { type: string }).type : `PCM:${(d.byteLength - 4) / 2}`));
  }

  frames(): Int16Array[] {
    return this.sent.filter((d): d is ArrayBuffer => typeof d !== 'string').map((d) => new Int16Array(d.slice(4)));
  }
}

export interface FakeAudio {
  rate: number;
  mediaCalls: MediaStreamConstraints[];
  contexts: number;
  deny: Error | null;
  tracksStopped: number;
  closed: number;
  /** Feeds `count` capture blocks of 4,096 frames holding `value`. */
  feed(count: number, value?: number): void;
  setState(state: AudioContextState): void;
  resumes: number;
}

export interface RecorderRig {
  clock: RigClock;
  audio: FakeAudio;
  fetches: { url: string; headers: Record<string, string>; form: FormData }[];
  replies: (() => Promise<Response>)[];
  infos: string[];
  deps: RecorderDeps;
}

function reply(status: number, body: unknown): Promise<Response> {
  return Promise.resolve({
    ok: status >= 200 && status < 300,
    status,
    json: () => (typeof body === 'string' ? Promise.resolve(JSON.parse(body)) : Promise.resolve(body)),
  } as Response);
}

export const finalizeReply = reply;

export function recorderRig(clock: RigClock, token: string | null = 'tok'): RecorderRig {
  let processor: { onaudioprocess: ((e: unknown) => void) | null } | null = null;
  let stateListener: (() => void) | null = null;
  let context: { state: AudioContextState } | null = null;
  const audio: FakeAudio = {
    rate: 16_000,
    mediaCalls: [],
    contexts: 0,
    deny: null,
    tracksStopped: 0,
    closed: 0,
    resumes: 0,
    feed(count, value = 0.5) {
      for (let i = 0; i < count; i++) {
        const data = new Float32Array(4096).fill(value);
        processor?.onaudioprocess?.({ inputBuffer: { getChannelData: () => data } });
      }
    },
    setState(state) {
      if (context) context.state = state;
      stateListener?.();
    },
  };
  const node = () => ({ connect() {}, disconnect() {} });
  const rig: RecorderRig = {
    clock,
    audio,
    fetches: [],
    replies: [],
    infos: [],
    deps: {
      clock,
      getUserMedia: (constraints) => {
        audio.mediaCalls.push(constraints);
        if (audio.deny) return Promise.reject(audio.deny);
        return Promise.resolve({ getTracks: () => [{ stop: () => audio.tracksStopped++ }] } as unknown as MediaStream);
      },
      createAudioContext: () => {
        audio.contexts++;
        const ctx = {
          state: 'running' as AudioContextState,
          sampleRate: audio.rate,
          destination: {},
          resume: () => {
            audio.resumes++;
            ctx.state = 'running';
            return Promise.resolve();
          },
          suspend: () => Promise.resolve(),
          close: () => {
            audio.closed++;
            return Promise.resolve();
          },
          createMediaStreamSource: node,
          createScriptProcessor: () => {
            processor = { ...node(), onaudioprocess: null };
            return processor;
          },
          createGain: () => ({ ...node(), gain: { value: 1 } }),
          addEventListener: (_: string, l: () => void) => {
            stateListener = l;
          },
        };
        context = ctx;
        return ctx as unknown as AudioContext;
      },
      fetch: (url, init) => {
        rig.fetches.push({ url, headers: (init.headers ?? {}) as Record<string, string>, form: init.body as FormData });
        const next = rig.replies.shift();
        return next ? next() : reply(200, { minutes: '# 纪要', folderId: 'kf-1' });
      },
      apiBase: 'http://api.test',
      token: () => token,
      info: (m) => rig.infos.push(m),
    },
  };
  return rig;
}

/** Lets promise chains run (the clock is manual, so real timers only pass the turn). */
export async function settle(turns = 5): Promise<void> {
  for (let i = 0; i < turns; i++) await new Promise((r) => setTimeout(r, 0));
}
