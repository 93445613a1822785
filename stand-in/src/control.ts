// The test control API under /__control/: reset and seed state, read captchas, inject failures and
// delays, revoke sessions and read the request log. Served only when the stand-in's `control` is on.
import { aboutControlRoutes } from './routes/about.ts';
import { connectorControlRoutes } from './conn-control.ts';
import { agentControlRoutes } from './agent-control.ts';
import { HttpError, ok, type Reply } from './http.ts';
import { knowledgeControlRoutes } from './kb-control.ts';
import { payControlRoutes } from './pay-control.ts';
import { meetingControlRoutes } from './routes/meetings.ts';
import { productivityControlRoutes } from './routes/productivity.ts';
import { previewFileControlRoutes } from './routes/preview-files.ts';
import { releaseControlRoutes } from './routes/releases.ts';
import { loginReply } from './routes/auth.ts';
import type { Context, Route } from './router.ts';
import { charLength, isObject, isValidEmail, isValidPhone, type JsonObject } from './rules.ts';
import { resetToSeed, seedUsers, type SeedUser } from './seed.ts';
import { LEVELS, publicUser, publicWorkspace, WORKSPACE_LIMIT, type Level, type NewWorkspace } from './accounts.ts';

const RULE_METHODS = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD'];
const MAX_DELAY_MS = 120_000;
const INVITE_CODE = /^[A-Za-z0-9_-]{1,64}$/;

function bad(message: string): HttpError {
  return new HttpError(400, message);
}

/** A control body: an empty body counts as `{}`. */
function bodyOf(ctx: Context): JsonObject {
  return ctx.body.length === 0 ? {} : ctx.json();
}

function str(obj: JsonObject, key: string, where: string, opts: { optional?: boolean; max?: number } = {}): string | undefined {
  const value = obj[key];
  if (value === undefined && opts.optional) return undefined;
  if (typeof value !== 'string') throw bad(`${where}.${key} 必须是字符串`);
  if (value.length > (opts.max ?? 1000)) throw bad(`${where}.${key} 过长`);
  return value;
}

function seedWorkspace(value: unknown, where: string): NewWorkspace {
  if (!isObject(value)) throw bad(`${where} 必须是对象`);
  const name = str(value, 'name', where, { max: 100 })!.trim();
  if (name === '' || charLength(name) > 30) throw bad(`${where}.name 需为1-30个字符`);
  const icon = value['icon'] === null ? null : str(value, 'icon', where, { optional: true, max: 32 });
  const description = value['description'] === null ? null : str(value, 'description', where, { optional: true, max: 1000 });
  const isDefault = value['isDefault'];
  if (isDefault !== undefined && typeof isDefault !== 'boolean') throw bad(`${where}.isDefault 必须是布尔值`);
  return { name, icon: icon ?? null, description: description ?? null, isDefault: isDefault ?? false };
}

function seedUser(value: unknown, where: string): SeedUser {
  if (!isObject(value)) throw bad(`${where} 必须是对象`);
  const name = str(value, 'name', where, { max: 100 })!.trim();
  if (name === '' || charLength(name) > 20) throw bad(`${where}.name 需为1-20个字符`);
  const phone = str(value, 'phone', where, { max: 20 })!.trim();
  if (!isValidPhone(phone)) throw bad(`${where}.phone 格式不正确`);
  const email = str(value, 'email', where, { optional: true, max: 300 })?.trim();
  if (email !== undefined && email !== '' && !isValidEmail(email)) throw bad(`${where}.email 格式不正确`);
  const password = str(value, 'password', where, { max: 128 })!;
  if (password === '') throw bad(`${where}.password 不能为空`);
  const level = value['level'];
  if (level !== undefined && !LEVELS.includes(level as Level)) throw bad(`${where}.level 必须是 free、plus 或 pro`);
  const credits = value['credits'];
  if (credits !== undefined && (typeof credits !== 'number' || !Number.isFinite(credits) || credits < 0)) {
    throw bad(`${where}.credits 必须是非负数`);
  }
  const workspaces = value['workspaces'];
  let list: NewWorkspace[] | undefined;
  if (workspaces !== undefined) {
    if (!Array.isArray(workspaces) || workspaces.length > WORKSPACE_LIMIT) throw bad(`${where}.workspaces 必须是至多10项的数组`);
    list = workspaces.map((w, i) => seedWorkspace(w, `${where}.workspaces[${i}]`));
  }
  return {
    name,
    phone,
    ...(email !== undefined ? { email } : {}),
    password,
    ...(level !== undefined ? { level: level as Level } : {}),
    ...(credits !== undefined ? { credits: credits as number } : {}),
    ...(list !== undefined ? { workspaces: list } : {}),
  };
}

