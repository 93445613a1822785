// The user's notifications, daily scheduled tasks and skill library: what the chat page's
// notification center, clock button and skills panel ask of the service.
import { randomBytes } from 'node:crypto';
import { unzipSync, zipSync } from 'fflate';
import { formParts, HttpError, MSG, ok, type Reply } from './http.ts';
import type { Context, Route } from './router.ts';
import type { JsonObject } from './rules.ts';
import type { Level, UserRecord } from './accounts.ts';

export const NOTIFICATION_PAGE_SIZE = 20;
export const SKILL_IMPORT_MAX_BYTES = 20 * 1024 * 1024;
/** How many skills each level may keep; the service refuses an import past it. */
export const SKILL_LIMITS: Record<Level, number> = { free: 3, plus: 10, pro: 30 };
const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;
const BEIJING_OFFSET_MS = 8 * 3600_000;
const SCRIPT_EXT = /\.(sh|bash|ps1|bat|cmd|exe|py|js)$/i;

export const PROD_MSG = {
  badTime: '时间格式应为 HH:MM',
  taskNotFound: '定时任务不存在',
  badMark: '需要 ids 或 all',
  badCursor: 'before 不是有效的时间',
  skillNotFound: '技能不存在',
  skillFileRequired: '请选择技能文件',
  skillBadType: '只支持 .zip 或 .md 技能文件',
  skillTooLarge: '技能压缩包不能超过 20MB',
  skillBadZip: '无法解压技能包',
  skillNoManifest: '技能包中缺少 SKILL.md',
  skillNameRequired: '技能名称不能为空',
  skillNameTooLong: '技能名称不能超过50个字符',
} as const;

export interface NoticeRecord {
  id: string;
  userId: string;
  type: string;
  title: string;
  content: string;
  createdAt: string;
  read: boolean;
}

export interface TaskRecord {
  id: string;
  userId: string;
  name: string;
  prompt: string;
  kind: string;
  enabled: boolean;
  time: string | null;
  workspaceId: string;
  sessionId: string;
}

export interface SkillRecord {
  dir: string;
  userId: string;
  name: string;
  description: string;
  origin: string;
  files: Map<string, Buffer>;
}

/** How the export answers: the ZIP, or a failure dressed as success (JSON, an HTML page). */
export type ExportMode = 'zip' | 'octet' | 'json' | 'html';

export class Productivity {
  readonly notices: NoticeRecord[] = [];
  readonly tasks: TaskRecord[] = [];
  readonly skills: SkillRecord[] = [];
  pageSize = NOTIFICATION_PAGE_SIZE;
  exportMode: ExportMode = 'zip';

  clear(): void {
    this.notices.length = 0;
    this.tasks.length = 0;
    this.skills.length = 0;
    this.pageSize = NOTIFICATION_PAGE_SIZE;
    this.exportMode = 'zip';
  }

  addNotice(input: Omit<NoticeRecord, 'id'>): NoticeRecord {
    const notice = { ...input, id: `ntf-${randomBytes(6).toString('hex')}` };
    this.notices.push(notice);
    return notice;
  }

  addTask(input: Omit<TaskRecord, 'id'>): TaskRecord {
    const task = { ...input, id: `task-${randomBytes(6).toString('hex')}` };
    this.tasks.push(task);
    return task;
  }

  addSkill(input: Omit<SkillRecord, 'dir'> & { dir?: string }): SkillRecord {
    const used = new Set(this.skills.filter((s) => s.userId === input.userId).map((s) => s.dir));
    const base = input.dir ?? dirName(input.name);
    let dir = base;
    for (let i = 2; used.has(dir); i++) dir = `${base}-${i}`;
    const skill = { ...input, dir };
    this.skills.push(skill);
    return skill;
  }

  noticesOf(userId: string): NoticeRecord[] {
    // Newest first; equal times keep the later-added first.
    return this.notices
      .map((n, i) => ({ n, i }))
      .filter(({ n }) => n.userId === userId)
      .sort((a, b) => Date.parse(b.n.createdAt) - Date.parse(a.n.createdAt) || b.i - a.i)
      .map(({ n }) => n);
  }
}

