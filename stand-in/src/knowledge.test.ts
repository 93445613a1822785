import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { beforeEach, describe, it } from 'node:test';
import { call, signIn, standInForTests, type CallResult } from './testing.ts';

const env = standInForTests();
let token: string;
let ws: string;

interface Entry {
  id: string;
  name: string;
  parentId: string | null;
  isFolder: boolean;
  isSystem: boolean;
  type: string;
  size: number;
  uploadedAt: string;
  deletedAt: string | null;
}

beforeEach(async () => {
  token = await signIn(env.base);
  const list = await call(env.base, 'GET', '/api/user/workspaces', { token });
  ws = list.json.workspaces[0].id;
});

async function files(trash = false, workspaceId = ws): Promise<Entry[]> {
  const res = await call(env.base, 'GET', `/api/knowledge/files?workspaceId=${encodeURIComponent(workspaceId)}${trash ? '&trash=1' : ''}`, { token });
  assert.equal(res.status, 200, res.text);
  return res.json.files;
}

const byName = (list: Entry[], name: string) => {
  const found = list.find((e) => e.name === name);
  assert.ok(found, `${name} in ${list.map((e) => e.name).join(', ')}`);
  return found;
};

async function folder(name: string, parentId: string | null = null): Promise<Entry> {
  const res = await call(env.base, 'POST', '/api/knowledge/files/folders', { token, body: { workspaceId: ws, name, parentId } });
  assert.equal(res.status, 200, res.text);
  return res.json;
}

interface UploadInput {
  name: string;
  data?: Buffer | string;
  type?: string;
  parentId?: string;
  workspaceId?: string;
  /** The `filename` part; the name percent-encoded unless given. */
  filename?: string | null;
}

function uploadForm(input: UploadInput): FormData {
  const form = new FormData();
  const data = typeof input.data === 'string' ? Buffer.from(input.data) : (input.data ?? Buffer.from('内容'));
  form.append('file', new Blob([data], { type: input.type ?? 'text/plain' }), input.name);
  form.append('workspaceId', input.workspaceId ?? ws);
  if (input.filename !== null) form.append('filename', input.filename ?? encodeURIComponent(input.name));
  if (input.parentId !== undefined) form.append('parentId', input.parentId);
  return form;
}

function upload(input: UploadInput, t: string | undefined = token): Promise<CallResult> {
  return call(env.base, 'POST', '/api/knowledge/files', { rawBody: uploadForm(input), ...(t !== undefined ? { token: t } : {}) });
}

async function del(id: string) {
  const res = await call(env.base, 'DELETE', `/api/knowledge/files/${encodeURIComponent(id)}`, { token });
  assert.equal(res.status, 200, res.text);
}

async function restore(id: string) {
  const res = await call(env.base, 'POST', `/api/knowledge/files/${encodeURIComponent(id)}/restore`, { token, body: {} });
  assert.equal(res.status, 200, res.text);
}

describe('knowledge: the demo seed', () => {
  it('gives the first workspace a tree with a system folder, a trashed file and a graph of each node type', async () => {
    const live = await files();
    assert.ok(byName(live, '公共资料').isSystem);
    const product = byName(live, '产品文档');
    const design = byName(live, '设计稿');
    assert.equal(design.parentId, product.id);
    assert.equal(byName(live, '界面说明.txt').parentId, design.id);
    const pdf = byName(live, '季度报告.pdf');
    assert.deepEqual([pdf.type, pdf.isFolder, pdf.deletedAt], ['pdf', false, null]);
    assert.ok(pdf.size > 0 && !Number.isNaN(Date.parse(pdf.uploadedAt)));
    assert.deepEqual((await files(true)).map((e) => e.name), ['旧方案.txt']);

    const graph = await call(env.base, 'GET', `/api/knowledge/graph?workspaceId=${ws}`, { token });
    assert.equal(graph.status, 200);
    assert.deepEqual(new Set(graph.json.nodes.map((n: { type: string }) => n.type)), new Set(['entity', 'concept', 'document']));
    assert.equal(graph.json.truncated, false);
    assert.equal(graph.json.total, graph.json.nodes.length);
    const ids = new Set(graph.json.nodes.map((n: { id: string }) => n.id));
    for (const link of graph.json.links) assert.ok(ids.has(link.source) && ids.has(link.target));

    // Every seeded file can be downloaded.
    for (const entry of live.filter((e) => !e.isFolder)) {
      const res = await fetch(`${env.base}/api/knowledge/files/${entry.id}/download`, { headers: { Authorization: `Bearer ${token}` } });
      assert.equal(res.status, 200, entry.name);
      assert.equal((await res.arrayBuffer()).byteLength, entry.size, entry.name);
    }
  });
});

