import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { deltaText } from './agent.ts';
import { SHELL_ORIGIN } from './cors.ts';
import { AgentClient, control, eventually, signedIn, type Msg } from './agent-testing.ts';
import { call, standInForTests } from './testing.ts';

const env = standInForTests();
const CLIENT_ID = 'c0ffee00-0000-4000-8000-000000000001';

const textStep = (text: string, chunk = 3) => ({ text, chunk });
const end = { send: { type: 'agent_end' } };

async function readyClient(extra: Record<string, string | undefined> = {}, origin?: string) {
  const signed = await signedIn(env.base);
  const client = await AgentClient.open(env.base, signed, extra, origin);
  const ready = await client.waitType('ready');
  return { signed, client, ready, sessionId: ready['sessionId'] as string };
}

describe('agent socket: opening', () => {
  it('answers ready for a new conversation under a service id and logs the query in order without tokens', async () => {
    const { ready, sessionId } = await readyClient({ workspaceId: 'ws-1' });
    assert.match(sessionId, /^conv-[0-9a-f]{24}$/);
    assert.deepEqual(ready, { type: 'ready', sessionId, turnActive: false, isNew: true });
    const frames = await control(env.base, 'GET', 'frames');
    const open = frames.find((f: Msg) => f.kind === 'open');
    assert.deepEqual(open.params.map((p: string[]) => p[0]), ['token', 'userId', 'deviceId', 'workspaceId', 'platform', 'sessionId', 'authToken']);
    assert.equal(open.params[0][1], '***');
    assert.equal(open.params[6][1], '***');
    assert.equal(open.params[5][1], CLIENT_ID);
    const byServiceId = await control(env.base, 'GET', `frames?sessionId=${sessionId}`);
    assert.deepEqual(byServiceId.map((f: Msg) => f.kind), ['open'], 'the client id and the service id name one conversation');
  });

  it('closes with 4001 when the sign-in does not prove the user, and 1008 without the protocol parameters', async () => {
    const signed = await signedIn(env.base);
    const other = await signedIn(env.base, (await call(env.base, 'POST', '/__control/seed', {
      body: { users: [{ name: '乙', phone: '13600000002', password: 'x' }] },
    })).json.users[0].phone);
    const cases: [string, Record<string, string | undefined>, number][] = [
      ['no authToken', { authToken: undefined }, 4001],
      ['empty authToken', { authToken: '' }, 4001],
      ['unknown authToken', { authToken: 'f'.repeat(64) }, 4001],
      ["another user's token", { authToken: other.token }, 4001],
      ['wrong client token', { token: 'not-the-client-tk' }, 4001],
      ['no client token', { token: undefined }, 4001],
      ['no sessionId', { sessionId: undefined }, 1008],
      ['no deviceId', { deviceId: undefined }, 1008],
    ];
    for (const [name, extra, code] of cases) {
      const client = await AgentClient.open(env.base, signed, extra);
      const closed = await client.closed;
      assert.equal(closed.code, code, name);
      assert.equal(client.messages.length, 0, `${name}: no ready`);
    }
  });

  it('closes open sockets with 4001 when their sign-in is revoked, leaving other sessions', async () => {
    const a = await readyClient();
    const bSigned = await signedIn(env.base);
    const b = await AgentClient.open(env.base, bSigned, { sessionId: 'other-session' });
    await b.waitType('ready');
    await call(env.base, 'POST', '/__control/revoke', { body: { token: a.signed.token } });
    assert.equal((await a.client.closed).code, 4001);
    b.send({ type: 'ping' });
    await b.waitType('pong');
  });

  it('closes the sockets of another device of the account with 4002', async () => {
    const first = await readyClient({ deviceId: 'device-a' });
    const same = await AgentClient.open(env.base, first.signed, { deviceId: 'device-a', sessionId: 'second' });
    await same.waitType('ready');
    const elsewhere = await AgentClient.open(env.base, first.signed, { deviceId: 'device-b', sessionId: 'third' });
    await elsewhere.waitType('ready');
    assert.equal((await first.client.closed).code, 4002);
    assert.equal((await same.closed).code, 4002);
  });

  it('resumes a known conversation under its client id or its service id with isNew false', async () => {
    const first = await readyClient();
    first.client.close();
    await first.client.closed;
    for (const sessionId of [CLIENT_ID, first.sessionId]) {
      const again = await AgentClient.open(env.base, first.signed, { sessionId });
      assert.deepEqual(await again.waitType('ready'), { type: 'ready', sessionId: first.sessionId, turnActive: false, isNew: false });
      again.close();
    }
  });

  it('keeps the asked id when told to, and sends the task list with ready', async () => {
    await control(env.base, 'PUT', 'behaviour', { keepSessionIds: true });
    const first = await readyClient();
    assert.equal(first.sessionId, CLIENT_ID);
    await control(env.base, 'POST', 'turn', { sessionId: CLIENT_ID, steps: [{ send: { type: 'todo_update', todos: [{ content: 'a', status: 'pending' }] } }, end] });
    await first.client.waitType('agent_end');
    const again = await AgentClient.open(env.base, first.signed);
    assert.deepEqual((await again.waitType('ready'))['todos'], [{ content: 'a', status: 'pending' }]);
  });
});

