// Cross-origin rules: loopback pages, the desktop shell's own origin and origins named at start.
import type { IncomingMessage, ServerResponse } from 'node:http';

/** The desktop shell's page origin. */
export const SHELL_ORIGIN = 'vytapp://app';
export const ALLOWED_METHODS = 'GET, POST, PUT, PATCH, DELETE, OPTIONS';
export const ALLOWED_HEADERS = 'Content-Type, Authorization';

const LOOPBACK_ORIGIN = /^http:\/\/(127\.0\.0\.1|localhost)(:\d{1,5})?$/;

export function normalizeOrigin(origin: string): string {
  return origin.trim().replace(/\/+$/, '');
}

export class CorsPolicy {
  private readonly extra: Set<string>;

  constructor(extraOrigins: readonly string[] = []) {
    this.extra = new Set(extraOrigins.map(normalizeOrigin).filter((o) => o !== ''));
  }

  allows(origin: string): boolean {
    if (origin === SHELL_ORIGIN || this.extra.has(origin)) return true;
    const m = LOOPBACK_ORIGIN.exec(origin);
    if (!m) return false;
    return m[2] === undefined || Number(m[2].slice(1)) <= 65535;
  }

  /**
   * Sets the CORS headers of a reply: the origin reflected when allowed, nothing when foreign.
   * Answers whether the request's origin was allowed.
   */
  apply(req: IncomingMessage, res: ServerResponse): boolean {
    res.setHeader('Vary', 'Origin');
    const origin = req.headers.origin;
    if (typeof origin !== 'string' || !this.allows(origin)) return false;
    res.setHeader('Access-Control-Allow-Origin', origin);
    return true;
  }

  /** Answers a preflight (or any OPTIONS request) with 204. */
  answerPreflight(req: IncomingMessage, res: ServerResponse, allowed: boolean): void {
    if (allowed) {
      res.setHeader('Access-Control-Allow-Methods', ALLOWED_METHODS);
      res.setHeader('Access-Control-Allow-Headers', ALLOWED_HEADERS);
      res.setHeader('Access-Control-Max-Age', '600');
      if (req.headers['access-control-request-private-network'] === 'true') {
        res.setHeader('Access-Control-Allow-Private-Network', 'true');
      }
    }
    res.setHeader('Allow', ALLOWED_METHODS);
    res.writeHead(204);
    res.end();
  }
}
