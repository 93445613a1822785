// One agent socket per conversation: queue until ready, heartbeat with an answer watchdog,
// reconnection with back-off, session resumption, and the service's sign-out signals.
import { create } from 'zustand';
import { registerSignInHook, registerSignOutHook, useAuthStore } from '../core/session/authStore';
import { detectPlatform, getDeviceId } from '../core/session/presence';
import { useUIStore } from '../core/ui/uiStore';
import {
  buildAgentSocketUrl,
  CLOSE_AUTH_INVALID,
  CLOSE_SIGNED_IN_ELSEWHERE,
  SIGNED_IN_ELSEWHERE_TEXT,
  frameParts,
  frameText,
  type ClientMessage,
  type ReadyMessage,
  type ServiceMessage,
  type Todo,
} from './protocol';
import { checkFrame } from './frameShape';
import { openAgentSocket, type AgentSocket } from './workerSocket';

export { getDeviceId };

export const HEARTBEAT_INTERVAL_MS = 25_000;
export const PONG_TIMEOUT_MS = 10_000;
export const RECONNECT_DELAY_BASE_MS = 1_000;
export const RECONNECT_DELAY_MAX_MS = 15_000;
export const STATUS_POLL_MS = 3_000;

export type ConnectionStatus = 'connecting' | 'connected' | 'disconnected' | 'error';

const FILE_FAILED_CODE = 505;
const FILE_FAILED_TEXT = '文件接收失败（数据过大或损坏），请让 AI 重新发送该文件';

function log(...args: unknown[]): void {
  console.log('[WS]', ...args);
}

function browserOffline(): boolean {
  return typeof navigator !== 'undefined' && navigator.onLine === false;
}

// ---- the status store the screens read ----

export interface ConnectionState {
  status: ConnectionStatus;
  error: string | null;
  setConnecting(): void;
  setConnected(): void;
  setDisconnected(): void;
  setError(text: string): void;
}

export const useConnectionStore = create<ConnectionState>()((set) => ({
  status: browserOffline() ? 'disconnected' : 'connected',
  error: null,
  setConnecting: () => set({ status: 'connecting', error: null }),
  setConnected: () => set({ status: 'connected', error: null }),
  setDisconnected: () => set({ status: 'disconnected', error: null }),
  setError: (text) => set({ status: 'error', error: text }),
}));

// ---- what the manager needs of the chat store ----

/**
 * The chat-store steps of session resumption. The chat store installs them
 * (`setSessionSteps`); until then resumption only logs and tells the turn-inactive listeners.
 */
export interface SessionSteps {
  updateConversationTodos(conversationId: string, todos: Todo[] | null): void;
  markTurnActive(conversationId: string, workspaceId: string | null): void;
  markTurnInactive(conversationId: string): void;
  /** Whether the conversation exists and holds messages; null when it does not exist. */
  messageCount(conversationId: string): number | null;
  loadMessages(conversationId: string): Promise<unknown>;
  getStreamingMessageId(conversationId: string): string | null;
  /** Whether the conversation holds a message of that id. */
  hasMessage(conversationId: string, messageId: string): boolean;
  /** Adds the "recover-" placeholder and makes it the streaming message. */
  addRecoveryPlaceholder(conversationId: string): void;
  /** Ends the streaming message as delivered and clears the pointer. */
  finishStreamingMessage(conversationId: string): void;
}

// ---- timers, injectable so tests drive the clock ----

export interface Clock {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  now(): number;
}

const realClock: Clock = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>),
  now: () => Date.now(),
};

export interface ManagerOptions {
  clock?: Clock;
  /** Sockets off the page's thread where a worker can run (workerSocket.ts), else plain WebSockets. */
  createSocket?: (url: string) => AgentSocket;
  /** The scheme and host of the agent socket; the built-in one by default. */
  baseUrl?: string;
}

export interface AgentConnection {
  ws: AgentSocket;
  convId: string;
  sessionId: string | null;
  heartbeatTimer: unknown;
  watchdog: unknown;
  queue: ClientMessage[];
  closedByUser: boolean;
  awaitingPong: boolean;
  dead: boolean;
  /** A user message went out on the open socket before `ready`: its turn starts after `ready`. */
  userSentBeforeReady: boolean;
}

type MessageListener = (message: ServiceMessage, conversationId: string) => void;
type StatusListener = (status: ConnectionStatus) => void;
type RenameListener = (oldId: string, newId: string) => void;
type TurnInactiveListener = (conversationId: string) => void;
type ReadyHandler = (sessionId: string, conversationId: string, turnActive: boolean) => void;