describe('agent socket: ready controls', () => {
  it('holds frames sent before ready and handles them, in order, after a withheld ready', async () => {
    await control(env.base, 'PUT', 'behaviour', { withholdReady: true });
    await control(env.base, 'POST', 'script', { steps: [textStep('first'), end] });
    await control(env.base, 'POST', 'script', { steps: [textStep('second'), end] });
    const signed = await signedIn(env.base);
    const client = await AgentClient.open(env.base, signed);
    client.send({ type: 'chat', content: 'one', images: [] });
    client.send({ type: 'chat', content: 'two', images: [] });
    client.send({ type: 'ping' });
    await eventually(async () => (await control(env.base, 'GET', 'frames')).filter((f: Msg) => f.kind === 'text').length === 3, 'frames logged');
    assert.equal(client.messages.length, 0);
    assert.deepEqual(await control(env.base, 'POST', 'ready', {}), { sent: 1 });
    await client.waitType('agent_end', 2);
    assert.equal(client.types()[0], 'ready');
    assert.equal(client.text(), 'firstsecond');
    assert.ok(client.types().includes('pong'));
  });

  it('delays ready and forces isNew and turnActive', async () => {
    await control(env.base, 'PUT', 'behaviour', { readyDelayMs: 150, isNew: false, turnActive: true });
    const signed = await signedIn(env.base);
    const opened = Date.now();
    const client = await AgentClient.open(env.base, signed);
    const ready = await client.waitType('ready');
    assert.ok(Date.now() - opened >= 140, 'ready came after the delay');
    assert.equal(ready['isNew'], false);
    assert.equal(ready['turnActive'], true);
  });

  it('refuses unknown behaviour fields and bad values', async () => {
    for (const body of [{ nope: 1 }, { readyDelayMs: -1 }, { isNew: 'yes' }, { answerPings: 1 }, { abortEndDelayMs: -1 }, { abortEndDelayMs: 0.5 }]) {
      const res = await call(env.base, 'PUT', '/__control/agent/behaviour', { body });
      assert.equal(res.status, 400, JSON.stringify(body));
    }
  });
});