describe('knowledge: access', () => {
  it('answers 401 without a live token on every call', async () => {
    const cases: Array<[string, string]> = [
      ['GET', `/api/knowledge/graph?workspaceId=${ws}`],
      ['GET', `/api/knowledge/files?workspaceId=${ws}`],
      ['POST', '/api/knowledge/files'],
      ['POST', '/api/knowledge/files/folders'],
      ['POST', '/api/knowledge/files/x/rename'],
      ['POST', '/api/knowledge/files/x/move'],
      ['POST', '/api/knowledge/files/x/restore'],
      ['DELETE', '/api/knowledge/files/x'],
      ['POST', '/api/knowledge/files/trash/empty'],
      ['GET', '/api/knowledge/files/x/download'],
    ];
    for (const [method, path] of cases) {
      for (const t of [undefined, 'not-a-token']) {
        const res = await call(env.base, method, path, t ? { token: t } : {});
        assert.equal(res.status, 401, `${method} ${path}`);
        assert.deepEqual(res.json, { error: '登录已过期，请重新登录' });
      }
    }
  });

  it('keeps one user out of another\'s workspace and entries', async () => {
    const seeded = await call(env.base, 'POST', '/__control/seed', {
      body: { users: [{ name: '乙', phone: '13900000001', password: 'x' }] },
    });
    const other = (await call(env.base, 'POST', '/__control/session', { body: { userId: seeded.json.users[0].id } })).json.token;
    const mine = byName(await files(), '周报.txt');
    const checks: Array<[string, string, unknown]> = [
      ['GET', `/api/knowledge/files?workspaceId=${ws}`, undefined],
      ['GET', `/api/knowledge/graph?workspaceId=${ws}`, undefined],
      ['POST', '/api/knowledge/files/folders', { workspaceId: ws, name: 'x', parentId: null }],
      ['POST', '/api/knowledge/files/trash/empty', { workspaceId: ws }],
      ['POST', `/api/knowledge/files/${mine.id}/rename`, { name: 'y.txt' }],
      ['DELETE', `/api/knowledge/files/${mine.id}`, undefined],
      ['GET', `/api/knowledge/files/${mine.id}/download`, undefined],
    ];
    for (const [method, path, body] of checks) {
      const res = await call(env.base, method, path, { token: other, ...(body !== undefined ? { body } : {}) });
      assert.equal(res.status, 404, `${method} ${path}`);
      assert.equal(typeof res.json.error, 'string');
    }
    const up = await upload({ name: 'a.txt' }, other);
    assert.equal(up.status, 404);
    assert.equal(byName(await files(), '周报.txt').deletedAt, null);
  });

  it('asks for the workspace id', async () => {
    assert.equal((await call(env.base, 'GET', '/api/knowledge/files', { token })).status, 400);
    assert.equal((await call(env.base, 'GET', '/api/knowledge/graph', { token })).json.error, '缺少工作空间ID');
    assert.equal((await call(env.base, 'GET', `/api/knowledge/files?workspaceId=${ws}&trash=yes`, { token })).status, 400);
  });
});