/** The frame's `type`, found by pattern so that unreadable frames can still be named. */
function typeByPattern(head: string): string {
  return /"type"\s*:\s*"([^"]*)"/.exec(head)?.[1] ?? '?';
}

function isOpen(ws: AgentSocket): boolean {
  return ws.readyState === WebSocket.OPEN;
}

function isOpenOrConnecting(ws: AgentSocket): boolean {
  return ws.readyState === WebSocket.OPEN || ws.readyState === WebSocket.CONNECTING;
}

// A worker's socket takes a long frame in its parts, so the page never joins them.
function sendFrame(ws: AgentSocket, message: ClientMessage): void {
  if (ws.sendParts) ws.sendParts(frameParts(message));
  else ws.send(frameText(message));
}

function isUserMessage(message: ClientMessage): boolean {
  return message.type === 'chat' || message.type === 'file';
}

export class AgentSocketManager {
  private readonly clock: Clock;
  private readonly createSocket: (url: string) => AgentSocket;
  private readonly baseUrl: string | undefined;

  private readonly connections = new Map<string, AgentConnection>();
  private activeConversationId: string | null = null;
  private anyConnected = false;
  private kickedFlag = false;
  private readonly reconnectAttempts = new Map<string, number>();
  private readonly reconnectTimers = new Map<string, unknown>();
  /** Messages of a connection that died before `ready`, waiting for the conversation's next one. */
  private readonly carriedOver = new Map<string, ClientMessage[]>();
  private readonly messageListeners = new Set<MessageListener>();
  private readonly statusListeners = new Set<StatusListener>();
  private readonly renameListeners = new Set<RenameListener>();
  private readonly turnInactiveListeners = new Set<TurnInactiveListener>();
  private lastStatus: ConnectionStatus | null = null;
  private currentConversationIdGetter: (() => string | null | undefined) | null = null;
  private readyHandler: ReadyHandler | null = null;
  private sessionSteps: SessionSteps | null = null;
  private pollTimer: unknown = null;

  constructor(options: ManagerOptions = {}) {
    this.clock = options.clock ?? realClock;
    this.createSocket = options.createSocket ?? openAgentSocket;
    this.baseUrl = options.baseUrl;
  }

  // ---- installation by the other parts of the engine ----

  setCurrentConversationIdGetter(getter: (() => string | null | undefined) | null): void {
    this.currentConversationIdGetter = getter;
  }

  setReadyHandler(handler: ReadyHandler | null): void {
    this.readyHandler = handler;
  }

  setSessionSteps(steps: SessionSteps | null): void {
    this.sessionSteps = steps;
  }

  onMessage(listener: MessageListener): () => void {
    this.messageListeners.add(listener);
    return () => this.messageListeners.delete(listener);
  }

  onStatusChange(listener: StatusListener): () => void {
    this.statusListeners.add(listener);
    if (this.anyConnected) listener('connected');
    return () => this.statusListeners.delete(listener);
  }

  onConnectionRenamed(listener: RenameListener): () => void {
    this.renameListeners.add(listener);
    return () => this.renameListeners.delete(listener);
  }

  onTurnInactive(listener: TurnInactiveListener): () => void {
    this.turnInactiveListeners.add(listener);
    return () => this.turnInactiveListeners.delete(listener);
  }

  /** Re-evaluates the status every few seconds and follows the browser's network events. */
  startWatching(target: EventTarget | null = typeof window === 'undefined' ? null : window): () => void {
    this.pollTimer = this.clock.setInterval(() => this.pollStatus(), STATUS_POLL_MS);
    const online = () => {
      log('Network online — reconnecting all dead connections');
      this.reconnectAttempts.clear();
      this.reconnect();
    };
    const offline = () => {
      log('Network offline');
      this.emitStatus('disconnected');
    };
    target?.addEventListener('online', online);
    target?.addEventListener('offline', offline);
    return () => {
      this.clock.clearInterval(this.pollTimer);
      this.pollTimer = null;
      target?.removeEventListener('online', online);
      target?.removeEventListener('offline', offline);
    };
  }

  /** Sign-out closes every socket; sign-in lifts the block that 4002 or `kicked` set. */
  bindSession(): () => void {
    const offOut = registerSignOutHook(() => this.disconnect());
    const offIn = registerSignInHook(() => this.resetKicked());
    return () => {
      offOut();
      offIn();
    };
  }

