// Signs the demo user in through the sign-in form and enters the first workspace, as a user does.
import { DEMO } from '../../support/session.ts';
import type { StandInControl } from '../../support/standIn.ts';
import { waitFor, type Session } from './webdriver.ts';

/**
 * The sign-in form once the application owns it: the build paints the form into the page before
 * any script runs, and what is typed or clicked there before the application starts is not its yet.
 */
export const APP_SIGN_IN = '#root:not([data-prerendered]) input[placeholder="请输入账号"]';

export async function signInAsDemo(session: Session, service: StandInControl): Promise<void> {
  const account = await waitFor('the sign-in form', () => session.find(APP_SIGN_IN), 30000);
  await waitFor('the captcha image', () => session.find('.login-captcha-img img'));
  await session.type(account, DEMO.account);
  await session.type(await session.find('input[placeholder="请输入密码"]'), DEMO.password);
  await session.type(await session.find('input[placeholder="请输入验证码"]'), (await service.latestCaptcha()).code);
  await session.click(await session.findXPath('//button[normalize-space()="登录"]'));
  await session.click(await waitFor('the enter button', () => session.findXPath('//button[normalize-space()="进入空间" and not(@disabled)]'), 15000));
  await waitFor('the chat page', () => session.findXPath('//button[normalize-space()="新工作任务"]'), 15000);
}
