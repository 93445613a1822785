// The agent socket `/ws`: sign-in check, `ready`, heartbeat, the client's messages and scripted turns
// that belong to the conversation rather than to a socket, so that a reconnect resumes a running turn.
import type { IncomingMessage, Server } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocket, WebSocketServer, type RawData } from 'ws';
import { newId, type ConversationRecord, type StoredMessage } from './conversations.ts';
import { SHELL_ORIGIN } from './cors.ts';
import type { Step } from './agent-script.ts';
import { demoScript } from './demo-script.ts';
import { MEETING_MSG } from './meetings.ts';
import { apiHostAllowed } from './hosts.ts';
import { isObject } from './rules.ts';
import type { AgentHooks, Store } from './store.ts';

export const DEFAULT_CLIENT_TOKEN = 'vyt-desktop-agent';
export const FRAME_LOG_MAX = 5000;
/** Longest string kept in a logged frame; longer ones are replaced by their length. */
const LOGGED_STRING_MAX = 64 * 1024;
const MAX_PAYLOAD = 64 * 1024 * 1024;
const FILE_GATHER_MS = 100;
const SAMPLES_PER_CHAR = 32_000;
export const DROP_CODE = 1011;

export interface Behaviour {
  readyDelayMs: number;
  withholdReady: boolean;
  isNew: boolean | null;
  turnActive: boolean | null;
  answerPings: boolean;
  keepSessionIds: boolean;
  transcript: string;
  /** Answer `meeting_start` with `meeting_started`. */
  meetingAck: boolean;
  /** Wait before `meeting_stopped`. */
  meetingStopDelayMs: number;
  /** After an abort the turn goes on sending for this long before its `agent_end`, as a slow service does. */
  abortEndDelayMs: number;
}

export const DEFAULT_BEHAVIOUR: Behaviour = {
  readyDelayMs: 0,
  withholdReady: false,
  isNew: null,
  turnActive: null,
  answerPings: true,
  keepSessionIds: false,
  transcript: '这是一段会议转写示例：大家好，今天讨论项目进度。',
  meetingAck: true,
  meetingStopDelayMs: 0,
  abortEndDelayMs: 0,
};

export interface FrameLogEntry {
  at: number;
  connection: number;
  sessionId: string;
  kind: 'open' | 'text' | 'binary' | 'unreadable' | 'close';
  type?: string;
  message?: unknown;
  bytes?: number;
  params?: [string, string][];
  code?: number;
}

interface Connection {
  id: number;
  ws: WebSocket;
  userId: string;
  deviceId: string;
  authToken: string;
  /** Opened from the desktop program's pages (their origin), which can save files on their own. */
  desktop: boolean;
  session: Session;
  isNew: boolean;
  ready: boolean;
  /** Frames received before `ready`, handled right after it. */
  held: Frame[];
  readyTimer: NodeJS.Timeout | null;
}

type Frame = { message: Record<string, unknown> } | { binary: Buffer };

interface Turn {
  session: Session;
  steps: Step[];
  stopped: boolean;
  answer: string | null;
  /** A `user_answer` that came while the turn was not waiting. */
  early: string | null;
  answerWaiter: ((answer: string | null) => void) | null;
  /** Set while a `hold` step waits for the control route to let the turn go on. */
  held: (() => void) | null;
  content: string;
  thinking: string;
  events: unknown[];
  files: StoredMessage['files'];
}

interface PendingUser {
  content: string;
  /** Sent from the desktop program: the demo reply asks it to save a file itself. */
  desktop: boolean;
  attachments: StoredMessage['attachments'];
  contentType: string;
}

interface Session {
  id: string;
  userId: string;
  conversation: ConversationRecord;
  connections: Set<Connection>;
  /** The connection that receives the conversation's frames: the newest that got `ready`. */
  current: Connection | null;
  turn: Turn | null;
  waiting: PendingUser[];
  /** Frames made while no connection could take them. */
  backlog: string[];
  gathering: { files: StoredMessage['attachments']; description: string; timer: NodeJS.Timeout } | null;
}

