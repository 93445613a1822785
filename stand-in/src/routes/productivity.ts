// The productivity routes: notifications, scheduled tasks and skills, and their control routes. The records and the state are in ../productivity.ts.
import { randomBytes } from 'node:crypto';
import { formParts, HttpError, MSG, ok, type Reply } from '../http.ts';
import type { Context, Route } from '../router.ts';
import type { JsonObject } from '../rules.ts';
import type { UserRecord } from '../accounts.ts';
import { bad, frontMatter, PROD_MSG, publicNotice, publicSkill, publicTask, readSkillPackage, SKILL_IMPORT_MAX_BYTES, SKILL_LIMITS, type SkillRecord, str, type TaskRecord, TIME, zipSkill } from '../productivity.ts';

function signedIn(ctx: Context): UserRecord {
  if (!ctx.user) throw new HttpError(401, MSG.unauthorized);
  return ctx.user;
}

function listNotices(ctx: Context): Reply {
  const user = signedIn(ctx);
  const prod = ctx.store.productivity;
  let list = prod.noticesOf(user.id);
  const before = ctx.url.searchParams.get('before');
  if (before !== null) {
    const cursor = Date.parse(before);
    if (Number.isNaN(cursor)) throw new HttpError(400, PROD_MSG.badCursor);
    list = list.filter((n) => Date.parse(n.createdAt) < cursor);
  }
  const page = list.slice(0, prod.pageSize);
  return ok({ notifications: page.map(publicNotice), hasMore: list.length > page.length });
}

function unreadCount(ctx: Context): Reply {
  const user = signedIn(ctx);
  return ok({ count: ctx.store.productivity.noticesOf(user.id).filter((n) => !n.read).length });
}

function markRead(ctx: Context): Reply {
  const user = signedIn(ctx);
  const body = ctx.json();
  const mine = ctx.store.productivity.noticesOf(user.id);
  const hasIds = Object.prototype.hasOwnProperty.call(body, 'ids');
  const hasAll = Object.prototype.hasOwnProperty.call(body, 'all');
  if (hasIds === hasAll) throw new HttpError(400, PROD_MSG.badMark);
  let marked = 0;
  if (hasAll) {
    if (body['all'] !== true) throw new HttpError(400, PROD_MSG.badMark);
    for (const n of mine) if (!n.read) (n.read = true), marked++;
  } else {
    const ids = body['ids'];
    if (!Array.isArray(ids) || ids.length > 1000 || !ids.every((id) => typeof id === 'string')) throw new HttpError(400, PROD_MSG.badMark);
    const wanted = new Set(ids as string[]);
    for (const n of mine) if (wanted.has(n.id) && !n.read) (n.read = true), marked++;
  }
  return ok({ ok: true, marked });
}

function ownTask(ctx: Context): TaskRecord {
  const user = signedIn(ctx);
  const task = ctx.store.productivity.tasks.find((t) => t.id === ctx.params['id'] && t.userId === user.id);
  if (!task) throw new HttpError(404, PROD_MSG.taskNotFound);
  return task;
}

function listTasks(ctx: Context): Reply {
  const user = signedIn(ctx);
  const now = ctx.store.now();
  // The service answers every task of the user; the client keeps its workspace's.
  return ok({ tasks: ctx.store.productivity.tasks.filter((t) => t.userId === user.id).map((t) => publicTask(t, now)) });
}

function patchTask(ctx: Context): Reply {
  const task = ownTask(ctx);
  const body = ctx.json();
  if (Object.prototype.hasOwnProperty.call(body, 'time')) {
    const time = body['time'];
    // Empty keeps the task's time: the service answers what it runs at.
    if (typeof time !== 'string' || (time !== '' && !TIME.test(time))) throw new HttpError(400, PROD_MSG.badTime);
    if (time !== '') task.time = time;
  }
  return ok({ task: publicTask(task, ctx.store.now()) });
}

function deleteTask(ctx: Context): Reply {
  const task = ownTask(ctx);
  const tasks = ctx.store.productivity.tasks;
  tasks.splice(tasks.indexOf(task), 1);
  return ok({ ok: true });
}

function library(ctx: Context, user: UserRecord) {
  const skills = ctx.store.productivity.skills.filter((s) => s.userId === user.id);
  return { skills: skills.map(publicSkill), level: user.level, limit: SKILL_LIMITS[user.level], used: skills.length };
}

function ownSkill(ctx: Context, user: UserRecord): SkillRecord {
  const skill = ctx.store.productivity.skills.find((s) => s.userId === user.id && s.dir === ctx.params['dir']);
  if (!skill) throw new HttpError(404, PROD_MSG.skillNotFound);
  return skill;
}

function listSkills(ctx: Context): Reply {
  return ok(library(ctx, signedIn(ctx)));
}

