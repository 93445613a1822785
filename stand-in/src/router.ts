// Route tables: method + path pattern (":name" segments) → handler, with 404 and 405 decided here.
import type { IncomingMessage } from 'node:http';
import { HttpError, MSG, parseJsonObject, type Reply } from './http.ts';
import type { JsonObject } from './rules.ts';
import type { Store } from './store.ts';
import type { UserRecord } from './accounts.ts';

export interface Context {
  req: IncomingMessage;
  url: URL;
  params: Record<string, string>;
  body: Buffer;
  store: Store;
  /** The signed-in user; set for routes with `auth`. */
  user: UserRecord | null;
  /** The body as a JSON object, else 400 "请求格式错误". */
  json(): JsonObject;
}

export interface Route {
  method: 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';
  pattern: string;
  /** Needs a valid bearer token. */
  auth?: boolean;
  /** Largest body kept, in bytes (default 1 MiB), and the 413 text past it. */
  bodyLimit?: number;
  tooLargeMessage?: string;
  handle(ctx: Context): Reply | Promise<Reply>;
}

export type Match = { route: Route; params: Record<string, string> } | { allow: string[] } | null;

function matchPattern(pattern: string, path: string): Record<string, string> | null {
  const want = pattern.split('/');
  const have = path.split('/');
  if (want.length !== have.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < want.length; i++) {
    const w = want[i]!;
    const h = have[i]!;
    if (w.startsWith(':')) {
      if (h === '') return null;
      let value: string;
      try {
        value = decodeURIComponent(h);
      } catch {
        return null;
      }
      params[w.slice(1)] = value;
    } else if (w !== h) {
      return null;
    }
  }
  return params;
}

/** Finds the route for `method` and `path` (HEAD is served as GET); `{allow}` when only the method is wrong. */
export function matchRoute(routes: readonly Route[], method: string, path: string): Match {
  const wanted = method === 'HEAD' ? 'GET' : method;
  const allow: string[] = [];
  for (const route of routes) {
    const params = matchPattern(route.pattern, path);
    if (!params) continue;
    if (route.method === wanted) return { route, params };
    allow.push(route.method);
  }
  return allow.length > 0 ? { allow } : null;
}

export function makeContext(
  req: IncomingMessage,
  url: URL,
  params: Record<string, string>,
  body: Buffer,
  store: Store,
): Context {
  let parsed: JsonObject | null = null;
  return {
    req,
    url,
    params,
    body,
    store,
    user: null,
    json() {
      parsed ??= parseJsonObject(body);
      return parsed;
    },
  };
}

export function methodNotAllowed(allow: string[]): HttpError {
  return new HttpError(405, MSG.badMethod, { Allow: [...new Set(allow)].join(', ') });
}