function trimStrings(value: unknown): unknown {
  if (typeof value === 'string') return value.length > LOGGED_STRING_MAX ? `<${value.length} chars>` : value;
  if (Array.isArray(value)) return value.map(trimStrings);
  if (isObject(value)) return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, trimStrings(v)]));
  return value;
}

function withAnswer(value: unknown, answer: string): unknown {
  if (typeof value === 'string') return value.split('$answer').join(answer);
  if (Array.isArray(value)) return value.map((v) => withAnswer(v, answer));
  if (isObject(value)) return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, withAnswer(v, answer)]));
  return value;
}

function mimeOf(name: string): string {
  const ext = name.toLowerCase().split('.').pop() ?? '';
  const types: Record<string, string> = {
    png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp',
    txt: 'text/plain', md: 'text/markdown', csv: 'text/csv', json: 'application/json', pdf: 'application/pdf',
  };
  return types[ext] ?? 'application/octet-stream';
}

export function deltaText(i: number): string {
  return `${String(i).padStart(6, '0')} `;
}

export class AgentService implements AgentHooks {
  behaviour: Behaviour = { ...DEFAULT_BEHAVIOUR };
  readonly frames: FrameLogEntry[] = [];
  readonly localReads = new Map<string, unknown[]>();
  /** Scripts for the next turns: by conversation id, and for any conversation. */
  readonly scripts = new Map<string, Step[][]>();
  readonly anyScripts: Step[][] = [];
  private readonly sessions = new Map<string, Session>();
  /** "<user id>:<asked id>" → service id, so a reconnect under the client's id finds its session. */
  private readonly aliases = new Map<string, string>();
  private readonly connections = new Set<Connection>();
  private readonly timers = new Set<NodeJS.Timeout>();
  private readonly wss = new WebSocketServer({ noServer: true, maxPayload: MAX_PAYLOAD });
  private nextConnection = 1;
  private baseUrl = '';

  constructor(
    private readonly store: Store,
    private readonly clientToken: string,
    /** Keep the frame log (only the control routes read it). */
    private readonly keepLog: boolean,
  ) {}

  attach(server: Server, baseUrl: string): void {
    this.baseUrl = baseUrl;
    this.store.agentHooks = this;
    server.on('upgrade', (req: IncomingMessage, socket: Duplex, head: Buffer) => {
      const path = (req.url ?? '').split('?')[0];
      if (path !== '/ws' || !apiHostAllowed(req.headers.host)) {
        socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
        return;
      }
      this.wss.handleUpgrade(req, socket, head, (ws) => this.accept(ws, req));
    });
  }

  // ---- timers -------------------------------------------------------------------------------

