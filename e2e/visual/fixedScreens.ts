// Pictures of the screens mended for being cut, squeezed, unreadable or jumpy, in a browser: both
// themes, 1000×680, the largest 字体大小, from the test build (build_web) against an in-process
// stand-in on E2E_STANDIN_PORT. scripts/shoot-fixed-screens.sh runs it beside the program's half
// (e2e/desktop/fixedScreens.ts) and keeps the pictures in docs/screens/.
//
//   npx tsx visual/fixedScreens.ts <out-dir> <web-build-dir>
import { mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { BrowserContext, Page } from 'playwright-core';
import { createStandIn } from '../../stand-in/src/server.ts';
import { launchChromium } from '../support/browser.ts';
import { standInControl } from '../support/chat.ts';
import { StandInControl } from '../support/standIn.ts';
import { serveStatic } from '../support/staticServer.ts';
import { NOW, prepareContext, SCENES, settled, TIME_ZONE, type Ctx } from './screens.ts';

const THEMES = ['dark', 'light'] as const;
const VIEWPORT = { width: 1000, height: 680 };

/** The agent's reply that stays on a tool run long enough to show its time and limit. */
export const LONG_TOOL_STEPS = [
  { send: { type: 'agent_start' } },
  { send: { type: 'message_start' } },
  { send: { type: 'tool_execution_start', toolName: 'web_search' } },
  { send: { type: 'tool_progress', toolName: 'web_search', elapsedSec: 2, limitSec: 60 } },
  { send: { type: 'agent_end' }, after: 600_000 },
];

interface Shot {
  name: string;
  /** The visual set's scene it starts from. */
  scene: string;
  /** What follows the scene before the picture. */
  then?(page: Page, ctx: Ctx): Promise<void>;
}

export const SHOTS: Shot[] = [
  {
    // Typing after an error hides the line and keeps its room: 登录 stays where it was.
    name: 'signin-error-typed',
    scene: 'signin-focus-error',
    async then(page) {
      await page.getByPlaceholder('请输入账号').pressSequentially('138');
      await page.locator('.login-error').waitFor({ state: 'hidden' });
    },
  },
  { name: 'works-sort', scene: 'works' },
  {
    name: 'media-player',
    scene: 'works',
    async then(page) {
      await page.locator('[data-work-id]', { hasText: '视频 1.mp4' }).click();
      await page.locator('.media-preview-name', { hasText: '视频 1.mp4' }).waitFor();
      await page.locator('video').first().evaluate((v: HTMLVideoElement) =>
        v.readyState >= 1 || new Promise((done) => v.addEventListener('loadedmetadata', done, { once: true })));
    },
  },
  { name: 'knowledge-upload-folder', scene: 'knowledge-files' },
  { name: 'knowledge-trash-tab', scene: 'knowledge-trash' },
  {
    name: 'tool-progress',
    scene: 'chat',
    async then(page, ctx) {
      await standInControl(ctx.service.url, 'POST', '/__control/agent/script', { steps: LONG_TOOL_STEPS });
      await page.getByPlaceholder(/^输入消息/).fill('查一下资料');
      await page.keyboard.press('Enter');
      await page.locator('.process-elapsed').waitFor();
    },
  },
  {
    name: 'account-password-hint',
    scene: 'settings-account',
    async then(page) {
      await page.getByPlaceholder(/^至少8位/).scrollIntoViewIfNeeded();
    },
  },
  { name: 'tasks-edit-time', scene: 'tasks-edit-time' },
  {
    name: 'recharge-flagship',
    scene: 'member-recharge',
    async then(page) {
      await page.getByRole('radio', { name: /旗舰包/ }).scrollIntoViewIfNeeded();
    },
  },
];

async function shoot(outDir: string, webDir: string) {
  const port = Number(process.env.E2E_STANDIN_PORT ?? 18787);
  const standIn = await createStandIn({ port, contentPort: port + 1, host: '127.0.0.1', control: true, now: () => NOW });
  const service = new StandInControl(standIn.url);
  const site = await serveStatic(resolve(webDir));
  const ctx: Ctx = { app: site.url, service, dev: false };
  const browser = await launchChromium(['--disable-partial-raster']);
  await mkdir(outDir, { recursive: true });
  try {
    for (const shot of SHOTS) {
      const scene = SCENES.find((s) => s.name === shot.scene)!;
      for (const theme of THEMES) {
        await service.reset();
        await service.clearFailures();
        const context: BrowserContext = await browser.newContext({ locale: 'zh-CN', timezoneId: TIME_ZONE, viewport: VIEWPORT, colorScheme: theme });
        try {
          // The largest 字体大小, as the settings keep it.
          await context.addInitScript(() => {
            localStorage.setItem('nestwise-settings', JSON.stringify({ state: { fontSize: 'large' }, version: 0 }));
          });
          await prepareContext(context, scene);
          const page = await context.newPage();
          await scene.run(page, context, ctx);
          await shot.then?.(page, ctx);
          await page.waitForFunction((t) => (document.documentElement.getAttribute('data-theme') ?? 'dark') === t, theme);
          await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--app-font-scale').trim() === '1.15');
          await settled(page);
          const file = join(outDir, `browser-${shot.name}-${theme}.png`);
          await page.screenshot({ path: file, animations: 'disabled', caret: 'hide' });
          console.log(`shot ${file}`);
        } finally {
          await context.close();
        }
      }
    }
  } finally {
    await browser.close();
    await site.close();
    await standIn.close();
  }
}

// Run as a script; the program's half takes the agent's steps from here.
if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [out, web] = process.argv.slice(2);
  if (!out || !web) {
    console.error('usage: fixedScreens.ts <out-dir> <web-build-dir>');
    process.exitCode = 2;
  } else {
    await shoot(resolve(out), web);
  }
}
