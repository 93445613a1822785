// The tests of a file take one browser profile after another (support/browser.ts, SharedContext):
// what a test leaves in it must be gone when the next test takes it. Here, unlike anywhere else,
// tests depend on the one before them on purpose: the first of each pair leaves things behind and
// the second looks for them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer, type Server } from 'node:http';
import type { BrowserContext, Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';

const env = useEnv({ resetEach: false });
let elsewhere: Server;
let elsewhereUrl: string;

before(async () => {
  // An origin none of the env's servers has: only the pages that showed it tell of it.
  elsewhere = createServer((req, res) => {
    if (req.url === '/leak-route') res.writeHead(200, { 'Content-Type': 'text/plain' }).end('served');
    else res.writeHead(200, { 'Content-Type': 'text/html' }).end('<p>elsewhere</p>');
  });
  await new Promise<void>((resolve) => elsewhere.listen(0, '127.0.0.1', resolve));
  const address = elsewhere.address();
  elsewhereUrl = `http://localhost:${typeof address === 'object' && address ? address.port : 0}`;
});
after(async () => {
  await new Promise((resolve) => elsewhere.close(resolve));
});

async function leaveStorage(page: Page) {
  await page.evaluate(async () => {
    localStorage.setItem('leak', '1');
    sessionStorage.setItem('leak', '1');
    document.cookie = 'leak=1; max-age=3600; path=/';
    await new Promise((resolve, reject) => {
      const request = indexedDB.open('leak');
      request.onsuccess = () => { request.result.close(); resolve(null); };
      request.onerror = () => reject(request.error);
    });
    await (await caches.open('leak')).put('/leak', new Response('cached'));
  });
}

// What a page of the origin it shows finds of the above, and of the profile's scripts and routes.
function findings(page: Page) {
  return page.evaluate(async () => ({
    local: localStorage.getItem('leak'),
    session: sessionStorage.getItem('leak'),
    cookie: document.cookie.includes('leak='),
    databases: (await indexedDB.databases()).map((d) => d.name).filter((name) => name === 'leak'),
    caches: (await caches.keys()).filter((name) => name === 'leak'),
    script: (window as unknown as { __leak?: boolean }).__leak ?? false,
    routed: (await (await fetch('/leak-route')).text()) === 'routed',
  }));
}

const NOTHING = { local: null, session: null, cookie: false, databases: [], caches: [], script: false, routed: false };

describe('what a test leaves in its profile', () => {
  let leftContext: BrowserContext;
  let heard = 0;

  test('a test leaves storage in two origins, an init script, a route, a permission, a listener and an open page', async () => {
    const { context, page } = await env.newPage();
    leftContext = context;
    await context.addInitScript(() => { (window as unknown as { __leak: boolean }).__leak = true; });
    await context.route('**/leak-route', (route) => route.fulfill({ contentType: 'text/plain', body: 'routed' }));
    await context.grantPermissions(['clipboard-read'], { origin: env.app });
    context.on('request', () => { heard += 1; });
    await page.goto(env.app + '/login');
    await leaveStorage(page);
    const other = await context.newPage();
    await other.goto(elsewhereUrl + '/');
    await leaveStorage(other);
    // What the next test looks for is there to be found while this one runs.
    assert.deepEqual(await findings(page), { local: '1', session: '1', cookie: true, databases: ['leak'], caches: ['leak'], script: true, routed: true });
    assert.equal(await page.evaluate(async () => (await navigator.permissions.query({ name: 'clipboard-read' as PermissionName })).state), 'granted');
    assert.ok(heard > 0, 'the listener heard the requests');
  });

  test('the next test, in the same profile, finds none of it', async () => {
    const { context, page } = await env.newPage();
    assert.equal(context, leftContext, 'the profile is the one the test before used');
    assert.deepEqual(context.pages(), [page], 'only the new page is open');
    heard = 0;
    await page.goto(env.app + '/login');
    assert.deepEqual(await findings(page), NOTHING);
    assert.notEqual(await page.evaluate(async () => (await navigator.permissions.query({ name: 'clipboard-read' as PermissionName })).state), 'granted');
    await page.goto(elsewhereUrl + '/');
    assert.deepEqual(await findings(page), NOTHING);
    assert.equal(heard, 0, 'the listener of the test before heard nothing');
  });
});

describe('what the profile cannot take back', () => {
  let clockContext: BrowserContext;

  test('a test sets the page clock back', async () => {
    const { context, page } = await env.newPage();
    clockContext = context;
    await page.clock.install({ time: new Date('2001-01-01T00:00:00Z') });
    await page.goto(env.app + '/login');
    assert.ok(await page.evaluate(() => Date.now() < Date.parse('2002-01-01')), 'the clock was set back');
  });

  test('the next test gets a new profile, with the real time', async () => {
    const { context, page } = await env.newPage();
    assert.notEqual(context, clockContext);
    await page.goto(env.app + '/login');
    assert.ok(await page.evaluate(() => Date.now() > Date.parse('2026-01-01')), 'the clock runs as the machine says');
  });
});

test('a second profile in one test shares nothing with the first', async () => {
  const first = await env.newPage();
  const second = await env.newPage();
  assert.notEqual(first.context, second.context);
  await first.page.goto(env.app + '/login');
  await first.page.evaluate(() => localStorage.setItem('first', '1'));
  await second.page.goto(env.app + '/login');
  assert.equal(await second.page.evaluate(() => localStorage.getItem('first')), null);
});
