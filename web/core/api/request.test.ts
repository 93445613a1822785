import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../config';
import { useAuthStore } from '../session/authStore';
import { useUIStore } from '../ui/uiStore';
import { ApiError } from './apiError';
import { request, upload, uploadWithProgress } from './request';

const USER = { id: 'u1', name: '张三' };

function signIn(): void {
  useAuthStore.getState().setLogin('tok-1', USER, []);
}

function nextTimerTick(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

type FetchCall = { url: string; init: RequestInit };

function stubFetch(reply: () => Response | Promise<Response>): FetchCall[] {
  const calls: FetchCall[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      return reply();
    }),
  );
  return calls;
}

function refuseUnlessOk(value: unknown): { ok: true } | null {
  return typeof value === 'object' && value !== null && (value as { ok?: unknown }).ok === true ? { ok: true } : null;
}

function reply(status: number, body: string): () => Response {
  return () => new Response(body === '' ? null : body, { status });
}

beforeEach(() => {
  useAuthStore.getState().logout();
  useUIStore.setState({ broadcasts: [] });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('request', () => {
  it('sends JSON headers, the bearer token while signed in and the path verbatim', async () => {
    const calls = stubFetch(reply(200, '{"ok":true}'));
    await request('GET', '/api/user/me?x=a%20b');
    signIn();
    await request('POST', '/api/things', { a: 1 });
    expect(calls[0].url).toBe(`${API_BASE_URL}/api/user/me?x=a%20b`);
    expect(calls[0].init).toMatchObject({ method: 'GET', headers: { 'Content-Type': 'application/json' } });
    expect(calls[0].init.body).toBeUndefined();
    expect(calls[1].init).toMatchObject({
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer tok-1' },
      body: '{"a":1}',
    });
  });

  it.each([
    // name, signed in, status, body, status of the ApiError, message, signed out after, broadcast
    ['401 with token, no text', true, 401, '', 401, '登录已过期，请重新登录', true, null],
    ['401 with token, service text', true, 401, '{"error":"会话已失效"}', 401, '会话已失效', true, null],
    ['401 without token, no text', false, 401, '', 401, '账号或密码错误', false, null],
    ['401 without token, service text', false, 401, '{"error":"验证码错误"}', 401, '验证码错误', false, null],
    ['401 with an empty error text', false, 401, '{"error":""}', 401, '账号或密码错误', false, null],
    ['500 with service text', true, 500, '{"error":"数据库不可用"}', 500, '数据库不可用', false, [500, '数据库不可用']],
    ['500 with empty body', false, 500, '', 500, '请求失败 (500)', false, [500, '请求失败 (500)']],
    ['502 with an HTML page', true, 502, '<html>bad gateway</html>', 502, '请求失败 (502)', false, [502, '请求失败 (502)']],
    ['403 keeps the session', true, 403, '{"msg":"no"}', 403, '请求失败 (403)', false, [403, '请求失败 (403)']],
  ] as const)('%s', async (_name, signedIn, status, body, errStatus, message, signedOut, broadcast) => {
    if (signedIn) signIn();
    stubFetch(reply(status, body));
    const err = await request('GET', '/api/x').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(ApiError);
    expect(err).toMatchObject({ name: 'ApiError', status: errStatus, message });
    expect(useAuthStore.getState().token).toBe(signedIn && !signedOut ? 'tok-1' : null);
    await nextTimerTick();
    expect(useUIStore.getState().broadcasts).toEqual(broadcast ? [{ code: broadcast[0], message: broadcast[1] }] : []);
  });

  it.each([
    ['empty', ''],
    ['not JSON', 'plain ok'],
    ['HTML', '<html>oops</html>'],
    ['cut', '{"items":[{"id":'],
    // Large enough to be parsed in slices.
    ['large and cut', `{"items":[${'{"id":"a","name":"名称"},'.repeat(20_000)}{"id":`],
    ['large with a broken element', `{"items":[${'{"id":"a","name":"名称"},'.repeat(20_000)}{"id" "b"}]}`],
  ])('a 2xx reply with a %s body rejects with BAD_REPLY, not the parser\'s text', async (_name, body) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    stubFetch(reply(200, body));
    const err = await request('GET', '/api/x').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(ApiError);
    expect(err).toMatchObject({ status: 200, message: '服务返回的数据无效，请稍后重试' });
    await nextTimerTick();
    expect(useUIStore.getState().broadcasts).toEqual([]);
  });

  it.each([
    ['a large reply is checked in the task after its parse', '300000', true],
    ['a small reply is checked at once', '12', false],
  ])('%s', async (_name, length, later) => {
    let taskPassed = false;
    stubFetch(() => {
      setTimeout(() => (taskPassed = true), 0);
      return new Response('{"ok":true}', { status: 200, headers: { 'Content-Length': length } });
    });
    let checkedLater: boolean | undefined;
    const value = await request('GET', '/api/x', undefined, (reply) => {
      checkedLater = taskPassed;
      return refuseUnlessOk(reply);
    });
    expect(value).toEqual({ ok: true });
    expect(checkedLater).toBe(later);
  });

  it('hands a large list over whole and checked', async () => {
    const items = Array.from({ length: 20_000 }, (_, i) => ({ id: `item-${i}`, name: `名称 ${i}` }));
    stubFetch(reply(200, JSON.stringify({ items, total: items.length })));
    const value = await request('GET', '/api/x', undefined, (r) => {
      const list = (r as { items?: unknown }).items;
      return Array.isArray(list) && list.every((e) => typeof (e as { id?: unknown }).id === 'string') ? list : null;
    });
    expect(value).toEqual(items);
  });

  it('hands the broadcast over only after the rejection is under way', async () => {
    stubFetch(reply(429, '{"error":"慢一点"}'));
    let seenInCatch: unknown[] | null = null;
    await request('GET', '/api/x').catch(() => {
      seenInCatch = [...useUIStore.getState().broadcasts];
    });
    expect(seenInCatch).toEqual([]);
    await nextTimerTick();
    expect(useUIStore.getState().broadcasts).toEqual([{ code: 429, message: '慢一点' }]);
  });

  it('swallows a failing broadcast hand-over', async () => {
    const pushBroadcast = vi.fn(() => {
      throw new Error('bar broken');
    });
    useUIStore.setState({ pushBroadcast });
    try {
      stubFetch(reply(500, ''));
      await expect(request('GET', '/api/x')).rejects.toMatchObject({ status: 500 });
      await nextTimerTick();
      expect(pushBroadcast).toHaveBeenCalledWith(500, '请求失败 (500)');
    } finally {
      useUIStore.setState({ pushBroadcast: useUIStore.getInitialState().pushBroadcast });
    }
  });

  it('turns a network failure into the network text, without sign-out or broadcast; an abort stays an abort', async () => {
    signIn();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.stubGlobal('fetch', vi.fn().mockRejectedValue(new TypeError('Failed to fetch')));
    await expect(request('GET', '/api/x')).rejects.toMatchObject({ status: 0, message: '网络连接失败，请检查网络后重试' });
    const abort = new DOMException('aborted', 'AbortError');
    vi.stubGlobal('fetch', vi.fn().mockRejectedValue(abort));
    await expect(upload('/api/x', new FormData())).rejects.toBe(abort);
    await nextTimerTick();
    expect(useAuthStore.getState().token).toBe('tok-1');
    expect(useUIStore.getState().broadcasts).toEqual([]);
  });

  it.each([
    ['request', () => request('GET', '/api/x', undefined, refuseUnlessOk)],
    ['upload', () => upload('/api/x', new FormData(), undefined, refuseUnlessOk)],
  ])('%s: a reply its shape refuses fails with the reply status, keeps the session and raises no banner', async (_name, call) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    signIn();
    stubFetch(reply(201, '{"ok":"yes"}'));
    await expect(call()).rejects.toMatchObject({ name: 'ApiError', status: 201, message: '服务返回的数据无效，请稍后重试' });
    stubFetch(reply(200, '{"ok":true}'));
    await expect(call()).resolves.toEqual({ ok: true });
    await nextTimerTick();
    expect(useAuthStore.getState().token).toBe('tok-1');
    expect(useUIStore.getState().broadcasts).toEqual([]);
  });

  it('reads the token once at the start of the call', async () => {
    signIn();
    let answer!: (r: Response) => void;
    const calls = stubFetch(() => new Promise<Response>((resolve) => (answer = resolve)));
    const pending = request('GET', '/api/x').catch((e: unknown) => e);
    await Promise.resolve();
    useAuthStore.getState().logout();
    answer(new Response(null, { status: 401 }));
    expect(await pending).toMatchObject({ status: 401, message: '登录已过期，请重新登录' });
    expect((calls[0].init.headers as Record<string, string>).Authorization).toBe('Bearer tok-1');
  });
});