  // ---- read-only views ----

  getActiveConversationId(): string | null {
    return this.activeConversationId;
  }

  isKicked(): boolean {
    return this.kickedFlag;
  }

  /** The open socket of the conversation (else the active one), else the first open socket, else null. */
  getRawSocket(conversationId?: string): AgentSocket | null {
    const id = conversationId ?? this.activeConversationId;
    const own = id ? this.connections.get(id) : undefined;
    if (own && !own.dead && isOpen(own.ws)) return own.ws;
    for (const conn of this.connections.values()) {
      if (!conn.dead && isOpen(conn.ws)) return conn.ws;
    }
    return null;
  }

  // ---- opening ----

  connect(conversationId?: string): void {
    const id = conversationId ?? this.currentConversationIdGetter?.() ?? null;
    if (!id) {
      log('No conversation id, skipping connection');
      this.emitStatus(browserOffline() ? 'disconnected' : 'connected');
      return;
    }
    const existing = this.connections.get(id);
    if ((existing && !existing.dead && isOpenOrConnecting(existing.ws)) || this.kickedFlag) return;
    const auth = useAuthStore.getState();
    const userId = auth.user?.id;
    if (!userId) {
      log('No userId, skipping connection');
      return;
    }
    if (existing) this.dropEntry(existing, true);

    const workspaceId = auth.currentWorkspaceId;
    const url = buildAgentSocketUrl(
      {
        userId,
        deviceId: getDeviceId(),
        workspaceId,
        platform: detectPlatform(typeof navigator === 'undefined' ? '' : (navigator.userAgent ?? '')),
        sessionId: id,
        authToken: auth.token ?? '',
      },
      this.baseUrl,
    );
    log('Connecting', id, userId, workspaceId ?? '(no workspace)');
    this.emitStatus('connecting');

    let ws: AgentSocket;
    try {
      ws = this.createSocket(url);
    } catch (err) {
      log('Connection error:', err instanceof Error ? err.message : String(err));
      this.emitStatus('error');
      return;
    }
    const conn: AgentConnection = {
      ws,
      convId: id,
      sessionId: null,
      heartbeatTimer: null,
      watchdog: null,
      queue: this.carriedOver.get(id) ?? [],
      closedByUser: false,
      awaitingPong: false,
      dead: false,
      userSentBeforeReady: false,
    };
    this.carriedOver.delete(id);
    this.connections.set(id, conn);
    ws.onmessage = (event: MessageEvent) => this.handleFrame(conn, event.data);
    ws.onclose = (event: CloseEvent) => this.handleClose(conn, event.code);
  }

  ensureSession(conversationId: string): void {
    const existing = this.connections.get(conversationId);
    if (existing && !existing.dead && isOpenOrConnecting(existing.ws)) {
      this.activeConversationId = conversationId;
      return;
    }
    if (existing) this.dropEntry(existing, true);
    this.connect(conversationId);
    this.activeConversationId = conversationId;
  }

  // ---- sending ----

  send(message: ClientMessage, conversationId?: string): void {
    const id = conversationId ?? this.activeConversationId ?? this.currentConversationIdGetter?.() ?? null;
    if (!id) {
      log('Send failed: no conversation id');
      return;
    }
    let conn = this.connections.get(id);
    if (!conn || conn.dead || !isOpen(conn.ws)) {
      this.ensureSession(id);
      conn = this.connections.get(id);
      if (!conn) return;
      conn.queue.push(message);
      log('Queued:', message.type, 'conv:', id);
      return;
    }
    sendFrame(conn.ws, message);
    if (conn.sessionId === null && isUserMessage(message)) conn.userSentBeforeReady = true;
    log('Sent:', message.type, 'conv:', id);
  }

  // ---- closing ----

  disconnect(conversationId?: string): void {
    if (conversationId !== undefined) {
      const conn = this.connections.get(conversationId);
      if (conn) {
        conn.closedByUser = true;
        this.dropEntry(conn, true);
      }
      this.carriedOver.delete(conversationId);
      this.cancelReconnect(conversationId);
      return;
    }
    for (const conn of this.connections.values()) {
      conn.closedByUser = true;
      conn.dead = true;
      this.clearTimers(conn);
      this.closeQuietly(conn.ws);
    }
    this.connections.clear();
    this.carriedOver.clear();
    for (const id of [...this.reconnectTimers.keys()]) this.cancelReconnect(id);
    this.anyConnected = false;
  }

