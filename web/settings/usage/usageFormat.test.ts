import { describe, expect, it } from 'vitest';
import {
  addDays,
  cardCount,
  cardCredits,
  cardTokens,
  categoryRows,
  formatCostCredits,
  formatCount,
  formatCredits,
  formatLocalDate,
  formatTokensWan,
  usageRangeDates,
} from './usageFormat';

describe('usage formats', () => {
  it.each([
    [15_000, '1.5 万'],
    [123, '0.01 万'],
    [40, '0 万'],
    [0, '0 万'],
    [12_345_678, '1,235 万'],
    [999_999, '100 万'],
    [1_000_000, '100 万'],
    [994_999, '99.5 万'],
  ])('formatTokensWan(%d) = %s', (tokens, text) => {
    expect(formatTokensWan(tokens)).toBe(text);
  });

  it.each([
    [0, '0 积分'],
    [0.0035, '0.35 积分'],
    [0.01, '1.0 积分'],
    [0.999, '99.9 积分'],
    [1, '100 积分'],
    [12.3456, '1,235 积分'],
  ])('formatCostCredits(%d yuan) = %s', (cost, text) => {
    expect(formatCostCredits(cost)).toBe(text);
  });

  it.each([
    [12.5, '12.5 积分'],
    [0, '0 积分'],
    [undefined, '0 积分'],
    [0.5, '0.50 积分'],
    [123456, '123,456 积分'],
  ])('formatCredits(%s) = %s', (credits, text) => {
    expect(formatCredits(credits)).toBe(text);
  });

  it('groups counts the zh-CN way', () => {
    expect(formatCount(12345)).toBe('12,345');
  });

  it.each([
    ['2026-03-01', -1, '2026-02-28'],
    ['2024-02-28', 1, '2024-02-29'],
    ['2026-12-31', 1, '2027-01-01'],
    ['2026-01-01', -365, '2025-01-01'],
    ['', 0, '1970-01-01'],
    ['2026', 0, '2026-01-01'],
  ])('addDays(%s, %d) = %s', (day, n, want) => {
    expect(addDays(day, n)).toBe(want);
  });

  it('writes local days zero-padded', () => {
    expect(formatLocalDate(new Date(2026, 0, 5, 23, 59))).toBe('2026-01-05');
  });
});

describe('usage ranges', () => {
  const now = new Date(2026, 2, 3, 10, 0); // 3 March 2026
  it.each([
    ['7d', { start: '2026-02-25', end: '2026-03-03' }],
    ['30d', { start: '2026-02-02', end: '2026-03-03' }],
    ['year', { start: '2026-01-01', end: '2026-03-03' }],
    ['all', null],
  ] as const)('%s gives %j', (key, want) => {
    expect(usageRangeDates(key, now)).toEqual(want);
  });
});

describe('category rows', () => {
  const entry = (provider: string, model: string, credits: number, extra: object = {}) => ({
    provider, model, totalTokens: 1000, costTotal: credits / 100, costCredits: credits, count: 1, ...extra,
  });

  it('merges language models into one row and lists tools and meetings on their own, by credits', () => {
    const rows = categoryRows([entry('llm', 'a', 5), entry('llm', 'b', 10), entry('tool', '搜索', 20)]);
    expect(rows.map((r) => [r.key, r.label, r.credits, r.tokens, r.count])).toEqual([
      ['tool-搜索', '搜索', 20, 1000, 1],
      ['llm', '对话/任务', 15, 2000, 2],
    ]);
  });

  it('counts an unknown provider as a language model, a bad figure as 0, and keeps the order of equal credits', () => {
    const rows = categoryRows([
      entry('meeting', '', 3),
      entry('tool', 't', 3),
      entry('weird', 'x', 3, { count: Number.NaN }),
    ]);
    expect(rows.map((r) => [r.key, r.label, r.count])).toEqual([
      ['llm', '对话/任务', 0],
      ['tool-t', 't', 1],
      ['meeting-', '会议转录', 1],
    ]);
  });

  it('has no language-model row without one', () => {
    expect(categoryRows([entry('tool', 't', 1)]).map((r) => r.key)).toEqual(['tool-t']);
  });
});

describe('card figures', () => {
  // A card is narrow: from five digits on a figure is written in 万, 亿, 万亿 or 亿亿, four digits at most.
  it.each<[string, (n: number) => string, number, string]>([
    ['tokens below 1 亿 read as ever', cardTokens, 12_345_678, '1,235 万'],
    ['tokens of 1 亿', cardTokens, 1e8, '1 亿'],
    ['tokens in 亿', cardTokens, 123_456_789_012, '1,235 亿'],
    ['tokens at the clamp', cardTokens, 1e15, '1,000 万亿'],
    ['credits below 10,000 read as ever', cardCredits, 12.3456, '1,235 积分'],
    ['credits of 156,233', cardCredits, 1562.33, '15.6 万积分'],
    ['credits at the clamp', cardCredits, 1e15, '10 亿亿积分'],
    ['no credits', cardCredits, 0, '0 积分'],
    ['a count below 10,000', cardCount, 9_999, '9,999'],
    ['a count of 12,345', cardCount, 12_345, '12,345'],
    ['a count of seven digits', cardCount, 9_999_999, '9,999,999'],
    ['a count of eight digits', cardCount, 12_345_678, '1,235 万'],
    ['a count in 亿', cardCount, 98_765_432_109, '988 亿'],
  ])('%s', (_what, format, n, text) => {
    expect(format(n)).toBe(text);
  });
});
