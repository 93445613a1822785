// The service's calls on the user's skill library.
import { listReply } from '../../core/api/listReply';
import { NETWORK_FAILED, request, send, upload } from '../../core/api/request';
import { ApiError } from '../../core/api/apiError';
import { API_BASE_URL } from '../../core/config';
import { useAuthStore } from '../../core/session/authStore';
import { isFiniteNumber, isId, isRecord } from '../../core/session/valueGuards';

export interface Skill {
  dir: string;
  name: string;
  description: string;
  origin: string;
  files: number;
  size: number;
}

export interface SkillLibrary {
  skills?: Skill[];
  level?: string;
  limit?: number;
  used?: number;
}

export interface SkillImportReply extends SkillLibrary {
  skill?: Skill;
  warnings: { reason: string }[];
}

function toSkill(v: unknown): Skill | null {
  if (!isRecord(v) || !isId(v.dir)) return null;
  return {
    dir: v.dir,
    name: typeof v.name === 'string' ? v.name : v.dir,
    description: typeof v.description === 'string' ? v.description : '',
    origin: typeof v.origin === 'string' ? v.origin : '',
    files: isFiniteNumber(v.files) ? v.files : 0,
    size: isFiniteNumber(v.size) ? v.size : 0,
  };
}

/** A library reply: only the keys that hold usable values are kept. */
export function toLibrary(reply: unknown): SkillLibrary | null {
  if (!isRecord(reply)) return null;
  const r = reply;
  const skills = listReply(r, 'skills', toSkill);
  return {
    ...(skills ? { skills } : {}),
    ...(typeof r.level === 'string' ? { level: r.level } : {}),
    ...(typeof r.limit === 'number' ? { limit: r.limit } : {}),
    ...(typeof r.used === 'number' ? { used: r.used } : {}),
  };
}

function toImportReply(reply: unknown): SkillImportReply | null {
  const library = toLibrary(reply);
  if (!library) return null;
  const r = reply as Record<string, unknown>;
  const skill = toSkill(r.skill);
  const warnings = Array.isArray(r.warnings)
    ? r.warnings.flatMap((w) => (w && typeof (w as { reason?: unknown }).reason === 'string' ? [{ reason: (w as { reason: string }).reason }] : []))
    : [];
  return { ...library, ...(skill ? { skill } : {}), warnings };
}

const path = (dir: string) => `/api/user/skills/${encodeURIComponent(dir)}`;

/** The library as the list reads it: a reply without its list of skills is unusable. */
export function toListedLibrary(reply: unknown): SkillLibrary | null {
  const library = toLibrary(reply);
  return library?.skills ? library : null;
}

export function fetchSkills(): Promise<SkillLibrary> {
  return request('GET', '/api/user/skills', undefined, toListedLibrary);
}

export function importSkill(file: File): Promise<SkillImportReply> {
  const form = new FormData();
  form.append('file', file, file.name);
  return upload('/api/user/skills/import', form, undefined, toImportReply);
}

export function renameSkill(dir: string, name: string): Promise<SkillLibrary> {
  return request('PATCH', path(dir), { name }, toLibrary);
}

export function deleteSkill(dir: string): Promise<SkillLibrary> {
  return request('DELETE', path(dir), undefined, toLibrary);
}

/** The skill's ZIP, fetched directly: a refusal here signs nobody out and raises no broadcast. */
export async function exportSkill(dir: string): Promise<Blob> {
  const token = useAuthStore.getState().token;
  const res = await send('GET', `${API_BASE_URL}${path(dir)}/export`, { headers: token ? { Authorization: `Bearer ${token}` } : {} });
  if (res.status < 200 || res.status > 299) {
    let message = `导出失败 HTTP ${res.status}`;
    try {
      const body = (await res.json()) as { error?: unknown } | null;
      if (body && typeof body.error === 'string' && body.error) message = body.error;
    } catch {
      // not JSON: the status says it
    }
    throw new Error(message);
  }
  let blob: Blob;
  try {
    blob = await res.blob();
  } catch (err) {
    // The connection broke while the package came.
    console.warn('[api] skill export cut off:', err);
    throw new ApiError(0, NETWORK_FAILED);
  }
  const type = (res.headers.get('content-type') || blob.type).toLowerCase();
  if (type.includes('application/json')) throw new Error('导出失败：服务端返回了错误信息');
  if (!type.includes('zip') && !type.includes('octet-stream')) throw new Error('导出失败：服务端未返回 ZIP 包');
  return blob;
}