async function seed(ctx: Context): Promise<Reply> {
  const body = bodyOf(ctx);
  const users = body['users'] ?? [];
  const codes = body['inviteCodes'] ?? [];
  if (!Array.isArray(users) || users.length > 100) throw bad('users 必须是至多100项的数组');
  if (!Array.isArray(codes) || codes.length > 1000) throw bad('inviteCodes 必须是至多1000项的数组');
  const inputs = users.map((u, i) => seedUser(u, `users[${i}]`));
  codes.forEach((code, i) => {
    if (typeof code !== 'string' || !INVITE_CODE.test(code)) throw bad(`inviteCodes[${i}] 需为1-64位字母、数字、_ 或 -`);
  });
  const phones = new Set<string>();
  for (const input of inputs) {
    if (phones.has(input.phone) || ctx.store.userByPhone(input.phone)) throw new HttpError(409, `手机号 ${input.phone} 已注册`);
    phones.add(input.phone);
  }
  const created = await seedUsers(ctx.store, inputs);
  for (const code of codes as string[]) ctx.store.addInviteCode(code);
  return ok({
    users: created.map((user) => ({
      id: user.id,
      phone: user.phone,
      workspaces: ctx.store.workspacesOf(user.id).map(publicWorkspace),
    })),
  });
}

/** Signs a user in without captcha or password: `{userId}` or `{account}` (phone, e-mail or name). */
function session(ctx: Context): Reply {
  const body = bodyOf(ctx);
  const userId = body['userId'];
  const account = body['account'];
  let user;
  if (typeof userId === 'string') user = ctx.store.users.get(userId);
  else if (typeof account === 'string') user = ctx.store.usersByAccount(account.trim())[0];
  else throw bad('需要 userId 或 account');
  if (!user) throw new HttpError(404, '用户不存在');
  return loginReply(ctx.store, user);
}

function methodAndPath(body: JsonObject): { method: string; path: string; remaining: number | null } {
  const method = typeof body['method'] === 'string' ? body['method'].toUpperCase() : '';
  if (!RULE_METHODS.includes(method)) throw bad(`method 必须是 ${RULE_METHODS.join('、')} 之一`);
  const path = body['path'];
  if (typeof path !== 'string' || !path.startsWith('/api/') || path.includes('?') || path.length > 2000) {
    throw bad('path 必须是以 /api/ 开头、不带查询的路径');
  }
  const times = body['times'];
  if (times !== undefined && times !== null && !(Number.isInteger(times) && (times as number) >= 1)) {
    throw bad('times 必须是正整数');
  }
  return { method, path, remaining: typeof times === 'number' ? times : null };
}

function addFail(ctx: Context): Reply {
  const body = bodyOf(ctx);
  const base = methodAndPath(body);
  const status = body['status'];
  if (!Number.isInteger(status) || (status as number) < 200 || (status as number) > 599) {
    throw bad('status 必须是 200-599 的整数');
  }
  const error = body['error'];
  const rawBody = body['rawBody'];
  if (error !== undefined && typeof error !== 'string') throw bad('error 必须是字符串');
  if (rawBody !== undefined && typeof rawBody !== 'string') throw bad('rawBody 必须是字符串');
  ctx.store.traffic.addFail({
    ...base,
    status: status as number,
    ...(error !== undefined ? { error } : {}),
    ...(rawBody !== undefined ? { rawBody } : {}),
  });
  return ok({ ok: true });
}

