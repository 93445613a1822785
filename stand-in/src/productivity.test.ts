import assert from 'node:assert/strict';
import { beforeEach, describe, it } from 'node:test';
import { strToU8, unzipSync, zipSync } from 'fflate';
import { nextRunOf, SKILL_IMPORT_MAX_BYTES } from './productivity.ts';
import { call, signIn, standInForTests } from './testing.ts';

const env = standInForTests();
let token: string;
let userId: string;

async function newUser(level = 'free'): Promise<void> {
  const seeded = await call(env.base, 'POST', '/__control/seed', { body: { users: [{ name: '用户', phone: '13900000003', password: 'x', level }] } });
  userId = seeded.json.users[0].id;
  token = (await call(env.base, 'POST', '/__control/session', { body: { userId } })).json.token;
}

beforeEach(() => newUser());

const get = (path: string) => call(env.base, 'GET', path, { token });

describe('notifications', () => {
  it('pages older than the cursor, newest first, with an exact cursor containing "+"', async () => {
    const at = (m: number) => new Date(Date.UTC(2026, 0, 1, 0, m)).toISOString();
    await call(env.base, 'POST', '/__control/notifications', {
      body: { userId, pageSize: 2, notices: [0, 1, 2, 3, 4].map((m) => ({ type: 'system', title: `n${m}`, createdAt: at(m) })) },
    });
    const first = await get('/api/user/notifications');
    assert.deepEqual([first.json.notifications.map((n: { title: string }) => n.title), first.json.hasMore], [['n4', 'n3'], true]);
    // The same instant written with an offset: percent-encoded "+" reaches the service intact.
    const cursor = encodeURIComponent('2026-01-01T08:03:00.000+08:00');
    const second = await get(`/api/user/notifications?before=${cursor}`);
    assert.deepEqual([second.json.notifications.map((n: { title: string }) => n.title), second.json.hasMore], [['n2', 'n1'], true]);
    const last = await get(`/api/user/notifications?before=${encodeURIComponent(at(1))}`);
    assert.deepEqual([last.json.notifications.map((n: { title: string }) => n.title), last.json.hasMore], [['n0'], false]);
    // An unencoded "+" arrives as a blank and is no time.
    assert.equal((await get('/api/user/notifications?before=2026-01-01T08:03:00.000+08:00')).status, 400);
  });

  it('counts unread and marks by ids or all, refusing anything else', async () => {
    const added = await call(env.base, 'POST', '/__control/notifications', {
      body: { userId, notices: [{ title: 'a' }, { title: 'b' }, { title: 'c', read: true }] },
    });
    const ids: string[] = added.json.ids;
    assert.deepEqual((await get('/api/user/notifications/unread-count')).json, { count: 2 });
    const mark = (body: unknown) => call(env.base, 'POST', '/api/user/notifications/mark-read', { token, body });
    for (const body of [{}, { ids: 'x' }, { all: false }, { ids: [ids[0]], all: true }, { ids: [1] }]) {
      assert.equal((await mark(body)).status, 400, JSON.stringify(body));
    }
    assert.deepEqual((await mark({ ids: [ids[0], 'unknown'] })).json, { ok: true, marked: 1 });
    assert.deepEqual((await get('/api/user/notifications/unread-count')).json, { count: 1 });
    assert.deepEqual((await mark({ all: true })).json, { ok: true, marked: 1 });
    assert.deepEqual((await get('/api/user/notifications/unread-count')).json, { count: 0 });
  });
});

describe('scheduled tasks', () => {
  it('changes the time to "HH:MM", keeps it for an empty one, and refuses anything else', async () => {
    const put = await call(env.base, 'POST', '/__control/scheduled-tasks', { body: { userId, tasks: [{ name: '简报', time: '09:00' }] } });
    const id = put.json.ids[0];
    const patch = (time: unknown) => call(env.base, 'PATCH', `/api/scheduled-tasks/${id}`, { token, body: { time } });
    const cases: [unknown, number, string | undefined][] = [
      ['18:30', 200, '18:30'],
      ['', 200, '18:30'],
      ['24:00', 400, undefined],
      ['9:00', 400, undefined],
      ['09:60', 400, undefined],
      [900, 400, undefined],
      [null, 400, undefined],
    ];
    for (const [time, status, kept] of cases) {
      const res = await patch(time);
      assert.equal(res.status, status, JSON.stringify(time));
      if (kept) assert.equal(res.json.task.time, kept);
    }
    assert.equal((await call(env.base, 'DELETE', `/api/scheduled-tasks/${id}`, { token })).status, 200);
    assert.deepEqual((await get('/api/scheduled-tasks')).json, { tasks: [] });
    assert.equal((await call(env.base, 'DELETE', `/api/scheduled-tasks/${id}`, { token })).status, 404);
  });

  it('works out the next run in Beijing time', () => {
    const cases: [string, string, string][] = [
      ['2026-03-01T00:30:00Z', '09:00', '2026-03-01T01:00:00.000Z'], // 08:30 in Beijing: today
      ['2026-03-01T01:00:00Z', '09:00', '2026-03-02T01:00:00.000Z'], // exactly at the time: tomorrow
      ['2026-03-01T17:00:00Z', '00:30', '2026-03-02T16:30:00.000Z'], // 01:00 on the 2nd in Beijing
    ];
    for (const [now, time, next] of cases) assert.equal(nextRunOf(time, Date.parse(now)), next, `${now} ${time}`);
  });
});

