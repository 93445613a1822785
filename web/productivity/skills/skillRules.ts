// Rules of the skills panel that need no screen: file checks, sizes, library replies, names.
import type { Skill, SkillLibrary } from './skillsApi';

export const SKILL_IMPORT_MAX_BYTES = 20 * 1024 * 1024;
export const DEFAULT_SKILL_LIMIT = 3;

export type SkillTab = 'all' | 'created' | 'imported';

export const SKILL_TABS: readonly { key: SkillTab; label: string }[] = [
  { key: 'all', label: '全部技能' },
  { key: 'created', label: '自建技能' },
  { key: 'imported', label: '导入技能' },
];

export function isCreated(skill: Pick<Skill, 'origin'>): boolean {
  return skill.origin === 'created';
}

export function inSkillTab(skill: Skill, tab: SkillTab): boolean {
  return tab === 'all' || (tab === 'created') === isCreated(skill);
}

/** Why a chosen file cannot be imported, or null. */
export function skillFileProblem(file: { name: string; size: number }): string | null {
  if (!/\.(zip|md)$/i.test(file.name)) return '请选择 .zip 或 .md 技能文件';
  if (file.size > SKILL_IMPORT_MAX_BYTES) return '技能压缩包不能超过 20MB';
  return null;
}

export function formatSkillSize(bytes: number | undefined | null): string {
  if (!bytes) return '0 B';
  if (bytes >= 1024 * 1024) return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
  if (bytes >= 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${bytes} B`;
}

export interface LibraryState {
  skills: Skill[];
  level: string;
  limit: number;
  used: number;
}

export function applyLibrary(state: LibraryState, reply: SkillLibrary): LibraryState {
  return {
    skills: reply.skills ?? state.skills,
    level: reply.level || 'free',
    limit: reply.limit || DEFAULT_SKILL_LIMIT,
    used: reply.used ?? 0,
  };
}

export function limitReachedText(level: string, limit: number): string {
  return `${level.toUpperCase()} 最多创建 ${limit} 个技能`;
}

const UNSAFE = /[\\/:*?"<>|]/g;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

/** The default save name of an export: the name as a safe base name, and ".zip". */
export function skillZipName(skill: Pick<Skill, 'name' | 'dir'>): string {
  const cleaned = (text: string) =>
    text
      .replace(CONTROL, '')
      .replace(UNSAFE, '_')
      .trim()
      .replace(/^[.\s]+|[.\s]+$/g, '');
  const base = cleaned(skill.name) || cleaned(skill.dir) || 'skill';
  // Room for ".zip" within a name's usual 255 bytes, counted in code points to stay whole.
  return `${[...base].slice(0, 80).join('')}.zip`;
}