function addDelay(ctx: Context): Reply {
  const body = bodyOf(ctx);
  const base = methodAndPath(body);
  const ms = body['ms'];
  if (!Number.isInteger(ms) || (ms as number) < 0 || (ms as number) > MAX_DELAY_MS) {
    throw bad(`ms 必须是 0-${MAX_DELAY_MS} 的整数`);
  }
  ctx.store.traffic.addDelay({ ...base, ms: ms as number });
  return ok({ ok: true });
}

function revoke(ctx: Context): Reply {
  const body = bodyOf(ctx);
  const token = body['token'];
  if (token !== undefined && typeof token !== 'string') throw bad('token 必须是字符串');
  return ok({ ok: true, revoked: ctx.store.revoke(token) });
}

function jsonOrNull(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function requests(ctx: Context): Reply {
  const path = ctx.url.searchParams.get('path');
  const method = ctx.url.searchParams.get('method')?.toUpperCase();
  const list = ctx.store.traffic.requests.filter(
    (r) => (path === null || r.path === path) && (method === undefined || r.method === method),
  );
  return ok(
    list.map(({ bodyText, ...summary }) => ({
      ...summary,
      body: jsonOrNull(bodyText),
    })),
  );
}

function state(ctx: Context): Reply {
  const store = ctx.store;
  return ok({
    users: [...store.users.values()].map(publicUser),
    workspaces: [...store.workspaces.values()].map((w) => ({ ...publicWorkspace(w), ownerId: w.ownerId })),
    inviteCodes: [...store.inviteCodes.values()].map((c) => ({ code: c.code, used: c.usedBy !== null, usedBy: c.usedBy })),
    sessions: [...store.sessions.entries()].map(([token, userId]) => ({ token, userId })),
  });
}

export const controlRoutes: Route[] = [
  {
    method: 'POST',
    pattern: '/__control/reset',
    handle: async ({ store }) => {
      await resetToSeed(store);
      return ok({ ok: true });
    },
  },
  { method: 'POST', pattern: '/__control/seed', handle: seed },
  { method: 'POST', pattern: '/__control/session', handle: session },
  { method: 'GET', pattern: '/__control/state', handle: state },
  { method: 'GET', pattern: '/__control/presence', handle: ({ store }) => ok({ reports: store.presence }) },
  {
    method: 'GET',
    pattern: '/__control/captcha/latest',
    handle: ({ store }) => {
      const latest = store.captchas.latest();
      if (!latest) throw new HttpError(404, '尚未发放验证码');
      return ok(latest);
    },
  },
  {
    method: 'GET',
    pattern: '/__control/captcha/:id',
    handle: ({ store, params }) => {
      const found = store.captchas.peek(params['id'] ?? '');
      if (!found) throw new HttpError(404, '验证码不存在');
      return ok(found);
    },
  },
  { method: 'GET', pattern: '/__control/fail', handle: ({ store }) => ok({ rules: store.traffic.failRules }) },
  // A rule's raw body may be a huge list reply, for the tests of screens that must survive one.
  { method: 'POST', pattern: '/__control/fail', bodyLimit: 64 * 1024 * 1024, handle: addFail },
  {
    method: 'DELETE',
    pattern: '/__control/fail',
    handle: ({ store }) => {
      store.traffic.failRules.length = 0;
      return ok({ ok: true });
    },
  },
  { method: 'GET', pattern: '/__control/delay', handle: ({ store }) => ok({ rules: store.traffic.delayRules }) },
  { method: 'POST', pattern: '/__control/delay', handle: addDelay },
  {
    method: 'DELETE',
    pattern: '/__control/delay',
    handle: ({ store }) => {
      store.traffic.delayRules.length = 0;
      return ok({ ok: true });
    },
  },
  { method: 'POST', pattern: '/__control/revoke', handle: revoke },
  { method: 'GET', pattern: '/__control/requests', handle: requests },
  {
    method: 'DELETE',
    pattern: '/__control/requests',
    handle: ({ store }) => {
      store.traffic.requests.length = 0;
      return ok({ ok: true });
    },
  },
  ...releaseControlRoutes,
  ...aboutControlRoutes,
  ...previewFileControlRoutes,
  ...agentControlRoutes,
  ...knowledgeControlRoutes,
  ...payControlRoutes,
  ...meetingControlRoutes,
  ...connectorControlRoutes,
  ...productivityControlRoutes,
];