function dirName(name: string): string {
  const ascii = name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  return ascii || `skill-${randomBytes(3).toString('hex')}`;
}

function signedIn(ctx: Context): UserRecord {
  if (!ctx.user) throw new HttpError(401, MSG.unauthorized);
  return ctx.user;
}

// Notifications

function publicNotice(n: NoticeRecord) {
  return { id: n.id, type: n.type, title: n.title, content: n.content, createdAt: n.createdAt, read: n.read };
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

// Scheduled tasks

/** The next run of a daily Beijing time after `now` (epoch ms). */
export function nextRunOf(time: string, now: number): string {
  const [h, m] = time.split(':').map(Number) as [number, number];
  const beijing = new Date(now + BEIJING_OFFSET_MS);
  let run = Date.UTC(beijing.getUTCFullYear(), beijing.getUTCMonth(), beijing.getUTCDate(), h, m) - BEIJING_OFFSET_MS;
  if (run <= now) run += 86_400_000;
  return new Date(run).toISOString();
}

function publicTask(task: TaskRecord, now: number) {
  const { id, name, prompt, kind, enabled, time, workspaceId, sessionId } = task;
  return {
    id,
    name,
    prompt,
    kind,
    enabled,
    ...(time ? { time, nextRunAt: enabled ? nextRunOf(time, now) : undefined } : {}),
    workspaceId,
    sessionId,
  };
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

// Skills

function skillSize(skill: SkillRecord): number {
  let size = 0;
  for (const data of skill.files.values()) size += data.length;
  return size;
}

function publicSkill(skill: SkillRecord) {
  return { dir: skill.dir, name: skill.name, description: skill.description, origin: skill.origin, files: skill.files.size, size: skillSize(skill) };
}

function library(ctx: Context, user: UserRecord) {
  const skills = ctx.store.productivity.skills.filter((s) => s.userId === user.id);
  return { skills: skills.map(publicSkill), level: user.level, limit: SKILL_LIMITS[user.level], used: skills.length };
}

/** The `name` and `description` of a SKILL.md's front matter, when it has them. */
export function frontMatter(text: string): { name?: string; description?: string } {
  const m = /^---\r?\n([\s\S]*?)\r?\n---/.exec(text);
  if (!m) return {};
  const out: { name?: string; description?: string } = {};
  for (const line of m[1]!.split(/\r?\n/)) {
    const kv = /^(name|description):\s*(.*)$/.exec(line);
    if (kv) out[kv[1] as 'name' | 'description'] = kv[2]!.replace(/^["']|["']$/g, '').trim();
  }
  return out;
}

/** Checks a package as the service does and reads it; throws the service's refusal. */
export function readSkillPackage(filename: string, data: Buffer): { files: Map<string, Buffer>; manifest: string; warnings: string[] } {
  const lower = filename.toLowerCase();
  if (data.length > SKILL_IMPORT_MAX_BYTES) throw new HttpError(413, PROD_MSG.skillTooLarge);
  if (lower.endsWith('.md')) return { files: new Map([['SKILL.md', data]]), manifest: data.toString('utf8'), warnings: [] };
  if (!lower.endsWith('.zip')) throw new HttpError(400, PROD_MSG.skillBadType);
  let entries: Record<string, Uint8Array>;
  try {
    entries = unzipSync(new Uint8Array(data.buffer, data.byteOffset, data.length));
  } catch {
    throw new HttpError(400, PROD_MSG.skillBadZip);
  }
  const files = new Map<string, Buffer>();
  const warnings: string[] = [];
  for (const [path, bytes] of Object.entries(entries)) {
    if (path.endsWith('/')) continue;
    if (path.startsWith('/') || path.split('/').includes('..')) {
      warnings.push(`已忽略越界路径：${path}`);
      continue;
    }
    files.set(path, Buffer.from(bytes));
    if (SCRIPT_EXT.test(path)) warnings.push(`包含可执行脚本：${path}`);
  }
  // A package may wrap its files in one top folder.
  const manifestPath = [...files.keys()].find((p) => p === 'SKILL.md' || /^[^/]+\/SKILL\.md$/.test(p));
  if (!manifestPath) throw new HttpError(400, PROD_MSG.skillNoManifest);
  return { files, manifest: files.get(manifestPath)!.toString('utf8'), warnings };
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

export function zipSkill(skill: SkillRecord): Buffer {
  const tree: Record<string, Uint8Array> = {};
  for (const [path, data] of skill.files) tree[`${skill.dir}/${path}`] = new Uint8Array(data);
  return Buffer.from(zipSync(tree));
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

// Controls

function bad(message: string): HttpError {
  return new HttpError(400, message);
}

function userOf(ctx: Context, body: JsonObject): UserRecord {
  const id = body['userId'];
  if (typeof id !== 'string') throw bad('需要 userId');
  const user = ctx.store.users.get(id);
  if (!user) throw new HttpError(404, '用户不存在');
  return user;
}

function str(value: unknown, where: string, fallback?: string): string {
  if (value === undefined && fallback !== undefined) return fallback;
  if (typeof value !== 'string') throw bad(`${where} 必须是字符串`);
  return value;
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

/** The demo's notices of each kind, two daily tasks and two skills. */
export function seedDemoProductivity(prod: Productivity, userId: string, workspaceId: string, now: number): void {
  const ago = (minutes: number) => new Date(now - minutes * 60_000).toISOString();
  const notices: Omit<NoticeRecord, 'id' | 'userId'>[] = [
    { type: 'credits', title: '积分到账 500', content: '您的月度会员积分 500 已到账，有效期至下月底。明细见 https://example.com/credits?tab=detail，如有疑问请联系客服。', createdAt: ago(5), read: false },
    { type: 'system', title: '系统维护通知', content: '本周六 02:00-04:00 进行服务升级，期间对话可能短暂中断。\n详情：https://example.com/notice/maintenance（请提前保存工作）', createdAt: ago(90), read: false },
    { type: 'update', title: '新版本 1.1 已发布', content: '新增会议纪要与定时任务，更新说明见 https://example.com/releases/1.1', createdAt: ago(60 * 26), read: false },
    { type: 'activity', title: '邀请好友得积分', content: '每邀请一位好友注册，双方各得 100 积分。', createdAt: ago(60 * 50), read: true },
    { type: 'credits', title: '积分消耗提醒', content: '', createdAt: ago(60 * 72), read: true },
  ];
  for (const n of notices) prod.addNotice({ ...n, userId });
  prod.addTask({
    userId,
    name: '每日行业简报',
    prompt: '搜索过去 24 小时与我的工作相关的重要信息，筛选最值得关注的 5 条，附上来源链接并生成简洁摘要。',
    kind: 'daily',
    // Stopped: an enabled task's conversation would be opened by the chat page at sign-in, and
    // the demo has none for it.
    enabled: false,
    time: '09:00',
    workspaceId,
    sessionId: 'sess-demo-briefing',
  });
  prod.addTask({ userId, name: '模拟盘收盘报告', prompt: '收盘后汇总模拟盘持仓与当日盈亏。', kind: 'paper', enabled: true, time: '15:30', workspaceId: '', sessionId: 'sess-demo-paper' });
  prod.addSkill({
    userId,
    dir: 'weekly-report',
    name: '周报助手',
    description: '根据本周的对话和知识库资料整理周报：完成事项、问题与下周计划。',
    origin: 'created',
    files: new Map([
      ['SKILL.md', Buffer.from('---\nname: 周报助手\ndescription: 整理周报\n---\n\n# 周报助手\n\n1. 汇总本周完成事项\n2. 列出问题与风险\n3. 给出下周计划\n')],
      ['templates/weekly.md', Buffer.from('## 本周完成\n\n## 问题\n\n## 下周计划\n')],
    ]),
  });
  prod.addSkill({
    userId,
    dir: 'contract-review',
    name: '合同审阅',
    description: '逐条检查合同条款的风险点并给出修改建议。',
    origin: 'imported',
    files: new Map([['SKILL.md', Buffer.from('---\nname: 合同审阅\ndescription: 检查合同风险\n---\n\n逐条阅读合同，标出风险并给出修改建议。\n')]]),
  });
}