  renameConnection(oldId: string, newId: string): void {
    if (!oldId || !newId || oldId === newId) return;
    const conn = this.connections.get(oldId);
    if (conn) {
      this.connections.delete(oldId);
      conn.convId = newId;
      this.connections.set(newId, conn);
    }
    const carried = this.carriedOver.get(oldId);
    if (carried) {
      this.carriedOver.delete(oldId);
      this.carriedOver.set(newId, carried);
    }
    if (this.activeConversationId === oldId) this.activeConversationId = newId;
    log('Connection renamed:', oldId, '->', newId);
    for (const listener of [...this.renameListeners]) {
      try {
        listener(oldId, newId);
      } catch (err) {
        log('rename callback error:', err);
      }
    }
  }

  reconnect(): void {
    this.emitStatus('connecting');
    for (const conn of [...this.connections.values()]) {
      if (conn.closedByUser || isOpen(conn.ws)) continue;
      this.dropEntry(conn, true);
      this.closeQuietly(conn.ws);
      this.reconnectAttempts.delete(conn.convId);
      this.cancelReconnect(conn.convId);
      this.connect(conn.convId);
    }
    if (this.connections.size === 0) {
      const current = this.currentConversationIdGetter?.() ?? null;
      if (current) this.connect(current);
      else this.emitStatus(browserOffline() ? 'disconnected' : 'connected');
    }
  }

  forceReconnect(conversationId?: string): void {
    const id = conversationId ?? this.activeConversationId ?? this.currentConversationIdGetter?.() ?? null;
    this.emitStatus('connecting');
    const conn = id ? this.connections.get(id) : undefined;
    if (!id || !conn) {
      this.reconnect();
      return;
    }
    this.cancelReconnect(id);
    this.dropEntry(conn, true);
    this.reconnectAttempts.delete(id);
    this.connect(id);
  }

  resetKicked(): void {
    this.kickedFlag = false;
  }

  // ---- incoming frames ----

  private handleFrame(conn: AgentConnection, data: unknown): void {
    if (conn.dead) return;
    // Any frame answers the heartbeat, readable or not.
    conn.awaitingPong = false;
    if (conn.watchdog !== null) {
      this.clock.clearTimeout(conn.watchdog);
      conn.watchdog = null;
    }
    const text = typeof data === 'string' ? data : null;
    let message: ServiceMessage | null = null;
    try {
      if (text === null) throw new Error('binary frame');
      // A frame the client cannot use is dropped here, as one that does not parse.
      const checked = checkFrame(JSON.parse(text));
      if (!checked.ok) throw new Error(checked.problem);
      message = checked.message;
      this.dispatch(conn, message);
    } catch (err) {
      this.reportUnreadable(err, text, data);
    }
  }

  private reportUnreadable(err: unknown, text: string | null, data: unknown): void {
    const head = (text ?? '').slice(0, 120);
    const type = typeByPattern(head);
    const bytes =
      text !== null
        ? text.length
        : data instanceof ArrayBuffer
          ? data.byteLength
          : data instanceof Blob
            ? data.size
            : 0;
    console.error(
      '[WS]',
      'WS 消息解析失败:',
      err instanceof Error ? err.message : String(err),
      'type:',
      type,
      'bytes:',
      bytes,
      'head:',
      head,
    );
    if (type === 'file_download') useUIStore.getState().pushBroadcast(FILE_FAILED_CODE, FILE_FAILED_TEXT);
  }

  private dispatch(conn: AgentConnection, message: ServiceMessage): void {
    switch (message.type) {
      case 'pong':
        return;
      case 'ready':
        this.handleReady(conn, message);
        return;
      case 'kicked':
        this.signOut(true);
        return;
      default:
        for (const listener of [...this.messageListeners]) listener(message, conn.convId);
    }
  }

  private handleReady(conn: AgentConnection, message: ReadyMessage): void {
    const sessionId = typeof message.sessionId === 'string' && message.sessionId ? message.sessionId : conn.convId;
    conn.sessionId = sessionId;
    this.reconnectAttempts.delete(conn.convId);
    this.updateAnyConnected();
    const turnActive = message.turnActive === true;
    log('Session ready:', sessionId, 'conv:', conn.convId, 'turnActive:', message.turnActive);
    try {
      this.readyHandler?.(sessionId, conn.convId, turnActive);
    } catch (err) {
      log('onReady error:', err);
    }
    // The ready handler may have renamed the connection.
    const convId = conn.convId;
    if ('todos' in message) this.sessionSteps?.updateConversationTodos(sessionId, message.todos ?? null);
    this.emitStatus('connected');
    if (message.isNew === false) this.resume(conn, convId, turnActive);
    while (conn.queue.length > 0 && !conn.dead && isOpen(conn.ws)) {
      const next = conn.queue.shift()!;
      sendFrame(conn.ws, next);
      log('Sent:', next.type, 'conv:', convId);
    }
    this.startHeartbeat(conn);
  }

