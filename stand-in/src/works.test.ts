import assert from 'node:assert/strict';
import { beforeEach, describe, it } from 'node:test';
import { unzipSync } from 'fflate';
import { call, signIn, standInForTests } from './testing.ts';

const env = standInForTests();
let token: string;
let userId: string;

interface Work {
  id: string;
  filename: string;
  url: string;
  mimeType: string;
  size: number;
  category: string;
  conversationId?: string;
  folderId: string | null;
  timestamp: string;
}

beforeEach(async () => {
  // A user of their own, so the demo's works stay out of the figures.
  const seeded = await call(env.base, 'POST', '/__control/seed', { body: { users: [{ name: '作者', phone: '13900000002', password: 'x' }] } });
  userId = seeded.json.users[0].id;
  token = (await call(env.base, 'POST', '/__control/session', { body: { userId } })).json.token;
});

async function page(query: string, t = token): Promise<{ items: Work[]; total: number }> {
  const res = await call(env.base, 'GET', `/api/user/artifacts?${query}`, { token: t });
  assert.equal(res.status, 200, `${query}: ${res.text}`);
  return res.json;
}

async function folders(): Promise<{ folders: Array<{ id: string; name: string; count: number }>; unfiledCount: number }> {
  const res = await call(env.base, 'GET', '/api/user/artifacts/folders', { token });
  assert.equal(res.status, 200, res.text);
  return res.json;
}

async function seedWorks(body: Record<string, unknown>) {
  const res = await call(env.base, 'POST', '/__control/works', { body: { userId, ...body } });
  assert.equal(res.status, 200, res.text);
  return res.json as { ids: string[]; folders: Array<{ id: string; name: string }> };
}

