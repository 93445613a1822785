// The demo command as a new user runs it in a terminal without a display: one line per stage, the
// builds' own output in the log it names, then the addresses to open, where a work's picture and
// preview and the 支付宝 pay page show (its content server listens where the build expects it).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';
import { CAPTCHA_ALPHABET, renderCaptchaSvg } from '../../stand-in/src/captcha.ts';
import { launchChromium, newTestContext } from '../support/browser.ts';
import { chatShown } from '../support/chat.ts';
import { DEMO, storeSession, type LoginReply } from '../support/session.ts';

const REPO = fileURLToPath(new URL('../..', import.meta.url));

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

function portIsFree(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

/** A free port whose next one is free too: the stand-in's works' content server takes it. */
async function freePortPair(): Promise<number> {
  for (;;) {
    const port = await freePort();
    if (port < 65535 && (await portIsFree(port + 1))) return port;
  }
}

// The demo's stand-in has no control routes: the captcha is read off its picture, as a user does.
// Each character is drawn by one path whose shape is the character's own; only its placement varies.
function glyphPaths(svg: string): string[] {
  return [...svg.matchAll(/<path transform="translate\([^"]*" d="([^"]+)"/g)].map((m) => m[1]!);
}
const GLYPHS = new Map([...CAPTCHA_ALPHABET].map((ch) => [glyphPaths(renderCaptchaSvg(ch))[0]!, ch]));

async function demoSignIn(api: string): Promise<LoginReply> {
  const { captchaId, svg } = await (await fetch(`${api}/api/auth/captcha`)).json() as { captchaId: string; svg: string };
  const captchaCode = glyphPaths(svg).map((d) => GLYPHS.get(d) ?? '?').join('');
  const res = await fetch(`${api}/api/auth/login/account`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ account: DEMO.account, password: DEMO.password, captchaId, captchaCode }),
  });
  assert.ok(res.ok, `the demo account signs in: ${res.status}`);
  return (await res.json()) as LoginReply;
}

/** What a user of the browser demo opens: a work's picture and preview, and the 支付宝 pay page. */
async function useTheDemo(client: string, api: string): Promise<void> {
  const reply = await demoSignIn(api);
  const browser = await launchChromium();
  try {
    const context = await newTestContext(browser);
    await storeSession(context, reply, reply.workspaces[0]!.id);
    const page = await context.newPage();
    const refused: string[] = [];
    page.on('console', (m) => {
      if (/Content Security Policy/i.test(m.text())) refused.push(m.text());
    });
    await page.goto(`${client}/chat`);
    await chatShown(page);

    await page.locator('.account-btn').click();
    await page.getByRole('menuitem', { name: /我的作品/ }).click();
    await page.locator('.works-page').waitFor();
    const thumb = page.locator('img.works-thumb-img').first();
    await thumb.waitFor();
    await page.waitForFunction((img) => (img as HTMLImageElement).complete, await thumb.elementHandle());
    assert.ok(await thumb.evaluate((img: HTMLImageElement) => img.naturalWidth > 0), 'a work\'s picture loads from the content server');
    await page.locator('[data-work-id]', { hasText: '文档 1.md' }).click();
    const preview = page.locator('.file-preview-modal[aria-label="文档 1.md"]');
    await preview.waitFor();
    await page.waitForFunction(() => !document.querySelector('.file-preview-modal .spinner'));
    assert.equal(await page.getByText('预览加载失败').count(), 0);
    await page.keyboard.press('Escape');
    await preview.waitFor({ state: 'detached' });

    await page.goto(`${client}/chat`);
    await chatShown(page);
    await page.locator('.account-btn').click();
    await page.getByText('会员中心 / 充值').click();
    await page.getByRole('heading', { name: '会员中心' }).waitFor();
    await page.getByRole('radio', { name: /基础包/ }).click();
    await page.getByRole('button', { name: /立即充值/ }).click();
    await page.locator('.bl-pay-layer').getByRole('button', { name: /支付宝/ }).click();
    const payPage = page.frameLocator('iframe[title="支付宝支付"]');
    await payPage.getByRole('button', { name: /确认付款/ }).waitFor({ timeout: 20_000 });
    assert.deepEqual(refused, [], 'the page policy refused nothing');
  } finally {
    await browser.close();
  }
}

test('the browser demo prints one line per stage, keeps the build output in the log it names, and shows works and the pay page', { timeout: 900_000 }, async () => {
  const standInPort = await freePortPair();
  let webPort = await freePort();
  while (webPort === standInPort + 1) webPort = await freePort();
  const env: NodeJS.ProcessEnv = { ...process.env, STANDIN_PORT: String(standInPort), WEB_PORT: String(webPort) };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn('bash', ['scripts/demo.sh'], { cwd: REPO, env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (chunk: Buffer) => (err += chunk.toString()));
  try {
    await new Promise<void>((resolve, reject) => {
      child.stdout.on('data', (chunk: Buffer) => {
        out += chunk.toString();
        if (out.includes('press Ctrl+C to stop')) resolve();
      });
      child.once('exit', (code) => reject(new Error(`the demo ended (${code}) before it was ready:\n${out}\n${err}`)));
    });
    await useTheDemo(`http://127.0.0.1:${webPort}`, `http://127.0.0.1:${standInPort}`);
  } finally {
    try {
      process.kill(-child.pid!, 'SIGTERM');
    } catch {
      // already gone
    }
  }
  const lines = out.trimEnd().split('\n');
  const firstService = lines.findIndex((line) => line.startsWith('stand-in service:'));
  assert.ok(firstService > 0, out);
  const stages = lines.slice(0, firstService);
  assert.ok(stages.every((line) => line.startsWith('[demo] ')), `only the demo's own lines before the addresses:\n${out}`);
  assert.ok(stages.length <= 6, `one line per stage:\n${out}`);
  assert.ok(lines.includes(`client:           http://127.0.0.1:${webPort}/`), out);

  const named = /^\[demo\] the full build log: (.+)$/m.exec(out);
  assert.ok(named, out);
  // What the build said (its warnings for developers) is in the log, not on the terminal.
  const log = readFileSync(named[1], 'utf8');
  assert.match(log, /chunk/i);
  assert.doesNotMatch(out, /chunk/i);
});
