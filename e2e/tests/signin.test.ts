import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useEnv } from '../support/env.ts';
import { DEMO, apiSignIn, openSignIn, storeSession, submitSignIn, currentCaptcha } from '../support/session.ts';
import { chatShown } from '../support/chat.ts';

const env = useEnv();

const errorLine = (page: import('playwright-core').Page) => page.locator('.login-error');
/** Where 登录 sits in the layout (its hover lift aside). */
const buttonTop = (page: import('playwright-core').Page) =>
  page.getByRole('button', { name: '登录', exact: true }).evaluate((el) => Math.round(el.getBoundingClientRect().top - new DOMMatrixReadOnly(getComputedStyle(el).transform).m42));

describe('sign-in', () => {
  test('empty fields are refused on the page without asking the service', async () => {
    const { page } = await env.newPage();
    await openSignIn(page, env.app);
    await page.getByRole('button', { name: '登录', exact: true }).click();
    await errorLine(page).getByText('请填写账号和密码').waitFor();

    await page.getByPlaceholder('请输入账号').fill('   ');
    await page.getByPlaceholder('请输入密码').fill('x');
    await page.getByRole('button', { name: '登录', exact: true }).click();
    await errorLine(page).getByText('请填写账号和密码').waitFor();

    await page.getByPlaceholder('请输入账号').fill(DEMO.account);
    await page.getByRole('button', { name: '登录', exact: true }).click();
    await errorLine(page).getByText('请填写验证码').waitFor();

    // Typing hides the error line but keeps its room until the form is sent again: 登录 stays
    // under the pointer.
    const button = page.getByRole('button', { name: '登录', exact: true });
    const shownAt = await buttonTop(page);
    await page.getByPlaceholder('请输入验证码').pressSequentially('ab');
    await errorLine(page).waitFor({ state: 'hidden' });
    assert.equal(await page.getByRole('alert').count(), 0, 'the hidden line is no alert');
    assert.equal(await buttonTop(page), shownAt);
    await page.getByText('记住密码').click();
    assert.equal(await buttonTop(page), shownAt);
    assert.equal((await env.service.requests('/api/auth/login/account')).length, 0);
    // Sent again, the next failure shows.
    await page.getByPlaceholder('请输入账号').fill('');
    await button.click();
    await page.getByRole('alert').getByText('请填写账号和密码').waitFor();
  });

  test('a wrong password shows the service text, costs the captcha and keeps the user out', async () => {
    const { page } = await env.newPage();
    await openSignIn(page, env.app);
    const first = await currentCaptcha(env.service);
    const refetch = page.waitForResponse((r) => r.url().endsWith('/api/auth/captcha'));
    await submitSignIn(page, env.service, DEMO.account, 'wrong-Pass1!');
    await errorLine(page).getByText('账号或密码错误').waitFor();
    await refetch;
    assert.notEqual(await currentCaptcha(env.service), first);
    assert.equal(await page.getByPlaceholder('请输入验证码').inputValue(), '');
    assert.equal(new URL(page.url()).pathname, '/login');
    // Typing the new captcha leaves 登录 where it was.
    const shownAt = await buttonTop(page);
    await page.getByPlaceholder('请输入验证码').pressSequentially('x');
    await errorLine(page).waitFor({ state: 'hidden' });
    assert.equal(await buttonTop(page), shownAt);
    // no banner for a failed sign-in, and no session stored
    const stored = await page.evaluate(() => localStorage.getItem('nestwise-auth'));
    assert.ok(!stored || JSON.parse(stored).state.token === null);
  });

  test('signs in with account, password and captcha, picks a workspace and reaches the chat; a reload keeps the session', async () => {
    const { page } = await env.newPage();
    await openSignIn(page, env.app);
    // blanks around the account are trimmed; the password goes as typed
    await submitSignIn(page, env.service, `  ${DEMO.account} `, DEMO.password);
    await page.waitForURL('**/workspace');
    const [login] = await env.service.requests('/api/auth/login/account');
    assert.equal((login.body as { account: string }).account, DEMO.account);

    await page.getByText('选择工作空间').waitFor();
    await page.getByText(DEMO.name).waitFor();
    // the first workspace is preselected; choose the second
    await page.locator('.workspace-card.selected').getByText('默认工作空间').waitFor();
    await page.locator('.workspace-card').filter({ hasText: '产品研发' }).click();
    await page.locator('.workspace-card.selected').getByText('产品研发').waitFor();
    await page.getByRole('button', { name: '进入空间' }).click();
    await page.waitForURL('**/chat');

    await page.reload();
    await page.waitForURL('**/chat');
    const stored = JSON.parse((await page.evaluate(() => localStorage.getItem('nestwise-auth')))!);
    assert.deepEqual(Object.keys(stored), ['state', 'version']);
    assert.deepEqual(Object.keys(stored.state), ['token', 'user', 'workspaces', 'currentWorkspaceId', 'loginAt']);
    assert.equal(stored.state.workspaces.find((w: { id: string }) => w.id === stored.state.currentWorkspaceId).name, '产品研发');

    // the presence report went once, with the token, and a reload sends no second one
    const presence = await env.service.requests('/api/client/presence');
    assert.equal(presence.length, 1);
    assert.equal(presence[0].headers.authorization, `Bearer ${stored.state.token}`);
  });

  test('a remembered password survives a reload encrypted, and a failed sign-in forgets it', async () => {
    const { page } = await env.newPage();
    await openSignIn(page, env.app);
    await submitSignIn(page, env.service, DEMO.account, DEMO.password, { remember: true });
    await page.waitForURL('**/workspace');
    const stored = await page.evaluate(() => ({ ...localStorage }));
    assert.equal(stored.vyt_login_account, DEMO.account);
    assert.equal(stored.vyt_login_remember_pwd, '1');
    assert.ok(stored.vyt_login_pwd && !stored.vyt_login_pwd.includes(DEMO.password));
    assert.ok(!atob(stored.vyt_login_pwd).includes(DEMO.password), 'the stored password is not plain or Base64 text');

    await page.getByRole('button', { name: '退出登录' }).click();
    await page.waitForURL('**/login');
    await openSignIn(page, env.app);
    await page.waitForFunction(() => (document.querySelector('input[placeholder="请输入密码"]') as HTMLInputElement)?.value !== '');
    assert.equal(await page.getByPlaceholder('请输入账号').inputValue(), DEMO.account);
    assert.equal(await page.getByPlaceholder('请输入密码').inputValue(), DEMO.password);

    // a failure clears the remembered password at once, whatever the cause
    await page.getByPlaceholder('请输入验证码').fill('zzzz');
    await page.getByRole('button', { name: '登录', exact: true }).click();
    await errorLine(page).waitFor();
    const after = await page.evaluate(() => ({ ...localStorage }));
    assert.equal(after.vyt_login_pwd, undefined);
    assert.equal(after.vyt_login_remember_pwd, undefined);
  });

  test('a garbled remembered password is dropped and the field stays empty', async () => {
    const { context, page } = await env.newPage();
    await context.addInitScript(() => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('vyt_login_account', '13800000000');
        localStorage.setItem('vyt_login_remember_pwd', '1');
        localStorage.setItem('vyt_login_pwd', '%%% not base64 %%%');
        sessionStorage.setItem('seeded', '1');
      }
    });
    await openSignIn(page, env.app);
    await page.waitForFunction(() => localStorage.getItem('vyt_login_pwd') === null);
    assert.equal(await page.getByPlaceholder('请输入密码').inputValue(), '');
    assert.equal(await page.getByPlaceholder('请输入账号').inputValue(), DEMO.account);
  });
});