describe('agent socket: heartbeat and odd frames', () => {
  it('answers ping with pong, and stops when told to while the socket keeps working', async () => {
    const { client } = await readyClient();
    client.send({ type: 'ping' });
    await client.waitType('pong');
    await control(env.base, 'PUT', 'behaviour', { answerPings: false });
    client.send({ type: 'ping' });
    client.send({ type: 'compact_context' });
    await client.waitType('context_compacted');
    assert.equal(client.types().filter((t) => t === 'pong').length, 1);
  });

  it('sends malformed, unknown and binary frames on request and keeps the socket up after bad client frames', async () => {
    const { client, sessionId } = await readyClient();
    assert.deepEqual(await control(env.base, 'POST', 'send', { sessionId, raw: '{"type":"file_download", broken' }), { sent: 1 });
    await control(env.base, 'POST', 'send', { sessionId, message: { type: 'mystery', x: 1 } });
    await control(env.base, 'POST', 'send', { sessionId, binary: Buffer.from([1, 2, 3]).toString('base64') });
    await client.until(() => client.binaries.length === 1 && client.unreadable.length === 1 && client.types().includes('mystery'), 'three frames');
    assert.deepEqual([...client.binaries[0]!], [1, 2, 3]);
    client.ws.send('not json');
    client.ws.send(JSON.stringify({ noType: true }));
    client.ws.send(Buffer.from('xyz'), { binary: true });
    client.send({ type: 'ping' });
    await client.waitType('pong');
    const kinds = (await control(env.base, 'GET', `frames?sessionId=${sessionId}`)).map((f: Msg) => f.kind);
    assert.deepEqual(kinds.slice(-4), ['unreadable', 'unreadable', 'binary', 'text']);
    const bad = await call(env.base, 'POST', '/__control/agent/send', { body: { raw: 'x', binary: 'eA==' } });
    assert.equal(bad.status, 400);
  });

  it('closes with a given code and refuses codes that cannot be sent', async () => {
    const { client, signed } = await readyClient();
    assert.deepEqual(await control(env.base, 'POST', 'close', { userId: signed.userId, code: 4002 }), { closed: 1 });
    assert.equal((await client.closed).code, 4002);
    const res = await call(env.base, 'POST', '/__control/agent/close', { body: { code: 1006 } });
    assert.equal(res.status, 400);
  });

  it('logs what the client sent, in order, with long strings cut', async () => {
    const { client, sessionId } = await readyClient();
    await control(env.base, 'DELETE', 'frames');
    client.send({ type: 'meeting_pause' });
    client.send({ type: 'user_answer', answer: 'x'.repeat(70_000) });
    client.send({ type: 'meeting_resume' });
    client.send({ type: 'ping' });
    await client.waitType('pong');
    const frames = await control(env.base, 'GET', `frames?sessionId=${sessionId}`);
    assert.deepEqual(frames.map((f: Msg) => f.type), ['meeting_pause', 'user_answer', 'meeting_resume', 'ping']);
    assert.equal(frames[1].message.answer, '<70000 chars>');
    assert.deepEqual((await control(env.base, 'GET', 'frames?type=ping')).length, 1);
  });
});

