// The account's model and tool consumption: /api/user/me/usage/dashboard (today, an interval, the
// daily activity, the per-model trend and the consumers) and the plain report /api/user/me/usage.
// Records are per day and model; the figures are sums over them. Days are local calendar days.
// The routes are in routes/usage.ts.
import { HttpError, MSG } from './http.ts';

export interface UsageRecord {
  /** "YYYY-MM-DD" */
  date: string;
  /** Which workspace consumed it; the account's figures count every workspace. */
  workspaceId: string | null;
  model: string;
  /** "llm", "tool" or "meeting". */
  provider: string;
  inputTokens: number;
  outputTokens: number;
  /** Yuan. */
  costTotal: number;
  count: number;
}

export class Usage {
  /** User id → records. */
  readonly records = new Map<string, UsageRecord[]>();
  /** Off: the dashboard endpoint is missing (404), as on an older service. */
  dashboard = true;

  clear(): void {
    this.records.clear();
    this.dashboard = true;
  }

  of(userId: string): UsageRecord[] {
    return this.records.get(userId) ?? [];
  }
}

const DAY = /^\d{4}-\d{2}-\d{2}$/;

export function localDay(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** The local day `n` days after `day`. */
export function shiftDay(day: string, n: number): string {
  const [y, m, d] = day.split('-').map(Number) as [number, number, number];
  return localDay(new Date(y, m - 1, d + n).getTime());
}

export function dayParam(url: URL, key: string): string | null {
  const value = url.searchParams.get(key);
  if (value === null || value === '') return null;
  if (!DAY.test(value)) throw new HttpError(400, MSG.badParam);
  return value;
}

interface Totals {
  inputTokens: number;
  outputTokens: number;
  totalTokens: number;
  costTotal: number;
  count: number;
}

const round4 = (n: number) => Math.round(n * 10_000) / 10_000;

export function totalsOf(records: readonly UsageRecord[]): Totals {
  const t = { inputTokens: 0, outputTokens: 0, totalTokens: 0, costTotal: 0, count: 0 };
  for (const r of records) {
    t.inputTokens += r.inputTokens;
    t.outputTokens += r.outputTokens;
    t.totalTokens += r.inputTokens + r.outputTokens;
    t.costTotal += r.costTotal;
    t.count += r.count;
  }
  t.costTotal = round4(t.costTotal);
  return t;
}

export function daily(records: readonly UsageRecord[]) {
  const days = new Map<string, { date: string; totalTokens: number; costTotal: number; count: number }>();
  for (const r of records) {
    const day = days.get(r.date) ?? { date: r.date, totalTokens: 0, costTotal: 0, count: 0 };
    day.totalTokens += r.inputTokens + r.outputTokens;
    day.costTotal += r.costTotal;
    day.count += r.count;
    days.set(r.date, day);
  }
  return [...days.values()].sort((a, b) => (a.date < b.date ? -1 : 1)).map((d) => ({ ...d, costTotal: round4(d.costTotal) }));
}

export function byModel(records: readonly UsageRecord[]) {
  const models = new Map<string, { model: string; provider: string; totalTokens: number; costTotal: number; count: number }>();
  for (const r of records) {
    const key = `${r.provider}\u0000${r.model}`;
    const m = models.get(key) ?? { model: r.model, provider: r.provider, totalTokens: 0, costTotal: 0, count: 0 };
    m.totalTokens += r.inputTokens + r.outputTokens;
    m.costTotal += r.costTotal;
    m.count += r.count;
    models.set(key, m);
  }
  return [...models.values()].map((m) => ({ ...m, costTotal: round4(m.costTotal) }));
}

export interface Query {
  records: UsageRecord[];
  today: string;
  start: string | null;
  end: string | null;
}

export function within(records: readonly UsageRecord[], start: string | null, end: string | null): UsageRecord[] {
  return records.filter((r) => (start === null || r.date >= start) && (end === null || r.date <= end));
}

/** Language models, tools and meeting transcription the seeded year draws from. */
const SEED_MODELS: readonly { model: string; provider: string; weight: number; price: number }[] = [
  { model: 'deepseek-v3', provider: 'llm', weight: 9, price: 0.000002 },
  { model: 'qwen-max', provider: 'llm', weight: 7, price: 0.000004 },
  { model: 'glm-4-plus', provider: 'llm', weight: 5, price: 0.000005 },
  { model: 'kimi-k2', provider: 'llm', weight: 4, price: 0.000004 },
  { model: 'doubao-pro-32k', provider: 'llm', weight: 3, price: 0.0000008 },
  { model: 'minimax-text-01', provider: 'llm', weight: 2, price: 0.000001 },
  { model: 'qwen-vl-plus', provider: 'llm', weight: 1.5, price: 0.000003 },
  { model: 'ernie-4.0', provider: 'llm', weight: 1, price: 0.000012 },
  { model: '网页搜索', provider: 'tool', weight: 0, price: 0.03 },
  { model: '图片生成', provider: 'tool', weight: 0, price: 0.2 },
  { model: '会议转录', provider: 'meeting', weight: 0, price: 0.05 },
];

/** A year of usage ending today, the same every time for the same day (a fixed pseudo-random walk). */
export function seedYearOfUsage(today: string, workspaceIds: readonly string[]): UsageRecord[] {
  let state = 20260101;
  const rand = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
  const records: UsageRecord[] = [];
  for (let back = 364; back >= 0; back--) {
    const date = shiftDay(today, -back);
    // Quiet days, busier weeks and a slowly growing habit.
    if (rand() < 0.22 && back !== 0) continue;
    const growth = 0.4 + (364 - back) / 364;
    for (const m of SEED_MODELS) {
      const workspaceId = workspaceIds[Math.floor(rand() * workspaceIds.length)] ?? null;
      if (m.provider === 'llm') {
        if (rand() > m.weight / 9) continue;
        const tokens = Math.round(rand() * 180_000 * growth * m.weight);
        if (tokens === 0) continue;
        const inputTokens = Math.round(tokens * 0.8);
        const outputTokens = tokens - inputTokens;
        records.push({ date, workspaceId, model: m.model, provider: 'llm', inputTokens, outputTokens, costTotal: round4(tokens * m.price), count: 1 + Math.floor(rand() * 30) });
      } else if (rand() < 0.3) {
        const count = 1 + Math.floor(rand() * 6);
        records.push({ date, workspaceId, model: m.model, provider: m.provider, inputTokens: 0, outputTokens: 0, costTotal: round4(count * m.price), count });
      }
    }
  }
  return records;
}
