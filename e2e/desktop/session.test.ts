// The web application inside the program: served from the embedded assets under the app's own
// origin, talking to the stand-in service, keeping the user signed in across restarts.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { StandIn } from '../../stand-in/src/server.ts';
import { StandInControl } from '../support/standIn.ts';
import { DEMO } from '../support/session.ts';
import { endDriven, IDENTIFIER, launch, launchDriven, PRODUCT, Profile, type Driven } from './support/desktop.ts';
import { startStandIn } from './support/program.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { APP_SIGN_IN } from './support/signIn.ts';

let standIn: StandIn;
let service: StandInControl;
before(async () => {
  ({ standIn, service } = await startStandIn());
});
after(async () => { await standIn.close(); });

const cleanups: (() => Promise<void> | void)[] = [];
afterEach(async () => {
  while (cleanups.length) await cleanups.pop()!();
  await service.reset();
  await service.clearRequests();
});

async function open(profile: Profile): Promise<Driven> {
  const driven = await launchDriven(profile);
  cleanups.push(() => endDriven(driven));
  return driven;
}

const path = async (s: Session) => new URL(await s.url()).pathname;

/** The session the file holds; undefined while the file is missing or being written. */
function storedSession(authFile: string): { token: string | null; currentWorkspaceId?: string | null } | undefined {
  try {
    return (JSON.parse(readFileSync(authFile, 'utf8')) as { state: { token: string | null; currentWorkspaceId?: string | null } }).state;
  } catch {
    return undefined;
  }
}

/**
 * Whether the file holds the session a restart opens the chat page with: the token and the space
 * entered. The page goes on before its writes reach the file, so a test that ends the program
 * waits for these, not for the file.
 */
function signedInFile(authFile: string): boolean {
  const state = storedSession(authFile);
  return typeof state?.token === 'string' && typeof state.currentWorkspaceId === 'string';
}

async function signIn(s: Session) {
  const account = await waitFor('the sign-in form', () => s.find(APP_SIGN_IN));
  await waitFor('the captcha image', () => s.find('.login-captcha-img img'));
  await s.type(account, DEMO.account);
  await s.type(await s.find('input[placeholder="请输入密码"]'), DEMO.password);
  await s.type(await s.find('input[placeholder="请输入验证码"]'), (await service.latestCaptcha()).code);
  await s.click(await s.findXPath('//button[normalize-space()="登录"]'));
  await waitFor('the workspace choice', async () => (await path(s)) === '/workspace', 15000);
  await s.click(await waitFor('the enter button', () => s.findXPath('//button[normalize-space()="进入空间" and not(@disabled)]')));
  await waitFor('the chat page', async () => (await path(s)) === '/chat', 15000);
}

type Frame = { path: string; form: boolean; chat: boolean; workspace: boolean };

// Run by the program before any of the page's own script: before every frame the page paints, from
// its very first, what that frame shows. A field of the sign-in form counts when it takes space on
// screen and is visible (the form painted into the page before any script is one too).
const FRAME_SAMPLER = `(() => {
  const frames = [];
  window.__frames = frames;
  window.__samplerStartedWhile = document.readyState;
  const shown = (el) => !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility === 'visible';
  const sample = () => {
    if (document.body) {
      frames.push({
        path: location.pathname,
        form: [...document.querySelectorAll('input#login-account, input[placeholder="请输入账号"], input[placeholder="请输入密码"]')].some(shown),
        chat: [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === '新工作任务' && shown(b)),
        workspace: [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === '进入空间' && shown(b)),
      });
    }
    requestAnimationFrame(sample);
  };
  requestAnimationFrame(sample);
})();`;

