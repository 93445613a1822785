import assert from 'node:assert/strict';
import { request } from 'node:http';
import { describe, it } from 'node:test';
import { AgentClient, control, signedIn, type Msg } from './agent-testing.ts';
import { CHAT_UPLOAD_MAX_BYTES } from './conversations.ts';
import { call, standInForTests } from './testing.ts';

const env = standInForTests();

async function otherUser(): Promise<{ token: string; userId: string }> {
  await call(env.base, 'POST', '/__control/seed', { body: { users: [{ name: '乙', phone: '13600000002', password: 'x' }] } });
  return signedIn(env.base, '13600000002');
}

async function stored(userId: string, extra: Record<string, unknown> = {}): Promise<{ id: string; messageIds: string[] }> {
  return control(env.base, 'POST', 'conversations', { userId, ...extra });
}

describe('conversation calls', () => {
  it('lists the user own conversations of a workspace, newest first, with the list fields', async () => {
    const me = await signedIn(env.base);
    const other = await otherUser();
    const a = await stored(me.userId, { workspaceId: 'w1', title: 'A', generate: 2 });
    const b = await stored(me.userId, { workspaceId: 'w2', title: 'B', pinned: true, messages: [{ role: 'user', content: 'x', timestamp: Date.now() + 5000 }] });
    await stored(other.userId, { workspaceId: 'w1', generate: 1 });
    const all = await call(env.base, 'GET', '/api/conversations', { token: me.token });
    assert.deepEqual(all.json.conversations.map((c: Msg) => c.id), [b.id, a.id]);
    assert.deepEqual(Object.keys(all.json.conversations[0]).sort(), ['createdAt', 'id', 'messageCount', 'pinned', 'pinnedAt', 'subtasks', 'title', 'todos', 'updatedAt']);
    assert.equal(all.json.conversations[0].pinned, true);
    assert.equal(typeof all.json.conversations[0].pinnedAt, 'number');
    const w1 = await call(env.base, 'GET', '/api/conversations?workspaceId=w1', { token: me.token });
    assert.deepEqual(w1.json.conversations.map((c: Msg) => [c.id, c.title, c.messageCount]), [[a.id, 'A', 2]]);
    assert.equal((await call(env.base, 'GET', '/api/conversations')).status, 401);
  });

  it('pages messages oldest first before a cursor, saying whether older ones exist', async () => {
    const me = await signedIn(env.base);
    const { id, messageIds } = await stored(me.userId, { generate: 7 });
    const page = (q: string) => call(env.base, 'GET', `/api/conversations/${id}/messages${q}`, { token: me.token });
    const cases: [string, number[], boolean][] = [
      ['?limit=3', [4, 5, 6], true],
      [`?limit=3&before=${messageIds[4]}`, [1, 2, 3], true],
      [`?limit=3&before=${messageIds[2]}`, [0, 1], false],
      ['', [0, 1, 2, 3, 4, 5, 6], false],
    ];
    for (const [query, indexes, hasMore] of cases) {
      const res = await page(query);
      assert.deepEqual(res.json.messages.map((m: Msg) => m.id), indexes.map((i) => messageIds[i]), query);
      assert.equal(res.json.hasMore, hasMore, query);
    }
    const first = (await page('?limit=1')).json.messages[0];
    assert.deepEqual(Object.keys(first).sort(), ['attachments', 'content', 'contentType', 'events', 'files', 'id', 'role', 'thinking', 'timestamp']);
    for (const bad of ['?limit=0', '?limit=201', '?limit=x', '?before=nope']) assert.equal((await page(bad)).status, 400, bad);
  });

  it('renames, pins and unpins, deletes conversations and messages', async () => {
    const me = await signedIn(env.base);
    const { id, messageIds } = await stored(me.userId, { generate: 2 });
    const list = async () => (await call(env.base, 'GET', '/api/conversations', { token: me.token })).json.conversations[0];
    assert.deepEqual((await call(env.base, 'PATCH', `/api/conversations/${id}`, { token: me.token, body: { title: '  新标题 ' } })).json, { ok: true });
    assert.equal((await list()).title, '新标题');
    for (const title of ['', '   ', 'x'.repeat(101), 5]) {
      assert.equal((await call(env.base, 'PATCH', `/api/conversations/${id}`, { token: me.token, body: { title } })).status, 400, String(title));
    }
    await call(env.base, 'PUT', `/api/conversations/${id}/pin`, { token: me.token, body: { pinned: true } });
    assert.equal((await list()).pinned, true);
    await call(env.base, 'PUT', `/api/conversations/${id}/pin`, { token: me.token, body: { pinned: false } });
    assert.deepEqual([(await list()).pinned, (await list()).pinnedAt], [false, null]);
    assert.equal((await call(env.base, 'PUT', `/api/conversations/${id}/pin`, { token: me.token, body: { pinned: 'yes' } })).status, 400);
    assert.deepEqual((await call(env.base, 'DELETE', `/api/messages/${messageIds[0]}`, { token: me.token })).json, { ok: true });
    assert.equal((await list()).messageCount, 1);
    assert.equal((await call(env.base, 'DELETE', `/api/messages/${messageIds[0]}`, { token: me.token })).status, 404);
    assert.deepEqual((await call(env.base, 'DELETE', `/api/conversations/${id}`, { token: me.token })).json, { ok: true });
    assert.equal(await list(), undefined);
  });

  it("answers 404 for another user's conversation and message", async () => {
    const me = await signedIn(env.base);
    const other = await otherUser();
    const { id, messageIds } = await stored(other.userId, { generate: 1 });
    const calls: [string, string, unknown][] = [
      ['GET', `/api/conversations/${id}/messages`, undefined],
      ['PATCH', `/api/conversations/${id}`, { title: 'x' }],
      ['PUT', `/api/conversations/${id}/pin`, { pinned: true }],
      ['DELETE', `/api/conversations/${id}`, undefined],
      ['DELETE', `/api/messages/${messageIds[0]}`, undefined],
    ];
    for (const [method, path, body] of calls) {
      const res = await call(env.base, method, path, { token: me.token, ...(body === undefined ? {} : { body }) });
      assert.equal(res.status, 404, `${method} ${path}`);
    }
    assert.equal((await call(env.base, 'GET', `/api/conversations/${id}/messages`, { token: other.token })).status, 200);
  });

  it("takes the client's own id of a new conversation for the service id its socket was given", async () => {
    const me = await signedIn(env.base);
    const other = await otherUser();
    const clientId = 'c0ffee00-0000-4000-8000-0000000000a1';
    const client = await AgentClient.open(env.base, me, { sessionId: clientId });
    const { sessionId } = await client.waitType('ready');
    assert.notEqual(sessionId, clientId);
    const rename = await call(env.base, 'PATCH', `/api/conversations/${clientId}`, { token: me.token, body: { title: '第一条消息' } });
    assert.deepEqual([rename.status, rename.json], [200, { ok: true }]);
    const listed = (await call(env.base, 'GET', '/api/conversations', { token: me.token })).json.conversations;
    assert.deepEqual(listed.map((c: Msg) => [c.id, c.title]), [[sessionId, '第一条消息']]);
    const calls: [string, string, unknown][] = [
      ['GET', `/api/conversations/${clientId}/messages`, undefined],
      ['PUT', `/api/conversations/${clientId}/pin`, { pinned: true }],
    ];
    for (const [method, path, body] of calls) {
      const res = await call(env.base, method, path, { token: me.token, ...(body === undefined ? {} : { body }) });
      assert.equal(res.status, 200, `${method} ${path}`);
    }
    // The alias is the user's own: another user's call under that id still finds nothing.
    assert.equal((await call(env.base, 'PATCH', `/api/conversations/${clientId}`, { token: other.token, body: { title: 'x' } })).status, 404);
    assert.equal((await call(env.base, 'DELETE', `/api/conversations/${clientId}`, { token: me.token })).status, 200);
    assert.equal((await client.closed).code, 1000);
    assert.equal((await call(env.base, 'GET', `/api/conversations/${sessionId}/messages`, { token: me.token })).status, 404);
  });

  it('closes the sockets of a deleted conversation', async () => {
    const me = await signedIn(env.base);
    const client = await AgentClient.open(env.base, me);
    const { sessionId } = await client.waitType('ready');
    await call(env.base, 'DELETE', `/api/conversations/${sessionId}`, { token: me.token });
    assert.equal((await client.closed).code, 1000);
  });
});