  private resume(conn: AgentConnection, convId: string, turnActive: boolean): void {
    const steps = this.sessionSteps;
    if (turnActive) {
      log('Reconnected mid-turn, resuming live deltas:', convId);
      if (!steps) return;
      steps.markTurnActive(convId, useAuthStore.getState().currentWorkspaceId);
      const count = steps.messageCount(convId);
      if (count === null || count === 0) {
        void steps.loadMessages(convId).catch((err: unknown) => log('recovery loadMessages failed:', err));
      }
      if (steps.messageCount(convId) !== null) {
        const streaming = steps.getStreamingMessageId(convId);
        if (!streaming || !steps.hasMessage(convId, streaming)) steps.addRecoveryPlaceholder(convId);
      }
      return;
    }
    // A user message about to be flushed, or sent before ready, starts a turn of its own: the
    // idle path would end its placeholder and send the queue's next message beside it.
    if (conn.userSentBeforeReady || conn.queue.some(isUserMessage)) return;
    const notify = () => {
      if (!useUIStore.getState().messageQueue.some((m) => m.conversationId === conn.convId)) return;
      for (const listener of [...this.turnInactiveListeners]) {
        try {
          listener(conn.convId);
        } catch (err) {
          log('turn inactive callback error:', err);
        }
      }
    };
    if (!steps) {
      notify();
      return;
    }
    if (steps.getStreamingMessageId(convId)) steps.finishStreamingMessage(convId);
    steps.markTurnInactive(convId);
    steps
      .loadMessages(convId)
      .catch((err: unknown) => log('recovery loadMessages failed:', err))
      .finally(notify);
  }

  private signOut(signedInElsewhere: boolean): void {
    const auth = useAuthStore.getState();
    if (signedInElsewhere) this.kickedFlag = true;
    auth.logout();
    if (signedInElsewhere) useAuthStore.getState().setKickedReason(SIGNED_IN_ELSEWHERE_TEXT);
    this.emitStatus('error');
  }

  // ---- closing and stalls ----

  private handleClose(conn: AgentConnection, code: number): void {
    log('Closed:', code, 'conv:', conn.convId);
    if (conn.dead) return;
    conn.dead = true;
    this.clearTimers(conn);
    this.updateAnyConnected();
    if (code === CLOSE_AUTH_INVALID || code === CLOSE_SIGNED_IN_ELSEWHERE) {
      this.signOut(code === CLOSE_SIGNED_IN_ELSEWHERE);
      return;
    }
    if (this.connections.get(conn.convId) === conn) {
      this.connections.delete(conn.convId);
      this.carryOver(conn);
      if (!conn.closedByUser && conn.convId === this.activeConversationId) this.scheduleReconnect(conn.convId);
    }
    this.emitStatus(this.anyConnected ? 'connected' : 'disconnected');
  }

  private markConnectionDead(conn: AgentConnection): void {
    if (conn.dead) return;
    conn.dead = true;
    log('Connection force-dead:', conn.convId);
    this.clearTimers(conn);
    if (this.connections.get(conn.convId) === conn) this.connections.delete(conn.convId);
    this.carryOver(conn);
    this.updateAnyConnected();
    this.closeQuietly(conn.ws);
    if (!conn.closedByUser && conn.convId === this.activeConversationId) this.scheduleReconnect(conn.convId);
    this.emitStatus(this.anyConnected ? 'connected' : 'disconnected');
  }

  /** Keeps what waited for `ready` on a dead connection for the conversation's next one. */
  private carryOver(conn: AgentConnection): void {
    if (conn.closedByUser || conn.queue.length === 0) return;
    const waiting = this.carriedOver.get(conn.convId) ?? [];
    this.carriedOver.set(conn.convId, [...conn.queue, ...waiting]);
    conn.queue = [];
  }

