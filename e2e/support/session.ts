import type { BrowserContext, Page } from 'playwright-core';
import type { StandInControl } from './standIn.ts';

export const DEMO = { account: '13800000000', password: 'Demo@2026', name: '演示用户' };

export interface LoginReply { token: string; user: Record<string, unknown>; workspaces: { id: string; name: string }[] }

/** Signs in through the service's own API, as another device of the user would. */
export async function apiSignIn(service: StandInControl, account = DEMO.account, password = DEMO.password): Promise<LoginReply> {
  const captcha = await (await fetch(`${service.url}/api/auth/captcha`)).json() as { captchaId: string };
  const { code } = await (await fetch(`${service.url}/__control/captcha/${captcha.captchaId}`)).json() as { code: string };
  const res = await fetch(`${service.url}/api/auth/login/account`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ account, password, captchaId: captcha.captchaId, captchaCode: code }),
  });
  if (!res.ok) throw new Error(`sign-in failed: ${res.status}`);
  return (await res.json()) as LoginReply;
}

/** Puts a stored session into the profile before the app loads, as a previous run would have left it. */
export async function storeSession(context: BrowserContext, reply: LoginReply, workspaceId: string | null, loginAt = Date.now()) {
  const record = JSON.stringify({
    state: { token: reply.token, user: reply.user, workspaces: reply.workspaces, currentWorkspaceId: workspaceId, loginAt },
    version: 0,
  });
  await context.addInitScript(([key, value]) => {
    if (!sessionStorage.getItem('e2e-seeded')) {
      localStorage.setItem(key, value);
      sessionStorage.setItem('e2e-seeded', '1');
    }
  }, ['nestwise-auth', record]);
}

/** Opens the sign-in page and waits until its captcha has been fetched. */
export async function openSignIn(page: Page, app: string, path = '/login') {
  const captcha = page.waitForResponse((r) => r.url().endsWith('/api/auth/captcha') && r.ok());
  await page.goto(app + path);
  await captcha;
  await page.locator('.login-captcha-img img').waitFor();
}

export async function currentCaptcha(service: StandInControl) {
  return (await service.latestCaptcha()).code;
}

/** Fills the sign-in form with the captcha the page shows now and submits it. */
export async function submitSignIn(page: Page, service: StandInControl, account: string, password: string, opts: { remember?: boolean } = {}) {
  await page.getByPlaceholder('请输入账号').fill(account);
  await page.getByPlaceholder('请输入密码').fill(password);
  await page.getByPlaceholder('请输入验证码').fill(await currentCaptcha(service));
  if (opts.remember !== undefined) {
    const box = page.locator('.auth-remember input[type=checkbox]');
    if ((await box.isChecked()) !== opts.remember) await page.locator('.auth-remember').click();
  }
  await page.getByRole('button', { name: '登录', exact: true }).click();
}
