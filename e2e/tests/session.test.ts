import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useEnv } from '../support/env.ts';
import { apiSignIn, openSignIn, storeSession, submitSignIn, DEMO } from '../support/session.ts';
import { signOutFromChat } from '../support/chat.ts';

const env = useEnv();

const HOUR = 3_600_000;
const path = (page: import('playwright-core').Page) => new URL(page.url()).pathname;

describe('session lifetime', () => {
  test('a session counts 48 hours from sign-in by the page clock', async () => {
    const { page } = await env.newPage();
    const t0 = new Date('2026-03-02T08:00:00Z').getTime();
    await page.clock.install({ time: t0 });
    await openSignIn(page, env.app);
    await submitSignIn(page, env.service, DEMO.account, DEMO.password);
    await page.waitForURL('**/workspace');
    await page.getByRole('button', { name: '进入空间' }).click();
    await page.waitForURL('**/chat');
    // The page's clock runs on from t0 in real time, so sign-in is stamped some seconds after it
    // (more on a busy machine): the two moments are taken from the stamp the page stored, a minute
    // either side of the 48 hours.
    const signedInAt = JSON.parse((await page.evaluate(() => localStorage.getItem('nestwise-auth')))!).state.loginAt as number;
    assert.ok(signedInAt >= t0 && signedInAt < t0 + HOUR, `sign-in stamped by the page clock (${signedInAt - t0} ms after t0)`);

    await page.clock.setSystemTime(signedInAt + 48 * HOUR - 60_000);
    await page.reload();
    await page.waitForURL('**/chat');
    assert.notEqual(JSON.parse((await page.evaluate(() => localStorage.getItem('nestwise-auth')))!).state.token, null);

    await page.clock.setSystemTime(signedInAt + 48 * HOUR + 60_000);
    await page.reload();
    await page.waitForURL('**/login');
    const stored = JSON.parse((await page.evaluate(() => localStorage.getItem('nestwise-auth')))!);
    assert.equal(stored.state.token, null);
    assert.deepEqual(stored.state.workspaces, []);
  });

  test('a stored record that is not JSON starts at the sign-in page', async () => {
    const { context, page } = await env.newPage();
    await context.addInitScript(() => {
      if (!sessionStorage.getItem('seeded')) { localStorage.setItem('nestwise-auth', '{"state": broken'); sessionStorage.setItem('seeded', '1'); }
    });
    await page.goto(env.app + '/chat');
    await page.waitForURL('**/login');
    await page.getByPlaceholder('请输入账号').waitFor();
  });

  test('unknown paths go where the session allows', async () => {
    const { context, page } = await env.newPage();
    await page.goto(env.app + '/somewhere/else');
    await page.waitForURL('**/login');

    // a signed-in user without a workspace goes to the workspace page
    const reply = await apiSignIn(env.service);
    await storeSession(context, reply, null);
    const second = await context.newPage();
    await second.goto(env.app + '/nowhere');
    await second.waitForURL('**/workspace');
  });

  test('the service rejecting the token signs the user out', async () => {
    const { context, page } = await env.newPage();
    const reply = await apiSignIn(env.service);
    await storeSession(context, reply, reply.workspaces[0].id);
    await env.service.revoke(reply.token);
    await page.goto(env.app + '/chat');
    await page.waitForURL('**/login');
    // a 401 raises no banner
    assert.equal(await page.locator('text=登录已过期').count(), 0);
  });
});

describe('broadcasts', () => {
  test('a service error with a known code shows its banner in the chat column until closed', async () => {
    const { context, page } = await env.newPage();
    const reply = await apiSignIn(env.service);
    await storeSession(context, reply, reply.workspaces[0].id);
    await env.service.fail({ method: 'POST', path: '/api/client/presence', status: 500, error: '服务维护中，请稍后' });
    await page.goto(env.app + '/chat');
    const banner = page.locator('[data-broadcast-code="500"]');
    await banner.getByText('服务器开小差了').waitFor();
    await banner.getByText('服务维护中，请稍后').waitFor();
    await banner.getByTitle('关闭').click();
    await banner.waitFor({ state: 'detached' });
    assert.equal(path(page), '/chat');
  });

  test('452 keeps its banner with 去充值 and no close button; an unknown code shows nothing', async () => {
    const { context, page } = await env.newPage();
    const reply = await apiSignIn(env.service);
    await storeSession(context, reply, reply.workspaces[0].id);
    await env.service.fail({ method: 'POST', path: '/api/client/presence', status: 452, rawBody: '' });
    await page.goto(env.app + '/chat');
    const banner = page.locator('[data-broadcast-code="452"]');
    await banner.getByText('积分已用完').waitFor();
    // a reply without an error text gets the client's default message
    await banner.getByText('请求失败 (452)').waitFor();
    assert.equal(await banner.getByTitle('关闭').count(), 0);
    await banner.getByRole('button', { name: '去充值' }).click();
    await banner.waitFor();

    // An unknown code shows nothing. The banner of a known code met later in the same page (the
    // next presence report, after signing out and in again without a reload) comes after the
    // unknown one had its turn.
    const { context: c2, page: p2 } = await env.newPage();
    await storeSession(c2, reply, reply.workspaces[0].id);
    await env.service.fail({ method: 'POST', path: '/api/client/presence', status: 502, error: '网关错误', times: 1 });
    const failed = p2.waitForResponse((r) => r.url().endsWith('/api/client/presence'));
    await p2.goto(env.app + '/chat');
    await failed;
    await env.service.fail({ method: 'POST', path: '/api/client/presence', status: 500, error: '服务维护中', times: 1 });
    await signOutFromChat(p2);
    await p2.waitForURL('**/login');
    await p2.locator('.login-captcha-img img').waitFor();
    await submitSignIn(p2, env.service, DEMO.account, DEMO.password);
    await p2.waitForURL('**/workspace');
    await p2.getByRole('button', { name: '进入空间' }).click();
    await p2.waitForURL('**/chat');
    await p2.locator('[data-broadcast-code="500"]').getByText('服务维护中').waitFor();
    const shown = await p2.locator('[data-broadcast-code]').evaluateAll((els) => els.map((e) => e.getAttribute('data-broadcast-code')));
    assert.deepEqual(shown, ['500']);
  });
});

describe('theme and font size', () => {
  test('stored light theme and large font apply at start', async () => {
    const { context, page } = await env.newPage();
    await context.addInitScript(() => {
      localStorage.setItem('nestwise-settings', JSON.stringify({ state: { themeMode: 'light', fontSize: 'large', autoStart: false, saveDir: '' }, version: 0 }));
    });
    await openSignIn(page, env.app);
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'light');
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--app-font-scale')), '1.15');
    assert.equal(await page.evaluate(() => localStorage.getItem('app-theme')), 'light');
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(245, 245, 245)');
    // the error line scales with the setting: 13 px × 1.15
    await page.getByRole('button', { name: '登录', exact: true }).click();
    const size = await page.locator('.login-error').evaluate((el) => parseFloat(getComputedStyle(el).fontSize));
    assert.ok(Math.abs(size - 14.95) < 0.01, `font size ${size}`);
  });

  test('the system mode follows the colour scheme while the page runs', async () => {
    const { page } = await env.newPage();
    await page.emulateMedia({ colorScheme: 'light' });
    await openSignIn(page, env.app);
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => !document.documentElement.hasAttribute('data-theme'));
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(26, 26, 46)');
  });
});
