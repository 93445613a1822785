// Control routes of the agent socket: how connections are answered, scripts, drops, closes, raw
// frames, local-file requests, the frame log and stored conversations.
import { randomUUID } from 'node:crypto';
import { AgentService, DROP_CODE, type Behaviour } from './agent.ts';
import { checkScript, type Step } from './agent-script.ts';
import { HttpError, ok, type Reply } from './http.ts';
import type { Context, Route } from './router.ts';
import type { JsonObject } from './rules.ts';

function bad(message: string): HttpError {
  return new HttpError(400, message);
}

function bodyOf(ctx: Context): JsonObject {
  return ctx.body.length === 0 ? {} : ctx.json();
}

function service(ctx: Context): AgentService {
  const hooks = ctx.store.agentHooks;
  if (!(hooks instanceof AgentService)) throw new HttpError(503, '智能体服务未启动');
  return hooks;
}

function optionalId(body: JsonObject, key: string): string | null {
  const value = body[key];
  if (value === undefined || value === null) return null;
  if (typeof value !== 'string' || value === '' || value.length > 200) throw bad(`${key} 必须是非空字符串`);
  return value;
}

function closeCode(value: unknown, fallback: number | null): number {
  if (value === undefined && fallback !== null) return fallback;
  if (!Number.isInteger(value)) throw bad('code 必须是整数');
  const code = value as number;
  if (!((code >= 1000 && code <= 1014 && ![1004, 1005, 1006].includes(code)) || (code >= 3000 && code <= 4999))) {
    throw bad('code 不是可发送的关闭码');
  }
  return code;
}

function steps(body: JsonObject): Step[] {
  const problem = checkScript(body['steps']);
  if (problem) throw bad(problem);
  return body['steps'] as Step[];
}

function putBehaviour(ctx: Context): Reply {
  const agent = service(ctx);
  const body = bodyOf(ctx);
  const next: Behaviour = { ...agent.behaviour };
  for (const [key, value] of Object.entries(body)) {
    switch (key) {
      case 'readyDelayMs':
        if (!Number.isInteger(value) || (value as number) < 0 || (value as number) > 600_000) throw bad('readyDelayMs 必须是 0-600000 的整数');
        next.readyDelayMs = value as number;
        break;
      case 'withholdReady':
      case 'answerPings':
      case 'keepSessionIds':
        if (typeof value !== 'boolean') throw bad(`${key} 必须是布尔值`);
        next[key] = value;
        break;
      case 'isNew':
      case 'turnActive':
        if (value !== null && typeof value !== 'boolean') throw bad(`${key} 必须是布尔值或 null`);
        next[key] = value as boolean | null;
        break;
      case 'meetingAck':
        if (typeof value !== 'boolean') throw bad('meetingAck 必须是布尔值');
        next.meetingAck = value;
        break;
      case 'meetingStopDelayMs':
      case 'abortEndDelayMs':
        if (!Number.isInteger(value) || (value as number) < 0 || (value as number) > 600_000) throw bad(`${key} 必须是 0-600000 的整数`);
        next[key] = value as number;
        break;
      case 'transcript':
        if (typeof value !== 'string' || value === '') throw bad('transcript 必须是非空字符串');
        next.transcript = value;
        break;
      default:
        throw bad(`未知字段 ${key}`);
    }
  }
  agent.behaviour = next;
  return ok(next);
}

function queueScript(ctx: Context): Reply {
  const agent = service(ctx);
  const body = bodyOf(ctx);
  const script = steps(body);
  const sessionId = optionalId(body, 'sessionId');
  if (sessionId === null) {
    agent.anyScripts.push(script);
  } else {
    // Kept under the id the test gave: a client id not yet seen still finds its conversation later.
    const list = agent.scripts.get(sessionId) ?? [];
    list.push(script);
    agent.scripts.set(sessionId, list);
  }
  return ok({ ok: true });
}

function startTurn(ctx: Context): Reply {
  const agent = service(ctx);
  const body = bodyOf(ctx);
  const script = steps(body);
  const session = agent.sessionForControl(optionalId(body, 'sessionId'));
  if (!session) throw new HttpError(404, '会话不存在');
  if (!agent.startTurn(session, script)) throw new HttpError(409, '该会话已有进行中的对话');
  return ok({ ok: true, sessionId: session.id });
}

function send(ctx: Context): Reply {
  const agent = service(ctx);
  const body = bodyOf(ctx);
  const given = ['message', 'raw', 'binary'].filter((k) => body[k] !== undefined);
  if (given.length !== 1) throw bad('需要且只能有 message、raw、binary 之一');
  let frame: string | Buffer;
  if (body['message'] !== undefined) frame = JSON.stringify(body['message']);
  else if (typeof body['raw'] === 'string') frame = body['raw'];
  else if (typeof body['binary'] === 'string') frame = Buffer.from(body['binary'], 'base64');
  else throw bad('raw 与 binary 必须是字符串');
  return ok({ sent: agent.sendFrame(optionalId(body, 'sessionId'), frame) });
}

function localRead(ctx: Context): Reply {
  const agent = service(ctx);
  const body = bodyOf(ctx);
  const kind = body['kind'];
  const path = body['path'];
  if (typeof kind !== 'string' || typeof path !== 'string') throw bad('kind 与 path 必须是字符串');
  const id = optionalId(body, 'id') ?? randomUUID();
  const sent = agent.sendFrame(optionalId(body, 'sessionId'), JSON.stringify({ type: 'local_read_request', id, kind, path }));
  return ok({ id, sent });
}

