// How every call to the service is made and how it fails: bearer token,
// ApiError, sign-out on a rejected token, and the broadcast bar.
import { API_BASE_URL } from '../config';
import { useAuthStore } from '../session/authStore';
import { useUIStore } from '../ui/uiStore';
import { NETWORK_FAILED_TEXT } from '../../desktop/errorText';
import { ApiError } from './apiError';
import { parseJsonYielding, readPiecesInSlices } from './yieldingJson';

/** A 401 to a call that carried the token: the session is over. */
export const EXPIRED = '登录已过期，请重新登录';
/** Shown when a successful reply does not carry what the call needs. */
export const BAD_REPLY = '服务返回的数据无效，请稍后重试';
/** Shown when a request got no answer at all (the browser's own text goes to the console). */
export const NETWORK_FAILED = NETWORK_FAILED_TEXT;

function currentToken(): string | null {
  return useAuthStore.getState().token;
}

function signOut(): void {
  useAuthStore.getState().logout();
}

/** The service's `error` text of a reply, when the body is JSON and has one. */
function errorTextOf(parsed: unknown): string | null {
  if (typeof parsed !== 'object' || parsed === null) return null;
  const error = (parsed as { error?: unknown }).error;
  return typeof error === 'string' && error !== '' ? error : null;
}

async function readErrorText(res: Response): Promise<string | null> {
  try {
    return errorTextOf(await res.json());
  } catch {
    return null;
  }
}

/**
 * fetch, with a request that got no answer failing as an ApiError users can read; an abort stays an
 * abort. For calls that read their reply themselves (a download) rather than through `request`.
 */
export async function send(method: string, url: string, init: RequestInit): Promise<Response> {
  try {
    return await fetch(url, init);
  } catch (err) {
    if (err instanceof DOMException && err.name === 'AbortError') throw err;
    console.warn(`[api] ${method} ${url.slice(API_BASE_URL.length)} got no answer:`, err);
    throw new ApiError(0, NETWORK_FAILED);
  }
}

/**
 * The JSON body of a successful reply; a body that is not JSON (cut, empty, an HTML page) fails as
 * BAD_REPLY. The body is read and parsed in slices: read and parsed whole, a list of thousands held
 * the page for a long task.
 */
async function readJson(method: string, path: string, res: Response): Promise<unknown> {
  try {
    return await parseJsonYielding(await readPiecesInSlices(res));
  } catch (err) {
    console.warn(`[api] reply to ${method} ${path} is not JSON:`, err);
    throw new ApiError(res.status, BAD_REPLY);
  }
}

function isOk(status: number): boolean {
  return status >= 200 && status <= 299;
}

// Raised after the caller's rejection is under way; the bar is never allowed
// to break the call.
function raiseBroadcast(status: number, message: string): void {
  setTimeout(() => {
    try {
      useUIStore.getState().pushBroadcast(status, message);
    } catch {
      // ignored on purpose
    }
  }, 0);
}

/**
 * A JSON call to the service; `path` begins with /api/. With `shape`, the
 * reply passes through it, and a reply it cannot use (null) fails the call
 * with an ApiError of the reply's status, so nothing unchecked reaches a store.
 */
export async function request<T = unknown>(
  method: string,
  path: string,
  body?: unknown,
  shape?: Shape<T>,
): Promise<T> {
  const token = currentToken();
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const res = await send(method, API_BASE_URL + path, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });

  if (res.status === 401) {
    const message = (await readErrorText(res)) ?? (token ? EXPIRED : '账号或密码错误');
    if (token) signOut();
    throw new ApiError(401, message);
  }
  if (!isOk(res.status)) {
    const message = (await readErrorText(res)) ?? `请求失败 (${res.status})`;
    raiseBroadcast(res.status, message);
    throw new ApiError(res.status, message);
  }
  // Every successful reply carries JSON.
  const reply = await readJson(method, path, res);
  // A large reply's check and what the caller does with it run in a task of their own, so the
  // page can draw a frame in between.
  if (shape && mayBeLarge(res)) await nextTask();
  return checkReply(method, path, res.status, reply, shape);
}