describe('works: the demo seed', () => {
  it('gives the demo account works of every category in folders and out, readable from the content origin without a token', async () => {
    const demo = await signIn(env.base);
    const all = await page('limit=60&offset=0', demo);
    assert.deepEqual(new Set(all.items.map((w) => w.category)), new Set(['image', 'video', 'audio', 'document', 'other']));
    const res = await call(env.base, 'GET', '/api/user/artifacts/folders', { token: demo });
    assert.deepEqual(res.json.folders.map((f: { name: string; count: number }) => [f.name, f.count]), [['报告', 2], ['素材', 0]]);
    assert.equal(res.json.unfiledCount, all.total - 2);

    const origin = env.standIn.contentUrl;
    assert.notEqual(new URL(origin).origin, new URL(env.base).origin);
    for (const work of all.items) {
      assert.ok(work.url.startsWith(`${origin}/works/`), work.url);
      const got = await fetch(work.url, { headers: { Origin: 'http://127.0.0.1:5173' } });
      assert.equal(got.status, 200, work.filename);
      assert.equal(got.headers.get('access-control-allow-origin'), '*');
      assert.equal(got.headers.get('access-control-allow-credentials'), null);
      assert.equal(got.headers.get('content-type'), work.mimeType);
      assert.equal((await got.arrayBuffer()).byteLength, work.size, work.filename);
    }
    const png = all.items.find((w) => w.category === 'image')!;
    assert.deepEqual([...new Uint8Array(await (await fetch(png.url)).arrayBuffer()).subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
  });

  it('gives each demo work real content: a picture, seconds of video and sound, an archive of files, a Chinese PDF', async () => {
    const demo = await signIn(env.base);
    const { items } = await page('limit=60&offset=0', demo);
    const bytes = async (name: string) => {
      const work = items.find((w) => w.filename === name);
      assert.ok(work, name);
      return Buffer.from(await (await fetch(work.url)).arrayBuffer());
    };
    const picture = await bytes('图片 1.png');
    // The IHDR chunk's width and height.
    assert.ok(picture.readUInt32BE(16) >= 320 && picture.readUInt32BE(20) >= 200, 'a picture, not a dot');

    const video = await bytes('视频 1.mp4');
    assert.equal(video.toString('latin1', 4, 8), 'ftyp');
    const mvhd = video.indexOf('mvhd');
    assert.ok(mvhd > 0, 'the movie header');
    // Version 0: time scale at +16, duration at +20 from the box's type.
    const seconds = video.readUInt32BE(mvhd + 20) / video.readUInt32BE(mvhd + 16);
    assert.ok(seconds >= 2 && seconds <= 10, `${seconds} s of video`);
    for (const track of ['avc1', 'mp4a']) assert.ok(video.includes(track), track);

    const sound = await bytes('音频 1.wav');
    const rate = sound.readUInt32LE(24);
    const samples = sound.readUInt32LE(40) / (sound.readUInt16LE(34) / 8);
    assert.ok(samples / rate >= 2, `${samples / rate} s of sound`);
    let loud = 0;
    for (let i = 44; i < sound.length; i += 2) loud = Math.max(loud, Math.abs(sound.readInt16LE(i)));
    assert.ok(loud > 1000, 'not silence');

    const names = Object.keys(unzipSync(new Uint8Array(await bytes('数据 1.zip')))).filter((n) => !n.endsWith('/'));
    assert.ok(names.length >= 3, names.join(', '));
    assert.ok(names.some((n) => /[\u4e00-\u9fff]/.test(n)), 'names in Chinese');

    const pdf = (await bytes('季度报告.pdf')).toString('latin1');
    assert.match(pdf, /^%PDF-/);
    // The Chinese text comes with its own font, so it shows without one installed.
    assert.match(pdf, /\/FontFile2?\b/);
    assert.match((await bytes('文档 1.md')).toString('utf8'), /^# [\u4e00-\u9fff]/);
    const total = items.reduce((sum, w) => sum + w.size, 0);
    assert.ok(total < 600 * 1024, `${total} bytes in all`);
  });
});

describe('works: the list', () => {
  it('filters by category, folder (a folder, "unfiled" or none) and search text, counting the matches in total', async () => {
    const { folders: [f1] } = await seedWorks({ folders: ['一'], count: 10, inFolder: 0 });
    await seedWorks({
      works: [
        { filename: '年度 报告.pdf', category: 'document', mimeType: 'application/pdf' },
        { filename: '封面.png', category: 'image', mimeType: 'image/png' },
        { filename: 'Annual Report.docx', category: 'document' },
      ],
    });
    assert.equal((await page('limit=60&offset=0')).total, 13);
    const images = await page(`limit=60&offset=0&category=image&folderId=${f1!.id}`);
    assert.deepEqual([images.total, images.items.every((w) => w.category === 'image' && w.folderId === f1!.id)], [2, true]);
    const unfiled = await page('limit=60&offset=0&folderId=unfiled');
    assert.deepEqual(unfiled.items.map((w) => w.filename).sort(), ['Annual Report.docx', '封面.png', '年度 报告.pdf']);
    assert.deepEqual((await page('limit=60&offset=0&category=all&folderId=unfiled&q=%E5%B9%B4%E5%BA%A6+%E6%8A%A5%E5%91%8A')).items.map((w) => w.filename), ['年度 报告.pdf']);
    assert.deepEqual((await page('limit=60&offset=0&q=report')).items.map((w) => w.filename), ['Annual Report.docx']);
  });

  it('sorts by time (newest first), name or size, and pages without gaps or repeats', async () => {
    await seedWorks({
      works: [
        { filename: 'b.txt', size: 30, timestamp: '2026-01-02T00:00:00Z' },
        { filename: 'a.txt', size: 10, timestamp: '2026-01-03T00:00:00Z' },
        { filename: 'c.txt', size: 20, timestamp: 1767225600000 },
      ],
    });
    const names = async (sort: string) => (await page(`limit=60&offset=0&sort=${sort}`)).items.map((w) => w.filename);
    assert.deepEqual(await names('time'), ['a.txt', 'b.txt', 'c.txt']);
    assert.deepEqual(await names('name'), ['a.txt', 'b.txt', 'c.txt']);
    assert.deepEqual(await names('size'), ['b.txt', 'c.txt', 'a.txt']);
    assert.deepEqual((await page('limit=60&offset=0')).items.map((w) => w.filename), ['a.txt', 'b.txt', 'c.txt']);

    await seedWorks({ count: 130 });
    const seen: string[] = [];
    for (let offset = 0; ; offset += 60) {
      const p = await page(`limit=60&offset=${offset}&sort=name`);
      assert.equal(p.total, 133);
      if (p.items.length === 0) break;
      seen.push(...p.items.map((w) => w.id));
    }
    assert.equal(seen.length, 133);
    assert.equal(new Set(seen).size, 133);
  });

  it('refuses bad query values and folders of other users', async () => {
    const demo = await signIn(env.base);
    const demoFolder = (await call(env.base, 'GET', '/api/user/artifacts/folders', { token: demo })).json.folders[0].id;
    const cases: Array<[string, number]> = [
      ['limit=0', 400],
      ['limit=201', 400],
      ['limit=x', 400],
      ['offset=-1', 400],
      ['category=pictures', 400],
      ['sort=random', 400],
      [`folderId=${demoFolder}`, 404],
      ['folderId=nope', 404],
    ];
    for (const [query, status] of cases) {
      const res = await call(env.base, 'GET', `/api/user/artifacts?${query}`, { token });
      assert.equal(res.status, status, query);
      assert.equal(typeof res.json.error, 'string', query);
    }
    assert.equal((await call(env.base, 'GET', '/api/user/artifacts')).status, 401);
  });
});

describe('works: folders and moving', () => {
  it('creates, renames and deletes folders; a deleted folder\'s works become unfiled and stay', async () => {
    const made = await call(env.base, 'POST', '/api/user/artifacts/folders', { token, body: { name: ' 素材 ' } });
    assert.equal(made.status, 200, made.text);
    assert.deepEqual(made.json, { id: made.json.id, name: '素材', count: 0 });
    const { ids } = await seedWorks({ count: 3 });
    const moved = await call(env.base, 'PUT', '/api/user/artifacts/folders/move', { token, body: { ids: ids.slice(0, 2), folderId: made.json.id } });
    assert.equal(moved.status, 200, moved.text);
    assert.deepEqual(await folders(), { folders: [{ id: made.json.id, name: '素材', count: 2 }], unfiledCount: 1 });

    assert.equal((await call(env.base, 'PATCH', `/api/user/artifacts/folders/${made.json.id}`, { token, body: { name: '图' } })).status, 200);
    assert.equal((await folders()).folders[0]!.name, '图');
    assert.equal((await call(env.base, 'DELETE', `/api/user/artifacts/folders/${made.json.id}`, { token })).status, 200);
    assert.deepEqual(await folders(), { folders: [], unfiledCount: 3 });
    assert.equal((await page('limit=60&offset=0')).total, 3);
  });

  it('takes works out of every folder with folderId null, and deletes a work', async () => {
    const { ids, folders: [f] } = await seedWorks({ folders: ['f'], count: 2, inFolder: 0 });
    await call(env.base, 'PUT', '/api/user/artifacts/folders/move', { token, body: { ids: [ids[0]], folderId: null } });
    assert.deepEqual(await folders(), { folders: [{ id: f!.id, name: 'f', count: 1 }], unfiledCount: 1 });
    assert.equal((await call(env.base, 'DELETE', `/api/user/artifacts/${ids[1]}`, { token })).status, 200);
    assert.deepEqual((await page('limit=60&offset=0')).items.map((w) => w.id), [ids[0]]);
    assert.deepEqual((await call(env.base, 'DELETE', `/api/user/artifacts/${ids[1]}`, { token })).json, { error: '作品不存在' });
  });

  it('refuses bad folder names, bad moves and other users\' works and folders, changing nothing', async () => {
    const { ids, folders: [f] } = await seedWorks({ folders: ['f'], count: 1 });
    const demo = await signIn(env.base);
    const demoWork = (await page('limit=1&offset=0', demo)).items[0]!.id;
    const demoFolder = (await call(env.base, 'GET', '/api/user/artifacts/folders', { token: demo })).json.folders[0].id;
    const cases: Array<[string, string, unknown, number]> = [
      ['POST', '/api/user/artifacts/folders', { name: '  ' }, 400],
      ['POST', '/api/user/artifacts/folders', {}, 400],
      ['POST', '/api/user/artifacts/folders', { name: '名'.repeat(51) }, 400],
      ['PATCH', `/api/user/artifacts/folders/${f!.id}`, { name: '' }, 400],
      ['PATCH', `/api/user/artifacts/folders/${demoFolder}`, { name: 'x' }, 404],
      ['DELETE', `/api/user/artifacts/folders/${demoFolder}`, undefined, 404],
      ['DELETE', `/api/user/artifacts/${demoWork}`, undefined, 404],
      ['PUT', '/api/user/artifacts/folders/move', { ids: [], folderId: f!.id }, 400],
      ['PUT', '/api/user/artifacts/folders/move', { ids: ids, folderId: 7 }, 400],
      ['PUT', '/api/user/artifacts/folders/move', { ids: ids }, 400],
      ['PUT', '/api/user/artifacts/folders/move', { ids: [ids[0], demoWork], folderId: f!.id }, 404],
      ['PUT', '/api/user/artifacts/folders/move', { ids: ids, folderId: demoFolder }, 404],
      ['PUT', '/api/user/artifacts/folders/move', { ids: ids, folderId: '__all__' }, 404],
    ];
    for (const [method, path, body, status] of cases) {
      const res = await call(env.base, method, path, { token, ...(body !== undefined ? { body } : {}) });
      assert.equal(res.status, status, `${method} ${path} ${JSON.stringify(body)}`);
      assert.equal(typeof res.json.error, 'string');
    }
    assert.deepEqual(await folders(), { folders: [{ id: f!.id, name: 'f', count: 0 }], unfiledCount: 1 });
    assert.equal((await page('limit=60&offset=0', demo)).items.some((w) => w.id === demoWork), true);
  });
});

describe('works: the content origin', () => {
  it('answers preflights and unknown keys without credentials, and serves no API', async () => {
    const origin = env.standIn.contentUrl;
    const pre = await fetch(`${origin}/works/x/y`, { method: 'OPTIONS', headers: { Origin: 'http://a.test', 'Access-Control-Request-Method': 'GET' } });
    assert.equal(pre.status, 204);
    assert.equal(pre.headers.get('access-control-allow-origin'), '*');
    for (const path of ['/works/00000000000000000000000000000000/a.png', '/api/user/artifacts', '/works/../api']) {
      const res = await fetch(origin + path);
      assert.equal(res.status, 404, path);
      assert.equal(typeof ((await res.json()) as { error: unknown }).error, 'string');
    }
    const { ids } = await seedWorks({ count: 1 });
    const work = (await page('limit=60&offset=0')).items.find((w) => w.id === ids[0])!;
    assert.equal((await fetch(work.url, { method: 'POST' })).status, 405);
    await call(env.base, 'DELETE', `/api/user/artifacts/${work.id}`, { token });
    assert.equal((await fetch(work.url)).status, 404);
  });
});