describe('a signed-in user on the sign-in page', () => {
  test('passes through to the next screen without a request of the sign-in page', async () => {
    const { context, page } = await env.newPage();
    const reply = await apiSignIn(env.service);
    await storeSession(context, reply, reply.workspaces[0].id);
    await env.service.clearRequests(); // the sign-in above fetched a captcha of its own
    const issued: string[] = [];
    page.on('request', (r) => issued.push(new URL(r.url()).pathname));

    await page.goto(env.app + '/login');
    await page.waitForURL('**/chat');
    await chatShown(page);

    // A barrier: the page sends one more request now. Anything the sign-in page
    // sent on its way through was issued before it, and reached the service before it.
    const barrier = '/api/user/me';
    const seen = page.waitForRequest((r) => new URL(r.url()).pathname === barrier);
    await page.evaluate((url) => fetch(url).catch(() => null), env.service.url + barrier);
    await seen;
    const deadline = Date.now() + 10_000;
    while ((await env.service.requests(barrier)).length === 0) {
      assert.ok(Date.now() < deadline, 'the barrier request never reached the service');
      await new Promise((r) => setTimeout(r, 20));
    }

    assert.deepEqual(issued.filter((p) => p.startsWith('/api/auth/')), []);
    assert.deepEqual(await env.service.requests('/api/auth/captcha'), []);
    assert.equal(new URL(page.url()).pathname, '/chat');
  });
});
