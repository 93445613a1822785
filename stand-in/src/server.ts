// The stand-in service: an http.Server on loopback that answers the service's REST API under /api/
// and, when a test harness asks for it, the control API under /__control/. A WebSocket server can be
// attached to `server`.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';
import { aboutRoutes } from './routes/about.ts';
import { AgentService, DEFAULT_CLIENT_TOKEN } from './agent.ts';
import { controlRoutes } from './control.ts';
import { conversationRoutes } from './routes/conversations.ts';
import { CorsPolicy } from './cors.ts';
import { apiHostAllowed, controlHostAllowed, isLoopbackHost } from './hosts.ts';
import { bearerToken, HttpError, MSG, readBody, sendError, sendJson, sendJsonText, sendReply } from './http.ts';
import { makeContext, matchRoute, methodNotAllowed, type Route } from './router.ts';
import { authRoutes } from './routes/auth.ts';
import { releaseRoutes } from './routes/releases.ts';
import { presenceRoutes } from './routes/presence.ts';
import { previewFileRoutes } from './routes/preview-files.ts';
import { productivityRoutes } from './routes/productivity.ts';
import { userRoutes } from './routes/user.ts';
import { knowledgeRoutes } from './routes/knowledge.ts';
import { payRoutes, servePayContent } from './routes/pay.ts';
import { meetingRoutes } from './routes/meetings.ts';
import { serveWorkContent } from './works.ts';
import { workRoutes } from './routes/works.ts';
import { workspaceRoutes } from './routes/workspaces.ts';
import { resetToSeed } from './seed.ts';
import { usageRoutes } from './routes/usage.ts';
import { connectorRoutes } from './routes/connectors.ts';
import { Store } from './store.ts';

export { DEMO_INVITE_CODES, DEMO_USER, DEMO_WORKSPACES } from './seed.ts';
export type { SeedUser } from './seed.ts';
export { Store } from './store.ts';
export { type User, type Workspace } from './accounts.ts';
export { SHELL_ORIGIN } from './cors.ts';

export { DEFAULT_CLIENT_TOKEN } from './agent.ts';
export const DEFAULT_HOST = '127.0.0.1';
export const DEFAULT_PORT = 8787;
export const DEFAULT_CONTENT_PORT = 8788;
/** Largest JSON body kept by any route without a limit of its own. */
export const JSON_BODY_LIMIT = 1024 * 1024;

export interface StandInOptions {
  /** Address to bind; loopback by default. */
  host?: string;
  /** Port to bind; 0 (the default) picks a free one. */
  port?: number;
  /** Port of the works' content server (a second origin, same address); 0 (the default) picks a free one. */
  contentPort?: number;
  /** Origins allowed besides loopback http pages and the desktop shell's `vytapp://app`. */
  origins?: readonly string[];
  /**
   * Serve the test control API under /__control/ and keep the request log it reads (default
   * false). Only on a loopback address, and only to requests whose Host is that address and port.
   */
  control?: boolean;
  /** Clock in milliseconds (captcha expiry, timestamps); Date.now by default. */
  now?: () => number;
  /** The fixed client token the agent socket accepts (default the test build's). */
  clientToken?: string;
  /** Called with one line per finished request. */
  log?: (line: string) => void;
}

export interface StandIn {
  /** Base address, e.g. "http://127.0.0.1:8787" (no trailing slash). */
  url: string;
  port: number;
  /** Origin of the works' content server, e.g. "http://127.0.0.1:8788". */
  contentUrl: string;
  contentPort: number;
  host: string;
  server: Server;
  state: Store;
  /** Routes of the REST API, for a later module to extend. */
  routes: Route[];
  close(): Promise<void>;
}

function headerRecord(req: IncomingMessage): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(req.headers)) {
    if (value !== undefined) out[key.toLowerCase()] = Array.isArray(value) ? value.join(', ') : value;
  }
  return out;
}

/**
 * Keeps idle keep-alive connections a minute rather than Node's 5 s. A client whose event loop is
 * busy longer than the server's idle limit (building a 20 MB upload on a loaded machine) sends its
 * next request on a connection the server has just closed, and gets ECONNRESET; the client's own
 * idle limit, taken from the Keep-Alive header, then ends the connection first.
 */
