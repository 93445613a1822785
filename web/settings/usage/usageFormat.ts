// How usage figures read: tokens in 万, costs in credits (1 credit = 0.01 yuan), local calendar days.
import type { UsageDashboardData } from './usageApi';

const grouped = (n: number) => n.toLocaleString('zh-CN', { maximumFractionDigits: 0 });

export function formatTokensWan(tokens: number): string {
  const w = tokens / 10_000;
  if (!Number.isFinite(w) || w === 0) return '0 万';
  if (w >= 100) return `${grouped(Math.round(w))} 万`;
  return `${Math.round(w * 100) / 100} 万`;
}

export function formatCount(n: number): string {
  return Number.isFinite(n) ? n.toLocaleString('zh-CN') : '0';
}

function creditsText(c: number): string {
  if (!Number.isFinite(c) || c === 0) return '0 积分';
  if (c < 1) return `${c.toFixed(2)} 积分`;
  if (c < 100) return `${c.toFixed(1)} 积分`;
  return `${grouped(Math.round(c))} 积分`;
}

export function formatCostCredits(costYuan: number): string {
  return creditsText(costYuan * 100);
}

export function formatCredits(credits: number | null | undefined): string {
  return creditsText(credits ?? 0);
}

// Cards are narrow: a figure of five digits or more is written in 万, 亿, 万亿 or 亿亿, with at most
// four digits before the unit, so that it fits its card whole (figures are clamped at 10^17).
const UNITS: readonly [number, string][] = [
  [1e16, '亿亿'],
  [1e12, '万亿'],
  [1e8, '亿'],
  [1e4, '万'],
];

function inUnits(n: number): string | null {
  for (const [size, unit] of UNITS) {
    if (n < size) continue;
    const v = n / size;
    const shown = v < 100 ? String(Math.round(v * 10) / 10) : grouped(Math.round(v));
    return `${shown} ${unit}`;
  }
  return null;
}

/** A card's token figure: as `formatTokensWan` up to 9,999 万, then in 亿 and up. */
export function cardTokens(tokens: number): string {
  return Number.isFinite(tokens) && tokens >= 1e8 ? `${inUnits(tokens)}` : formatTokensWan(tokens);
}

/** A card's credits (of a cost in yuan): as `formatCostCredits` below 10,000, then "15.6 万积分". */
export function cardCredits(costYuan: number): string {
  const c = costYuan * 100;
  const large = Number.isFinite(c) ? inUnits(c) : null;
  return large === null ? formatCostCredits(costYuan) : `${large}积分`;
}

// Seven digits with their separators ("9,999,999") fit the narrowest card whole; longer counts do not.
const CARD_COUNT_WHOLE_BELOW = 1e7;

/** A card's count: as `formatCount` while it fits its card ("12,345"), then "1,235 万" and up. */
export function cardCount(n: number): string {
  return (Number.isFinite(n) && n >= CARD_COUNT_WHOLE_BELOW ? inUnits(n) : null) ?? formatCount(n);
}

const pad = (n: number) => String(n).padStart(2, '0');

export function formatLocalDate(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The local day n days after "YYYY-MM-DD"; missing parts count as 1970, January, 1. */
export function addDays(day: string, n: number): string {
  const [y, m, d] = day.split('-').map((part) => Number.parseInt(part, 10));
  return formatLocalDate(new Date(y || 1970, (m || 1) - 1, (d || 1) + n));
}

/** "M/D" of "YYYY-MM-DD", no leading zeros. */
export function monthDay(day: string): string {
  const [, m, d] = day.split('-');
  return `${Number(m)}/${Number(d)}`;
}

export type UsageRangeKey = 'all' | '7d' | '30d' | 'year';

export const USAGE_RANGES: readonly { key: UsageRangeKey; label: string }[] = [
  { key: 'all', label: '全部' },
  { key: '7d', label: '近7日' },
  { key: '30d', label: '近30日' },
  { key: 'year', label: '今年' },
];

export function usageRangeDates(key: UsageRangeKey, now: Date = new Date()): { start: string; end: string } | null {
  const today = formatLocalDate(now);
  switch (key) {
    case '7d':
      return { start: addDays(today, -6), end: today };
    case '30d':
      return { start: addDays(today, -29), end: today };
    case 'year':
      return { start: `${now.getFullYear()}-01-01`, end: today };
    default:
      return null;
  }
}

export type UsageKind = 'llm' | 'tool' | 'meeting';

export interface UsageCategoryRow {
  key: string;
  label: string;
  kind: UsageKind;
  count: number;
  tokens: number;
  cost: number;
  credits: number;
}

const numberOr0 = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The 能力消耗 rows: language models merged into one, each tool and meeting on its own, by credits. */
export function categoryRows(byCategory: UsageDashboardData['byCategory']): UsageCategoryRow[] {
  let llm: UsageCategoryRow | null = null;
  const tools: UsageCategoryRow[] = [];
  const meetings: UsageCategoryRow[] = [];
  for (const entry of byCategory) {
    const figures = {
      count: numberOr0(entry.count),
      tokens: numberOr0(entry.totalTokens),
      cost: numberOr0(entry.costTotal),
      credits: numberOr0(entry.costCredits),
    };
    if (entry.provider === 'tool') {
      tools.push({ key: `tool-${entry.model}`, label: entry.model, kind: 'tool', ...figures });
    } else if (entry.provider === 'meeting') {
      meetings.push({ key: `meeting-${entry.model}`, label: entry.model || '会议转录', kind: 'meeting', ...figures });
    } else {
      llm ??= { key: 'llm', label: '对话/任务', kind: 'llm', count: 0, tokens: 0, cost: 0, credits: 0 };
      llm.count += figures.count;
      llm.tokens += figures.tokens;
      llm.cost += figures.cost;
      llm.credits += figures.credits;
    }
  }
  // Array.prototype.sort is stable: equal credits keep the order above.
  return [...(llm ? [llm] : []), ...tools, ...meetings].sort((a, b) => b.credits - a.credits);
}