const LARGE_REPLY_BYTES = 256 * 1024;

function mayBeLarge(res: Response): boolean {
  return Number(res.headers.get('Content-Length') ?? 0) >= LARGE_REPLY_BYTES;
}

function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** A reply's check: the value a screen may use, or null for a reply it cannot; a long one may take turns. */
export type Shape<T> = (reply: unknown) => T | null | Promise<T | null>;

async function checkReply<T>(method: string, path: string, status: number, reply: unknown, shape: Shape<T> | undefined): Promise<T> {
  if (!shape) return reply as T;
  const value = await shape(reply);
  if (value === null) {
    // The body is not logged: it may carry a token.
    console.warn(`[api] unusable reply to ${method} ${path}`);
    throw new ApiError(status, BAD_REPLY);
  }
  return value;
}

/** A multipart POST by fetch; no broadcast on failure. `shape` checks the reply as for request. */
export async function upload<T = unknown>(
  path: string,
  form: FormData,
  signal?: AbortSignal,
  shape?: Shape<T>,
): Promise<T> {
  const token = currentToken();
  const headers: Record<string, string> = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  const res = await send('POST', API_BASE_URL + path, { method: 'POST', headers, body: form, signal });

  if (res.status === 401) {
    const message = (await readErrorText(res)) ?? (token ? EXPIRED : '认证失败');
    if (token) signOut();
    throw new ApiError(401, message);
  }
  if (!isOk(res.status)) {
    throw new ApiError(res.status, (await readErrorText(res)) ?? `上传失败 (${res.status})`);
  }
  return checkReply('POST', path, res.status, await readJson('POST', path, res), shape);
}

const CANCELLED = '上传已取消';

/**
 * A multipart POST that reports the sent fraction (0..1) while the total is
 * known. Resolves with the parsed reply, or null for an empty or non-JSON body.
 */
export function uploadWithProgress<T = unknown>(
  path: string,
  form: FormData,
  onProgress?: (fraction: number) => void,
  signal?: AbortSignal,
): Promise<T | null> {
  if (signal?.aborted) return Promise.reject(new ApiError(0, CANCELLED));

  return new Promise<T | null>((resolve, reject) => {
    const token = currentToken();
    const xhr = new XMLHttpRequest();
    let settled = false;

    const onAbortSignal = () => {
      try {
        xhr.abort();
      } catch {
        // ignored: the rejection below stands either way
      }
      settle(() => reject(new ApiError(0, CANCELLED)));
    };

    function settle(finish: () => void): void {
      if (settled) return;
      settled = true;
      signal?.removeEventListener('abort', onAbortSignal);
      finish();
    }

    xhr.open('POST', API_BASE_URL + path);
    if (token) xhr.setRequestHeader('Authorization', `Bearer ${token}`);
    signal?.addEventListener('abort', onAbortSignal, { once: true });

    xhr.upload.onprogress = (e: ProgressEvent) => {
      if (e.lengthComputable && e.total > 0) onProgress?.(e.loaded / e.total);
    };

    xhr.onload = () => {
      let parsed: unknown = null;
      const text = xhr.responseText;
      if (text) {
        try {
          parsed = JSON.parse(text);
        } catch {
          parsed = null;
        }
      }
      const status = xhr.status;
      if (status === 401) {
        settle(() => {
          if (token) signOut();
          reject(new ApiError(401, errorTextOf(parsed) ?? (token ? EXPIRED : '认证失败')));
        });
      } else if (!isOk(status)) {
        settle(() => reject(new ApiError(status, errorTextOf(parsed) ?? `上传失败 (${status})`)));
      } else {
        settle(() => resolve(parsed as T | null));
      }
    };
    xhr.onerror = () => settle(() => reject(new ApiError(0, '网络错误，上传中断')));
    xhr.onabort = () => settle(() => reject(new ApiError(0, CANCELLED)));

    xhr.send(form);
  });
}
