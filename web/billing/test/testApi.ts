// For the billing tests: a stand-in for fetch that answers the service's paths from a route
// function and records the calls, and a record of the toasts shown.
import { vi } from 'vitest';
import { API_BASE_URL } from '../../core/config';
import { subscribeToasts, type Toast } from '../../core/notices/toast';

export interface ApiCall {
  method: string;
  path: string;
  body: unknown;
}

export type Answer = { status?: number; body: unknown } | undefined;

export function serveApi(route: (path: string, method: string, body: unknown) => Answer | Promise<Answer>): ApiCall[] {
  const calls: ApiCall[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: string, init: RequestInit = {}) => {
      const path = String(input).slice(API_BASE_URL.length);
      const method = init.method ?? 'GET';
      const body = init.body ? JSON.parse(String(init.body)) : undefined;
      calls.push({ method, path, body });
      const answer = (await route(path, method, body)) ?? { body: {} };
      return new Response(JSON.stringify(answer.body), { status: answer.status ?? 200 });
    }),
  );
  return calls;
}

/** Every toast shown from now on, by kind and text. */
export function recordToasts(): { shown: { type: string; message: string }[]; stop: () => void } {
  const shown: { type: string; message: string }[] = [];
  const seen = new Set<number>();
  const stop = subscribeToasts((list: Toast[]) => {
    for (const t of list) {
      if (seen.has(t.id)) continue;
      seen.add(t.id);
      shown.push({ type: t.type, message: t.message });
    }
  });
  return { shown, stop };
}