function frames(ctx: Context): Reply {
  const agent = service(ctx);
  const sessionId = ctx.url.searchParams.get('sessionId');
  const type = ctx.url.searchParams.get('type');
  const wanted = sessionId === null ? null : agent.idsOf(sessionId);
  return ok(agent.frames.filter((f) => (wanted === null || wanted.has(f.sessionId)) && (type === null || f.type === type)));
}

function storeConversation(ctx: Context): Reply {
  const body = bodyOf(ctx);
  const userId = optionalId(body, 'userId');
  const user = userId === null ? undefined : ctx.store.users.get(userId);
  if (!user) throw new HttpError(404, '用户不存在');
  const workspaceId = optionalId(body, 'workspaceId');
  const conversations = ctx.store.conversations;
  const now = ctx.store.now();
  const record = conversations.create(user.id, `conv-${randomUUID().replace(/-/g, '').slice(0, 24)}`, workspaceId, now);
  if (body['title'] !== undefined) {
    if (typeof body['title'] !== 'string') throw bad('title 必须是字符串');
    record.title = body['title'];
  }
  if (body['pinned'] === true) {
    record.pinned = true;
    record.pinnedAt = now;
  }
  const given = body['messages'] ?? [];
  const generate = body['generate'] ?? 0;
  if (!Array.isArray(given) || given.length > 10_000) throw bad('messages 必须是至多10000项的数组');
  if (!Number.isInteger(generate) || (generate as number) < 0 || (generate as number) > 100_000) throw bad('generate 必须是 0-100000 的整数');
  const ids: string[] = [];
  const base = now - (given.length + (generate as number)) * 1000;
  const add = (m: JsonObject, i: number) => {
    const role = m['role'] === 'assistant' ? 'assistant' : 'user';
    const stored = conversations.addMessage(record, {
      role,
      content: typeof m['content'] === 'string' ? m['content'] : '',
      contentType: typeof m['contentType'] === 'string' ? m['contentType'] : 'text',
      thinking: typeof m['thinking'] === 'string' ? m['thinking'] : '',
      events: Array.isArray(m['events']) ? m['events'] : [],
      attachments: Array.isArray(m['attachments']) ? (m['attachments'] as never[]) : [],
      files: Array.isArray(m['files']) ? (m['files'] as never[]) : [],
      timestamp: typeof m['timestamp'] === 'number' ? m['timestamp'] : base + i * 1000,
    });
    ids.push(stored.id);
  };
  given.forEach((m, i) => {
    if (m === null || typeof m !== 'object' || Array.isArray(m)) throw bad(`messages[${i}] 必须是对象`);
    add(m as JsonObject, i);
  });
  for (let i = 0; i < (generate as number); i++) {
    add({ role: i % 2 === 0 ? 'user' : 'assistant', content: `消息 ${i + 1}` }, given.length + i);
  }
  return ok({ id: record.id, messageIds: ids });
}

export const agentControlRoutes: Route[] = [
  { method: 'GET', pattern: '/__control/agent/behaviour', handle: (ctx) => ok(service(ctx).behaviour) },
  { method: 'PUT', pattern: '/__control/agent/behaviour', handle: putBehaviour },
  {
    method: 'POST',
    pattern: '/__control/agent/ready',
    handle: (ctx) => ok({ sent: service(ctx).releaseReady(optionalId(bodyOf(ctx), 'sessionId')) }),
  },
  { method: 'POST', pattern: '/__control/agent/script', handle: queueScript },
  { method: 'POST', pattern: '/__control/agent/go', handle: (ctx) => ok({ released: service(ctx).releaseHeld() }) },
  {
    method: 'DELETE',
    pattern: '/__control/agent/script',
    handle: (ctx) => {
      const agent = service(ctx);
      agent.scripts.clear();
      agent.anyScripts.length = 0;
      return ok({ ok: true });
    },
  },
  { method: 'POST', pattern: '/__control/agent/turn', handle: startTurn },
  {
    method: 'POST',
    pattern: '/__control/agent/drop',
    handle: (ctx) => {
      const body = bodyOf(ctx);
      return ok({ dropped: service(ctx).dropSockets(optionalId(body, 'sessionId'), closeCode(body['code'], DROP_CODE)) });
    },
  },
  {
    method: 'POST',
    pattern: '/__control/agent/close',
    handle: (ctx) => {
      const body = bodyOf(ctx);
      const reason = typeof body['reason'] === 'string' ? body['reason'].slice(0, 100) : '';
      const closed = service(ctx).closeSockets(optionalId(body, 'sessionId'), optionalId(body, 'userId'), closeCode(body['code'], null), reason);
      return ok({ closed });
    },
  },
  { method: 'POST', pattern: '/__control/agent/send', handle: send },
  { method: 'POST', pattern: '/__control/agent/local-read', handle: localRead },
  {
    method: 'GET',
    pattern: '/__control/agent/local-read',
    handle: (ctx) => ok({ responses: service(ctx).localReads.get(ctx.url.searchParams.get('id') ?? '') ?? [] }),
  },
  { method: 'GET', pattern: '/__control/agent/frames', handle: frames },
  {
    method: 'DELETE',
    pattern: '/__control/agent/frames',
    handle: (ctx) => {
      service(ctx).frames.length = 0;
      return ok({ ok: true });
    },
  },
  { method: 'GET', pattern: '/__control/agent/sessions', handle: (ctx) => ok(service(ctx).sessionSummaries()) },
  { method: 'POST', pattern: '/__control/agent/conversations', handle: storeConversation },
];