function importSkill(ctx: Context): Reply {
  const user = signedIn(ctx);
  const part = formParts(ctx.req.headers['content-type'], ctx.body).find((p) => p.name === 'file' && p.filename !== null);
  if (!part) throw new HttpError(400, PROD_MSG.skillFileRequired);
  const prod = ctx.store.productivity;
  const limit = SKILL_LIMITS[user.level];
  if (prod.skills.filter((s) => s.userId === user.id).length >= limit) {
    throw new HttpError(403, `${user.level.toUpperCase()} 最多创建 ${limit} 个技能`);
  }
  const { files, manifest, warnings } = readSkillPackage(part.filename!, part.data);
  const meta = frontMatter(manifest);
  const stem = part.filename!.replace(/^.*[\\/]/, '').replace(/\.(zip|md)$/i, '');
  const skill = prod.addSkill({ userId: user.id, name: meta.name || stem || 'skill', description: meta.description ?? '', origin: 'imported', files });
  return ok({ ...library(ctx, user), skill: publicSkill(skill), warnings: warnings.map((reason) => ({ reason })) });
}

function renameSkill(ctx: Context): Reply {
  const user = signedIn(ctx);
  const skill = ownSkill(ctx, user);
  const name = ctx.json()['name'];
  if (typeof name !== 'string' || name.trim() === '') throw new HttpError(400, PROD_MSG.skillNameRequired);
  if ([...name.trim()].length > 50) throw new HttpError(400, PROD_MSG.skillNameTooLong);
  skill.name = name.trim();
  return ok(library(ctx, user));
}

function deleteSkill(ctx: Context): Reply {
  const user = signedIn(ctx);
  const skill = ownSkill(ctx, user);
  const skills = ctx.store.productivity.skills;
  skills.splice(skills.indexOf(skill), 1);
  return ok(library(ctx, user));
}

function exportSkill(ctx: Context): Reply {
  const user = signedIn(ctx);
  const skill = ownSkill(ctx, user);
  switch (ctx.store.productivity.exportMode) {
    case 'json':
      return ok({ error: null, message: '导出任务已排队' });
    case 'html':
      return { status: 200, bytes: Buffer.from('<!doctype html><title>维护中</title><p>服务维护中</p>'), contentType: 'text/html; charset=utf-8' };
    case 'octet':
      return { status: 200, bytes: zipSkill(skill), contentType: 'application/octet-stream' };
    default:
      return { status: 200, bytes: zipSkill(skill), contentType: 'application/zip' };
  }
}

export const productivityRoutes: Route[] = [
  { method: 'GET', pattern: '/api/user/notifications', auth: true, handle: listNotices },
  { method: 'GET', pattern: '/api/user/notifications/unread-count', auth: true, handle: unreadCount },
  { method: 'POST', pattern: '/api/user/notifications/mark-read', auth: true, handle: markRead },
  { method: 'GET', pattern: '/api/scheduled-tasks', auth: true, handle: listTasks },
  { method: 'PATCH', pattern: '/api/scheduled-tasks/:id', auth: true, handle: patchTask },
  { method: 'DELETE', pattern: '/api/scheduled-tasks/:id', auth: true, handle: deleteTask },
  { method: 'GET', pattern: '/api/user/skills', auth: true, handle: listSkills },
  {
    method: 'POST',
    pattern: '/api/user/skills/import',
    auth: true,
    // Room for the multipart framing around a file of the largest size.
    bodyLimit: SKILL_IMPORT_MAX_BYTES + 64 * 1024,
    tooLargeMessage: PROD_MSG.skillTooLarge,
    handle: importSkill,
  },
  { method: 'PATCH', pattern: '/api/user/skills/:dir', auth: true, handle: renameSkill },
  { method: 'DELETE', pattern: '/api/user/skills/:dir', auth: true, handle: deleteSkill },
  { method: 'GET', pattern: '/api/user/skills/:dir/export', auth: true, handle: exportSkill },
];

function userOf(ctx: Context, body: JsonObject): UserRecord {
  const id = body['userId'];
  if (typeof id !== 'string') throw bad('需要 userId');
  const user = ctx.store.users.get(id);
  if (!user) throw new HttpError(404, '用户不存在');
  return user;
}

/**
 * Adds notices: `{userId, notices: [{type, title, content?, createdAt?, read?}]}` and/or
 * `{userId, generate: n}` (n notices a minute apart, older than the oldest); `pageSize` sets the page.
 */
