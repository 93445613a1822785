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

export interface LoggedRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string>;
  body: unknown;
  at: number;
}

const LOG_LIMIT = 2000;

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

  log(entry: LoggedRequest): void {
    this.requests.push(entry);
    if (this.requests.length > LOG_LIMIT) this.requests.splice(0, this.requests.length - LOG_LIMIT);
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