function importForm(name: string, data: Uint8Array): FormData {
  const form = new FormData();
  form.append('file', new Blob([Buffer.from(data)]), name);
  return form;
}

describe('skills', () => {
  const importSkill = (name: string, data: Uint8Array) => call(env.base, 'POST', '/api/user/skills/import', { token, rawBody: importForm(name, data) });
  const manifest = strToU8('---\nname: 报告助手\ndescription: 写报告\n---\n正文');

  it('checks imports as the service does', async () => {
    const cases: [string, Uint8Array, number, string][] = [
      ['notes.txt', manifest, 400, '只支持 .zip 或 .md 技能文件'],
      ['broken.zip', strToU8('not a zip'), 400, '无法解压技能包'],
      ['empty.zip', zipSync({ 'README.md': strToU8('x') }), 400, '技能包中缺少 SKILL.md'],
      ['big.md', new Uint8Array(SKILL_IMPORT_MAX_BYTES + 1), 413, '技能压缩包不能超过 20MB'],
    ];
    for (const [name, data, status, error] of cases) {
      const res = await importSkill(name, data);
      assert.deepEqual([res.status, res.json?.error], [status, error], name);
    }
    const zipped = await importSkill('Report.ZIP', zipSync({ 'report/SKILL.md': manifest, 'report/run.sh': strToU8('echo') }));
    assert.equal(zipped.status, 200, zipped.text);
    assert.deepEqual(
      [zipped.json.skill.name, zipped.json.skill.origin, zipped.json.skill.files, zipped.json.warnings, zipped.json.used, zipped.json.limit, zipped.json.level],
      ['报告助手', 'imported', 2, [{ reason: '包含可执行脚本：report/run.sh' }], 1, 3, 'free'],
    );
    const exact = await importSkill('exact.md', new Uint8Array(SKILL_IMPORT_MAX_BYTES));
    assert.equal(exact.status, 200);
  });

  it('refuses an import past the level\'s limit', async () => {
    await call(env.base, 'POST', '/__control/skills', { body: { userId, skills: [{ name: 'a' }, { name: 'b' }, { name: 'c' }] } });
    const res = await importSkill('d.md', manifest);
    assert.deepEqual([res.status, res.json.error], [403, 'FREE 最多创建 3 个技能']);
  });

  it('exports a real ZIP of the skill\'s files, or what the control makes it answer', async () => {
    const added = await call(env.base, 'POST', '/__control/skills', { body: { userId, skills: [{ name: '周报', files: { 'SKILL.md': 'm', 'a/b.txt': 'b' } }] } });
    const dir = added.json.dirs[0];
    const exportOnce = () => fetch(`${env.base}/api/user/skills/${encodeURIComponent(dir)}/export`, { headers: { Authorization: `Bearer ${token}` } });
    const res = await exportOnce();
    assert.equal(res.headers.get('content-type'), 'application/zip');
    const files = unzipSync(new Uint8Array(await res.arrayBuffer()));
    assert.deepEqual(Object.keys(files).sort(), [`${dir}/SKILL.md`, `${dir}/a/b.txt`]);
    for (const [mode, type] of [['json', 'application/json'], ['html', 'text/html'], ['octet', 'application/octet-stream']]) {
      await call(env.base, 'POST', '/__control/skills', { body: { exportAs: mode } });
      assert.ok((await exportOnce()).headers.get('content-type')!.startsWith(type), mode);
    }
  });

  it('renames and deletes, answering the library', async () => {
    const added = await call(env.base, 'POST', '/__control/skills', { body: { userId, skills: [{ name: 'x' }] } });
    const dir = added.json.dirs[0];
    assert.equal((await call(env.base, 'PATCH', `/api/user/skills/${dir}`, { token, body: { name: '  ' } })).status, 400);
    const renamed = await call(env.base, 'PATCH', `/api/user/skills/${dir}`, { token, body: { name: ' 新名 ' } });
    assert.equal(renamed.json.skills[0].name, '新名');
    const deleted = await call(env.base, 'DELETE', `/api/user/skills/${dir}`, { token });
    assert.deepEqual([deleted.json.skills, deleted.json.used], [[], 0]);
  });
});

describe('the demo', () => {
  it('has notices of each kind, two tasks and two skills', async () => {
    token = await signIn(env.base);
    const notices = (await get('/api/user/notifications')).json.notifications as { type: string }[];
    assert.deepEqual([...new Set(notices.map((n) => n.type))].sort(), ['activity', 'credits', 'system', 'update']);
    assert.equal((await get('/api/scheduled-tasks')).json.tasks.length, 2);
    assert.equal((await get('/api/user/skills')).json.skills.length, 2);
  });
});