describe('the application in the program', () => {
  test('the sign-in page comes from the embedded assets under the application origin', async () => {
    const profile = new Profile();
    cleanups.push(() => profile.remove());
    const { session } = await open(profile);
    await waitFor('the sign-in form', () => session.find(APP_SIGN_IN));
    const url = new URL(await session.url());
    assert.equal(url.protocol, 'vytapp:');
    assert.equal(url.host, 'app');
    assert.equal(url.pathname, '/login');
    assert.equal(await session.title(), PRODUCT);
    const marker = await session.execute<{ platform: string; version: number; frozen: boolean; dispatch: string }>(
      `const m = window.__VYT_SHELL__;
       return { platform: m.platform, version: m.version, frozen: Object.isFrozen(m), dispatch: typeof m.dispatch };`);
    assert.deepEqual(marker, { platform: 'linux', version: 1, frozen: true, dispatch: 'function' });
    // the served policy is in force: an inline script the page did not ship and a form sent
    // anywhere are refused, which the page reports with violation events (an inline script that
    // may run runs at once; a form that may be sent leaves the page)
    const policy = await session.executeAsync<{ ran: boolean; violated: string[] }>(`const done = arguments[1];
      const violated = [];
      const report = () => done({ ran: window.__inlineRan === true, violated: [...new Set(violated)].sort() });
      document.addEventListener('securitypolicyviolation', (e) => {
        violated.push(e.effectiveDirective);
        if (violated.includes('form-action') && violated.includes('script-src-elem')) report();
      });
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true';
      document.head.appendChild(s);
      const form = document.createElement('form');
      form.method = 'post';
      form.action = arguments[0] + '/api/auth/captcha';
      document.body.appendChild(form);
      form.submit();
      if (window.__inlineRan === true) report();
      else setTimeout(report, 10000);`, standIn.url);
    assert.deepEqual(policy, { ran: false, violated: ['form-action', 'script-src-elem'] });
    assert.equal(new URL(await session.url()).protocol, 'vytapp:', 'the page stayed');
    // the service answered the application's origin
    const captcha = await waitFor('the captcha request', async () => (await service.requests('/api/auth/captcha'))[0]);
    assert.equal(captcha.headers.origin, 'vytapp://app');
  });

  test('a user signs in against the service and is still signed in after a restart', async () => {
    const profile = new Profile();
    cleanups.push(() => profile.remove());
    const first = await open(profile);
    await signIn(first.session);
    const token = await first.session.execute<string>(`return JSON.parse(localStorage.getItem('nestwise-auth')).state.token;`);
    assert.ok(token);
    const authFile = join(profile.appDataDir, 'auth.json');
    await waitFor('the session and the space entered in the session file', () => signedInFile(authFile));
    assert.equal(profile.mode(authFile), 0o600, 'the session file is the user\'s alone');
    assert.equal(profile.mode(profile.appDataDir), 0o700);
    assert.ok(existsSync(join(profile.dataHome, IDENTIFIER, 'webview')), 'the web view keeps its storage in the data folder');
    await endDriven(first);

    // Both the session file and the web view's own storage carry the session; each is enough.
    for (const keep of ['both', 'web view storage only'] as const) {
      if (keep === 'web view storage only') rmSync(authFile);
      const again = await open(profile);
      await waitFor(`the chat page (${keep})`, async () => (await path(again.session)) === '/chat', 20000);
      const stored = await again.session.execute<string>(`return JSON.parse(localStorage.getItem('nestwise-auth')).state.token;`);
      assert.equal(stored, token, keep);
      await endDriven(again);
    }
  });

  test('after a restart the first screen is the chat page, from the session handed in with the page', async () => {
    const profile = new Profile();
    cleanups.push(() => profile.remove());
    const first = await open(profile);
    await signIn(first.session);
    const authFile = join(profile.appDataDir, 'auth.json');
    await waitFor('the session and the space entered in the session file', () => signedInFile(authFile));
    // Only the file holds the session now: the restore must take what the shell handed in.
    await first.session.execute(`localStorage.removeItem('nestwise-auth');`);
    await endDriven(first);
    await service.clearRequests();

    const again = await open(profile);
    const s = again.session;
    await waitFor('the chat page', async () => (await path(s)) === '/chat', 20000);
    // The sign-in screen asks for a captcha as it mounts: none was asked for, so it never showed.
    assert.deepEqual(await service.requests('/api/auth/captcha'), []);
    // The application took what the shell handed in; nothing the page loads later can.
    assert.equal(await s.execute<string>(`return typeof window.__VYT_SHELL__.takeHandedIn();`), 'undefined');

    // Signed out, a reload starts signed out: what the shell hands in is the file as it is now.
    await s.click(await waitFor('the account button', () => s.find('.account-btn')));
    await s.click(await waitFor('the sign-out entry', () => s.findXPath('//*[contains(@class,"account-menu")]//*[normalize-space()="退出"]')));
    await s.click(await waitFor('the confirm button', () => s.findXPath('//*[@role="dialog"][contains(., "确定要退出登录吗？")]//button[normalize-space()="确认"]')));
    await waitFor('the sign-in page', async () => (await path(s)) === '/login', 15000);
    await waitFor('the session file signed out', () => storedSession(authFile)?.token === null);
    // Without the remembered account and password, which would fill the form as the next sign-in types.
    await s.reload(`for (const k of Object.keys(localStorage)) if (k.startsWith('vyt_login_')) localStorage.removeItem(k);`);
    await waitFor('the sign-in form after the reload', () => s.find(APP_SIGN_IN), 20000);
    assert.equal(await path(s), '/login');

    // Signed in again, a reload goes straight back to the chat page.
    await signIn(s);
    await waitFor('the session file signed in again', () => signedInFile(authFile));
    await s.reload(`localStorage.removeItem('nestwise-auth');`);
    await waitFor('the chat page after the reload', async () => (await path(s)) === '/chat', 20000);
  });

  test('the first screen after a restart with a stored session is the chat, with no frame of the sign-in form', async () => {
    const profile = new Profile();
    cleanups.push(() => profile.remove());
    const sampler = join(profile.root, 'frame-sampler.js');
    writeFileSync(sampler, FRAME_SAMPLER);
    profile.pageScript = sampler;
    const first = await open(profile);
    // Signed out, the sampler sees the form: what it reads is what the frames show.
    await waitFor('a frame with the sign-in form', async () => (await first.session.execute<Frame[]>('return window.__frames || [];')).some((f) => f.form));
    await signIn(first.session);
    const authFile = join(profile.appDataDir, 'auth.json');
    await waitFor('the session and the space entered in the session file', () => signedInFile(authFile));
    await endDriven(first);
    await service.clearRequests();

    // The session in both stores, and in the file alone (handed in with the page).
    for (const stored of ['web storage and file', 'file only'] as const) {
      const again = await open(profile);
      const s = again.session;
      await waitFor(`the chat page (${stored})`, () => s.findXPath('//button[normalize-space()="新工作任务"]'), 20000);
      const seen = await s.execute<Frame[]>('return window.__frames;');
      // The sampler was in the page from its start, before any of the page was parsed.
      assert.equal(await s.execute<string>('return window.__samplerStartedWhile;'), 'loading', stored);
      assert.ok(seen.length > 0, `frames were sampled (${stored})`);
      assert.deepEqual(seen.filter((f) => f.form), [], `no frame showed the sign-in form (${stored})`);
      assert.deepEqual(seen.filter((f) => f.workspace), [], `no frame showed the workspace choice (${stored})`);
      assert.ok(seen.some((f) => f.chat && f.path === '/chat'), `a frame showed the chat (${stored})`);
      assert.deepEqual(await service.requests('/api/auth/captcha'), [], `no captcha was asked for (${stored})`);
      if (stored === 'web storage and file') await s.execute(`localStorage.removeItem('nestwise-auth');`);
      await endDriven(again);
      await service.clearRequests();
    }
  });

  test('the log names the compositing chosen for the machine: software GL turns acceleration off', async () => {
    const profile = new Profile();
    cleanups.push(() => profile.remove());
    profile.cpuCompositing = false; // the program's own choice, not the tests' variable
    const app = launch(profile);
    cleanups.push(() => app.kill());
    // Xvfb has no direct rendering whatever the machine's GPU, so the choice here is always off.
    const line = await waitFor('the compositing line', () => app.output.join('').split('\n').find((l) => l.startsWith('compositing: ')), 20000);
    assert.match(line, /^compositing: WebKit's hardware acceleration off \((no GPU device|the X server offers no direct rendering)\); probed in \d+\.\d ms$/);
  });
});
