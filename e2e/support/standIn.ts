// Drives the stand-in service from tests through its control routes.
export interface Captcha { captchaId: string; code: string }
export interface RecordedRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: unknown;
}

export class StandInControl {
  constructor(readonly url: string) {}

  private async call<T>(method: string, path: string, body?: unknown): Promise<T> {
    const res = await fetch(this.url + path, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
    return (await res.json()) as T;
  }

  reset() { return this.call('POST', '/__control/reset'); }
  seed(data: unknown) { return this.call<{ users: { id: string; phone: string }[] }>('POST', '/__control/seed', data); }
  latestCaptcha() { return this.call<Captcha>('GET', '/__control/captcha/latest'); }
  fail(rule: { method: string; path: string; status: number; error?: string; rawBody?: string; times?: number }) {
    return this.call('POST', '/__control/fail', rule);
  }
  clearFailures() { return this.call('DELETE', '/__control/fail'); }
  delay(rule: { method: string; path: string; ms: number; times?: number }) { return this.call('POST', '/__control/delay', rule); }
  revoke(token?: string) { return this.call('POST', '/__control/revoke', token ? { token } : {}); }
  requests(path: string) {
    return this.call<RecordedRequest[]>('GET', `/__control/requests?path=${encodeURIComponent(path)}`);
  }
  clearRequests() { return this.call('DELETE', '/__control/requests'); }
}
