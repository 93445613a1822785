// Control routes of usage and connectors: turn the dashboard endpoint off, lay down usage records,
// decide what a credential's next test answers, and read what the service keeps (values included,
// for tests only).
import { HttpError, ok, type Reply } from './http.ts';
import type { Context, Route } from './router.ts';
import type { JsonObject } from './rules.ts';
import type { UsageRecord } from './usage.ts';

function bodyOf(ctx: Context): JsonObject {
  return ctx.body.length === 0 ? {} : ctx.json();
}

function userByPhone(ctx: Context, phone: unknown) {
  const user = typeof phone === 'string' ? ctx.store.userByPhone(phone) : null;
  if (!user) throw new HttpError(404, '用户不存在');
  return user;
}

function isRecord(value: unknown): value is UsageRecord {
  const r = value as Record<string, unknown>;
  return (
    typeof r === 'object' && r !== null && typeof r['date'] === 'string' && typeof r['model'] === 'string' &&
    typeof r['provider'] === 'string' && ['inputTokens', 'outputTokens', 'costTotal', 'count'].every((k) => typeof r[k] === 'number')
  );
}

function usage(ctx: Context): Reply {
  const body = bodyOf(ctx);
  if (body['dashboard'] !== undefined) {
    if (typeof body['dashboard'] !== 'boolean') throw new HttpError(400, 'dashboard 必须是布尔值');
    ctx.store.usage.dashboard = body['dashboard'];
  }
  if (body['records'] !== undefined) {
    const records = body['records'];
    if (!Array.isArray(records) || !records.every(isRecord)) throw new HttpError(400, 'records 不合法');
    const user = userByPhone(ctx, body['phone']);
    ctx.store.usage.records.set(user.id, records.map((r) => ({ ...r, workspaceId: r.workspaceId ?? null })));
  }
  return ok({ dashboard: ctx.store.usage.dashboard });
}

function workspaceParam(ctx: Context): string {
  const id = ctx.url.searchParams.get('workspaceId') ?? '';
  if (!ctx.store.workspaces.has(id)) throw new HttpError(404, '工作空间不存在');
  return id;
}

function verifyAs(ctx: Context): Reply {
  const body = bodyOf(ctx);
  const list = ctx.store.connectors.credentials.get(String(body['workspaceId'])) ?? [];
  const credential = list.find((c) => c.id === body['id'] || c.name === body['name']);
  if (!credential) throw new HttpError(404, '凭据不存在');
  if (typeof body['status'] !== 'string') throw new HttpError(400, 'status 必须是文本');
  credential.verifyAs = { status: body['status'], note: typeof body['note'] === 'string' ? body['note'] : undefined };
  return ok({ ok: true });
}

export const connectorControlRoutes: Route[] = [
  // A year of many models is a few MiB of records.
  { method: 'POST', pattern: '/__control/usage', bodyLimit: 64 * 1024 * 1024, handle: usage },
  { method: 'POST', pattern: '/__control/credentials/verify', handle: verifyAs },
  {
    method: 'GET',
    pattern: '/__control/credentials',
    handle: (ctx) =>
      ok({
        items: ctx.store.connectors.credentialsOf(workspaceParam(ctx)).map((c) => ({
          id: c.id, platform: c.platform, name: c.name, kind: c.kind, isDefault: c.isDefault, fields: Object.fromEntries(c.fields),
        })),
      }),
  },
  {
    method: 'GET',
    pattern: '/__control/mcp',
    handle: (ctx) => ok({ items: ctx.store.connectors.mcpOf(workspaceParam(ctx)) }),
  },
];
