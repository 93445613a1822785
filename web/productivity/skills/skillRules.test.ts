import { afterEach, describe, expect, it, vi } from 'vitest';
import { NETWORK_FAILED } from '../../core/api/request';
import { API_BASE_URL } from '../../core/config';
import { applyLibrary, formatSkillSize, inSkillTab, SKILL_IMPORT_MAX_BYTES, skillFileProblem, skillZipName } from './skillRules';
import { exportSkill, type Skill } from './skillsApi';
import { SKILL_CREATOR_TEMPLATE } from './templates';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('files chosen for import', () => {
  it.each([
    ['skill.zip', 10, null],
    ['SKILL.MD', 10, null],
    ['Skill.Zip', SKILL_IMPORT_MAX_BYTES, null],
    ['big.zip', SKILL_IMPORT_MAX_BYTES + 1, '技能压缩包不能超过 20MB'],
    ['big.md', SKILL_IMPORT_MAX_BYTES + 1, '技能压缩包不能超过 20MB'],
    ['notes.txt', 10, '请选择 .zip 或 .md 技能文件'],
    ['archive.zip.txt', 10, '请选择 .zip 或 .md 技能文件'],
    ['zip', 10, '请选择 .zip 或 .md 技能文件'],
    ['huge.txt', SKILL_IMPORT_MAX_BYTES + 1, '请选择 .zip 或 .md 技能文件'],
  ])('%s of %i bytes: %s', (name, size, problem) => {
    expect(skillFileProblem({ name, size })).toBe(problem);
  });
});

describe('sizes, library replies and tabs', () => {
  it.each([
    [0, '0 B'],
    [undefined, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '2 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [5.25 * 1048576, '5.3 MB'],
  ])('%s bytes show %s', (bytes, shown) => {
    expect(formatSkillSize(bytes)).toBe(shown);
  });

  const prev = { skills: [{ dir: 'a' } as Skill], level: 'pro', limit: 30, used: 1 };
  it.each([
    [{ skills: [], level: 'plus', limit: 10, used: 0 }, { skills: [], level: 'plus', limit: 10, used: 0 }],
    [{ level: '', limit: 0 }, { skills: prev.skills, level: 'free', limit: 3, used: 0 }],
    [{}, { skills: prev.skills, level: 'free', limit: 3, used: 0 }],
  ])('applies %j', (reply, state) => {
    expect(applyLibrary(prev, reply)).toEqual(state);
  });

  it('files every origin but "created" as imported', () => {
    const origins = ['created', 'imported', '', 'market'];
    const skills = origins.map((origin) => ({ dir: origin || 'none', name: '', description: '', origin, files: 0, size: 0 }));
    expect(skills.filter((s) => inSkillTab(s, 'created')).map((s) => s.dir)).toEqual(['created']);
    expect(skills.filter((s) => inSkillTab(s, 'imported')).map((s) => s.dir)).toEqual(['imported', 'none', 'market']);
  });

  it.each([
    [{ name: '周报助手', dir: 'weekly' }, '周报助手.zip'],
    [{ name: '../../etc/passwd', dir: 'x' }, '_.._etc_passwd.zip'],
    [{ name: 'a:b*c?"d"<e>|f\\g', dir: 'x' }, 'a_b_c__d__e__f_g.zip'],
    [{ name: ' ..hidden. ', dir: 'x' }, 'hidden.zip'],
    [{ name: '\u202egnp.exe', dir: 'x' }, 'gnp.exe.zip'],
    [{ name: '   ', dir: 'weekly' }, 'weekly.zip'],
    [{ name: '', dir: '' }, 'skill.zip'],
  ])('saves %j as %s', (skill, name) => {
    expect(skillZipName(skill)).toBe(name);
  });

  it('keeps a long name within bounds', () => {
    expect([...skillZipName({ name: '长'.repeat(300), dir: 'x' })]).toHaveLength(84);
  });

  it('has the skill-creator template of 21 lines', () => {
    const lines = SKILL_CREATOR_TEMPLATE.split('\n');
    expect(lines).toHaveLength(21);
    expect([1, 4, 7, 10, 13, 18].map((i) => lines[i])).toEqual(['', '', '', '', '', '']);
    expect(lines.slice(15, 18)).toEqual(['1. ', '2. ', '3. ']);
  });
});

describe('checking an export reply', () => {
  const answer = (body: BodyInit | null, status: number, type?: string) =>
    vi.stubGlobal('fetch', vi.fn(async () => new Response(body, { status, headers: type ? { 'Content-Type': type } : {} })));

  it.each([
    [JSON.stringify({ error: '技能不存在' }), 404, 'application/json', '技能不存在'],
    ['<html>', 502, 'text/html', '导出失败 HTTP 502'],
    [JSON.stringify({ ok: true }), 200, 'application/json; charset=utf-8', '导出失败：服务端返回了错误信息'],
    ['<html>', 200, 'text/html', '导出失败：服务端未返回 ZIP 包'],
    ['PK', 200, undefined, '导出失败：服务端未返回 ZIP 包'],
  ])('%s with %i (%s) fails with %s', async (body, status, type, message) => {
    answer(body, status, type);
    await expect(exportSkill('a b')).rejects.toThrow(message);
  });

  it('a request without an answer fails with the network text, not the browser\'s', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(exportSkill('a')).rejects.toThrow(NETWORK_FAILED);
  });

  it.each(['application/zip', 'application/octet-stream', 'application/x-zip-compressed'])('takes %s', async (type) => {
    answer('PK\u0003\u0004', 200, type);
    const blob = await exportSkill('周报/1');
    expect(blob.size).toBe(4);
    expect(vi.mocked(fetch).mock.calls[0]![0]).toBe(`${API_BASE_URL}/api/user/skills/${encodeURIComponent('周报/1')}/export`);
  });
});
