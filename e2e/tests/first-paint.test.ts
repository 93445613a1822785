import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page, Route } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { apiSignIn, storeSession } from '../support/session.ts';
import { chatShown } from '../support/chat.ts';

const env = useEnv();

type Frame = { theme: string | null; background: string; scale: string; headingSize: string | null; formVisible: boolean };

// Installed before any of the page's own script: samples, before every frame the page paints from
// its very first, what that frame shows: the theme attribute, the page's background, the font
// scale, the sign-in heading's size and whether a sign-in field is visible.
const SAMPLER = `(() => {
  const frames = [];
  window.__frames = frames;
  const sample = () => {
    const body = document.body;
    if (body) {
      const field = document.querySelector('input#login-account');
      const heading = document.querySelector('.auth-head h1');
      frames.push({
        theme: document.documentElement.getAttribute('data-theme'),
        background: getComputedStyle(body).backgroundColor,
        scale: getComputedStyle(document.documentElement).getPropertyValue('--app-font-scale').trim(),
        headingSize: heading ? getComputedStyle(heading).fontSize : null,
        formVisible: !!field && field.getClientRects().length > 0 && getComputedStyle(field).visibility === 'visible',
      });
    }
    requestAnimationFrame(sample);
  };
  requestAnimationFrame(sample);
})();`;

const frames = (page: Page) => page.evaluate(() => (window as unknown as { __frames: Frame[] }).__frames);

/** Holds back every script of the build but the start script until `release` is called. */
async function holdAppScripts(page: Page): Promise<{ held: Promise<void>; release: () => void }> {
  let release!: () => void;
  const released = new Promise<void>((r) => (release = r));
  let noteHeld!: () => void;
  const held = new Promise<void>((r) => (noteHeld = r));
  await page.route(/\/assets\/[^/]+\.js$/, async (route: Route) => {
    if (/\/page-start-[^/]+\.js$/.test(route.request().url())) return route.continue();
    noteHeld();
    await released;
    await route.continue();
  });
  return { held, release };
}

describe('the sign-in form before any script', () => {
  test('what is typed before the application starts stays, with its caret, focus and tick', async () => {
    const { page } = await env.newPage();
    const startErrors: string[] = [];
    page.on('console', (m) => { if (m.type() === 'error' && m.text().includes('[start]')) startErrors.push(m.text()); });
    const { held, release } = await holdAppScripts(page);
    await page.goto(env.app + '/login', { waitUntil: 'commit' });
    await held;
    const account = page.getByPlaceholder('请输入账号');
    await account.waitFor({ state: 'visible' });
    // Nothing of the application has run: the captcha has not been asked for.
    assert.equal(await page.locator('.login-captcha-img img').count(), 0);
    assert.equal((await env.service.requests('/api/auth/captcha')).length, 0);

    await page.getByPlaceholder('请输入密码').fill('early-secret');
    await page.locator('.auth-remember').click();
    await account.click();
    await page.keyboard.type('early-user');
    for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowLeft');
    await page.evaluate(() => {
      (document.querySelector('input#login-account') as HTMLInputElement & { __typedBeforeStart?: boolean }).__typedBeforeStart = true;
    });

    release();
    // The application owns the form once its captcha has come.
    await page.locator('.login-captcha-img img').waitFor();
    const after = await page.evaluate(() => {
      const input = document.querySelector('input#login-account') as HTMLInputElement & { __typedBeforeStart?: boolean };
      return {
        sameNode: input.__typedBeforeStart === true,
        value: input.value,
        focused: document.activeElement === input,
        caret: [input.selectionStart, input.selectionEnd],
        password: (document.querySelector('input#login-password') as HTMLInputElement).value,
        ticked: (document.querySelector('.auth-remember input[type=checkbox]') as HTMLInputElement).checked,
      };
    });
    assert.deepEqual(after, { sameNode: true, value: 'early-user', focused: true, caret: [6, 6], password: 'early-secret', ticked: true });

    // The application holds what was typed, not only the fields: with account and password it
    // asks for the captcha next, and typing goes on where the caret was.
    await page.getByRole('button', { name: '登录', exact: true }).click();
    await page.locator('.login-error').getByText('请填写验证码').waitFor();
    await account.focus();
    await page.evaluate(() => (document.querySelector('input#login-account') as HTMLInputElement).setSelectionRange(6, 6));
    await page.keyboard.type('X');
    assert.equal(await account.inputValue(), 'early-Xuser');
    assert.deepEqual(startErrors, [], 'the application adopted the markup as it was');
  });

  for (const path of ['/', '/login', '/chat']) {
    test(`a stored session opened at ${path} reaches the chat with no frame of the sign-in form`, async () => {
      const { context, page } = await env.newPage();
      const reply = await apiSignIn(env.service);
      await storeSession(context, reply, reply.workspaces[0].id);
      await context.addInitScript(SAMPLER);
      await page.goto(env.app + path);
      await page.waitForURL('**/chat');
      await chatShown(page);
      const seen = await frames(page);
      assert.ok(seen.length > 0, 'frames were sampled');
      assert.deepEqual(seen.filter((f) => f.formVisible), [], 'no frame showed the sign-in form');
    });
  }

  test('a signed-out start shows the form in every frame once it is there, also while the application takes it over', async () => {
    const { context, page } = await env.newPage();
    await context.addInitScript(SAMPLER);
    await page.goto(env.app + '/');
    await page.waitForURL('**/login');
    await page.locator('.login-captcha-img img').waitFor();
    const seen = await frames(page);
    const first = seen.findIndex((f) => f.headingSize !== null);
    assert.ok(first >= 0, 'a frame had the sign-in heading');
    assert.deepEqual(seen.slice(first).filter((f) => !f.formVisible), [], 'the form, once there, is seen in every frame');
  });
});