describe('chat upload', () => {
  it('answers the server path, size and type, and serves the file', async () => {
    const me = await signedIn(env.base);
    const bytes = Buffer.alloc(300_000, 7);
    const form = new FormData();
    form.append('file', new Blob([bytes], { type: 'application/zip' }), '资料 包.zip');
    const res = await call(env.base, 'POST', '/api/files/chat-upload?sessionId=c1', { token: me.token, rawBody: form });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.json.size, bytes.length);
    assert.equal(res.json.mimeType, 'application/zip');
    assert.match(res.json.serverPath, new RegExp(`^/uploads/${me.userId}/[0-9a-f]{32}/资料 包\\.zip$`));
  });

  it('refuses a missing token, session id or file, and a body above the limit', async () => {
    const me = await signedIn(env.base);
    const form = () => {
      const f = new FormData();
      f.append('file', new Blob(['x']), 'x.txt');
      return f;
    };
    const noFile = new FormData();
    noFile.append('other', 'x');
    const cases: [string, string | undefined, FormData, number][] = [
      ['no token', undefined, form(), 401],
      ['no session id', me.token, form(), 400],
      ['no file part', me.token, noFile, 400],
    ];
    for (const [name, token, body, status] of cases) {
      const path = name === 'no session id' ? '/api/files/chat-upload' : '/api/files/chat-upload?sessionId=c1';
      const res = await call(env.base, 'POST', path, { ...(token ? { token } : {}), rawBody: body });
      assert.equal(res.status, status, name);
    }
    const tooLarge = await new Promise<{ status: number; body: string }>((resolve, reject) => {
      const req = request(`${env.base}/api/files/chat-upload?sessionId=c1`, {
        method: 'POST',
        headers: {
          Authorization: `Bearer ${me.token}`,
          'Content-Type': 'multipart/form-data; boundary=b',
          'Content-Length': String(CHAT_UPLOAD_MAX_BYTES + 1024 * 1024),
        },
      }, (res) => {
        let body = '';
        res.on('data', (d) => (body += d));
        res.on('end', () => {
          req.destroy();
          resolve({ status: res.statusCode ?? 0, body });
        });
      });
      req.on('error', reject);
      req.flushHeaders();
    });
    assert.equal(tooLarge.status, 413);
    assert.equal(JSON.parse(tooLarge.body).error, '文件不能超过512MB');
  });
});

