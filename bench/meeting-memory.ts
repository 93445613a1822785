// Prints what a two-hour meeting costs in memory: the recorder fed 48 kHz capture blocks of
// 4,096 frames as fast as it takes them (live frames go to a socket that drops them), then stopped
// and finalized against an endpoint that reads the WAV. Figures: the recording's samples in bytes;
// what the recorder holds after recording (JS heap and array buffers, after a collection); the
// peak through stop and finalize, sampled as every Blob is made and as the upload starts, of the
// live data (after a collection) and of what is held with garbage included; and the peak of the
// whole process's resident memory (getrusage's maximum, which also counts memory the allocator
// keeps). Goal: under 1.3 x the samples.
import type { MeetingSocket } from '../web/productivity/meeting/recorder.ts';
import { QUICK } from './stats.ts';

// The recorder reaches the service client, which reads the build's address when it loads, and the
// session store, which reads local storage: both set first, then the recorder imported. The
// finalize call below goes to the recorder's own `fetch`, never to that address.
(globalThis as Record<string, unknown>).__API_BASE_URL__ = 'http://bench.invalid';
const stored = new Map<string, string>();
(globalThis as Record<string, unknown>).localStorage = {
  getItem: (k: string) => stored.get(k) ?? null,
  setItem: (k: string, v: string) => void stored.set(k, String(v)),
  removeItem: (k: string) => void stored.delete(k),
};
const { MeetingRecorder } = await import('../web/productivity/meeting/recorder.ts');

const HOURS = QUICK ? 0.01 : Number(process.env.MEETING_HOURS ?? 2);
const RATE = 48_000;
const BLOCK = 4096;
const MiB = 1024 * 1024;

const gc = (globalThis as { gc?: () => void }).gc;
if (!gc) throw new Error('run with node --expose-gc');

function held(): number {
  gc!();
  const m = process.memoryUsage();
  return m.heapUsed + m.arrayBuffers;
}

const socket: MeetingSocket & { onStop?: () => void } = {
  readyState: 1,
  send(data) {
    if (typeof data === 'string' && data.includes('meeting_start')) queueMicrotask(() => listeners.forEach((l) => l({ data: '{"type":"meeting_started"}' })));
    if (typeof data === 'string' && data.includes('meeting_stop')) queueMicrotask(() => listeners.forEach((l) => l({ data: '{"type":"meeting_stopped","text":"会议结束。"}' })));
  },
  addEventListener: (_, l) => listeners.add(l),
  removeEventListener: (_, l) => listeners.delete(l),
};
const listeners = new Set<(e: { data: unknown }) => void>();

let wavBytes = 0;
let heldPeak = 0;
let livePeak = 0;
let measuring = false;
const sample = () => {
  if (!measuring) return;
  const m = process.memoryUsage();
  heldPeak = Math.max(heldPeak, m.heapUsed + m.arrayBuffers);
  livePeak = Math.max(livePeak, held());
};
// Every Blob made (the WAV's pieces and the whole) is a moment of stop to look at.
const NativeBlob = globalThis.Blob;
globalThis.Blob = class extends NativeBlob {
  constructor(parts?: BlobPart[], options?: BlobPropertyBag) {
    sample();
    super(parts, options);
    sample();
  }
};
const node = () => ({ connect() {}, disconnect() {} });
const recorder = new MeetingRecorder(
  { getSocket: () => socket, reconnect: () => {}, onFinalized: () => {} },
  {
    clock: { setTimeout, clearTimeout: (h) => clearTimeout(h as NodeJS.Timeout), setInterval: () => 0, clearInterval: () => {} },
    getUserMedia: async () => ({ getTracks: () => [] }) as unknown as MediaStream,
    createAudioContext: () =>
      ({
        sampleRate: RATE,
        state: 'running',
        destination: {},
        resume: async () => {},
        suspend: async () => {},
        close: async () => {},
        createMediaStreamSource: node,
        createScriptProcessor: () => ({ ...node(), onaudioprocess: null }),
        createGain: () => ({ ...node(), gain: { value: 0 } }),
        addEventListener: () => {},
      }) as unknown as AudioContext,
    fetch: async (_url, init) => {
      sample();
      const audio = (init.body as FormData).get('audio') as Blob;
      // The service reads the upload; reading it here keeps the bytes where a real upload would.
      const stream = audio.stream().getReader();
      for (let r = await stream.read(); !r.done; r = await stream.read()) wavBytes += r.value.length;
      return new Response(JSON.stringify({ minutes: '# 纪要' }), { status: 200 });
    },
    apiBase: 'http://bench.invalid',
    token: () => 't',
    info: () => {},
  },
);

async function main(): Promise<void> {
  await recorder.start('ws');
  const baseline = held();
  const rssStart = process.memoryUsage().rss;
  const blocks = Math.floor((HOURS * 3600 * RATE) / BLOCK);
  const input = new Float32Array(BLOCK);
  for (let b = 0; b < blocks; b++) {
    for (let i = 0; i < BLOCK; i++) input[i] = Math.sin((b * BLOCK + i) * 0.0576) * 0.3;
    recorder.captureBlock(input);
  }
  const samples = recorder.recordedSamples();
  const sampleBytes = samples * 2;
  const afterRecording = held() - baseline;
  const rssAfterRecording = process.memoryUsage().rss - rssStart;
  heldPeak = 0;
  measuring = true;
  await recorder.stop();
  measuring = false;
  const heldPeakGrowth = heldPeak - baseline;
  const livePeakGrowth = livePeak - baseline;
  const peakRss = process.resourceUsage().maxRSS * 1024 - rssStart;
  if (wavBytes !== 44 + sampleBytes) throw new Error(`the WAV had ${wavBytes} bytes, not ${44 + sampleBytes}`);
  const ratio = (n: number) => (n / sampleBytes).toFixed(3);
  console.log(`recording: ${HOURS} h at ${RATE} Hz in blocks of ${BLOCK} → ${samples} samples = ${(sampleBytes / MiB).toFixed(1)} MiB`);
  console.log(`held after recording (heap + array buffers): ${(afterRecording / MiB).toFixed(1)} MiB = ${ratio(afterRecording)} x the samples`);
  console.log(`resident growth after recording: ${(rssAfterRecording / MiB).toFixed(1)} MiB = ${ratio(rssAfterRecording)} x`);
  console.log(`peak live data through stop and finalize (collected first): ${(livePeakGrowth / MiB).toFixed(1)} MiB = ${ratio(livePeakGrowth)} x (goal < 1.3 x)`);
  console.log(`peak held by the script through stop and finalize, garbage included: ${(heldPeakGrowth / MiB).toFixed(1)} MiB = ${ratio(heldPeakGrowth)} x`);
  console.log(`peak resident growth of the process through stop and finalize: ${(peakRss / MiB).toFixed(1)} MiB = ${ratio(peakRss)} x`);
}

await main();