describe('the stored look from the first paint', () => {
  const cases = [
    { themeMode: 'dark', system: 'light', fontSize: 'large', theme: null, scale: '1.15' },
    { themeMode: 'light', system: 'dark', fontSize: 'small', theme: 'light', scale: '0.88' },
    { themeMode: 'system', system: 'light', fontSize: 'large', theme: 'light', scale: '1.15' },
  ] as const;
  for (const c of cases) {
    test(`${c.themeMode} theme (system ${c.system}), ${c.fontSize} text`, async () => {
      const { context, page } = await env.newPage();
      await page.emulateMedia({ colorScheme: c.system });
      const record = JSON.stringify({ state: { themeMode: c.themeMode, fontSize: c.fontSize, autoStart: false, saveDir: '' }, version: 0 });
      await context.addInitScript((value) => localStorage.setItem('nestwise-settings', value), record);
      await context.addInitScript(SAMPLER);
      await page.goto(env.app + '/login');
      await page.locator('.login-captcha-img img').waitFor();
      // What the application itself applies, once started.
      const settled = await page.evaluate(() => ({
        theme: document.documentElement.getAttribute('data-theme'),
        background: getComputedStyle(document.body).backgroundColor,
        scale: getComputedStyle(document.documentElement).getPropertyValue('--app-font-scale').trim(),
        headingSize: getComputedStyle(document.querySelector('.auth-head h1')!).fontSize,
      }));
      assert.deepEqual([settled.theme, settled.scale], [c.theme, c.scale]);
      const seen = await frames(page);
      assert.ok(seen.length > 0, 'frames were sampled');
      const differing = seen.filter((f) =>
        f.theme !== settled.theme || f.background !== settled.background || f.scale !== settled.scale
        || (f.headingSize !== null && f.headingSize !== settled.headingSize));
      assert.deepEqual(differing, [], 'every frame from the first shows the stored look');
    });
  }
});

describe('the start script', () => {
  test('held back, it holds back no part of the page but every frame: the first frame has the stored look', async () => {
    const { context, page } = await env.newPage();
    const record = JSON.stringify({ state: { themeMode: 'light', fontSize: 'large', autoStart: false, saveDir: '' }, version: 0 });
    await context.addInitScript((value) => localStorage.setItem('nestwise-settings', value), record);
    await context.addInitScript(SAMPLER);
    let release!: () => void;
    const released = new Promise<void>((r) => (release = r));
    let noteHeld!: () => void;
    const held = new Promise<void>((r) => (noteHeld = r));
    await page.route(/\/assets\/page-start-[^/]+\.js$/, async (route: Route) => {
      noteHeld();
      await released;
      await route.continue();
    });
    await page.goto(env.app + '/login', { waitUntil: 'commit' });
    await held;
    // The whole document parsed and its style sheet applied, with the start script still out.
    await page.waitForFunction(() => document.readyState === 'interactive' && !!document.querySelector('input#login-account')
      && getComputedStyle(document.body).backgroundColor !== 'rgba(0, 0, 0, 0)', null, { timeout: 30_000 });
    // Nothing announces a frame that was not painted: a few frames' time in which none may come.
    await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
    assert.deepEqual(await frames(page), [], 'no frame before the start script ran');
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-start')), null, 'the start script had not run');
    release();
    await page.locator('.login-captcha-img img').waitFor();
    const seen = await frames(page);
    assert.ok(seen.length > 0, 'frames were sampled');
    assert.deepEqual([seen[0].theme, seen[0].scale, seen[0].formVisible], ['light', '1.15', true], 'the first frame: the stored look, the form');
  });
});
