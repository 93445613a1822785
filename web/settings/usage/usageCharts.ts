// The usage drawings' models: the year's heatmap grid and the ECharts options of the weekly bars,
// the cumulative line and the per-model trend. Each is one pass over its list.
import type { UsageDay, UsageTrendPoint } from './usageApi';
import { addDays, formatLocalDate, formatTokensWan, monthDay } from './usageFormat';

export const HEATMAP_COLORS = [
  'rgba(36, 131, 240, 0.18)',
  'rgba(36, 131, 240, 0.38)',
  'rgba(36, 131, 240, 0.62)',
  'rgba(36, 131, 240, 0.88)',
] as const;

export interface HeatmapDay {
  date: string;
  tokens: number;
  count: number;
  month: number;
}

export interface HeatmapModel {
  columns: HeatmapDay[][];
  maxTokens: number;
  monthLabels: (string | null)[];
}

/** 0 = Monday … 6 = Sunday of a "YYYY-MM-DD". */
function weekdayOf(day: string): number {
  const [y, m, d] = day.split('-').map(Number) as [number, number, number];
  return (new Date(y, m - 1, d).getDay() + 6) % 7;
}

export function mondayOf(day: string): string {
  return addDays(day, -weekdayOf(day));
}

const monthOf = (day: string) => Number(day.slice(5, 7));

/** The 365 days ending today, in weeks from Monday. */
export function heatmapModel(activity: readonly UsageDay[], now: Date = new Date()): HeatmapModel {
  const byDate = new Map<string, UsageDay>();
  for (const day of activity) byDate.set(day.date, day);
  const today = formatLocalDate(now);
  let date = mondayOf(addDays(today, -364));
  const columns: HeatmapDay[][] = [];
  let column: HeatmapDay[] = [];
  let maxTokens = 0;
  for (;;) {
    const found = byDate.get(date);
    const tokens = found?.totalTokens ?? 0;
    if (tokens > maxTokens) maxTokens = tokens;
    column.push({ date, tokens, count: found?.count ?? 0, month: monthOf(date) });
    if (column.length === 7) {
      columns.push(column);
      column = [];
    }
    if (date === today) break;
    date = addDays(date, 1);
  }
  if (column.length > 0) columns.push(column);
  const monthLabels = columns.map((col, i) => {
    const month = col[0]!.month;
    return i === 0 || month !== columns[i - 1]![0]!.month ? `${month}月` : null;
  });
  return { columns, maxTokens, monthLabels };
}

/** The colour level of a day, or null for an empty one. */
export function heatmapLevel(tokens: number, maxTokens: number): number | null {
  if (tokens <= 0 || maxTokens <= 0) return null;
  return Math.min(3, Math.floor((tokens / maxTokens) * 4));
}

export function heatmapTooltip(day: HeatmapDay, formatCount: (n: number) => string): string {
  const [, m, d] = day.date.split('-');
  const head = `${Number(m)}月${Number(d)}日：`;
  return day.tokens > 0 ? `${head}${formatTokensWan(day.tokens)} token（${formatCount(day.count)} 次）` : `${head}无使用`;
}

const BLUE = '#2483F0';

function axes(labels: string[], interval: number) {
  return {
    grid: { left: 44, right: 12, top: 16, bottom: 24 },
    tooltip: { trigger: 'axis', valueFormatter: (v: number) => formatTokensWan(Number(v)) },
    xAxis: { type: 'category', data: labels, axisLabel: { fontSize: 10, interval } },
    yAxis: {
      type: 'value',
      axisLabel: { fontSize: 10, formatter: (v: number) => formatTokensWan(v) },
      splitLine: { lineStyle: { opacity: 0.15 } },
    },
  };
}

export function weeklyTokensOption(activity: readonly UsageDay[]) {
  const weeks = new Map<string, number>();
  for (const day of activity) {
    const monday = mondayOf(day.date);
    weeks.set(monday, (weeks.get(monday) ?? 0) + day.totalTokens);
  }
  const sorted = [...weeks.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  return {
    ...axes(sorted.map(([monday]) => monthDay(monday)), Math.max(0, Math.floor(sorted.length / 8))),
    series: [
      {
        type: 'bar',
        data: sorted.map(([, tokens]) => tokens),
        barMaxWidth: 10,
        itemStyle: { color: BLUE, borderRadius: [3, 3, 0, 0] },
      },
    ],
  };
}

export function cumulativeTokensOption(activity: readonly UsageDay[]) {
  const days = [...activity].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  let running = 0;
  const points = days.map((day) => {
    running += day.totalTokens;
    return [day.date.slice(5).replace('-', '/'), running] as [string, number];
  });
  return {
    ...axes(points.map(([label]) => label), Math.max(0, Math.floor(points.length / 8))),
    series: [
      {
        type: 'line',
        data: points,
        smooth: true,
        showSymbol: false,
        itemStyle: { color: BLUE },
        lineStyle: { color: BLUE },
        areaStyle: { opacity: 0.12, color: BLUE },
      },
    ],
  };
}

const OTHERS = '其他';

export function modelTrendOption(trend: readonly UsageTrendPoint[], days: 7 | 30, now: Date = new Date()) {
  const today = formatLocalDate(now);
  const first = addDays(today, -(days - 1));
  const axisDays: string[] = [];
  for (let d = first; ; d = addDays(d, 1)) {
    axisDays.push(d);
    if (d === today || axisDays.length >= days) break;
  }
  const dayIndex = new Map(axisDays.map((d, i) => [d, i]));
  const kept = trend.filter((p) => p.date >= first);
  // Sums per model, in order of first appearance (a Map keeps it).
  const sums = new Map<string, number>();
  for (const p of kept) sums.set(p.model, (sums.get(p.model) ?? 0) + p.totalTokens);
  const top = [...sums.entries()]
    .map(([model, sum], order) => ({ model, sum, order }))
    .sort((a, b) => b.sum - a.sum || a.order - b.order)
    .slice(0, 6)
    .map((m) => m.model);
  const own = new Set(top);
  const values = new Map<string, number[]>(top.map((m) => [m, axisDays.map(() => 0)]));
  let others: number[] | null = null;
  for (const p of kept) {
    const i = dayIndex.get(p.date);
    let row: number[];
    if (own.has(p.model)) row = values.get(p.model)!;
    else row = others ??= axisDays.map(() => 0);
    if (i !== undefined) row[i]! += p.totalTokens;
  }
  const series = [...top.map((name) => ({ name, data: values.get(name)! })), ...(others ? [{ name: OTHERS, data: others }] : [])];
  return {
    grid: { left: 44, right: 12, top: 28, bottom: 24 },
    legend: { top: 0, type: 'scroll', itemWidth: 12, itemHeight: 8, textStyle: { fontSize: 10 } },
    tooltip: { trigger: 'axis', valueFormatter: (v: number) => formatTokensWan(Number(v)) },
    xAxis: { type: 'category', data: axisDays.map(monthDay), axisLabel: { fontSize: 10, interval: days === 7 ? 0 : 4 } },
    yAxis: {
      type: 'value',
      axisLabel: { fontSize: 10, formatter: (v: number) => formatTokensWan(v) },
      splitLine: { lineStyle: { opacity: 0.15 } },
    },
    series: series.map((s) => ({
      name: s.name,
      type: 'line',
      smooth: true,
      data: s.data,
      showSymbol: days === 7,
      symbolSize: 5,
    })),
  };
}
