// Helpers for the stand-in's own tests: calls with status, headers and parsed JSON; captcha answers; sign-in.
import { request } from 'node:http';
import { after, before, beforeEach } from 'node:test';
import { DEMO_USER } from './seed.ts';
import { createStandIn, type StandIn, type StandInOptions } from './server.ts';

export interface CallResult {
  status: number;
  headers: Headers;
  text: string;
  /** Parsed JSON body (undefined when the body is not JSON). */
  json: any; // eslint-disable-line @typescript-eslint/no-explicit-any
}

export interface CallOptions {
  body?: unknown;
  /** Sent exactly as given (overrides `body`). */
  rawBody?: string | Uint8Array | FormData;
  token?: string;
  headers?: Record<string, string>;
}

export async function call(base: string, method: string, path: string, options: CallOptions = {}): Promise<CallResult> {
  const headers: Record<string, string> = { ...options.headers };
  let body: RequestInit['body'];
  if (options.rawBody !== undefined) body = options.rawBody;
  else if (options.body !== undefined) {
    body = JSON.stringify(options.body);
    headers['Content-Type'] ??= 'application/json';
  }
  if (options.token !== undefined) headers['Authorization'] = `Bearer ${options.token}`;
  let res: Response;
  try {
    res = await fetch(base + path, { method, headers, ...(body !== undefined ? { body } : {}) });
  } catch (err) {
    // fetch says only "fetch failed": the socket's own error is in its cause.
    const cause = err instanceof Error && err.cause instanceof Error ? `: ${err.cause.message}` : '';
    throw new Error(`${method} ${path} failed${cause}`, { cause: err });
  }
  const text = await res.text();
  let json: unknown;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }
  return { status: res.status, headers: res.headers, text, json };
}

/** A request naming `host` in its Host header, which fetch does not let a caller set. */
export function callWithHost(base: string, method: string, path: string, host: string): Promise<{ status: number; json: any }> { // eslint-disable-line @typescript-eslint/no-explicit-any
  return new Promise((resolve, reject) => {
    const req = request(base + path, { method, headers: { Host: host } }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d: string) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, json: text ? JSON.parse(text) : undefined }));
    });
    req.on('error', reject);
    req.end();
  });
}

/** Issues a captcha through the API and reads its answer through the control API. */
export async function captcha(base: string): Promise<{ captchaId: string; code: string }> {
  const issued = await call(base, 'GET', '/api/auth/captcha');
  const answer = await call(base, 'GET', `/__control/captcha/${issued.json.captchaId}`);
  return { captchaId: issued.json.captchaId, code: answer.json.code };
}

export async function login(base: string, account: string, password: string): Promise<CallResult> {
  const { captchaId, code } = await captcha(base);
  return call(base, 'POST', '/api/auth/login/account', { body: { account, password, captchaId, captchaCode: code } });
}

/** Signs in through the real sign-in call and answers the token. */
export async function signIn(base: string, account: string = DEMO_USER.phone, password: string = DEMO_USER.password): Promise<string> {
  const res = await login(base, account, password);
  if (res.status !== 200) throw new Error(`sign-in failed: ${res.status} ${res.text}`);
  return res.json.token as string;
}

/** A valid 1 × 1 PNG. */
export const TINY_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

/**
 * A stand-in with its control routes on a free port for the tests of one file, closed after them
 * and, unless `reset` is false, reset before each. Its fields are set once the file's `before`
 * hooks have run.
 */
export function standInForTests(options: StandInOptions = {}, { reset = true } = {}): { base: string; standIn: StandIn } {
  const env = { base: '', standIn: undefined as unknown as StandIn };
  before(async () => {
    env.standIn = await createStandIn({ port: 0, control: true, ...options });
    env.base = env.standIn.url;
  });
  after(() => env.standIn.close());
  if (reset) beforeEach(() => call(env.base, 'POST', '/__control/reset').then(() => undefined));
  return env;
}
