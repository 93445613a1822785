// Prints what folding the agent's stream costs: time per delta early and late in one
// 20,000-delta turn (the goal is a ratio near 1), the time to load a 1,000-message
// conversation from the stand-in, and the heap before and after folding a 50,000-delta turn.
// Run with `node --expose-gc --import tsx conversation-fold.ts` for the heap figures.
import { createStandIn } from '../stand-in/src/server.ts';
import { DEMO_USER } from '../stand-in/src/seed.ts';
import { median, runs } from './stats.ts';

// Node has no local storage; the stores only need somewhere to write.
const memory = new Map<string, string>();
(globalThis as Record<string, unknown>).localStorage = {
  getItem: (k: string) => memory.get(k) ?? null,
  setItem: (k: string, v: string) => void memory.set(k, String(v)),
  removeItem: (k: string) => void memory.delete(k),
  clear: () => memory.clear(),
  key: (i: number) => [...memory.keys()][i] ?? null,
  get length() {
    return memory.size;
  },
};

const standIn = await createStandIn({ port: 0, control: true });
(globalThis as Record<string, unknown>).__API_BASE_URL__ = standIn.url;

const { useAuthStore } = await import('../web/core/session/authStore.ts');
// The store and the folding alone: the entry also carries the page's dialog and its stylesheet.
const { useChatStore } = await import('../web/conversation/chatStore.ts');
const { handleAgentMessage, flushAgentDeltas } = await import('../web/conversation/folding.ts');
const { setStreamingMessageId } = await import('../web/conversation/turnMaps.ts');

const RUNS = runs(5);
// Deltas arrive faster than frames: one frame per this many deltas.
const DELTAS_PER_FRAME = 8;

async function control(path: string, body: unknown): Promise<Record<string, unknown>> {
  const res = await fetch(standIn.url + path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  if (!res.ok) throw new Error(`${path}: ${res.status}`);
  return (await res.json()) as Record<string, unknown>;
}

function freshTurn(id: string): void {
  // The last turn's garbage is collected here, not inside the first timed window.
  (globalThis as { gc?: () => void }).gc?.();
  const now = Date.now();
  useChatStore.setState({
    conversations: [
      {
        id,
        title: 'bench',
        createdAt: now,
        updatedAt: now,
        todos: null,
        subtasks: null,
        messages: [
          { id: `${id}-u`, conversationId: id, role: 'user', content: 'go', contentType: 'text', status: 'sent', timestamp: now },
          { id: `${id}-a`, conversationId: id, role: 'assistant', content: '', contentType: 'text', status: 'pending', timestamp: now, isStreaming: true },
        ],
      },
    ],
  });
  setStreamingMessageId(id, `${id}-a`);
}

function delta(i: number): Record<string, unknown> {
  return { type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: `${String(i).padStart(6, '0')} ` } };
}

/** Folds `count` deltas; returns the ms spent on deltas [from, to) (1-based, inclusive from). */
function foldTurn(id: string, count: number, windows: [number, number][]): number[] {
  const spent = windows.map(() => 0);
  for (let i = 1; i <= count; i++) {
    const t0 = performance.now();
    handleAgentMessage(delta(i), id);
    if (i % DELTAS_PER_FRAME === 0) flushAgentDeltas();
    const dt = performance.now() - t0;
    windows.forEach(([a, b], w) => {
      if (i >= a && i <= b) spent[w] += dt;
    });
  }
  flushAgentDeltas();
  return spent;
}

const us = (ms: number) => `${(ms * 1000).toFixed(2)} µs`;

// 1. Fold cost early and late in one turn.
const early: number[] = [];
const late: number[] = [];
// Run 0 only warms the compiler up.
for (let run = 0; run <= RUNS; run++) {
  const id = `bench-${run}`;
  freshTurn(id);
  const [a, b] = foldTurn(id, 20_000, [
    [1, 100],
    [19_901, 20_000],
  ]);
  const text = useChatStore.getState().conversations[0].messages[1].content;
  if (text.length !== 20_000 * 7) throw new Error(`folded ${text.length} characters, expected ${20_000 * 7}`);
  if (run === 0) continue;
  early.push(a / 100);
  late.push(b / 100);
}
console.log(`fold per delta, deltas 1-100:          ${us(median(early))} (median of ${RUNS} turns)`);
console.log(`fold per delta, deltas 19,901-20,000:  ${us(median(late))}`);
console.log(`ratio late/early:                      ${(median(late) / median(early)).toFixed(2)}`);

// 2. Loading a 1,000-message conversation: the newest page, then every older page.
const seeded = (await control('/__control/session', { account: DEMO_USER.phone })) as { token: string; user: { id: string }; workspaces: { id: string }[] };
useAuthStore.getState().setLogin(seeded.token, seeded.user as never, seeded.workspaces as never);
const loads: number[] = [];
for (let run = 0; run < RUNS; run++) {
  const made = (await control('/__control/agent/conversations', { userId: seeded.user.id, workspaceId: seeded.workspaces[0]?.id, generate: 1000 })) as { id: string };
  useChatStore.setState({ conversations: [{ id: made.id, title: 'x', createdAt: 0, updatedAt: 0, messages: [], todos: null, subtasks: null }] });
  const t0 = performance.now();
  await useChatStore.getState().loadMessages(made.id);
  while (await useChatStore.getState().loadOlderMessages(made.id));
  loads.push(performance.now() - t0);
  const n = useChatStore.getState().conversations[0].messages.length;
  if (n !== 1000) throw new Error(`loaded ${n} messages, expected 1000`);
}
console.log(`load 1,000 messages (20 pages of 50): ${median(loads).toFixed(1)} ms (median of ${RUNS})`);

// 3. Heap before and after folding a 50,000-delta turn.
const gc = (globalThis as { gc?: () => void }).gc;
const heap = () => {
  gc?.();
  return process.memoryUsage().heapUsed / (1024 * 1024);
};
useChatStore.setState({ conversations: [] });
const before = heap();
freshTurn('heap');
foldTurn('heap', 50_000, []);
const after = heap();
console.log(`heap before a 50,000-delta turn:      ${before.toFixed(1)} MiB${gc ? '' : ' (no --expose-gc: not collected)'}`);
console.log(`heap after it (350,000 characters):   ${after.toFixed(1)} MiB`);

await standIn.close();