describe('agent socket: turns', () => {
  it('streams a scripted turn and stores the user message and the reply', async () => {
    const { client, signed, sessionId } = await readyClient();
    const file = Buffer.from('hello file').toString('base64');
    await control(env.base, 'POST', 'script', {
      sessionId: CLIENT_ID,
      steps: [
        { send: { type: 'message_start' } },
        { thinking: 'think', chunk: 2 },
        textStep('Hello **world**'),
        { send: { type: 'tool_execution_start', toolName: 'bash' } },
        { send: { type: 'tool_progress', toolName: 'bash', elapsedSec: 1, limitSec: 10 } },
        { send: { type: 'tool_execution_update', content: 'half' } },
        { send: { type: 'tool_execution_end', result: { ok: true } } },
        { send: { type: 'subtask', id: 's1', phase: 'start', description: 'sub' } },
        { send: { type: 'subtask', id: 's1', phase: 'end', ok: false, summary: 'no' } },
        { send: { type: 'file_download', filename: 'a.txt', content: file } },
        { send: { type: 'file_download', filename: 'b.csv', content: file, saveTo: 'downloads' } },
        end,
      ],
    });
    client.send({ type: 'chat', content: 'hi there', images: [] });
    await client.waitType('agent_end');
    assert.equal(client.text(), 'Hello **world**');
    assert.equal(client.text('thinking_delta'), 'think');
    assert.equal(client.messages.find((m) => m['filename'] === 'b.csv')?.['saveTo'], 'downloads');
    const page = await call(env.base, 'GET', `/api/conversations/${sessionId}/messages?limit=50`, { token: signed.token });
    assert.equal(page.json.hasMore, false);
    const [user, reply] = page.json.messages;
    assert.deepEqual([user.role, user.content, user.contentType], ['user', 'hi there', 'text']);
    assert.deepEqual([reply.role, reply.content, reply.thinking], ['assistant', 'Hello **world**', 'think']);
    assert.deepEqual(reply.events.map((e: Msg) => e.type), ['tool_call', 'tool_progress', 'tool_result']);
    assert.deepEqual(reply.files.map((f: Msg) => [f.filename, f.mimeType]), [['a.txt', 'text/plain'], ['b.csv', 'text/csv']]);
    const served = await fetch(reply.files[0].data);
    assert.equal(await served.text(), 'hello file');
    const list = await call(env.base, 'GET', '/api/conversations', { token: signed.token });
    const item = list.json.conversations[0];
    assert.deepEqual([item.id, item.title, item.messageCount], [sessionId, 'hi there', 2]);
    assert.deepEqual(item.subtasks.map((s: Msg) => [s.id, s.description, s.phase, s.summary]), [['s1', 'sub', 'failed', 'no']]);
  });

  it('runs a script queued under a client id for that conversation only, once it has its service id', async () => {
    await control(env.base, 'POST', 'script', { sessionId: CLIENT_ID, steps: [textStep('mine'), end] });
    const signed = await signedIn(env.base);
    const other = await AgentClient.open(env.base, signed, { sessionId: 'another-client-id' });
    await other.waitType('ready');
    await control(env.base, 'POST', 'script', { sessionId: 'another-client-id', steps: [textStep('theirs'), end] });
    const { client } = await readyClient();
    other.send({ type: 'chat', content: 'b', images: [] });
    client.send({ type: 'chat', content: 'a', images: [] });
    await client.waitType('agent_end');
    await other.waitType('agent_end');
    assert.deepEqual([client.text(), other.text()], ['mine', 'theirs']);
  });

  it('answers a typed message with the demo reply showing every kind, and finishes after the answer', async () => {
    const { client } = await readyClient();
    client.send({ type: 'chat', content: '你好', images: [] });
    const ask = await client.waitType('ask_user');
    assert.deepEqual(ask['options'], ['需要', '暂时不用']);
    const text = client.text();
    for (const part of ['| 项目 |', '```python', '```echarts']) assert.ok(text.includes(part), part);
    const option = JSON.parse(/```echarts\n([\s\S]*?)\n```/.exec(text)![1]!);
    assert.equal(option.series[0].type, 'bar');
    for (const type of ['todo_update', 'tool_execution_start', 'tool_progress', 'tool_execution_update', 'tool_execution_end', 'subtask', 'context_status', 'file_download']) {
      assert.ok(client.types().includes(type), type);
    }
    assert.ok(client.text('thinking_delta').length > 0);
    const files = client.messages.filter((m) => m['type'] === 'file_download');
    assert.deepEqual(files.map((m) => m['filename']), ['示例报告.pdf', '进度表.csv']);
    const pdf = Buffer.from(files[0]!['content'], 'base64').toString('latin1');
    assert.ok(/^%PDF-1\.\d\n/.test(pdf) && pdf.trimEnd().endsWith('%%EOF'));
    // Each cross-reference entry points at its object's header.
    const offsets = [...pdf.matchAll(/^(\d{10}) 00000 n $/gm)].map((m) => Number(m[1]));
    offsets.forEach((at, i) => assert.ok(pdf.startsWith(`${i + 1} 0 obj`, at), `object ${i + 1}`));
    assert.equal(Number(/startxref\n(\d+)/.exec(pdf)![1]), pdf.indexOf('xref\n'));
    client.send({ type: 'user_answer', answer: '暂时不用' });
    await client.waitType('agent_end');
    assert.ok(client.text().endsWith('已记录你的选择：暂时不用。'));
  });

  it('asks only the desktop program to save the demo reply\'s table itself, for a typed message and for attachments', async () => {
    const cases = [
      { origin: SHELL_ORIGIN, saveTo: 'downloads' },
      { origin: 'http://127.0.0.1:5173', saveTo: undefined },
      { origin: undefined, saveTo: undefined },
    ];
    for (const { origin, saveTo } of cases) {
      for (const frame of [
        { type: 'chat', content: '你好', images: [] },
        { type: 'file', filename: 'a.txt', content: Buffer.from('a').toString('base64'), size: 1, mimeType: 'text/plain' },
      ]) {
        const { client } = await readyClient({}, origin);
        client.send(frame);
        await client.waitType('ask_user');
        const files = client.messages.filter((m) => m['type'] === 'file_download');
        assert.deepEqual(files.map((m) => [m['filename'], m['saveTo']]), [['示例报告.pdf', undefined], ['进度表.csv', saveTo]], `${origin} ${frame.type}`);
        client.send({ type: 'user_answer', answer: '暂时不用' });
        await client.waitType('agent_end');
        client.ws.close();
      }
    }
  });

  it('waits for an answer, or sends the timeout message', async () => {
    const { client, sessionId } = await readyClient();
    await control(env.base, 'POST', 'turn', { sessionId, steps: [{ send: { type: 'ask_user', question: 'q', options: [], timeoutSec: 1 } }, { waitAnswer: true, timeoutMs: 50 }, textStep('after $answer'), end] });
    await client.waitType('agent_end');
    const types = client.types();
    assert.ok(types.indexOf('ask_user') < types.indexOf('ask_expired') && types.indexOf('ask_expired') < types.indexOf('message_update'));
    assert.equal(client.text(), 'after $answer');
    await control(env.base, 'POST', 'turn', { sessionId, steps: [{ waitAnswer: true, timeoutMs: 50, onTimeout: { type: 'ask_auto_selected', answer: 'B' } }, textStep('took $answer', 50), end] });
    await client.waitType('agent_end', 2);
    assert.ok(client.text().endsWith('took B'));
  });

  it('holds a turn at a hold step until the control route lets it go', async () => {
    const { client, sessionId } = await readyClient();
    assert.deepEqual(await control(env.base, 'POST', 'go', {}), { released: 0 });
    await control(env.base, 'POST', 'turn', { sessionId, steps: [textStep('first'), { hold: true }, textStep(' second'), end] });
    await client.until(() => client.text() === 'first', 'the words before the gate');
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.equal(client.text(), 'first', 'nothing passes the gate by itself');
    assert.deepEqual(await control(env.base, 'POST', 'go', {}), { released: 1 });
    await client.waitType('agent_end');
    assert.equal(client.text(), 'first second');
  });

  it('keeps an answer that came before the turn waited for it', async () => {
    const { client, sessionId } = await readyClient();
    await control(env.base, 'POST', 'turn', { sessionId, steps: [textStep('q?'), { waitAnswer: true, timeoutMs: 60_000, after: 300 }, textStep(' got $answer', 50), end] });
    await client.until(() => client.text() === 'q?', 'the question');
    client.send({ type: 'user_answer', answer: 'early' });
    await client.waitType('agent_end');
    assert.equal(client.text(), 'q? got early');
  });

  it('stops the running turn on abort with agent_end and takes the next message afterwards', async () => {
    const { client, sessionId } = await readyClient();
    await control(env.base, 'POST', 'script', { steps: [{ waitAnswer: true, timeoutMs: 60_000 }, textStep('never'), end] });
    await control(env.base, 'POST', 'script', { steps: [textStep('queued reply'), end] });
    client.send({ type: 'chat', content: 'first', images: [] });
    await eventually(async () => (await control(env.base, 'GET', 'sessions')).some((s: Msg) => s.id === sessionId && s.turnActive), 'turn running');
    client.send({ type: 'chat', content: 'second', images: [] });
    client.send({ type: 'abort' });
    await client.waitType('agent_end', 2);
    assert.equal(client.text(), 'queued reply');
    assert.deepEqual(client.types().filter((t) => t === 'agent_end').length, 2);
  });

  it('with an end delay, an aborted turn keeps sending until its agent_end comes that much later', async () => {
    const { client, sessionId } = await readyClient();
    // A second of delay for deltas every 20 ms: this process (the stand-in and its client) may
    // stand still for a few hundred milliseconds on a busy machine, and a 400 ms delay then held
    // five deltas or fewer.
    await control(env.base, 'PUT', 'behaviour', { abortEndDelayMs: 1000 });
    await control(env.base, 'POST', 'turn', { sessionId, steps: [{ deltas: 1000, intervalMs: 20 }, end] });
    await client.until(() => client.text().length >= 3 * deltaText(0).length, 'the first deltas');
    client.send({ type: 'abort' });
    const abortedAt = Date.now();
    const before = client.text().length;
    await client.waitType('agent_end');
    assert.ok(Date.now() - abortedAt >= 950, 'the end waits for the delay');
    assert.ok(client.text().length > before + 5 * deltaText(0).length, 'deltas went on after the abort');
    const after = client.messages.length;
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.equal(client.messages.length, after, 'nothing after the end');
  });

  it('compacts on request: compacting, compacted, then the new size', async () => {
    const { client } = await readyClient();
    client.send({ type: 'compact_context' });
    await client.waitType('context_status', 2);
    const reports = client.messages.filter((m) => ['context_status', 'context_compacted'].includes(m['type']));
    assert.deepEqual(reports.map((m) => [m['type'], m['compacting'] ?? m['source']]), [
      ['context_status', true],
      ['context_compacted', 'manual'],
      ['context_status', false],
    ]);
  });

  it('refuses bad scripts at the control call', async () => {
    for (const steps of ['x', [{}], [{ send: {} }], [{ text: 'a', send: { type: 'x' } }], [{ deltas: -1 }], [{ text: 1 }], [{ drop: true, after: -5 }]]) {
      const res = await call(env.base, 'POST', '/__control/agent/script', { body: { steps } });
      assert.equal(res.status, 400, JSON.stringify(steps));
    }
  });
});

