// Reply and request-body helpers shared by every route: JSON replies, raw bytes, bounded body reading.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { boundaryOf, MultipartError, parseMultipart, type Part } from './multipart.ts';

export const JSON_CONTENT_TYPE = 'application/json; charset=utf-8';

/** A failure that becomes the reply `{"error": message}` with `status`. */
export class HttpError extends Error {
  readonly status: number;
  readonly headers: Record<string, string>;
  constructor(status: number, message: string, headers: Record<string, string> = {}) {
    super(message);
    this.name = 'HttpError';
    this.status = status;
    this.headers = headers;
  }
}

export const MSG = {
  badFormat: '请求格式错误',
  badParam: '请求参数错误',
  unauthorized: '登录已过期，请重新登录',
  noRoute: '接口不存在',
  badMethod: '不支持的请求方法',
  tooLarge: '请求内容过大',
  internal: '服务器内部错误',
  wrongHost: '请求的主机名不被接受',
} as const;

/** What a route answers: a JSON value, raw bytes of a file, or an answer it writes itself (over time). */
export type Reply =
  | { status: number; json: unknown; headers?: Record<string, string> }
  | { status: number; bytes: Buffer; contentType: string; headers?: Record<string, string> }
  | { status: number; stream: (res: ServerResponse) => void };

export function ok(json: unknown, status = 200): Reply {
  return { status, json };
}

function writable(res: ServerResponse): boolean {
  return !res.headersSent && !res.writableEnded && !res.destroyed;
}

/** The token of an `Authorization: Bearer <token>` header, else null. */
export function bearerToken(req: IncomingMessage): string | null {
  const header = req.headers.authorization;
  if (typeof header !== 'string') return null;
  const m = /^Bearer +([^\s]+) *$/i.exec(header);
  return m ? m[1]! : null;
}

/** Sends `text` as a JSON reply body exactly as given. */
export function sendJsonText(
  res: ServerResponse,
  status: number,
  text: string,
  headers: Record<string, string> = {},
): void {
  if (!writable(res)) return;
  const data = Buffer.from(text, 'utf8');
  res.writeHead(status, {
    ...headers,
    'Content-Type': JSON_CONTENT_TYPE,
    'Content-Length': String(data.length),
    'Cache-Control': 'no-store',
    'X-Content-Type-Options': 'nosniff',
  });
  res.end(data);
}

export function sendJson(res: ServerResponse, status: number, value: unknown, headers: Record<string, string> = {}): void {
  sendJsonText(res, status, JSON.stringify(value), headers);
}

export function sendError(res: ServerResponse, status: number, message: string, headers: Record<string, string> = {}): void {
  sendJson(res, status, { error: message }, headers);
}

export function sendReply(res: ServerResponse, reply: Reply): void {
  if ('stream' in reply) {
    if (writable(res)) reply.stream(res);
    return;
  }
  if ('bytes' in reply) {
    if (!writable(res)) return;
    res.writeHead(reply.status, {
      ...reply.headers,
      'Content-Type': reply.contentType,
      'Content-Length': String(reply.bytes.length),
      'X-Content-Type-Options': 'nosniff',
    });
    res.end(reply.bytes);
    return;
  }
  sendJson(res, reply.status, reply.json, reply.headers);
}

/**
 * Reads the whole request body, refusing (413 with `tooLargeMessage`) a declared or actual length
 * above `limit`: past the limit nothing more is kept. The rest is drained rather than cut off, so
 * that a client still sending gets the reply instead of a broken pipe.
 */
export function readBody(req: IncomingMessage, limit: number, tooLargeMessage: string): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const tooLarge = () => new HttpError(413, tooLargeMessage);
    const declared = req.headers['content-length'];
    if (declared !== undefined) {
      const length = Number(declared);
      if (!/^\d+$/.test(declared)) {
        reject(new HttpError(400, MSG.badFormat, { Connection: 'close' }));
        return;
      }
      if (length > limit) {
        req.resume();
        reject(tooLarge());
        return;
      }
    }
    const chunks: Buffer[] = [];
    let size = 0;
    let settled = false;
    const finish = (error: Error | null) => {
      if (settled) return;
      settled = true;
      req.off('data', onData);
      req.off('end', onEnd);
      req.off('error', onError);
      req.off('close', onClose);
      if (error) {
        req.resume(); // discard the rest instead of keeping it
        reject(error);
      } else {
        resolve(Buffer.concat(chunks, size));
      }
    };
    const onData = (chunk: Buffer) => {
      size += chunk.length;
      if (size > limit) {
        chunks.length = 0;
        finish(tooLarge());
        return;
      }
      chunks.push(chunk);
    };
    const onEnd = () => finish(null);
    const onError = (error: Error) => finish(error);
    const onClose = () => finish(new Error('request closed before its body ended'));
    req.on('data', onData);
    req.on('end', onEnd);
    req.on('error', onError);
    req.on('close', onClose);
  });
}

/** Parses a body as a JSON object (not an array or a scalar), else 400 "请求格式错误". */
export function parseJsonObject(body: Buffer): Record<string, unknown> {
  let value: unknown;
  try {
    value = JSON.parse(body.toString('utf8'));
  } catch {
    throw new HttpError(400, MSG.badFormat);
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new HttpError(400, MSG.badFormat);
  }
  return value as Record<string, unknown>;
}

/** The parts of a multipart/form-data request body; anything else is refused as a bad format. */
export function formParts(contentType: string | undefined, body: Buffer): Part[] {
  const boundary = boundaryOf(contentType);
  if (!boundary) throw new HttpError(400, MSG.badFormat);
  try {
    return parseMultipart(body, boundary);
  } catch (error) {
    if (error instanceof MultipartError) throw new HttpError(400, MSG.badFormat);
    throw error;
  }
}
