import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type PresenceModule = typeof import('./presence');
type AuthModule = typeof import('./authStore');

const UA_LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';

let posts: { url: string; body: Record<string, unknown> }[];
let status: number;

/** A new page life: fresh modules, same local and session storage. */
async function newPage(): Promise<PresenceModule & AuthModule> {
  vi.resetModules();
  const auth = await import('./authStore');
  const presence = await import('./presence');
  return { ...auth, ...presence };
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(UA_LINUX);
  posts = [];
  status = 200;
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      posts.push({ url, body: JSON.parse(String(init.body)) });
      return new Response(status === 200 ? '{}' : '', { status });
    }),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('reportPresence', () => {
  it('sends nothing while signed out', async () => {
    const page = await newPage();
    await page.reportPresence();
    expect(posts).toEqual([]);
  });

  it('reports once per page life, also across sign-out and sign-in', async () => {
    const page = await newPage();
    page.useAuthStore.getState().setLogin('t', { id: 'u', name: 'n' }, []);
    await Promise.all([page.reportPresence(), page.reportPresence()]);
    page.useAuthStore.getState().logout();
    page.useAuthStore.getState().setLogin('t2', { id: 'u', name: 'n' }, []);
    await page.reportPresence();
    expect(posts).toHaveLength(1);
    expect(posts[0].url).toMatch(/\/api\/client\/presence$/);
    expect(posts[0].body).toEqual({
      version: '1.0.0',
      platform: 'linux',
      deviceId: localStorage.getItem('vyt-device-id'),
      launchId: expect.stringMatching(/^[0-9a-f-]{36}$/),
    });
    expect(sessionStorage.getItem('vyt-presence-reported')).toBe('1');
  });

  it('a reload in the same window reports nothing; a restart reports again with the same device id', async () => {
    let page = await newPage();
    page.useAuthStore.getState().setLogin('t', { id: 'u', name: 'n' }, []);
    await page.reportPresence();

    page = await newPage();
    page.useAuthStore.getState().setLogin('t', { id: 'u', name: 'n' }, []);
    await page.reportPresence();
    expect(posts).toHaveLength(1);

    sessionStorage.clear();
    page = await newPage();
    page.useAuthStore.getState().setLogin('t', { id: 'u', name: 'n' }, []);
    await page.reportPresence();
    expect(posts).toHaveLength(2);
    expect(posts[1].body.deviceId).toBe(posts[0].body.deviceId);
    expect(posts[1].body.launchId).not.toBe(posts[0].body.launchId);
  });

  it('a failed report is tried again next time', async () => {
    const page = await newPage();
    page.useAuthStore.getState().setLogin('t', { id: 'u', name: 'n' }, []);
    status = 503;
    await expect(page.reportPresence()).resolves.toBeUndefined();
    expect(sessionStorage.getItem('vyt-presence-reported')).toBeNull();
    status = 200;
    await page.reportPresence();
    expect(posts).toHaveLength(2);
    expect(sessionStorage.getItem('vyt-presence-reported')).toBe('1');
  });

  it('reports even when session storage fails', async () => {
    const original = Storage.prototype.getItem;
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(function (this: Storage, key: string) {
      if (this === sessionStorage) throw new Error('blocked');
      return original.call(this, key);
    });
    const page = await newPage();
    page.useAuthStore.getState().setLogin('t', { id: 'u', name: 'n' }, []);
    await page.reportPresence();
    await page.reportPresence();
    expect(posts).toHaveLength(1);
  });
});

describe('getDeviceId', () => {
  it('keeps an existing id, creates and stores one otherwise, and answers "" when storage fails', async () => {
    const { getDeviceId } = await newPage();
    localStorage.setItem('vyt-device-id', 'dev-42');
    expect(getDeviceId()).toBe('dev-42');
    localStorage.clear();
    const created = getDeviceId();
    expect(created).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4/);
    expect(localStorage.getItem('vyt-device-id')).toBe(created);
    expect(getDeviceId()).toBe(created);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(getDeviceId()).toBe('');
  });
});

describe('detectPlatform', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'macos'],
    [UA_LINUX, 'linux'],
    ['Mozilla/5.0 (linux) jsdom', 'unknown'],
    ['', 'unknown'],
  ])('%s → %s', async (ua, expected) => {
    const { detectPlatform } = await newPage();
    expect(detectPlatform(ua)).toBe(expected);
  });
});