describe('agent socket: resumption', () => {
  const expected = (n: number) => Array.from({ length: n }, (_, i) => deltaText(i)).join('');

  it('a drop inside the script: the reconnect gets ready with turnActive and exactly the rest', async () => {
    const { client, signed, sessionId } = await readyClient();
    await control(env.base, 'POST', 'turn', {
      sessionId,
      steps: [{ deltas: 40 }, { drop: true }, textStep('gap'), { waitAnswer: true, timeoutMs: 60_000 }, textStep('tail'), end],
    });
    assert.equal((await client.closed).code, 1011);
    const head = client.text();
    assert.equal(head, expected(40));
    const again = await AgentClient.open(env.base, signed, { sessionId });
    const ready = await again.waitType('ready');
    assert.deepEqual(ready, { type: 'ready', sessionId, turnActive: true, isNew: false });
    await again.until(() => again.text() === 'gap', 'the frames made while away');
    again.send({ type: 'user_answer', answer: 'go' });
    await again.waitType('agent_end');
    assert.equal(head + again.text(), expected(40) + 'gaptail');
  });

  it('does not replay the frames of a turn that ended while nobody was connected', async () => {
    const { client, signed, sessionId } = await readyClient();
    await control(env.base, 'POST', 'turn', { sessionId, steps: [{ drop: true }, textStep('while away'), end] });
    await client.closed;
    await eventually(async () => !(await control(env.base, 'GET', 'sessions')).find((s: Msg) => s.id === sessionId).turnActive, 'turn over');
    const again = await AgentClient.open(env.base, signed, { sessionId });
    assert.equal((await again.waitType('ready'))['turnActive'], false);
    again.send({ type: 'ping' });
    await again.waitType('pong');
    assert.deepEqual(again.types(), ['ready', 'pong']);
    const page = await call(env.base, 'GET', `/api/conversations/${sessionId}/messages`, { token: signed.token });
    assert.equal(page.json.messages.at(-1).content, 'while away');
  });

  it('drops by control while a paced turn runs, again and again, and loses and doubles nothing', async () => {
    const first = await readyClient();
    const total = 400;
    // The turn waits for an answer at its end, so that it is still running whenever a drop comes.
    await control(env.base, 'POST', 'turn', {
      sessionId: first.sessionId,
      steps: [{ deltas: total, intervalMs: 1, batch: 2 }, { waitAnswer: true, timeoutMs: 60_000 }, end],
    });
    let client = first.client;
    let text = '';
    for (let round = 0; round < 5; round++) {
      const seen = client.messages.length;
      await client.until(() => client.messages.length > seen + 5 || text + client.text() === expected(total), 'some deltas');
      await control(env.base, 'POST', 'drop', { sessionId: first.sessionId });
      await client.closed;
      text += client.text();
      client = await AgentClient.open(env.base, first.signed, { sessionId: first.sessionId });
      assert.equal((await client.waitType('ready'))['turnActive'], true);
    }
    await client.until(() => (text + client.text()).length >= expected(total).length, 'the whole text');
    client.send({ type: 'user_answer', answer: 'done' });
    await client.waitType('agent_end');
    text += client.text();
    assert.equal(text, expected(total));
  });

  it('keeps what a running turn makes after the client closed first, and hands it to the next connection', async () => {
    const { client, signed, sessionId } = await readyClient();
    const total = 300;
    // Paced, so the client's close lands mid-stream; the wait at the end keeps the turn running.
    await control(env.base, 'POST', 'turn', {
      sessionId,
      steps: [{ deltas: total, intervalMs: 2, batch: 1 }, { waitAnswer: true, timeoutMs: 60_000 }, end],
    });
    await client.until(() => client.messages.length > 20, 'some deltas');
    client.close();
    // This client still reads what was under way when it closed (a browser would drop it).
    await client.closed;
    const head = client.text();
    assert.ok(head.length < expected(total).length, 'the close came mid-stream');
    const kept = async () => (await control(env.base, 'GET', 'sessions')).find((s: Msg) => s.id === sessionId);
    await eventually(async () => {
      const s = await kept();
      return s.connections === 0 && head.length + s.backlog * deltaText(0).length === expected(total).length;
    }, 'every later frame kept for the next connection');
    const again = await AgentClient.open(env.base, signed, { sessionId });
    assert.equal((await again.waitType('ready'))['turnActive'], true);
    await again.until(() => head.length + again.text().length === expected(total).length, 'the kept frames');
    again.send({ type: 'user_answer', answer: 'done' });
    await again.waitType('agent_end');
    assert.equal(head + again.text(), expected(total));
  });

  it('streams a large turn in order', async () => {
    const { client, sessionId } = await readyClient();
    await control(env.base, 'POST', 'turn', { sessionId, steps: [{ deltas: 20_000, batch: 200 }, end] });
    await client.waitType('agent_end');
    assert.equal(client.text(), expected(20_000));
  });
});

