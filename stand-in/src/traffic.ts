// What tests inject into and read from the API traffic: failure rules, delay rules, the request log.

export interface FailRule {
  method: string;
  path: string;
  status: number;
  error?: string;
  rawBody?: string;
  /** Replies left to fail; null = until cleared. */
  remaining: number | null;
}

export interface DelayRule {
  method: string;
  path: string;
  ms: number;
  remaining: number | null;
}

/**
 * One received API request as the log keeps it: a bounded summary. Headers and query are bounded
 * by the server's header size limit; a body is kept as text only up to `bodyBytes`.
 */
export interface LoggedRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string>;
  /** The body as received, when it is not multipart and at most `bodyBytes` long; else null. */
  bodyText: string | null;
  /** Bytes of body received; for a refused body what it declared, or null when it declared nothing. */
  size: number | null;
  /** Status of the reply; null while unanswered or when the connection was dropped. */
  status: number | null;
  /** Bytes of the reply body; null like `status`. */
  replySize: number | null;
  at: number;
}

export interface TrafficLimits {
  /** Newest requests kept in the log. */
  entries: number;
  /** Largest body kept as text, in bytes. */
  bodyBytes: number;
}

export const LOG_LIMITS: TrafficLimits = { entries: 1000, bodyBytes: 8 * 1024 };

function takeRule<R extends { method: string; path: string; remaining: number | null }>(
  rules: R[],
  method: string,
  path: string,
): R | null {
  const index = rules.findIndex((rule) => rule.method === method && rule.path === path);
  if (index < 0) return null;
  const rule = rules[index]!;
  if (rule.remaining !== null) {
    rule.remaining -= 1;
    if (rule.remaining <= 0) rules.splice(index, 1);
  }
  return rule;
}

export class Traffic {
  readonly failRules: FailRule[] = [];
  readonly delayRules: DelayRule[] = [];
  readonly requests: LoggedRequest[] = [];

  constructor(readonly limits: TrafficLimits = LOG_LIMITS) {}

  /** Adds a rule, replacing one for the same method and path. */
  addFail(rule: FailRule): void {
    this.removeSame(this.failRules, rule);
    this.failRules.push(rule);
  }

  addDelay(rule: DelayRule): void {
    this.removeSame(this.delayRules, rule);
    this.delayRules.push(rule);
  }

  takeFail(method: string, path: string): FailRule | null {
    return takeRule(this.failRules, method, path);
  }

  takeDelay(method: string, path: string): DelayRule | null {
    return takeRule(this.delayRules, method, path);
  }

  /** Adds a request to the log, keeping its body only when small; answers the entry kept. */
  log(entry: Omit<LoggedRequest, 'bodyText' | 'size' | 'status' | 'replySize'>, body: Buffer | null, size: number | null): LoggedRequest {
    const kept: LoggedRequest = {
      ...entry,
      bodyText: body !== null && body.length > 0 && body.length <= this.limits.bodyBytes ? body.toString('utf8') : null,
      size,
      status: null,
      replySize: null,
    };
    this.requests.push(kept);
    if (this.requests.length > this.limits.entries) this.requests.splice(0, this.requests.length - this.limits.entries);
    return kept;
  }

  clear(): void {
    this.failRules.length = 0;
    this.delayRules.length = 0;
    this.requests.length = 0;
  }

  private removeSame(rules: { method: string; path: string }[], rule: { method: string; path: string }): void {
    const index = rules.findIndex((r) => r.method === rule.method && r.path === rule.path);
    if (index >= 0) rules.splice(index, 1);
  }
}