describe('upload', () => {
  it('posts the form with only the bearer header', async () => {
    const calls = stubFetch(reply(200, '{"avatar":"/a.png"}'));
    const form = new FormData();
    form.append('avatar', new Blob(['x']), 'a.png');
    const controller = new AbortController();
    await expect(upload('/api/user/avatar', form)).resolves.toEqual({ avatar: '/a.png' });
    signIn();
    await upload('/api/user/avatar', form, controller.signal);
    expect(calls[0].url).toBe(`${API_BASE_URL}/api/user/avatar`);
    expect(calls[0].init).toMatchObject({ method: 'POST', headers: {}, body: form });
    expect(calls[1].init).toMatchObject({ headers: { Authorization: 'Bearer tok-1' }, signal: controller.signal });
  });

  it.each([
    ['401 with token', true, 401, '', '登录已过期，请重新登录', true],
    ['401 without token', false, 401, '', '认证失败', false],
    ['401 with service text', true, 401, '{"error":"令牌无效"}', '令牌无效', true],
    ['413 with service text', true, 413, '{"error":"文件过大"}', '文件过大', false],
    ['500 with empty body', false, 500, '', '上传失败 (500)', false],
  ] as const)('%s', async (_name, signedIn, status, body, message, signedOut) => {
    if (signedIn) signIn();
    stubFetch(reply(status, body));
    const err = await upload('/api/files', new FormData()).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(ApiError);
    expect(err).toMatchObject({ status, message });
    expect(useAuthStore.getState().token).toBe(signedIn && !signedOut ? 'tok-1' : null);
    await nextTimerTick();
    expect(useUIStore.getState().broadcasts).toEqual([]);
  });

  it('a 2xx reply without JSON rejects with BAD_REPLY', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    stubFetch(reply(201, ''));
    await expect(upload('/api/files', new FormData())).rejects.toMatchObject({ status: 201, message: '服务返回的数据无效，请稍后重试' });
  });

  it('an abort rejects with the fetch failure, not an ApiError', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(
        (_url: string, init: RequestInit) =>
          new Promise((_resolve, reject) => {
            init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
          }),
      ),
    );
    const controller = new AbortController();
    const pending = upload('/api/files', new FormData(), controller.signal).catch((e: unknown) => e);
    controller.abort();
    const err = await pending;
    expect(err).not.toBeInstanceOf(ApiError);
    expect(err).toMatchObject({ name: 'AbortError' });
  });
});