function keepIdleConnections(server: Server): void {
  server.keepAliveTimeout = 60_000;
}

/**
 * Every socket the server accepted, upgraded ones too, so that closing ends them all: an agent
 * socket refused after its handshake waits for the client's answer to its close frame (30 s when
 * none comes), and a page left open keeps its connections.
 */
function trackSockets(server: Server, sockets: Set<Socket>): void {
  server.on('connection', (socket: Socket) => {
    sockets.add(socket);
    socket.once('close', () => sockets.delete(socket));
  });
}

export async function createStandIn(options: StandInOptions = {}): Promise<StandIn> {
  const host = options.host ?? DEFAULT_HOST;
  // Refused before the seed writes its files, so that nothing is left behind.
  const control = options.control === true;
  if (control && !isLoopbackHost(host.toLowerCase())) {
    throw new Error(`the control routes are served on loopback only, not on ${host}`);
  }
  const store = new Store(options.now ?? Date.now);
  await resetToSeed(store);
  const cors = new CorsPolicy(options.origins ?? []);
  const apiRoutes: Route[] = [
    ...authRoutes,
    ...userRoutes,
    ...workspaceRoutes,
    ...presenceRoutes,
    ...releaseRoutes,
    ...conversationRoutes,
    ...previewFileRoutes,
    ...knowledgeRoutes,
    ...workRoutes,
    ...payRoutes,
    ...meetingRoutes,
    ...aboutRoutes,
    ...usageRoutes,
    ...connectorRoutes,
    ...productivityRoutes,
  ];
  let listening = ''; // "<address>:<port>", once bound
  const log = options.log;
  let closing = false;
  const sleepers = new Set<() => void>();

  const sleep = (ms: number) =>
    new Promise<void>((resolve) => {
      const done = () => {
        clearTimeout(timer);
        sleepers.delete(done);
        resolve();
      };
      const timer = setTimeout(done, ms);
      sleepers.add(done);
    });

  async function dispatch(
    req: IncomingMessage,
    res: ServerResponse,
    url: URL,
    routes: readonly Route[],
    isApi: boolean,
  ): Promise<void> {
    const method = req.method ?? 'GET';
    const path = url.pathname;
    const match = matchRoute(routes, method, path);
    const route = match && 'route' in match ? match.route : null;
    // Only the control routes read the log, so without them nothing is kept.
    const logEntry = (body: Buffer | null, size: number | null) => {
      if (!isApi || !control) return;
      const multipart = /^multipart\//i.test(req.headers['content-type'] ?? '');
      const entry = store.traffic.log(
        { method, path, query: Object.fromEntries(url.searchParams), headers: headerRecord(req), at: store.now() },
        multipart ? null : body,
        size,
      );
      res.once('finish', () => {
        entry.status = res.statusCode;
        entry.replySize = Number(res.getHeader('content-length') ?? 0);
      });
    };

    let body: Buffer;
    try {
      body = await readBody(req, route?.bodyLimit ?? JSON_BODY_LIMIT, route?.tooLargeMessage ?? MSG.tooLarge);
    } catch (error) {
      const declared = req.headers['content-length'];
      logEntry(null, declared !== undefined && /^\d+$/.test(declared) ? Number(declared) : null);
      if (error instanceof HttpError) sendError(res, error.status, error.message, error.headers);
      else res.destroy(); // the client went away mid-body
      return;
    }
    logEntry(body, body.length);

    if (isApi) {
      const delay = store.traffic.takeDelay(method, path);
      if (delay) {
        await sleep(delay.ms);
        if (closing) {
          res.destroy();
          return;
        }
      }
      const fail = store.traffic.takeFail(method, path);
      if (fail) {
        if (fail.rawBody !== undefined) sendJsonText(res, fail.status, fail.rawBody);
        else sendJson(res, fail.status, fail.error === undefined ? {} : { error: fail.error });
        return;
      }
    }

    if (!match) throw new HttpError(404, MSG.noRoute);
    if ('allow' in match) throw methodNotAllowed(match.allow);
    const ctx = makeContext(req, url, match.params, body, store);
    if (match.route.auth) {
      const token = bearerToken(req);
      const user = token === null ? null : store.userForToken(token);
      if (!user) throw new HttpError(401, MSG.unauthorized, { 'WWW-Authenticate': 'Bearer' });
      ctx.user = user;
    }
    sendReply(res, await match.route.handle(ctx));
  }

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const started = Date.now();
    if (log) res.on('finish', () => log(`${req.method} ${req.url} ${res.statusCode} ${Date.now() - started}ms`));
    try {
      const target = req.url ?? '';
      if (!target.startsWith('/')) throw new HttpError(400, MSG.badFormat);
      const url = new URL(`http://stand-in.invalid${target}`);
      const path = url.pathname;
      const toControl = control && path.startsWith('/__control/');
      if (!(toControl ? controlHostAllowed(req.headers.host, listening) : apiHostAllowed(req.headers.host))) {
        req.resume();
        throw new HttpError(421, MSG.wrongHost);
      }
      const allowed = cors.apply(req, res);
      if (req.method === 'OPTIONS') {
        req.resume();
        cors.answerPreflight(req, res, allowed);
        return;
      }
      if (toControl) await dispatch(req, res, url, controlRoutes, false);
      else if (path.startsWith('/api/')) await dispatch(req, res, url, apiRoutes, true);
      else {
        req.resume();
        throw new HttpError(404, MSG.noRoute);
      }
    } catch (error) {
      if (error instanceof HttpError) {
        sendError(res, error.status, error.message, error.headers);
      } else {
        console.error('[stand-in] request failed:', error);
        sendError(res, 500, MSG.internal);
      }
    }
  }

  const server = createServer((req, res) => {
    void handle(req, res);
  });
  keepIdleConnections(server);
  const sockets = new Set<Socket>();
  trackSockets(server, sockets);
  server.on('clientError', (error: NodeJS.ErrnoException, socket) => {
    if (error.code === 'ECONNRESET' || !socket.writable) {
      socket.destroy();
      return;
    }
    const body = JSON.stringify({ error: MSG.badFormat });
    socket.end(
      `HTTP/1.1 400 Bad Request\r\nContent-Type: application/json; charset=utf-8\r\n` +
        `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`,
    );
  });

  try {
    await new Promise<void>((resolve, reject) => {
      const onError = (error: Error) => reject(error);
      server.once('error', onError);
      server.listen(options.port ?? 0, host, () => {
        server.off('error', onError);
        resolve();
      });
    });
  } catch (error) {
    // The seeded knowledge files live in a folder of their own until the store is cleared.
    store.knowledge.clear();
    throw error;
  }
  const port = (server.address() as AddressInfo).port;
  const urlHost = host.includes(':') ? `[${host}]` : host;
  listening = `${urlHost}:${port}`;

  // The works' content lives on another origin, like a storage host: no token, CORS "*".
  const contentServer = createServer((req, res) => {
    if (!apiHostAllowed(req.headers.host)) {
      req.resume();
      sendError(res, 421, MSG.wrongHost);
      return;
    }
    if (servePayContent(store, req, res)) return;
    serveWorkContent(store.works, req, res);
  });
  keepIdleConnections(contentServer);
  trackSockets(contentServer, sockets);
  try {
    await new Promise<void>((resolve, reject) => {
      contentServer.once('error', reject);
      contentServer.listen(options.contentPort ?? 0, host, () => {
        contentServer.off('error', reject);
        resolve();
      });
    });
  } catch (error) {
    await new Promise<void>((resolve) => server.close(() => resolve()));
    store.knowledge.clear();
    throw error;
  }
  const contentPort = (contentServer.address() as AddressInfo).port;
  store.works.contentBase = `http://${urlHost}:${contentPort}`;
  store.shop.contentBase = store.works.contentBase;
  const agent = new AgentService(store, options.clientToken ?? DEFAULT_CLIENT_TOKEN, control);
  agent.attach(server, `http://${urlHost}:${port}`);

  return {
    url: `http://${urlHost}:${port}`,
    port,
    contentUrl: store.works.contentBase,
    contentPort,
    host,
    server,
    state: store,
    routes: apiRoutes,
    async close() {
      if (closing) return;
      closing = true;
      for (const wake of [...sleepers]) wake();
      agent.close();
      store.knowledge.clear();
      const closed = [server, contentServer].map(
        (s) => new Promise<void>((resolve) => s.close(() => resolve())),
      );
      for (const socket of sockets) socket.destroy();
      await Promise.all(closed);
    },
  };
}
