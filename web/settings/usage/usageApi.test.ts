import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/config';
import { fetchUsageDashboard } from './usageApi';

let calls: string[];
let replies: Record<string, { status: number; body: string }>;

beforeEach(() => {
  calls = [];
  replies = {};
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      const path = url.slice(API_BASE_URL.length);
      calls.push(path);
      const reply = replies[path.split('?')[0]!] ?? { status: 404, body: '{"error":"接口不存在"}' };
      return new Response(reply.body, { status: reply.status });
    }),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const now = new Date(2026, 2, 7, 12);

describe('usage dashboard call', () => {
  it('passes only the dates given, in order, and never a workspace it was not given', async () => {
    replies['/api/user/me/usage/dashboard'] = { status: 200, body: '{}' };
    await fetchUsageDashboard({}, now);
    await fetchUsageDashboard({ start: '2026-03-01' }, now);
    await fetchUsageDashboard({ start: '2026-03-01', end: '2026-03-07' }, now);
    expect(calls).toEqual([
      '/api/user/me/usage/dashboard',
      '/api/user/me/usage/dashboard?start=2026-03-01',
      '/api/user/me/usage/dashboard?start=2026-03-01&end=2026-03-07',
    ]);
  });

  it('reads a damaged reply as empty lists and zero figures', async () => {
    replies['/api/user/me/usage/dashboard'] = {
      status: 200,
      body: JSON.stringify({
        today: null,
        cumulative: { totalTokens: -5, costTotal: 1e300, count: '3', inputTokens: 7 },
        activity: [{ date: 'yesterday', totalTokens: 1 }, null, { date: '2026-03-01', totalTokens: 2 }],
        trend: 'none',
      }),
    };
    const data = await fetchUsageDashboard({}, now);
    expect(data.today).toEqual({ inputTokens: 0, outputTokens: 0, totalTokens: 0, costTotal: 0, count: 0 });
    expect(data.cumulative).toEqual({ inputTokens: 7, outputTokens: 0, totalTokens: 0, costTotal: 1e15, count: 0 });
    expect(data.activity).toEqual([{ date: '2026-03-01', totalTokens: 2, costTotal: 0, count: 0 }]);
    expect(data.trend).toEqual([]);
    expect(data.byCategory).toEqual([]);
  });

  it('falls back to the plain report, one request after another, everything since 2000 without dates', async () => {
    replies['/api/user/me/usage'] = {
      status: 200,
      body: JSON.stringify({
        totals: { totalTokens: 10, costTotal: 0.5, count: 2 },
        daily: [{ date: '2026-03-07', totalTokens: 10, costTotal: 0.5, count: 2 }],
        byModel: [
          { model: 'gpt', totalTokens: 10, costTotal: 0.12345, count: 1 },
          { model: '搜索', totalTokens: 0, costTotal: 0.03, count: 1 },
          { model: '', totalTokens: 0, costTotal: 0, count: 0 },
        ],
      }),
    };
    const data = await fetchUsageDashboard({}, now);
    expect(calls).toEqual(['/api/user/me/usage/dashboard', '/api/user/me/usage?start=2026-03-07', '/api/user/me/usage?start=2000-01-01']);
    expect(data.trend).toEqual([]);
    expect(data.byCategory.map((c) => [c.provider, c.model, c.costCredits])).toEqual([
      ['llm', 'gpt', 12.3],
      ['tool', '搜索', 3],
      ['llm', 'unknown', 0],
    ]);
    calls = [];
    await fetchUsageDashboard({ start: '2026-03-01', end: '2026-03-05' }, now);
    expect(calls.slice(1)).toEqual(['/api/user/me/usage?start=2026-03-07', '/api/user/me/usage?start=2026-03-01&end=2026-03-05']);
  });

  it('fails when the fallback fails too', async () => {
    await expect(fetchUsageDashboard({}, now)).rejects.toThrow('接口不存在');
  });
});