  private later(ms: number, fn: () => void): NodeJS.Timeout {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      fn();
    }, ms);
    this.timers.add(timer);
    return timer;
  }

  private cancel(timer: NodeJS.Timeout | null): void {
    if (!timer) return;
    clearTimeout(timer);
    this.timers.delete(timer);
  }

  private sleep(ms: number): Promise<void> {
    return new Promise((resolve) => this.later(ms, resolve));
  }

  // ---- hooks of the REST and control calls -----------------------------------------------------

  reset(): void {
    for (const c of [...this.connections]) this.closeConnection(c, 1001, 'reset');
    for (const s of this.sessions.values()) if (s.turn) s.turn.stopped = true;
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    this.sessions.clear();
    this.aliases.clear();
    this.behaviour = { ...DEFAULT_BEHAVIOUR };
    this.frames.length = 0;
    this.localReads.clear();
    this.scripts.clear();
    this.anyScripts.length = 0;
  }

  resolveConversationId(userId: string, id: string): string {
    return this.aliases.get(`${userId}:${id}`) ?? id;
  }

  sessionsRevoked(): void {
    for (const c of [...this.connections]) {
      if (this.store.sessions.get(c.authToken) !== c.userId) this.closeConnection(c, 4001, 'signed out');
    }
  }

  conversationDeleted(id: string): void {
    const session = this.sessions.get(id);
    if (!session) return;
    if (session.turn) session.turn.stopped = true;
    for (const c of [...session.connections]) this.closeConnection(c, 1000, 'deleted');
    this.sessions.delete(id);
  }

  close(): void {
    // Shutting down: no close handshake to wait for.
    for (const c of this.connections) c.ws.terminate();
    this.reset();
    this.wss.close();
  }

  // ---- connections --------------------------------------------------------------------------

  private log(entry: Omit<FrameLogEntry, 'at'>): void {
    if (!this.keepLog) return;
    this.frames.push({ at: this.store.now(), ...entry });
    if (this.frames.length > FRAME_LOG_MAX) this.frames.splice(0, this.frames.length - FRAME_LOG_MAX);
  }

  private closeConnection(c: Connection, code: number, reason = ''): void {
    if (c.ws.readyState === WebSocket.OPEN || c.ws.readyState === WebSocket.CONNECTING) c.ws.close(code, reason);
    this.detach(c);
  }

  private detach(c: Connection): void {
    if (!this.connections.delete(c)) return;
    this.cancel(c.readyTimer);
    c.session.connections.delete(c);
    if (c.session.current === c) c.session.current = null;
  }

  private accept(ws: WebSocket, req: IncomingMessage): void {
    const query = new URL(`http://stand-in.invalid${req.url ?? '/ws'}`).searchParams;
    const params = [...query.entries()].map(([k, v]): [string, string] => [k, k === 'token' || k === 'authToken' ? '***' : v]);
    const id = this.nextConnection++;
    const asked = query.get('sessionId') ?? '';
    this.log({ connection: id, sessionId: asked, kind: 'open', params });
    ws.on('error', () => ws.terminate());
    const refuse = (code: number, reason: string) => {
      this.log({ connection: id, sessionId: asked, kind: 'close', code });
      ws.close(code, reason);
    };
    const userId = query.get('userId') ?? '';
    const deviceId = query.get('deviceId') ?? '';
    if (userId === '' || deviceId === '' || asked === '' || !query.get('platform')) {
      refuse(1008, 'missing parameters');
      return;
    }
    const authToken = query.get('authToken') ?? '';
    if (query.get('token') !== this.clientToken || authToken === '' || this.store.sessions.get(authToken) !== userId) {
      refuse(4001, 'unauthorized');
      return;
    }
    // Another device of the same account loses its sockets.
    for (const other of [...this.connections]) {
      if (other.userId === userId && other.deviceId !== deviceId) this.closeConnection(other, 4002, 'signed in elsewhere');
    }
    const { session, isNew } = this.sessionFor(userId, asked, query.get('workspaceId'));
    // The socket's `platform` names the system, the same for a browser on it; only the desktop
    // program's pages come from its own origin.
    const desktop = req.headers.origin === SHELL_ORIGIN;
    const c: Connection = { id, ws, userId, deviceId, authToken, desktop, session, isNew, ready: false, held: [], readyTimer: null };
    this.connections.add(c);
    session.connections.add(c);
    ws.on('message', (data, binary) => this.receive(c, data, binary));
    ws.on('close', (code) => {
      this.log({ connection: id, sessionId: c.session.id, kind: 'close', code });
      this.detach(c);
    });
    if (!this.behaviour.withholdReady) {
      c.readyTimer = this.later(this.behaviour.readyDelayMs, () => this.sendReady(c));
    }
  }

  private sessionFor(userId: string, asked: string, workspaceId: string | null): { session: Session; isNew: boolean } {
    const aliased = this.aliases.get(`${userId}:${asked}`) ?? asked;
    const known = this.sessions.get(aliased);
    if (known && known.userId === userId) return { session: known, isNew: false };
    const stored = this.store.conversations.own(userId, aliased);
    if (stored) return { session: this.newSession(stored), isNew: false };
    const taken = this.store.conversations.byId.has(asked) || this.sessions.has(asked);
    const id = this.behaviour.keepSessionIds && !taken ? asked : newId('conv');
    this.aliases.set(`${userId}:${asked}`, id);
    const conversation = this.store.conversations.create(userId, id, workspaceId, this.store.now());
    return { session: this.newSession(conversation), isNew: true };
  }

  private newSession(conversation: ConversationRecord): Session {
    const session: Session = {
      id: conversation.id,
      userId: conversation.userId,
      conversation,
      connections: new Set(),
      current: null,
      turn: null,
      waiting: [],
      backlog: [],
      gathering: null,
    };
    this.sessions.set(session.id, session);
    return session;
  }

  /** Sends `ready` on a connection, then what the conversation made meanwhile, then the held frames. */
  sendReady(c: Connection): boolean {
    this.cancel(c.readyTimer);
    c.readyTimer = null;
    if (c.ready || c.ws.readyState !== WebSocket.OPEN || !this.connections.has(c)) return false;
    c.ready = true;
    const s = c.session;
    const ready: Record<string, unknown> = {
      type: 'ready',
      sessionId: s.id,
      turnActive: this.behaviour.turnActive ?? s.turn !== null,
      isNew: this.behaviour.isNew ?? c.isNew,
    };
    if (s.conversation.todos !== null) ready['todos'] = s.conversation.todos;
    c.ws.send(JSON.stringify(ready));
    s.current = c;
    // Frames of a turn that ended meanwhile are in the stored messages the client reloads now.
    const backlog = s.backlog.splice(0);
    if (s.turn) for (const frame of backlog) c.ws.send(frame);
    for (const frame of c.held.splice(0)) this.handle(c, frame);
    return true;
  }

  /** Lets every turn waiting at a `hold` step go on; how many did. */
  releaseHeld(): number {
    let released = 0;
    for (const s of this.sessions.values()) {
      const go = s.turn?.held;
      if (go) {
        s.turn!.held = null;
        go();
        released++;
      }
    }
    return released;
  }

  /** Sends withheld `ready`s: of one conversation's newest connection, or of every waiting one. */
  releaseReady(sessionId: string | null): number {
    let sent = 0;
    if (sessionId !== null) {
      const s = this.lookup(sessionId);
      const newest = s ? [...s.connections].filter((c) => !c.ready).pop() : undefined;
      return newest && this.sendReady(newest) ? 1 : 0;
    }
    for (const c of [...this.connections]) if (!c.ready && this.sendReady(c)) sent++;
    return sent;
  }

  // ---- frames from the client ------------------------------------------------------------------

  /** Logs a frame when it arrives; before `ready` it is held and handled right after it. */
  private receive(c: Connection, data: RawData, binary: boolean): void {
    const bytes = Array.isArray(data) ? Buffer.concat(data) : Buffer.from(data as ArrayBuffer);
    const s = c.session;
    let frame: Frame;
    if (binary) {
      this.log({ connection: c.id, sessionId: s.id, kind: 'binary', bytes: bytes.length });
      frame = { binary: bytes };
    } else {
      const text = bytes.toString('utf8');
      let message: unknown;
      try {
        message = JSON.parse(text);
      } catch {
        message = undefined;
      }
      if (!isObject(message) || typeof message['type'] !== 'string') {
        this.log({ connection: c.id, sessionId: s.id, kind: 'unreadable', bytes: bytes.length, message: trimStrings(text) });
        return;
      }
      this.log({ connection: c.id, sessionId: s.id, kind: 'text', type: message['type'], bytes: bytes.length, message: trimStrings(message) });
      frame = { message };
    }
    if (c.ready) this.handle(c, frame);
    else c.held.push(frame);
  }

  private handle(c: Connection, frame: Frame): void {
    const s = c.session;
    if ('binary' in frame) {
      this.audio(c, frame.binary);
      return;
    }
    const message = frame.message;
    const type = message['type'];
    switch (type) {
      case 'ping':
        if (this.behaviour.answerPings) this.direct(c, { type: 'pong' });
        break;
      case 'chat':
        if (typeof message['content'] === 'string') {
          this.userMessage(s, { content: message['content'], desktop: c.desktop, attachments: [], contentType: 'text' });
        }
        break;
      case 'file':
        this.file(c, message);
        break;
      case 'user_answer': {
        const turn = s.turn;
        const answer = typeof message['answer'] === 'string' ? message['answer'] : String(message['answer']);
        // An answer that comes before the turn waits for it is kept for its next wait.
        if (turn?.answerWaiter) turn.answerWaiter(answer);
        else if (turn) turn.early = answer;
        break;
      }
      case 'abort': {
        const turn = s.turn;
        if (!turn) break;
        const delay = this.behaviour.abortEndDelayMs;
        if (delay > 0) this.later(delay, () => this.emit(turn, { type: 'agent_end' }));
        else this.emit(turn, { type: 'agent_end' });
        break;
      }
      case 'compact_context':
        this.compact(s);
        break;
      case 'local_read_response': {
        const id = typeof message['id'] === 'string' ? message['id'] : '';
        const list = this.localReads.get(id) ?? [];
        list.push(trimStrings(message));
        this.localReads.set(id, list);
        break;
      }
      case 'meeting_start': {
        // The level gate of the page is the only one: the service refuses a free account itself.
        const user = this.store.users.get(c.userId);
        if (!user || user.level === 'free') {
          this.direct(c, { type: 'meeting_error', error: MEETING_MSG.levelRequired });
          break;
        }
        this.store.meetings.begin(c.userId, s.id);
        if (this.behaviour.meetingAck) this.direct(c, { type: 'meeting_started' });
        break;
      }
      case 'meeting_pause':
      case 'meeting_resume': {
        const meeting = this.store.meetings.live.get(c.userId);
        if (meeting) meeting.paused = type === 'meeting_pause';
        break;
      }
      case 'meeting_stop': {
        const text = this.behaviour.transcript;
        this.later(this.behaviour.meetingStopDelayMs, () => this.direct(c, { type: 'meeting_stopped', text }));
        break;
      }
      default:
        break; // unknown types: logged only
    }
  }

  /** A PCM frame of the user's meeting: checked, kept, and answered with the transcript so far. */
  private audio(c: Connection, frame: Buffer): void {
    const samples = this.store.meetings.audio(c.userId, c.id, frame);
    if (samples === null) return;
    const chars = Math.max(1, Math.floor(samples / SAMPLES_PER_CHAR));
    this.direct(c, { type: 'meeting_transcript', text: [...this.behaviour.transcript].slice(0, chars).join('') });
  }

  /** A reply to one connection only (pong, meeting acknowledgements), not part of the turn. */
  private direct(c: Connection, message: unknown): void {
    if (c.ws.readyState === WebSocket.OPEN) c.ws.send(JSON.stringify(message));
  }

  private file(c: Connection, message: Record<string, unknown>): void {
    const s = c.session;
    const filename = typeof message['filename'] === 'string' && message['filename'] !== '' ? message['filename'] : 'file';
    const mimeType = typeof message['mimeType'] === 'string' && message['mimeType'] !== '' ? message['mimeType'] : mimeOf(filename);
    const serverPath = message['serverPath'];
    let url: string;
    let size: number;
    if (serverPath !== undefined) {
      const served = typeof serverPath === 'string' ? this.store.conversations.uploads.get(serverPath) : undefined;
      const file = served ? this.store.conversations.files.get(served) : undefined;
      if (!served || !file || file.ownerId !== s.userId) {
        this.emitLoose(s, { type: 'error', message: '文件不存在，请重新上传' });
        return;
      }
      url = this.baseUrl + '/api/files/chat/' + served;
      size = file.data.length;
    } else {
      const data = Buffer.from(typeof message['content'] === 'string' ? message['content'] : '', 'base64');
      url = this.baseUrl + this.store.conversations.putFile(s.userId, filename, mimeType, data);
      size = data.length;
    }
    const attachment = { type: mimeType.startsWith('image/') ? 'image' : 'file', name: filename, mimeType, data: url, size, url };
    const description = typeof message['description'] === 'string' ? message['description'] : '';
    if (s.gathering) {
      this.cancel(s.gathering.timer);
      s.gathering.files.push(attachment);
      if (description !== '') s.gathering.description = description;
    } else {
      s.gathering = { files: [attachment], description, timer: null as unknown as NodeJS.Timeout };
    }
    const gathering = s.gathering;
    gathering.timer = this.later(FILE_GATHER_MS, () => {
      s.gathering = null;
      const image = gathering.files.some((f) => f.type === 'image');
      this.userMessage(s, { content: gathering.description, desktop: c.desktop, attachments: gathering.files, contentType: image ? 'mixed' : 'file' });
    });
  }

  private compact(s: Session): void {
    const tokens = Math.max(1000, s.conversation.messages.reduce((n, m) => n + m.content.length, 0));
    this.emitLoose(s, { type: 'context_status', tokens, suggestCompact: false, compacting: true });
    this.later(0, () => {
      this.emitLoose(s, { type: 'context_compacted', ok: true, source: 'manual' });
      this.emitLoose(s, { type: 'context_status', tokens: Math.floor(tokens / 4), suggestCompact: false, compacting: false });
    });
  }

  // ---- turns ----------------------------------------------------------------------------------

  lookup(id: string): Session | null {
    const direct = this.sessions.get(id);
    if (direct) return direct;
    for (const [key, value] of this.aliases) if (key.endsWith(`:${id}`)) return this.sessions.get(value) ?? null;
    return null;
  }

  sessionIdOf(id: string): string {
    return this.lookup(id)?.id ?? id;
  }

  private userMessage(s: Session, user: PendingUser): void {
    if (s.turn) {
      s.waiting.push(user);
      return;
    }
    this.store.conversations.addMessage(s.conversation, {
      role: 'user',
      content: user.content,
      contentType: user.contentType,
      thinking: '',
      events: [],
      attachments: user.attachments,
      files: [],
      timestamp: this.store.now(),
    });
    const steps = this.takeScript(s.id) ?? demoScript(user.content, { desktop: user.desktop });
    this.startTurn(s, steps);
  }

  /** The next script queued for the conversation (under its service id or a client id that led to it), else for any. */
  private takeScript(sessionId: string): Step[] | null {
    for (const [key, list] of this.scripts) {
      if (list.length > 0 && this.sessionIdOf(key) === sessionId) return list.shift()!;
    }
    return this.anyScripts.shift() ?? null;
  }

  /** Every id a conversation is known by: its service id and the client ids that led to it. */
  idsOf(id: string): Set<string> {
    const serviceId = this.sessionIdOf(id);
    const ids = new Set([id, serviceId]);
    for (const [key, value] of this.aliases) if (value === serviceId) ids.add(key.slice(key.indexOf(':') + 1));
    return ids;
  }

  /** Starts a turn on a conversation; false when one already runs. */
  startTurn(s: Session, steps: Step[]): boolean {
    if (s.turn) return false;
    const turn: Turn = { session: s, steps, stopped: false, answer: null, early: null, answerWaiter: null, held: null, content: '', thinking: '', events: [], files: [] };
    s.turn = turn;
    void this.run(turn);
    return true;
  }

  private async run(turn: Turn): Promise<void> {
    for (const step of turn.steps) {
      const after = typeof step['after'] === 'number' ? step['after'] : 0;
      if (after > 0) await this.sleep(after);
      if (turn.stopped) return;
      await this.runStep(turn, turn.answer === null ? step : (withAnswer(step, turn.answer) as Step));
      if (turn.stopped) return;
    }
    this.emit(turn, { type: 'agent_end' });
  }

  private async runStep(turn: Turn, step: Step): Promise<void> {
    const s = turn.session;
    if (isObject(step['send'])) {
      this.emit(turn, step['send']);
    } else if (typeof step['text'] === 'string' || typeof step['thinking'] === 'string') {
      const thinking = typeof step['thinking'] === 'string';
      const chars = [...((thinking ? step['thinking'] : step['text']) as string)];
      const chunk = Number.isInteger(step['chunk']) && (step['chunk'] as number) > 0 ? (step['chunk'] as number) : 8;
      for (let i = 0; i < chars.length && !turn.stopped; i += chunk) {
        const delta = chars.slice(i, i + chunk).join('');
        this.emit(turn, { type: 'message_update', assistantMessageEvent: { type: thinking ? 'thinking_delta' : 'text_delta', delta } });
      }
    } else if (typeof step['deltas'] === 'number') {
      const interval = typeof step['intervalMs'] === 'number' ? step['intervalMs'] : 0;
      const batch = Number.isInteger(step['batch']) && (step['batch'] as number) > 0 ? (step['batch'] as number) : 1;
      for (let i = 0; i < step['deltas'] && !turn.stopped; ) {
        for (const end = Math.min(step['deltas'], i + batch); i < end; i++) {
          this.emit(turn, { type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: deltaText(i) } });
        }
        if (interval > 0) await this.sleep(interval);
        else await this.drained(s);
      }
    } else if (step['hold'] !== undefined) {
      // A test's gate: what comes next waits until the test has seen what came before.
      await new Promise<void>((resolve) => { turn.held = resolve; });
      turn.held = null;
    } else if (step['waitAnswer'] !== undefined) {
      const timeout = typeof step['timeoutMs'] === 'number' ? step['timeoutMs'] : 120_000;
      const early = turn.early;
      turn.early = null;
      const answer = early ?? await new Promise<string | null>((resolve) => {
        const timer = this.later(timeout, () => resolve(null));
        turn.answerWaiter = (a) => {
          this.cancel(timer);
          resolve(a);
        };
      });
      turn.answerWaiter = null;
      if (turn.stopped) return;
      if (answer === null) {
        const onTimeout = isObject(step['onTimeout']) ? step['onTimeout'] : { type: 'ask_expired' };
        if (onTimeout['answer'] !== undefined) turn.answer = String(onTimeout['answer']);
        this.emit(turn, onTimeout);
      } else {
        turn.answer = answer;
      }
    } else if (step['drop'] !== undefined) {
      this.drop(s, typeof step['code'] === 'number' ? step['code'] : DROP_CODE);
    } else if (typeof step['raw'] === 'string') {
      this.deliver(s, step['raw']);
    } else if (typeof step['binary'] === 'string') {
      const c = s.current;
      if (c && c.ws.readyState === WebSocket.OPEN) c.ws.send(Buffer.from(step['binary'], 'base64'), { binary: true });
    }
  }

  /** Waits until the receiving socket has taken what was sent, so a fast turn does not pile up in memory. */
  private async drained(s: Session): Promise<void> {
    await new Promise<void>((resolve) => setImmediate(resolve));
    while (s.current && s.current.ws.bufferedAmount > 1024 * 1024) await this.sleep(1);
  }

  /** A frame of the turn: folded into the reply to be stored, then delivered or kept for the next connection. */
  private emit(turn: Turn, message: Record<string, unknown>): void {
    if (turn.stopped) return;
    const s = turn.session;
    const type = message['type'];
    const event = message['assistantMessageEvent'];
    if (type === 'message_update' && isObject(event) && typeof event['delta'] === 'string') {
      if (event['type'] === 'text_delta') turn.content += event['delta'];
      else if (event['type'] === 'thinking_delta') turn.thinking += event['delta'];
    } else if (type === 'tool_execution_start') {
      turn.events.push({ type: 'tool_call', content: message['toolName'] ?? '' });
    } else if (type === 'tool_execution_update') {
      turn.events.push({ type: 'tool_progress', content: message['content'] ?? null });
    } else if (type === 'tool_execution_end') {
      turn.events.push({ type: 'tool_result', content: message['result'] ?? null });
    } else if (type === 'todo_update') {
      s.conversation.todos = Array.isArray(message['todos']) ? (message['todos'] as ConversationRecord['todos']) : null;
    } else if (type === 'subtask') {
      this.foldSubtask(s, message);
    } else if (type === 'file_download' && typeof message['filename'] === 'string') {
      const mimeType = typeof message['mimeType'] === 'string' ? message['mimeType'] : mimeOf(message['filename']);
      const data = Buffer.from(typeof message['content'] === 'string' ? message['content'] : '', 'base64');
      const url = this.baseUrl + this.store.conversations.putFile(s.userId, message['filename'], mimeType, data);
      turn.files.push({ filename: message['filename'], mimeType, data: url });
    }
    this.deliver(s, JSON.stringify(message));
    if (type === 'agent_end' || type === 'error') this.finish(turn);
  }

  /** A frame outside any turn (upload errors, compaction reports). */
  private emitLoose(s: Session, message: unknown): void {
    this.deliver(s, JSON.stringify(message));
  }

  private deliver(s: Session, frame: string): void {
    const c = s.current;
    if (c && c.ready && c.ws.readyState === WebSocket.OPEN) c.ws.send(frame);
    else s.backlog.push(frame);
  }

  private foldSubtask(s: Session, message: Record<string, unknown>): void {
    const list = (s.conversation.subtasks ??= []) as Record<string, unknown>[];
    const id = typeof message['id'] === 'string' ? message['id'] : '';
    let entry = list.find((e) => e['id'] === id);
    if (!entry) {
      entry = { id, description: '子任务', phase: 'running', tool: '', detail: '', summary: '' };
      list.push(entry);
    }
    if (message['phase'] === 'start' && typeof message['description'] === 'string') entry['description'] = message['description'];
    if (message['phase'] === 'progress') {
      entry['tool'] = message['tool'] ?? '';
      entry['detail'] = message['detail'] ?? '';
    }
    if (message['phase'] === 'end') {
      entry['phase'] = message['ok'] === false ? 'failed' : 'done';
      entry['summary'] = message['summary'] ?? '';
      entry['tool'] = '';
      entry['detail'] = '';
    }
  }

  private finish(turn: Turn): void {
    const s = turn.session;
    turn.stopped = true;
    turn.answerWaiter?.(null);
    turn.held?.();
    if (s.turn === turn) s.turn = null;
    if (turn.content !== '' || turn.thinking !== '' || turn.events.length > 0 || turn.files.length > 0) {
      this.store.conversations.addMessage(s.conversation, {
        role: 'assistant',
        content: turn.content,
        contentType: 'text',
        thinking: turn.thinking,
        events: turn.events,
        attachments: [],
        files: turn.files,
        timestamp: this.store.now(),
      });
    }
    const next = s.waiting.shift();
    if (next) this.userMessage(s, next);
  }

  // ---- control ----------------------------------------------------------------------------------

  private targets(sessionId: string | null, userId: string | null = null): Connection[] {
    const sid = sessionId === null ? null : this.sessionIdOf(sessionId);
    return [...this.connections].filter(
      (c) => (sid === null || c.session.id === sid) && (userId === null || c.userId === userId),
    );
  }

  drop(s: Session, code: number): number {
    const list = [...s.connections];
    for (const c of list) this.closeConnection(c, code, 'dropped');
    return list.length;
  }

  dropSockets(sessionId: string | null, code: number): number {
    const list = this.targets(sessionId);
    for (const c of list) this.closeConnection(c, code, 'dropped');
    return list.length;
  }

  closeSockets(sessionId: string | null, userId: string | null, code: number, reason: string): number {
    const list = this.targets(sessionId, userId);
    for (const c of list) this.closeConnection(c, code, reason);
    return list.length;
  }

  sendFrame(sessionId: string | null, frame: string | Buffer): number {
    const list = this.targets(sessionId).filter((c) => c.ws.readyState === WebSocket.OPEN);
    for (const c of list) c.ws.send(frame, { binary: Buffer.isBuffer(frame) });
    return list.length;
  }

  sessionSummaries(): unknown[] {
    return [...this.sessions.values()].map((s) => ({
      id: s.id,
      userId: s.userId,
      workspaceId: s.conversation.workspaceId,
      connections: s.connections.size,
      ready: s.current !== null,
      turnActive: s.turn !== null,
      backlog: s.backlog.length,
    }));
  }

  /** The session for a control call: by id (service or client id), else the only one there is. */
  sessionForControl(sessionId: string | null): Session | null {
    if (sessionId !== null) return this.lookup(sessionId);
    return this.sessions.size === 1 ? [...this.sessions.values()][0]! : null;
  }
}