describe('knowledge: folders, rename and move', () => {
  it('creates folders at the top level and inside one, named exactly as sent (markup included)', async () => {
    const top = await folder('  资料  ');
    assert.deepEqual([top.name, top.parentId, top.isFolder, top.isSystem, top.deletedAt], ['资料', null, true, false, null]);
    const inner = await folder('<img src=x onerror=alert(1)>', top.id);
    assert.equal(inner.parentId, top.id);
    assert.equal(byName(await files(), '<img src=x onerror=alert(1)>').id, inner.id);
  });

  it('refuses names with path segments or control characters, and destinations that are no live folder', async () => {
    const file = byName(await files(), '周报.txt');
    const gone = await folder('将删除');
    await del(gone.id);
    const cases: Array<[unknown, unknown, string]> = [
      ['a/b', null, '文件名不合法'],
      ['a\\b', null, '文件名不合法'],
      ['..', null, '文件名不合法'],
      ['.', null, '文件名不合法'],
      ['a\u0001b', null, '文件名不合法'],
      ['   ', null, '名称不能为空'],
      [undefined, null, '名称不能为空'],
      ['名'.repeat(101), null, '名称不能超过100个字符'],
      ['x', 'no-such-id', '目标文件夹不存在'],
      ['x', file.id, '目标文件夹不存在'],
      ['x', gone.id, '目标文件夹不存在'],
      ['x', 42, '请求参数错误'],
    ];
    for (const [name, parentId, error] of cases) {
      const res = await call(env.base, 'POST', '/api/knowledge/files/folders', { token, body: { workspaceId: ws, name, parentId } });
      assert.equal(res.status, 400, `${String(name)} ${String(parentId)}`);
      assert.deepEqual(res.json, { error }, `${String(name)} ${String(parentId)}`);
    }
  });

  it('renames (the type follows the new extension) and moves, never into the entry itself or below it', async () => {
    const live = await files();
    const weekly = byName(live, '周报.txt');
    const res = await call(env.base, 'POST', `/api/knowledge/files/${weekly.id}/rename`, { token, body: { name: '周报.md' } });
    assert.equal(res.status, 200);
    assert.equal(byName(await files(), '周报.md').type, 'md');
    assert.equal((await call(env.base, 'POST', `/api/knowledge/files/${weekly.id}/rename`, { token, body: { name: '../x.md' } })).status, 400);

    const product = byName(live, '产品文档');
    const design = byName(live, '设计稿');
    for (const target of [product.id, design.id]) {
      const moved = await call(env.base, 'POST', `/api/knowledge/files/${product.id}/move`, { token, body: { parentId: target } });
      assert.deepEqual([moved.status, moved.json], [400, { error: '不能移动到自身或其子文件夹' }]);
    }
    assert.equal((await call(env.base, 'POST', `/api/knowledge/files/${design.id}/move`, { token, body: { parentId: null } })).status, 200);
    assert.equal(byName(await files(), '设计稿').parentId, null);
    assert.equal((await call(env.base, 'POST', `/api/knowledge/files/${weekly.id}/move`, { token, body: { parentId: design.id } })).status, 200);
    assert.equal(byName(await files(), '周报.md').parentId, design.id);
    assert.equal((await call(env.base, 'POST', `/api/knowledge/files/${weekly.id}/move`, { token, body: {} })).status, 400);
  });

  it('locks system folders against rename, move and delete', async () => {
    const system = byName(await files(), '公共资料');
    const calls: Array<[string, string, unknown]> = [
      ['POST', `/api/knowledge/files/${system.id}/rename`, { name: '新名字' }],
      ['POST', `/api/knowledge/files/${system.id}/move`, { parentId: null }],
      ['DELETE', `/api/knowledge/files/${system.id}`, undefined],
    ];
    for (const [method, path, body] of calls) {
      const res = await call(env.base, method, path, { token, ...(body !== undefined ? { body } : {}) });
      assert.deepEqual([res.status, res.json], [403, { error: '系统文件夹不可修改' }], `${method} ${path}`);
    }
    const after = byName(await files(), '公共资料');
    assert.deepEqual([after.name, after.deletedAt], ['公共资料', null]);
  });
});

