import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useEnv } from '../support/env.ts';
import { currentCaptcha, openSignIn } from '../support/session.ts';

const env = useEnv();

const toast = (page: import('playwright-core').Page, text: string) => page.locator('#toast-root').getByText(text);

async function fillRegistration(page: import('playwright-core').Page, v: Record<string, string>) {
  const fields: [string, string][] = [
    ['请输入邀请码', v.invite], ['2-20个字符', v.name], ['11位手机号', v.phone],
    ['至少8位，含大小写/数字/符号', v.password], ['再次输入密码', v.confirm],
  ];
  for (const [placeholder, value] of fields) if (value !== undefined) await page.getByPlaceholder(placeholder).fill(value);
}

describe('registration', () => {
  test('registers with an invite code, lands on the workspace page and reaches the chat', async () => {
    const { page } = await env.newPage();
    await openSignIn(page, env.app);
    await page.getByText('邀请码注册', { exact: true }).click();
    await page.waitForURL('**/register');
    await page.getByText('创建账号').waitFor();

    await fillRegistration(page, { invite: 'welcome2026', name: ' 小林 ', phone: '12345678901', password: 'Secret#2026', confirm: 'Secret#2026' });
    // the invite code is upper-cased as typed; the phone field keeps digits only
    assert.equal(await page.getByPlaceholder('请输入邀请码').inputValue(), 'WELCOME2026');
    await page.getByPlaceholder('11位手机号').fill('139-1234-56789');
    assert.equal(await page.getByPlaceholder('11位手机号').inputValue(), '13912345678');

    await page.getByPlaceholder('11位手机号').fill('12912345678');
    await page.getByRole('button', { name: '注册并登录' }).click();
    await toast(page, '请输入正确的11位手机号').waitFor();
    assert.equal((await env.service.requests('/api/auth/register')).length, 0);

    await page.getByPlaceholder('11位手机号').fill('13912345678');
    await page.getByPlaceholder('再次输入密码').fill('Secret#2027');
    await page.getByRole('button', { name: '注册并登录' }).click();
    await toast(page, '两次输入的密码不一致').waitFor();

    await page.getByPlaceholder('再次输入密码').fill('Secret#2026');
    await page.locator('.auth-view').last().getByPlaceholder('请输入验证码').fill(await currentCaptcha(env.service));
    await page.getByRole('button', { name: '注册并登录' }).click();
    await page.waitForURL('**/workspace');
    await page.getByText('小林').waitFor();
    const [reg] = await env.service.requests('/api/auth/register');
    assert.deepEqual(
      { ...(reg.body as Record<string, string>), captchaId: undefined, captchaCode: undefined },
      { inviteCode: 'WELCOME2026', name: '小林', phone: '13912345678', password: 'Secret#2026', captchaId: undefined, captchaCode: undefined },
    );
    // the remembered sign-in is left alone by registration
    assert.equal(await page.evaluate(() => localStorage.getItem('vyt_login_account')), null);

    await page.locator('.workspace-card.selected').getByText('默认工作空间').waitFor();
    await page.getByRole('button', { name: '进入空间' }).click();
    await page.waitForURL('**/chat');
  });

  test('a used invite code gets the service text as a toast and a fresh captcha', async () => {
    const { page } = await env.newPage();
    await openSignIn(page, env.app, '/register');
    await page.getByText('创建账号').waitFor();
    await fillRegistration(page, { invite: 'NOPE0000', name: '小周', phone: '13712345678', password: 'Secret#2026', confirm: 'Secret#2026' });
    const captchaField = page.locator('.auth-view').last().getByPlaceholder('请输入验证码');
    await captchaField.fill(await currentCaptcha(env.service));
    const refetch = page.waitForResponse((r) => r.url().endsWith('/api/auth/captcha'));
    await page.getByRole('button', { name: '注册并登录' }).click();
    await toast(page, '邀请码无效或已被使用').waitFor();
    await refetch;
    assert.equal(await captchaField.inputValue(), '');
    assert.equal(new URL(page.url()).pathname, '/register');
  });
});