describe('agent socket: local reads, files and meetings', () => {
  it('sends a local read request and reports the answers received for it', async () => {
    const { client, sessionId } = await readyClient();
    const { id, sent } = await control(env.base, 'POST', 'local-read', { sessionId, kind: 'list', path: '~/文档' });
    assert.equal(sent, 1);
    const request = await client.waitType('local_read_request');
    assert.deepEqual(request, { type: 'local_read_request', id, kind: 'list', path: '~/文档' });
    client.send({ type: 'local_read_response', id, ok: false, error: '用户未授权' });
    client.send({ type: 'ping' });
    await client.waitType('pong');
    assert.deepEqual((await control(env.base, 'GET', `local-read?id=${id}`)).responses, [{ type: 'local_read_response', id, ok: false, error: '用户未授权' }]);
  });

  it('gathers the file frames of one message into one user message, inline or uploaded', async () => {
    const { client, signed, sessionId } = await readyClient();
    const form = new FormData();
    form.append('file', new Blob([Buffer.from('big file')], { type: 'application/pdf' }), '报告.pdf');
    const upload = await call(env.base, 'POST', `/api/files/chat-upload?sessionId=${sessionId}`, { token: signed.token, rawBody: form });
    assert.equal(upload.status, 200, upload.text);
    await control(env.base, 'POST', 'script', { steps: [textStep('got files'), end] });
    client.send({ type: 'file', filename: '报告.pdf', content: '', serverPath: upload.json.serverPath, size: 8, mimeType: 'application/pdf', description: '看看' });
    client.send({ type: 'file', filename: 'p.png', content: Buffer.from('png').toString('base64'), size: 3, mimeType: 'image/png', description: '看看' });
    await client.waitType('agent_end');
    const page = await call(env.base, 'GET', `/api/conversations/${sessionId}/messages`, { token: signed.token });
    const user = page.json.messages[0];
    assert.deepEqual([user.content, user.contentType, user.attachments.map((a: Msg) => [a.type, a.name])], ['看看', 'mixed', [['file', '报告.pdf'], ['image', 'p.png']]]);
    assert.equal(await (await fetch(user.attachments[0].url)).text(), 'big file');
    assert.equal(client.types().filter((t) => t === 'agent_end').length, 1);
  });

  it('answers a file frame whose server path was not given to this user with an error', async () => {
    const { client } = await readyClient();
    client.send({ type: 'file', filename: 'x', content: '', serverPath: '/uploads/someone/else/x', size: 1, mimeType: 'text/plain' });
    assert.equal((await client.waitType('error'))['message'], '文件不存在，请重新上传');
  });

  it('acknowledges a meeting and transcribes by the audio received', async () => {
    await control(env.base, 'PUT', 'behaviour', { transcript: '甲乙丙丁' });
    const { client } = await readyClient();
    client.send({ type: 'meeting_start' });
    await client.waitType('meeting_started');
    const frame = Buffer.concat([Buffer.from([0x50, 0x43, 0x4d, 0x00]), Buffer.alloc(64_000 * 2)]);
    client.ws.send(frame, { binary: true });
    assert.equal((await client.waitType('meeting_transcript'))['text'], '甲乙');
    client.send({ type: 'meeting_stop' });
    assert.equal((await client.waitType('meeting_stopped'))['text'], '甲乙丙丁');
  });
});