describe('knowledge: trash', () => {
  it('trashes a folder with all it holds, each keeping its parent; the live list loses them all', async () => {
    const a = await folder('A');
    const b = await folder('B', a.id);
    const f = (await upload({ name: 'f.txt', parentId: b.id })).json.file as Entry;
    await del(a.id);
    const trash = await files(true);
    assert.equal(byName(trash, 'A').parentId, null);
    assert.equal(byName(trash, 'B').parentId, a.id);
    assert.equal(byName(trash, 'f.txt').parentId, b.id);
    assert.ok(trash.every((e) => e.deletedAt !== null));
    const live = await files();
    assert.ok(!live.some((e) => [a.id, b.id, f.id].includes(e.id)));
    // A trashed entry can be neither renamed, moved nor downloaded.
    assert.equal((await call(env.base, 'POST', `/api/knowledge/files/${f.id}/rename`, { token, body: { name: 'g.txt' } })).status, 404);
    assert.equal((await call(env.base, 'GET', `/api/knowledge/files/${f.id}/download`, { token })).status, 404);
  });

  it('restores a subtree in place while its parent lives, and at the top level once the parent is trashed or gone', async () => {
    const a = await folder('A');
    const b = await folder('B', a.id);
    const c = await folder('C', b.id);
    await upload({ name: 'f.txt', parentId: c.id });

    // Parent alive: back in place.
    await del(b.id);
    await restore(b.id);
    let live = await files();
    assert.deepEqual([byName(live, 'B').parentId, byName(live, 'C').parentId, byName(live, 'f.txt').parentId], [a.id, b.id, c.id]);

    // Parent in the trash: the restored subtree goes to the top level, with its own inside intact.
    await del(a.id);
    await restore(b.id);
    live = await files();
    assert.equal(byName(live, 'B').parentId, null);
    assert.equal(byName(live, 'C').parentId, b.id);
    assert.equal(byName(live, 'f.txt').parentId, c.id);
    assert.equal(byName(await files(true), 'A').parentId, null);

    // Parent that never was (seeded orphan): the top level as well.
    const seeded = await call(env.base, 'POST', '/__control/knowledge/tree', { body: { workspaceId: ws, orphans: 1 } });
    const orphan = seeded.json.ids[0];
    await del(orphan);
    assert.equal(byName(await files(true), '孤儿 0.txt').parentId, 'missing-0');
    await restore(orphan);
    assert.equal(byName(await files(), '孤儿 0.txt').parentId, null);
  });

  it('refuses to restore a live entry, and removes a trashed subtree and its stored files for good', async () => {
    const a = await folder('A');
    const up = (await upload({ name: 'f.txt', parentId: a.id, data: 'x' })).json.file as Entry;
    const res = await call(env.base, 'POST', `/api/knowledge/files/${a.id}/restore`, { token, body: {} });
    assert.deepEqual([res.status, res.json], [400, { error: '该文件不在回收站中' }]);
    const disk = (await call(env.base, 'GET', `/__control/knowledge/files?workspaceId=${ws}`)).json.files.find((e: { id: string }) => e.id === up.id).diskPath;
    assert.ok(existsSync(disk));
    await del(a.id);
    await del(a.id);
    assert.ok(!(await files(true)).some((e) => e.id === a.id || e.id === up.id));
    assert.ok(!existsSync(disk));
    assert.equal((await call(env.base, 'DELETE', `/api/knowledge/files/${a.id}`, { token })).status, 404);
  });

  it('empties the trash of one workspace only', async () => {
    const other = (await call(env.base, 'GET', '/api/user/workspaces', { token })).json.workspaces[1].id;
    const x = await call(env.base, 'POST', '/api/knowledge/files/folders', { token, body: { workspaceId: other, name: 'X', parentId: null } });
    await del(x.json.id);
    const res = await call(env.base, 'POST', '/api/knowledge/files/trash/empty', { token, body: { workspaceId: ws } });
    assert.equal(res.status, 200);
    assert.deepEqual(await files(true), []);
    assert.deepEqual((await files(true, other)).map((e) => e.name), ['X']);
    assert.equal((await call(env.base, 'POST', '/api/knowledge/files/trash/empty', { token, body: {} })).status, 400);
  });
});