describe('attachments by name', () => {
  async function withAttachments() {
    const me = await signedIn(env.base);
    const form = new FormData();
    form.append('file', new Blob([Buffer.from('%PDF uploaded')], { type: 'application/pdf' }), '季度 报告.pdf');
    const upload = await call(env.base, 'POST', '/api/files/chat-upload?sessionId=c1', { token: me.token, rawBody: form });
    const served = /\/([0-9a-f]{32})\//.exec(upload.json.serverPath)![1];
    const url = `${env.base}/api/files/chat/${served}`;
    const { id } = await stored(me.userId, {
      messages: [
        { role: 'user', content: '旧的', attachments: [{ type: 'file', name: '季度 报告.pdf', mimeType: 'application/pdf', data: Buffer.from('old').toString('base64'), size: 3, url: '' }] },
        { role: 'user', content: '新的', attachments: [
          { type: 'file', name: '季度 报告.pdf', mimeType: 'application/pdf', data: url, size: 13, url },
          { type: 'image', name: 'p.png', mimeType: 'image/png', data: Buffer.from('png bytes').toString('base64'), size: 9, url: '' },
        ] },
      ],
    });
    return { me, id };
  }

  it('serves the newest attachment of that name, from its file or its inline data, to the owner only', async () => {
    const { me, id } = await withAttachments();
    const other = await otherUser();
    const byName = (name: string, token?: string) =>
      call(env.base, 'GET', `/api/conversations/${encodeURIComponent(id)}/attachments/${encodeURIComponent(name)}`, token ? { token } : {});
    const pdf = await byName('季度 报告.pdf', me.token);
    assert.deepEqual([pdf.status, pdf.text, pdf.headers.get('content-type')], [200, '%PDF uploaded', 'application/pdf']);
    const png = await byName('p.png', me.token);
    assert.deepEqual([png.status, png.text, png.headers.get('content-type')], [200, 'png bytes', 'image/png']);
    assert.equal(png.headers.get('content-security-policy'), "default-src 'none'; sandbox");
    const cases: [string, string, string | undefined, number][] = [
      ['no token', 'p.png', undefined, 401],
      ['another user', 'p.png', other.token, 404],
      ['an unknown name', 'q.png', me.token, 404],
    ];
    for (const [what, name, token, status] of cases) assert.equal((await byName(name, token)).status, status, what);
  });

  it('serves an upload by its place in the conversation folder, under the name as the service keeps it', async () => {
    const { me, id } = await withAttachments();
    const download = (path: string, token: string | null = me.token) =>
      call(env.base, 'GET', `/api/files/download?path=${encodeURIComponent(path)}`, token ? { token } : {});
    const pdf = await download(`workspace/${id}/uploads/季度_报告.pdf`);
    assert.deepEqual([pdf.status, pdf.text], [200, '%PDF uploaded']);
    const cases: [string, string, number][] = [
      ['the name as sent is not the stored one', `workspace/${id}/uploads/季度 报告.pdf`, 404],
      ['another folder', `workspace/${id}/other/季度_报告.pdf`, 400],
      ['a path that climbs', `workspace/${id}/uploads/../../etc/passwd`, 400],
      ['an absolute path', '/etc/passwd', 400],
      ['no path', '', 400],
      ['a conversation that is not there', 'workspace/nope/uploads/季度_报告.pdf', 404],
    ];
    for (const [what, path, status] of cases) assert.equal((await download(path)).status, status, what);
    assert.equal((await download(`workspace/${id}/uploads/季度_报告.pdf`, null)).status, 401);
  });
});