function addNotices(ctx: Context): Reply {
  const body = ctx.body.length === 0 ? {} : ctx.json();
  const prod = ctx.store.productivity;
  if (body['pageSize'] !== undefined) {
    const size = body['pageSize'];
    if (typeof size !== 'number' || !Number.isInteger(size) || size < 1 || size > 10_000) throw bad('pageSize 必须是 1-10000 的整数');
    prod.pageSize = size;
  }
  if (body['userId'] === undefined) return ok({ pageSize: prod.pageSize });
  const user = userOf(ctx, body);
  const notices = body['notices'] ?? [];
  if (!Array.isArray(notices) || notices.length > 10_000) throw bad('notices 必须是至多10000项的数组');
  const ids: string[] = [];
  notices.forEach((raw, i) => {
    if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) throw bad(`notices[${i}] 必须是对象`);
    const n = raw as JsonObject;
    ids.push(
      prod.addNotice({
        userId: user.id,
        type: str(n['type'], `notices[${i}].type`, 'system'),
        title: str(n['title'], `notices[${i}].title`),
        content: str(n['content'], `notices[${i}].content`, ''),
        createdAt: str(n['createdAt'], `notices[${i}].createdAt`, new Date(ctx.store.now()).toISOString()),
        read: n['read'] === true,
      }).id,
    );
  });
  const generate = body['generate'] ?? 0;
  if (typeof generate !== 'number' || !Number.isInteger(generate) || generate < 0 || generate > 20_000) throw bad('generate 必须是 0-20000 的整数');
  const mine = prod.noticesOf(user.id);
  let at = mine.length > 0 ? Date.parse(mine[mine.length - 1]!.createdAt) : ctx.store.now();
  const types = ['credits', 'system', 'update', 'activity'];
  for (let i = 0; i < generate; i++) {
    at -= 60_000;
    const type = types[i % types.length]!;
    ids.push(prod.addNotice({ userId: user.id, type, title: `通知 ${i + 1}`, content: `第 ${i + 1} 条通知的内容`, createdAt: new Date(at).toISOString(), read: i % 3 === 0 }).id);
  }
  return ok({ ids });
}

/** Replaces the user's tasks: `{userId, tasks: [{name, prompt?, kind?, enabled?, time?, workspaceId?, sessionId?}]}`. */
function putTasks(ctx: Context): Reply {
  const body = ctx.json();
  const user = userOf(ctx, body);
  const tasks = body['tasks'];
  if (!Array.isArray(tasks) || tasks.length > 1000) throw bad('tasks 必须是至多1000项的数组');
  const prod = ctx.store.productivity;
  for (let i = prod.tasks.length - 1; i >= 0; i--) if (prod.tasks[i]!.userId === user.id) prod.tasks.splice(i, 1);
  const ids = tasks.map((raw, i) => {
    const t = (raw ?? {}) as JsonObject;
    const time = t['time'] === undefined || t['time'] === null ? null : str(t['time'], `tasks[${i}].time`);
    if (time !== null && !TIME.test(time)) throw bad(PROD_MSG.badTime);
    return prod.addTask({
      userId: user.id,
      name: str(t['name'], `tasks[${i}].name`),
      prompt: str(t['prompt'], `tasks[${i}].prompt`, ''),
      kind: str(t['kind'], `tasks[${i}].kind`, 'daily'),
      enabled: t['enabled'] !== false,
      time,
      workspaceId: str(t['workspaceId'], `tasks[${i}].workspaceId`, ''),
      sessionId: str(t['sessionId'], `tasks[${i}].sessionId`, `sess-${randomBytes(4).toString('hex')}`),
    }).id;
  });
  return ok({ ids });
}

/**
 * The skill library's knobs: `exportAs` ("zip", "octet", "json" or "html") sets how exports answer;
 * `{userId, skills: [{name, description?, origin?, files?: {path: text}}]}` adds skills as they are
 * (past the level's limit too, as the agent's own saves are).
 */
function skillControl(ctx: Context): Reply {
  const body = ctx.json();
  const prod = ctx.store.productivity;
  if (body['exportAs'] !== undefined) {
    const mode = body['exportAs'];
    if (mode !== 'zip' && mode !== 'octet' && mode !== 'json' && mode !== 'html') throw bad('exportAs 必须是 zip、octet、json 或 html');
    prod.exportMode = mode;
  }
  if (body['userId'] === undefined) return ok({ exportAs: prod.exportMode });
  const user = userOf(ctx, body);
  const skills = body['skills'] ?? [];
  if (!Array.isArray(skills) || skills.length > 1000) throw bad('skills 必须是至多1000项的数组');
  const dirs = skills.map((raw, i) => {
    const s = (raw ?? {}) as JsonObject;
    const name = str(s['name'], `skills[${i}].name`);
    const files = new Map<string, Buffer>();
    const given = s['files'];
    if (given !== undefined && (given === null || typeof given !== 'object' || Array.isArray(given))) throw bad(`skills[${i}].files 必须是对象`);
    for (const [path, text] of Object.entries((given ?? {}) as JsonObject)) files.set(path, Buffer.from(str(text, `skills[${i}].files`)));
    if (!files.has('SKILL.md')) files.set('SKILL.md', Buffer.from(`---\nname: ${name}\n---\n`));
    return prod.addSkill({ userId: user.id, name, description: str(s['description'], `skills[${i}].description`, ''), origin: str(s['origin'], `skills[${i}].origin`, 'created'), files }).dir;
  });
  return ok({ dirs });
}

export const productivityControlRoutes: Route[] = [
  { method: 'POST', pattern: '/__control/notifications', bodyLimit: 8 * 1024 * 1024, handle: addNotices },
  { method: 'POST', pattern: '/__control/scheduled-tasks', handle: putTasks },
  { method: 'POST', pattern: '/__control/skills', handle: skillControl },
];
