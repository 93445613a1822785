// Helpers for the agent socket's tests: a real `ws` client that records what it receives and waits on conditions.
import { WebSocket } from 'ws';
import { DEFAULT_CLIENT_TOKEN } from './agent.ts';
import { DEMO_USER } from './seed.ts';
import { call } from './testing.ts';

/* eslint-disable @typescript-eslint/no-explicit-any */
export type Msg = Record<string, any>;

export interface Signed {
  token: string;
  userId: string;
}

export async function signedIn(base: string, account: string = DEMO_USER.phone): Promise<Signed> {
  const res = await call(base, 'POST', '/__control/session', { body: { account } });
  if (res.status !== 200) throw new Error(`session failed: ${res.text}`);
  return { token: res.json.token, userId: res.json.user.id };
}

/** The socket address with the parameters in the protocol's order and `authToken` last. */
export function socketUrl(base: string, params: Record<string, string | undefined>): string {
  const order = ['token', 'userId', 'deviceId', 'workspaceId', 'platform', 'sessionId', 'authToken'];
  const query = order
    .filter((k) => params[k] !== undefined)
    .map((k) => `${k}=${encodeURIComponent(params[k]!)}`)
    .join('&');
  return `${base.replace(/^http/, 'ws')}/ws?${query}`;
}

export class AgentClient {
  readonly messages: Msg[] = [];
  readonly binaries: Buffer[] = [];
  /** Text frames that were not JSON, as received. */
  readonly unreadable: string[] = [];
  readonly closed: Promise<{ code: number; reason: string }>;
  private readonly waiters = new Set<() => void>();
  /** The same messages by type, so that waiting on a long turn does not rescan it on every frame. */
  private readonly byType = new Map<unknown, Msg[]>();

  private constructor(readonly ws: WebSocket) {
    ws.on('message', (data, binary) => {
      const bytes = Buffer.isBuffer(data) ? data : Buffer.from(data as ArrayBuffer);
      if (binary) this.binaries.push(bytes);
      else {
        try {
          const message = JSON.parse(bytes.toString('utf8'));
          this.messages.push(message);
          const list = this.byType.get(message?.type) ?? [];
          list.push(message);
          this.byType.set(message?.type, list);
        } catch {
          this.unreadable.push(bytes.toString('utf8'));
        }
      }
      for (const wake of [...this.waiters]) wake();
    });
    this.closed = new Promise((resolve) => {
      ws.on('close', (code, reason) => {
        resolve({ code, reason: reason.toString() });
        for (const wake of [...this.waiters]) wake();
      });
    });
    ws.on('error', () => {});
  }

  /** `origin`: the page origin the socket claims (none, as a program's own socket, unless given). */
  static async open(base: string, signed: Signed, extra: Record<string, string | undefined> = {}, origin?: string): Promise<AgentClient> {
    const url = socketUrl(base, {
      token: DEFAULT_CLIENT_TOKEN,
      userId: signed.userId,
      deviceId: 'device-1',
      platform: 'linux',
      sessionId: 'c0ffee00-0000-4000-8000-000000000001',
      authToken: signed.token,
      ...extra,
    });
    const client = new AgentClient(new WebSocket(url, origin === undefined ? {} : { origin }));
    await new Promise<void>((resolve, reject) => {
      client.ws.once('open', () => resolve());
      client.ws.once('error', reject);
    });
    return client;
  }

  send(message: Msg): void {
    this.ws.send(JSON.stringify(message));
  }

  /** Waits until `test` holds for what was received so far (checked on each frame and on close). */
  async until<T>(test: () => T | undefined | false, what: string, timeoutMs = 10_000): Promise<T> {
    const first = test();
    if (first) return first;
    return new Promise<T>((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiters.delete(check);
        reject(new Error(`timed out waiting for ${what}; got types ${this.messages.map((m) => m['type']).join(',')}`));
      }, timeoutMs);
      const check = () => {
        const value = test();
        if (value) {
          clearTimeout(timer);
          this.waiters.delete(check);
          resolve(value);
        }
      };
      this.waiters.add(check);
    });
  }

  waitType(type: string, count = 1): Promise<Msg> {
    return this.until(() => this.byType.get(type)?.[count - 1], `${count} × ${type}`);
  }

  types(): string[] {
    return this.messages.map((m) => m['type']);
  }

  /** The reply text the text deltas carried, in order. */
  text(kind = 'text_delta'): string {
    return this.messages
      .filter((m) => m['type'] === 'message_update' && m['assistantMessageEvent']?.type === kind)
      .map((m) => m['assistantMessageEvent'].delta)
      .join('');
  }

  close(): void {
    this.ws.close();
  }
}

export async function control(base: string, method: string, path: string, body?: unknown): Promise<any> {
  const res = await call(base, method, `/__control/agent/${path}`, body === undefined ? {} : { body });
  if (res.status !== 200) throw new Error(`${method} ${path}: ${res.status} ${res.text}`);
  return res.json;
}

/** Polls an asynchronous condition (state behind the control routes) until it holds. */
export async function eventually(test: () => Promise<boolean>, what: string, timeoutMs = 10_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await test())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}
