// The usage routes: the dashboard and the plain report. The records and the state are in ../usage.ts.
import { HttpError, MSG, ok, type Reply } from '../http.ts';
import type { Context, Route } from '../router.ts';
import { byModel, daily, dayParam, localDay, type Query, totalsOf, within } from '../usage.ts';

function query(ctx: Context): Query {
  if (!ctx.user) throw new HttpError(401, MSG.unauthorized);
  const start = dayParam(ctx.url, 'start');
  const end = dayParam(ctx.url, 'end');
  const workspaceId = ctx.url.searchParams.get('workspaceId');
  let records = ctx.store.usage.of(ctx.user.id);
  if (workspaceId) records = records.filter((r) => r.workspaceId === workspaceId);
  return { records, today: localDay(ctx.store.now()), start, end };
}

function dashboard(ctx: Context): Reply {
  if (!ctx.store.usage.dashboard) throw new HttpError(404, MSG.noRoute);
  const { records, today, start, end } = query(ctx);
  const interval = within(records, start, end);
  // The trend covers the whole interval, like the activity; the chart picks its last days.
  const trendPoints = new Map<string, { date: string; model: string; provider: string; totalTokens: number }>();
  for (const r of interval) {
    const key = `${r.date}\u0000${r.provider}\u0000${r.model}`;
    const p = trendPoints.get(key) ?? { date: r.date, model: r.model, provider: r.provider, totalTokens: 0 };
    p.totalTokens += r.inputTokens + r.outputTokens;
    trendPoints.set(key, p);
  }
  return ok({
    today: totalsOf(within(records, today, today)),
    cumulative: totalsOf(interval),
    activity: daily(interval),
    trend: [...trendPoints.values()].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0)),
    byCategory: byModel(interval).map((m) => ({ ...m, costCredits: Math.round(m.costTotal * 1000) / 10 })),
  });
}

function report(ctx: Context): Reply {
  const { records, start, end } = query(ctx);
  const model = ctx.url.searchParams.get('model');
  const chosen = within(model ? records.filter((r) => r.model === model) : records, start, end);
  return ok({
    totals: totalsOf(chosen),
    daily: daily(chosen),
    byModel: byModel(chosen).map(({ model: name, totalTokens, costTotal, count }) => ({ model: name, totalTokens, costTotal, count })),
  });
}

export const usageRoutes: Route[] = [
  { method: 'GET', pattern: '/api/user/me/usage/dashboard', auth: true, handle: dashboard },
  { method: 'GET', pattern: '/api/user/me/usage', auth: true, handle: report },
];