class FakeXhr {
  static instances: FakeXhr[] = [];
  method = '';
  url = '';
  headers: Record<string, string> = {};
  body: unknown = undefined;
  status = 0;
  responseText = '';
  aborted = 0;
  upload: { onprogress: ((e: ProgressEvent) => void) | null } = { onprogress: null };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;

  constructor() {
    FakeXhr.instances.push(this);
  }
  open(method: string, url: string) {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: unknown) {
    this.body = body;
  }
  abort() {
    this.aborted += 1;
    this.onabort?.();
  }
  respond(status: number, text: string) {
    this.status = status;
    this.responseText = text;
    this.onload?.();
  }
  progress(loaded: number, total: number, lengthComputable = true) {
    this.upload.onprogress?.({ loaded, total, lengthComputable } as ProgressEvent);
  }
}

describe('uploadWithProgress', () => {
  beforeEach(() => {
    FakeXhr.instances = [];
    vi.stubGlobal('XMLHttpRequest', FakeXhr);
  });

  const lastXhr = () => FakeXhr.instances[FakeXhr.instances.length - 1];

  it('opens a POST with the bearer header while signed in and sends the form', async () => {
    const form = new FormData();
    const first = uploadWithProgress('/api/files/chat-upload?sessionId=c1', form);
    expect(lastXhr()).toMatchObject({ method: 'POST', url: `${API_BASE_URL}/api/files/chat-upload?sessionId=c1`, headers: {}, body: form });
    lastXhr().respond(200, '{"serverPath":"/f/1"}');
    await expect(first).resolves.toEqual({ serverPath: '/f/1' });
    signIn();
    const second = uploadWithProgress('/api/files', form);
    expect(lastXhr().headers).toEqual({ Authorization: 'Bearer tok-1' });
    lastXhr().respond(200, '{}');
    await second;
  });

  it.each([
    ['200 JSON', false, 200, '{"size":3}', { value: { size: 3 } }],
    ['200 empty', false, 200, '', { value: null }],
    ['200 not JSON', false, 200, 'done', { value: null }],
    ['401 with token', true, 401, '', { status: 401, message: '登录已过期，请重新登录', signedOut: true }],
    ['401 without token', false, 401, '', { status: 401, message: '认证失败' }],
    ['401 with service text', true, 401, '{"error":"令牌无效"}', { status: 401, message: '令牌无效', signedOut: true }],
    ['404 with service text', true, 404, '{"error":"会话不存在"}', { status: 404, message: '会话不存在' }],
    ['500 unparsable', false, 500, '<html>', { status: 500, message: '上传失败 (500)' }],
  ] as const)('%s', async (_name, signedIn, status, body, expected) => {
    if (signedIn) signIn();
    const pending = uploadWithProgress('/api/files', new FormData()).then(
      (value) => ({ value }),
      (err: unknown) => ({ err }),
    );
    lastXhr().respond(status, body);
    const outcome = await pending;
    if ('value' in expected) {
      expect(outcome).toEqual({ value: expected.value });
    } else {
      const err = (outcome as { err: unknown }).err;
      expect(err).toBeInstanceOf(ApiError);
      expect(err).toMatchObject({ status: expected.status, message: expected.message });
      const signedOut = 'signedOut' in expected && expected.signedOut;
      expect(useAuthStore.getState().token).toBe(signedIn && !signedOut ? 'tok-1' : null);
    }
    await nextTimerTick();
    expect(useUIStore.getState().broadcasts).toEqual([]);
  });

  it('a network error rejects with status 0', async () => {
    const pending = uploadWithProgress('/api/files', new FormData());
    lastXhr().onerror?.();
    await expect(pending).rejects.toMatchObject({ name: 'ApiError', status: 0, message: '网络错误，上传中断' });
  });

  it('reports the fraction only while the total is known', async () => {
    const seen: number[] = [];
    const pending = uploadWithProgress('/api/files', new FormData(), (f) => seen.push(f));
    const xhr = lastXhr();
    xhr.progress(25, 100);
    xhr.progress(50, 0, true);
    xhr.progress(60, 0, false);
    xhr.progress(100, 100);
    xhr.respond(200, '{}');
    await pending;
    expect(seen).toEqual([0.25, 1]);
  });

  it('a signal aborted before the start rejects at once and opens nothing', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(uploadWithProgress('/api/files', new FormData(), undefined, controller.signal)).rejects.toMatchObject({
      status: 0,
      message: '上传已取消',
    });
    expect(FakeXhr.instances).toHaveLength(0);
  });

  it('aborting mid-upload rejects once, aborts the request and ignores a late reply', async () => {
    signIn();
    const controller = new AbortController();
    const remove = vi.spyOn(controller.signal, 'removeEventListener');
    const outcomes: unknown[] = [];
    const pending = uploadWithProgress('/api/files', new FormData(), undefined, controller.signal).then(
      (v) => outcomes.push(['resolved', v]),
      (e: unknown) => outcomes.push(e),
    );
    const xhr = lastXhr();
    controller.abort();
    xhr.respond(401, '');
    xhr.onerror?.();
    await pending;
    expect(xhr.aborted).toBe(1);
    expect(outcomes).toEqual([expect.objectContaining({ status: 0, message: '上传已取消' })]);
    // The late 401 belongs to a settled call: it must not sign out.
    expect(useAuthStore.getState().token).toBe('tok-1');
    expect(remove).toHaveBeenCalledWith('abort', expect.any(Function));
  });

  it('removes its abort listener once settled, so a later abort touches nothing', async () => {
    const controller = new AbortController();
    const pending = uploadWithProgress('/api/files', new FormData(), undefined, controller.signal);
    const xhr = lastXhr();
    xhr.respond(200, '{"ok":1}');
    await expect(pending).resolves.toEqual({ ok: 1 });
    controller.abort();
    expect(xhr.aborted).toBe(0);
  });
});

