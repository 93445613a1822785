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

  /** Serves `bytes` at `/api/files/preview/<name>` (answers the file's absolute address); `auth` makes it need a live token. */
  async putFile(name: string, bytes: Uint8Array, options: { type?: string; auth?: boolean } = {}) {
    const query = new URLSearchParams();
    if (options.type !== undefined) query.set('type', options.type);
    if (options.auth) query.set('auth', '1');
    const q = query.size > 0 ? `?${query}` : '';
    const res = await fetch(`${this.url}/__control/files/${encodeURIComponent(name)}${q}`, { method: 'PUT', body: new Uint8Array(bytes) });
    if (!res.ok) throw new Error(`PUT file ${name}: ${res.status} ${await res.text()}`);
    return (await res.json()) as { ok: true; size: number; url: string };
  }
  /** The files put, with how often each was read and how many body bytes went out. */
  async files() {
    return (await this.call<{ files: PreviewFileStats[] }>('GET', '/__control/files')).files;
  }
  clearFiles() { return this.call('DELETE', '/__control/files'); }
}

export interface PreviewFileStats {
  name: string;
  type: string;
  auth: boolean;
  size: number;
  /** GET replies that started sending the body, and those that sent all of it. */
  reads: number;
  complete: number;
  /** Body bytes handed to clients over all reads. */
  sent: number;
}
