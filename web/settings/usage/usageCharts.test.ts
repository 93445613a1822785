import { describe, expect, it } from 'vitest';
import { cumulativeTokensOption, heatmapLevel, heatmapModel, heatmapTooltip, modelTrendOption, weeklyTokensOption } from './usageCharts';
import { formatCount } from './usageFormat';

const day = (date: string, totalTokens: number, count = 1) => ({ date, totalTokens, costTotal: 0, count });

describe('heatmap model', () => {
  it.each([
    // [today, weekday] → cells in the last column
    [new Date(2026, 2, 1), 7], // a Sunday closes the week
    [new Date(2026, 2, 2), 1], // a Monday starts one
    [new Date(2026, 2, 4), 3], // a Wednesday
  ])('always has 53 columns, the last ending today (%s)', (now, lastLength) => {
    const model = heatmapModel([], now);
    expect(model.columns).toHaveLength(53);
    expect(model.columns.at(-1)).toHaveLength(lastLength);
    const last = model.columns.at(-1)!.at(-1)!;
    expect(last.date).toBe(`2026-03-0${now.getDate()}`);
    expect(model.columns.slice(0, -1).every((c) => c.length === 7)).toBe(true);
    expect(model.maxTokens).toBe(0);
  });

  it('starts on a Monday on or before the day 364 days back and labels month changes', () => {
    const model = heatmapModel([day('2025-06-01', 5)], new Date(2026, 2, 4));
    // 364 days before 2026-03-04 is 2025-03-05, a Wednesday: the grid starts on Monday 3 March.
    expect(model.columns[0]![0]!.date).toBe('2025-03-03');
    expect(model.monthLabels[0]).toBe('3月');
    expect(model.monthLabels[1]).toBeNull();
    // The week of 31 March starts in March: April is labelled on the next column.
    const april = model.columns.findIndex((c) => c[0]!.date === '2025-04-07');
    expect(model.monthLabels[april - 1]).toBeNull();
    expect(model.monthLabels[april]).toBe('4月');
    expect(model.maxTokens).toBe(5);
  });

  it('ignores days outside the year', () => {
    expect(heatmapModel([day('2020-01-01', 99)], new Date(2026, 2, 4)).maxTokens).toBe(0);
  });

  it.each([
    [0, 100, null],
    [5, 0, null],
    [24, 100, 0],
    [25, 100, 1],
    [50, 100, 2],
    [74, 100, 2],
    [75, 100, 3],
    [100, 100, 3],
  ])('level of %d of %d is %s', (tokens, max, level) => {
    expect(heatmapLevel(tokens, max)).toBe(level);
  });

  it('tells a day with and without use', () => {
    expect(heatmapTooltip({ date: '2026-03-04', tokens: 15_000, count: 1234, month: 3 }, formatCount)).toBe('3月4日：1.5 万 token（1,234 次）');
    expect(heatmapTooltip({ date: '2026-03-04', tokens: 0, count: 0, month: 3 }, formatCount)).toBe('3月4日：无使用');
  });
});

describe('weekly and cumulative charts', () => {
  const activity = [day('2026-03-04', 30), day('2026-03-02', 10), day('2026-02-28', 5), day('2026-03-08', 1)];

  it('sums each week from its Monday, oldest first', () => {
    const option = weeklyTokensOption(activity);
    expect(option.xAxis.data).toEqual(['2/23', '3/2']);
    expect(option.series[0]!.data).toEqual([5, 41]);
    expect(option.xAxis.axisLabel.interval).toBe(0);
  });

  it('runs a total in date order', () => {
    const option = cumulativeTokensOption(activity);
    expect(option.series[0]!.data).toEqual([
      ['02/28', 5],
      ['03/02', 15],
      ['03/04', 45],
      ['03/08', 46],
    ]);
  });

  it('draws empty charts from no activity', () => {
    expect(weeklyTokensOption([]).series[0]!.data).toEqual([]);
    expect(cumulativeTokensOption([]).series[0]!.data).toEqual([]);
  });
});

describe('model trend', () => {
  const now = new Date(2026, 2, 7);
  const point = (date: string, model: string, totalTokens: number) => ({ date, model, provider: 'llm', totalTokens });

  it('keeps six models and sums the rest as 其他, per day', () => {
    const trend = ['m1', 'm2', 'm3', 'm4', 'm5', 'm6', 'm7', 'm8'].flatMap((m, i) => [point('2026-03-07', m, 100 - i), point('2026-03-06', m, 1)]);
    trend.push(point('2026-02-01', 'old', 9999)); // before the window
    const option = modelTrendOption(trend, 7, now);
    expect(option.series.map((s) => s.name)).toEqual(['m1', 'm2', 'm3', 'm4', 'm5', 'm6', '其他']);
    expect(option.series.at(-1)!.data).toEqual([0, 0, 0, 0, 0, 2, 93 + 94]);
    expect(option.xAxis.data).toEqual(['3/1', '3/2', '3/3', '3/4', '3/5', '3/6', '3/7']);
    expect(option.series[0]!.showSymbol).toBe(true);
  });

  it('keeps equal sums in order of appearance, and has no 其他 without extra models', () => {
    const option = modelTrendOption([point('2026-03-07', 'b', 5), point('2026-03-07', 'a', 5)], 7, now);
    expect(option.series.map((s) => s.name)).toEqual(['b', 'a']);
  });

  it('over 30 days drops the point symbols and labels every fifth day', () => {
    const option = modelTrendOption([point('2026-03-07', 'a', 5)], 30, now);
    expect(option.xAxis.data).toHaveLength(30);
    expect(option.xAxis.axisLabel.interval).toBe(4);
    expect(option.series[0]!.showSymbol).toBe(false);
  });
});