describe('knowledge: uploads and downloads', () => {
  it('keeps an upload on disk under its own name and serves it back with its type to the bearer', async () => {
    const name = '季度 总结 <b>.md';
    const product = byName(await files(), '产品文档');
    const res = await upload({ name, data: '# 标题\n', type: 'text/markdown', parentId: product.id });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.json.warning, undefined);
    const entry = res.json.file as Entry;
    assert.deepEqual([entry.name, entry.parentId, entry.type, entry.size], [name, product.id, 'md', Buffer.byteLength('# 标题\n')]);
    assert.equal(byName(await files(), name).id, entry.id);

    const kept = (await call(env.base, 'GET', `/__control/knowledge/files?workspaceId=${ws}`)).json.files.find((e: { id: string }) => e.id === entry.id);
    assert.ok(kept.diskPath.startsWith(tmpdir()), kept.diskPath);
    assert.ok(!kept.diskPath.includes('季度'), kept.diskPath);
    assert.equal(readFileSync(kept.diskPath, 'utf8'), '# 标题\n');

    const url = `${env.base}/api/knowledge/files/${entry.id}/download`;
    const got = await fetch(url, { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(got.status, 200);
    assert.equal(got.headers.get('content-type'), 'text/markdown; charset=utf-8');
    assert.equal(got.headers.get('content-disposition'), `attachment; filename*=UTF-8''${encodeURIComponent(name)}`);
    assert.equal(await got.text(), '# 标题\n');
    const refused: Array<Record<string, string>> = [{}, { Authorization: 'Bearer nope' }, { Cookie: `token=${token}` }];
    for (const headers of refused) {
      const denied = await fetch(url, { headers });
      assert.equal(denied.status, 401);
    }
    const folderDownload = await call(env.base, 'GET', `/api/knowledge/files/${product.id}/download`, { token });
    assert.equal(folderDownload.status, 400);
    // A reset drops the kept content with the rest of the state.
    await call(env.base, 'POST', '/__control/reset');
    assert.ok(!existsSync(kept.diskPath));
  });

  it('drops the knowledge base of a deleted workspace with its kept content', async () => {
    const made = await call(env.base, 'POST', '/api/user/workspaces', { token, body: { name: '临时' } });
    const up = await upload({ name: 'a.txt', workspaceId: made.json.id });
    assert.equal(up.status, 200, up.text);
    const listed = await call(env.base, 'GET', `/__control/knowledge/files?workspaceId=${made.json.id}`);
    const disk = listed.json.files[0].diskPath;
    assert.ok(existsSync(disk));
    assert.equal((await call(env.base, 'DELETE', `/api/user/workspaces/${made.json.id}`, { token })).status, 200);
    assert.ok(!existsSync(disk));
    assert.deepEqual((await call(env.base, 'GET', `/__control/knowledge/files?workspaceId=${made.json.id}`)).json.files, []);
  });

  it('takes the name from the percent-encoded part, else from the file part, and places top-level uploads at the top', async () => {
    const a = await upload({ name: 'raw name.txt', filename: null });
    assert.equal(a.json.file.name, 'raw name.txt');
    const b = await upload({ name: 'x.txt', filename: encodeURIComponent('中文 名.pdf'), type: 'application/pdf' });
    assert.deepEqual([b.json.file.name, b.json.file.parentId, b.json.file.type], ['中文 名.pdf', null, 'pdf']);
  });

  it('refuses bad uploads as the service does', async () => {
    const cases: Array<[string, UploadInput, number, string]> = [
      ['executable', { name: 'setup.exe', type: 'application/octet-stream' }, 400, '不支持的文件类型：.exe，仅支持 Word、Excel、PPT、PDF、Markdown、TXT'],
      ['no dot', { name: 'README' }, 400, '不支持的文件类型：.readme，仅支持 Word、Excel、PPT、PDF、Markdown、TXT'],
      ['csv', { name: 'a.csv', type: 'text/csv' }, 400, '不支持的文件类型：.csv，仅支持 Word、Excel、PPT、PDF、Markdown、TXT'],
      ['wrong type', { name: 'a.pdf', type: 'image/png' }, 400, '不支持的文件格式：image/png'],
      ['empty', { name: 'a.txt', data: '' }, 400, '文件为空，无法上传'],
      ['slash', { name: 'x.txt', filename: encodeURIComponent('../etc/a.txt') }, 400, '文件名不合法'],
      ['backslash', { name: 'x.txt', filename: encodeURIComponent('a\\b.txt') }, 400, '文件名不合法'],
      ['dot dot', { name: 'x.txt', filename: '..' }, 400, '文件名不合法'],
      ['bad escape', { name: 'x.txt', filename: '%E4%B8' }, 400, '文件名不合法'],
      ['no folder', { name: 'a.txt', parentId: 'nope' }, 400, '目标文件夹不存在'],
      ['no workspace', { name: 'a.txt', workspaceId: '' }, 400, '缺少工作空间ID'],
      ['foreign workspace', { name: 'a.txt', workspaceId: 'ws-x' }, 404, '工作空间不存在'],
    ];
    const before = (await files()).length;
    for (const [label, input, status, error] of cases) {
      const res = await upload(input);
      assert.deepEqual([res.status, res.json], [status, { error }], label);
    }
    const noFile = new FormData();
    noFile.append('workspaceId', ws);
    const res = await call(env.base, 'POST', '/api/knowledge/files', { token, rawBody: noFile });
    assert.deepEqual([res.status, res.json], [400, { error: '请选择要上传的文件' }]);
    const notMultipart = await call(env.base, 'POST', '/api/knowledge/files', { token, body: { workspaceId: ws } });
    assert.equal(notMultipart.status, 400);
    assert.equal((await files()).length, before);
    assert.equal((await call(env.base, 'GET', `/__control/knowledge/files?workspaceId=${ws}`)).json.files.length, before + 1); // + the trashed one
  });

  it('takes exactly 200 MiB and refuses one byte more', async () => {
    // Built by hand: the runtime's form encoder gives up on bodies this large.
    const limit = 200 * 1024 * 1024;
    const big = Buffer.alloc(limit + 1, 0x61);
    const send = (data: Buffer) => {
      const boundary = 'kb-test-boundary';
      const head = Buffer.from(
        `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="big.txt"\r\nContent-Type: text/plain\r\n\r\n`,
      );
      const tail = Buffer.from(`\r\n--${boundary}\r\nContent-Disposition: form-data; name="workspaceId"\r\n\r\n${ws}\r\n--${boundary}--\r\n`);
      // Written in three pieces: a copy of the whole body is 200 MiB more to fill and free.
      const length = head.length + data.length + tail.length;
      return new Promise<{ status: number; json: unknown }>((resolve, reject) => {
        const req = request(`${env.base}/api/knowledge/files`, {
          method: 'POST',
          headers: { Authorization: `Bearer ${token}`, 'Content-Type': `multipart/form-data; boundary=${boundary}`, 'Content-Length': length },
        }, (res) => {
          let text = '';
          res.setEncoding('utf8');
          res.on('data', (d: string) => (text += d));
          res.on('end', () => resolve({ status: res.statusCode ?? 0, json: JSON.parse(text) }));
        });
        req.on('error', reject);
        req.write(head);
        req.write(data);
        req.end(tail);
      });
    };
    const over = await send(big);
    assert.deepEqual([over.status, over.json], [413, { error: '文件过大：200.0MB，最大支持 200MB' }]);
    const exact = await send(big.subarray(0, limit));
    assert.equal(exact.status, 200, JSON.stringify(exact.json));
    assert.equal((exact.json as { file: Entry }).file.size, limit);
  });
});

describe('knowledge: graph', () => {
  async function graph() {
    const res = await call(env.base, 'GET', `/api/knowledge/graph?workspaceId=${ws}`, { token });
    assert.equal(res.status, 200, res.text);
    return res.json;
  }

  it('sends the best connected nodes up to the limit with the links among them, and says how many there are', async () => {
    const put = await call(env.base, 'PUT', '/__control/knowledge/graph', { body: { workspaceId: ws, size: 50, limit: 10 } });
    assert.equal(put.status, 200, put.text);
    const g = await graph();
    assert.deepEqual([g.total, g.truncated, g.limit, g.nodes.length], [50, true, 10, 10]);
    // n1..n23 have three links each, n0 two, the leaves one: the first ten of the best connected.
    assert.deepEqual(g.nodes.map((n: { id: string }) => n.id), ['n1', 'n2', 'n3', 'n4', 'n5', 'n6', 'n7', 'n8', 'n9', 'n10']);
    const ids = new Set(g.nodes.map((n: { id: string }) => n.id));
    assert.ok(g.links.length > 0);
    for (const l of g.links) assert.ok(ids.has(l.source) && ids.has(l.target), JSON.stringify(l));

    await call(env.base, 'PUT', '/__control/knowledge/graph', { body: { workspaceId: ws, size: 10, limit: 10 } });
    const whole = await graph();
    assert.deepEqual([whole.total, whole.truncated, whole.nodes.length, whole.links.length], [10, false, 10, 9]);
  });

  it('makes a denser graph with extra labelled links per node, none of them a loop', async () => {
    const put = await call(env.base, 'PUT', '/__control/knowledge/graph', { body: { workspaceId: ws, size: 500, limit: 500, extraLinksPerNode: 1 } });
    assert.equal(put.status, 200, put.text);
    const g = await graph();
    assert.deepEqual([g.nodes.length, g.links.length, g.truncated], [500, 999, false]);
    const ids = new Set(g.nodes.map((n: { id: string }) => n.id));
    for (const l of g.links) {
      assert.ok(ids.has(l.source) && ids.has(l.target) && l.source !== l.target && typeof l.label === 'string', JSON.stringify(l));
    }
  });

  it('passes on links to nodes that do not exist, and answers an empty graph for a workspace without one', async () => {
    await call(env.base, 'PUT', '/__control/knowledge/graph', { body: { workspaceId: ws, size: 3, danglingLinks: 2 } });
    const g = await graph();
    assert.deepEqual(g.links.filter((l: { target: string }) => l.target.startsWith('gone-')).length, 2);
    const other = (await call(env.base, 'GET', '/api/user/workspaces', { token })).json.workspaces[1].id;
    const empty = await call(env.base, 'GET', `/api/knowledge/graph?workspaceId=${other}`, { token });
    assert.deepEqual(empty.json, { nodes: [], links: [], total: 0, truncated: false, limit: 300 });
    const bad = await call(env.base, 'PUT', '/__control/knowledge/graph', { body: { workspaceId: ws, nodes: [{ id: 1 }] } });
    assert.equal(bad.status, 400);
  });
});

describe('knowledge: controls', () => {
  it('lays down one file of a given size that downloads whole, and a wide folder', async () => {
    const res = await call(env.base, 'POST', '/__control/knowledge/file', { body: { workspaceId: ws, name: '大文件.pdf', size: 3 * 1024 * 1024 } });
    assert.equal(res.status, 200, res.text);
    const down = await call(env.base, 'GET', `/api/knowledge/files/${res.json.id}/download`, { token });
    assert.equal(down.status, 200);
    assert.equal(byName(await files(), '大文件.pdf').size, 3 * 1024 * 1024);
    assert.equal((await call(env.base, 'POST', '/__control/knowledge/file', { body: { workspaceId: ws, name: 'x.pdf', parentId: 'gone' } })).status, 400);
    const wide = await call(env.base, 'POST', '/__control/knowledge/tree', { body: { workspaceId: ws, size: 2001, fanout: 2000 } });
    assert.equal(wide.status, 200, wide.text);
    assert.equal((await files()).filter((e) => e.parentId === wide.json.ids[0]).length, 2000);
  });

  it('seeds a tree of a size, with a cycle and orphans, which the trash rules survive', async () => {
    const other = (await call(env.base, 'GET', '/api/user/workspaces', { token })).json.workspaces[1].id;
    const res = await call(env.base, 'POST', '/__control/knowledge/tree', { body: { workspaceId: other, size: 13, fanout: 3, cycle: true, orphans: 2 } });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.json.ids.length, 17);
    const live = await files(false, other);
    assert.equal(live.length, 17);
    assert.equal(live.filter((e) => e.name.startsWith('文件夹')).length, 4);
    const a = byName(live, '环 A');
    const b = byName(live, '环 B');
    assert.deepEqual([a.parentId, b.parentId], [b.id, a.id]);
    assert.ok(live.filter((e) => e.name.startsWith('孤儿')).every((e) => e.parentId !== null && !live.some((p) => p.id === e.parentId)));

    // A cycle ends the walk of a deletion and a restore; its other folder is trashed as well.
    await del(a.id);
    assert.deepEqual((await files(true, other)).map((e) => e.name).sort(), ['环 A', '环 B']);
    await restore(a.id);
    assert.equal(byName(await files(false, other), '环 A').parentId, null);
    // Moving an orphan to the top level works like any move.
    const orphan = byName(live, '孤儿 0.txt');
    assert.equal((await call(env.base, 'POST', `/api/knowledge/files/${orphan.id}/move`, { token, body: { parentId: null } })).status, 200);
    assert.equal((await call(env.base, 'POST', '/__control/knowledge/tree', { body: { workspaceId: 'nope', size: 1 } })).status, 404);
  });

  it('holds uploads until released, and adds a warning to the reply when asked', async () => {
    const set = await call(env.base, 'PUT', '/__control/knowledge/uploads', { body: { stall: true, warning: '文件已存在，已自动重命名' } });
    assert.deepEqual(set.json, { stall: true, warning: '文件已存在，已自动重命名', stalled: 0 });
    let settled = false;
    const pending = upload({ name: 'held.txt' }).finally(() => (settled = true));
    for (;;) {
      const state = await call(env.base, 'GET', '/__control/knowledge/uploads');
      if (state.json.stalled === 1) break;
      await new Promise((r) => setImmediate(r));
    }
    assert.equal(settled, false);
    assert.ok(!(await files()).some((e) => e.name === 'held.txt'));
    assert.deepEqual((await call(env.base, 'POST', '/__control/knowledge/uploads/release')).json, { released: 1 });
    const res = await pending;
    assert.equal(res.status, 200, res.text);
    assert.equal(res.json.warning, '文件已存在，已自动重命名');
    assert.ok((await files()).some((e) => e.name === 'held.txt'));
    await call(env.base, 'PUT', '/__control/knowledge/uploads', { body: { stall: false, warning: null } });
    assert.equal((await upload({ name: 'free.txt' })).json.warning, undefined);
  });

  it('lets the failure rules give the knowledge calls any status or a body that is not JSON', async () => {
    await call(env.base, 'POST', '/__control/fail', { body: { method: 'GET', path: '/api/knowledge/files', status: 200, rawBody: '<html>', times: 1 } });
    const res = await call(env.base, 'GET', `/api/knowledge/files?workspaceId=${ws}`, { token });
    assert.deepEqual([res.status, res.text], [200, '<html>']);
  });
});
