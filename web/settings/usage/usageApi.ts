// The usage calls: the dashboard, and the plain report the dashboard is rebuilt from when the
// service has no dashboard endpoint. Replies are read defensively: a missing list is empty, a
// figure that is not a finite non-negative number counts as 0, a day that is no date is dropped.
import { listReply } from '../../core/api/listReply';
import { request } from '../../core/api/request';
import { formatLocalDate } from './usageFormat';

export interface UsageTotals {
  inputTokens: number;
  outputTokens: number;
  totalTokens: number;
  costTotal: number;
  count: number;
}

export interface UsageDay {
  date: string;
  totalTokens: number;
  costTotal: number;
  count: number;
}

export interface UsageTrendPoint {
  date: string;
  model: string;
  provider: string;
  totalTokens: number;
}

export interface UsageCategory {
  provider: string;
  model: string;
  totalTokens: number;
  costTotal: number;
  costCredits: number;
  count: number;
}

export interface UsageDashboardData {
  today: UsageTotals;
  cumulative: UsageTotals;
  activity: UsageDay[];
  trend: UsageTrendPoint[];
  byCategory: UsageCategory[];
}

export interface UsageReport {
  totals: UsageTotals;
  daily: UsageDay[];
  byModel: { model: string; totalTokens: number; costTotal: number; count: number }[];
}

export interface UsageArgs {
  workspaceId?: string;
  model?: string;
  start?: string;
  end?: string;
}

/** Anything past this is a broken figure, not usage. */
const FIGURE_MAX = 1e15;
const DAY = /^\d{4}-\d{2}-\d{2}$/;

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const figure = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.min(v, FIGURE_MAX) : 0);
const text = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
// Each element is checked as it enters (a bad one is left out with a console line); the reply is an
// object, and a list it does not carry is an empty one.
function listOf<T>(reply: Obj, key: string, element: (o: Obj) => T | null): T[] {
  return listReply(reply, key, (v) => (isObj(v) ? element(v) : null)) ?? [];
}
const dated = (o: Obj): o is Obj & { date: string } => typeof o['date'] === 'string' && DAY.test(o['date']);

function totalsOf(v: unknown): UsageTotals {
  const o = isObj(v) ? v : {};
  return {
    inputTokens: figure(o['inputTokens']),
    outputTokens: figure(o['outputTokens']),
    totalTokens: figure(o['totalTokens']),
    costTotal: figure(o['costTotal']),
    count: figure(o['count']),
  };
}

function dayOf(d: Obj): UsageDay | null {
  return dated(d) ? { date: d.date, totalTokens: figure(d['totalTokens']), costTotal: figure(d['costTotal']), count: figure(d['count']) } : null;
}

export function dashboardShape(reply: unknown): UsageDashboardData | null {
  if (!isObj(reply)) return null;
  return {
    today: totalsOf(reply['today']),
    cumulative: totalsOf(reply['cumulative']),
    activity: listOf(reply, 'activity', dayOf),
    trend: listOf(reply, 'trend', (p) =>
      dated(p) ? { date: p.date, model: text(p['model']) || 'unknown', provider: text(p['provider']), totalTokens: figure(p['totalTokens']) } : null,
    ),
    byCategory: listOf(reply, 'byCategory', (c) => ({
      provider: text(c['provider']),
      model: text(c['model']),
      totalTokens: figure(c['totalTokens']),
      costTotal: figure(c['costTotal']),
      costCredits: figure(c['costCredits']),
      count: figure(c['count']),
    })),
  };
}

function reportShape(reply: unknown): UsageReport | null {
  if (!isObj(reply)) return null;
  return {
    totals: totalsOf(reply['totals']),
    daily: listOf(reply, 'daily', dayOf),
    byModel: listOf(reply, 'byModel', (m) => ({
      model: text(m['model']),
      totalTokens: figure(m['totalTokens']),
      costTotal: figure(m['costTotal']),
      count: figure(m['count']),
    })),
  };
}

function query(args: UsageArgs, keys: readonly (keyof UsageArgs)[]): string {
  const params = new URLSearchParams();
  for (const key of keys) {
    const value = args[key];
    if (value) params.append(key, value);
  }
  const text = params.toString();
  return text === '' ? '' : `?${text}`;
}

export function fetchUsage(args: UsageArgs = {}): Promise<UsageReport> {
  return request('GET', `/api/user/me/usage${query(args, ['workspaceId', 'model', 'start', 'end'])}`, undefined, reportShape);
}

/** The dashboard from the plain report: one request after another, no trend. */
export async function buildUsageDashboardFallback(args: UsageArgs = {}, now: Date = new Date()): Promise<UsageDashboardData> {
  const today = await fetchUsage({ workspaceId: args.workspaceId, start: formatLocalDate(now) });
  const interval = args.start
    ? await fetchUsage({ workspaceId: args.workspaceId, start: args.start, end: args.end })
    : await fetchUsage({ workspaceId: args.workspaceId, start: '2000-01-01' });
  return {
    today: today.totals,
    cumulative: interval.totals,
    activity: interval.daily,
    trend: [],
    byCategory: interval.byModel.map((m) => ({
      provider: m.totalTokens === 0 && m.costTotal > 0 ? 'tool' : 'llm',
      model: m.model || 'unknown',
      totalTokens: m.totalTokens,
      costTotal: m.costTotal,
      count: m.count,
      costCredits: Math.round(m.costTotal * 1000) / 10,
    })),
  };
}

/** The dashboard; any failure of its endpoint falls back to the plain report. */
export async function fetchUsageDashboard(args: UsageArgs = {}, now: Date = new Date()): Promise<UsageDashboardData> {
  try {
    return await request('GET', `/api/user/me/usage/dashboard${query(args, ['workspaceId', 'start', 'end'])}`, undefined, dashboardShape);
  } catch {
    return buildUsageDashboardFallback(args, now);
  }
}
