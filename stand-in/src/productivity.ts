// The user's notifications, daily scheduled tasks and skill library: what the chat page's
// notification center, clock button and skills panel ask of the service.
// The routes are in routes/productivity.ts.
import { randomBytes } from 'node:crypto';
import { unzipSync, zipSync } from 'fflate';
import { HttpError } from './http.ts';
import type { Level } from './accounts.ts';

export const NOTIFICATION_PAGE_SIZE = 20;
export const SKILL_IMPORT_MAX_BYTES = 20 * 1024 * 1024;
/** How many skills each level may keep; the service refuses an import past it. */
export const SKILL_LIMITS: Record<Level, number> = { free: 3, plus: 10, pro: 30 };
export const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;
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

// Notifications

export function publicNotice(n: NoticeRecord) {
  return { id: n.id, type: n.type, title: n.title, content: n.content, createdAt: n.createdAt, read: n.read };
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

export function publicTask(task: TaskRecord, now: number) {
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

// Skills

function skillSize(skill: SkillRecord): number {
  let size = 0;
  for (const data of skill.files.values()) size += data.length;
  return size;
}

export function publicSkill(skill: SkillRecord) {
  return { dir: skill.dir, name: skill.name, description: skill.description, origin: skill.origin, files: skill.files.size, size: skillSize(skill) };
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

export function zipSkill(skill: SkillRecord): Buffer {
  const tree: Record<string, Uint8Array> = {};
  for (const [path, data] of skill.files) tree[`${skill.dir}/${path}`] = new Uint8Array(data);
  return Buffer.from(zipSync(tree));
}

// Controls

export function bad(message: string): HttpError {
  return new HttpError(400, message);
}

export function str(value: unknown, where: string, fallback?: string): string {
  if (value === undefined && fallback !== undefined) return fallback;
  if (typeof value !== 'string') throw bad(`${where} 必须是字符串`);
  return value;
}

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