  /** Removes a connection that is being replaced, keeping its unsent messages unless the user closed it. */
  private dropEntry(conn: AgentConnection, close: boolean): void {
    conn.dead = true;
    this.clearTimers(conn);
    if (this.connections.get(conn.convId) === conn) this.connections.delete(conn.convId);
    this.carryOver(conn);
    if (close) this.closeQuietly(conn.ws);
    this.updateAnyConnected();
  }

  private closeQuietly(ws: AgentSocket): void {
    try {
      ws.close();
    } catch {
      // Already closing or never opened.
    }
  }

  private clearTimers(conn: AgentConnection): void {
    if (conn.heartbeatTimer !== null) this.clock.clearInterval(conn.heartbeatTimer);
    if (conn.watchdog !== null) this.clock.clearTimeout(conn.watchdog);
    conn.heartbeatTimer = null;
    conn.watchdog = null;
  }

  private startHeartbeat(conn: AgentConnection): void {
    if (conn.heartbeatTimer !== null) this.clock.clearInterval(conn.heartbeatTimer);
    conn.heartbeatTimer = this.clock.setInterval(() => {
      if (conn.dead || !isOpen(conn.ws) || conn.awaitingPong) return;
      conn.awaitingPong = true;
      try {
        conn.ws.send(JSON.stringify({ type: 'ping' }));
      } catch {
        this.markConnectionDead(conn);
        return;
      }
      log('ping', conn.convId);
      if (conn.watchdog !== null) this.clock.clearTimeout(conn.watchdog);
      conn.watchdog = this.clock.setTimeout(() => {
        conn.watchdog = null;
        if (!conn.awaitingPong) return;
        log('Pong watchdog timeout, forcing reconnect:', conn.convId);
        this.markConnectionDead(conn);
      }, PONG_TIMEOUT_MS);
    }, HEARTBEAT_INTERVAL_MS);
  }

  // ---- reconnection ----

  private scheduleReconnect(conversationId: string): void {
    if (this.kickedFlag || this.reconnectTimers.has(conversationId)) return;
    const n = this.reconnectAttempts.get(conversationId) ?? 0;
    const delay = Math.min(RECONNECT_DELAY_BASE_MS * 2 ** n, RECONNECT_DELAY_MAX_MS);
    this.reconnectAttempts.set(conversationId, n + 1);
    log(`Reconnect in ${delay}ms (attempt ${n + 1})`, conversationId);
    this.emitStatus('connecting');
    const timer = this.clock.setTimeout(() => {
      this.reconnectTimers.delete(conversationId);
      this.connect(conversationId);
    }, delay);
    this.reconnectTimers.set(conversationId, timer);
  }

  private cancelReconnect(conversationId: string): void {
    const timer = this.reconnectTimers.get(conversationId);
    if (timer === undefined) return;
    this.clock.clearTimeout(timer);
    this.reconnectTimers.delete(conversationId);
  }

  // ---- status ----

  private updateAnyConnected(): void {
    this.anyConnected = [...this.connections.values()].some((c) => !c.dead && isOpen(c.ws));
  }

  private emitStatus(status: ConnectionStatus): void {
    if (status === this.lastStatus) return;
    this.lastStatus = status;
    for (const listener of [...this.statusListeners]) listener(status);
  }

  private pollStatus(): void {
    const live = [...this.connections.values()].filter((c) => !c.closedByUser && !c.dead);
    if (live.some((c) => isOpen(c.ws) && c.sessionId !== null)) this.emitStatus('connected');
    else if (live.some((c) => c.ws.readyState === WebSocket.CONNECTING) || this.reconnectTimers.size > 0) {
      this.emitStatus('connecting');
    } else this.emitStatus('disconnected');
  }
}

/** The page's one manager. */
export const agentSocket = new AgentSocketManager();

export function setCurrentConversationIdGetter(getter: (() => string | null | undefined) | null): void {
  agentSocket.setCurrentConversationIdGetter(getter);
}

export function setReadyHandler(handler: ReadyHandler | null): void {
  agentSocket.setReadyHandler(handler);
}

export function onConnectionRenamed(listener: RenameListener): () => void {
  return agentSocket.onConnectionRenamed(listener);
}

export function onTurnInactive(listener: TurnInactiveListener): () => void {
  return agentSocket.onTurnInactive(listener);
}

// Tests start their own watch; scripts outside a bundle have no mode at all.
const mode = (import.meta as { env?: { MODE?: string } }).env?.MODE;
if (typeof window !== 'undefined' && mode !== undefined && mode !== 'test') agentSocket.startWatching(window);
agentSocket.bindSession();
