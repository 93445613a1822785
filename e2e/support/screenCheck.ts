// The screen check: every scene of the visual set (e2e/visual/screens.ts), with the demo's data, in
// both themes, at two window sizes and at the smallest and largest font, looked over for text cut
// without an ellipsis, icons squeezed, controls covered and dialogs past the window (layoutFindings),
// and by axe-core's rules (contrast, names, labels, roles). Serious and critical axe results fail,
// as do all layout findings; axe's lesser ones are reported. What the layout makes so is accepted
// in ACCEPTED (screenFindings.ts), each with its reason.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser, Page } from 'playwright-core';
import { createStandIn } from '../../stand-in/src/server.ts';
import { NOW, prepareContext, SCENES, settled, TIME_ZONE, type Ctx, type Scene } from '../visual/screens.ts';
import { launchChromium, newTestContext } from './browser.ts';
import { layoutFindings } from './layoutFindings.ts';
import { accepted, AXE_RUN, AXE_SOURCE, axeFindings, FindingList, type AxeViolation } from './screenFindings.ts';
import { StandInControl } from './standIn.ts';
import { serveStatic } from './staticServer.ts';
import { standInPort, worksContentPort } from './testPort.ts';

const THEMES = ['dark', 'light'] as const;
const SIZES = [{ width: 1000, height: 680 }, { width: 1440, height: 900 }];
// The smallest and largest 字体大小, as the settings put them on the page.
const FONTS = [{ name: 'small', scale: 0.88 }, { name: 'large', scale: 1.15 }];

/** axe's rules over the page: all of them, or (`contrastOnly`) only what changes with the theme, size and font. */
async function runAxe(page: Page, contrastOnly: boolean) {
  const violations = await page.evaluate<AxeViolation[] | { error: string }>(
    `new Promise((done) => { const only = ${JSON.stringify(contrastOnly)}; ${AXE_RUN} })`);
  if (!Array.isArray(violations)) throw new Error(`axe failed in the page: ${violations.error}`);
  return axeFindings(violations);
}

async function frames(page: Page) {
  // Two rendering steps, for what resize observers and layout effects change after a new size or
  // font: told by a resize observer's first report, which comes with a rendering step whether or
  // not the scene's clock (and its requestAnimationFrame) stands.
  const step = () => page.evaluate(() => new Promise<void>((done) => {
    const observer = new ResizeObserver(() => {
      observer.disconnect();
      done();
    });
    observer.observe(document.documentElement);
  }));
  await step();
  await step();
}

interface Variant { theme: (typeof THEMES)[number]; size: { width: number; height: number }; font: (typeof FONTS)[number] }

const variantName = (v: Variant) => `${v.theme} ${v.size.width}x${v.size.height} ${v.font.name}`;

/** Every finding of one scene, each with the variants it was found in. */
async function checkScene(browser: Browser, scene: Scene, ctx: Ctx): Promise<{ failing: FindingList; lesser: FindingList }> {
  await ctx.service.reset();
  await ctx.service.clearFailures();
  const failing = new FindingList();
  const lesser = new FindingList();
  const sizes = scene.viewport ? [scene.viewport] : SIZES;
  const context = await newTestContext(browser, { locale: 'zh-CN', timezoneId: TIME_ZONE, viewport: sizes[0], colorScheme: THEMES[0] });
  try {
    await prepareContext(context, scene);
    const page = await context.newPage();
    await scene.run(page, context, ctx);
    // A clock the scene stopped (for the graph's layout) would stop axe's own timers too.
    if (scene.clockRuns) await page.clock.resume();
    // tsx names the functions it compiles through a helper the page does not have.
    await page.evaluate('globalThis.__name = globalThis.__name || ((f) => f)');
    await page.evaluate(AXE_SOURCE);
    for (const size of sizes) {
      await page.setViewportSize(size);
      for (const font of FONTS) {
        await page.evaluate((scale) => document.documentElement.style.setProperty('--app-font-scale', String(scale)), font.scale);
        for (const theme of THEMES) {
          const v: Variant = { theme, size, font };
          await page.emulateMedia({ colorScheme: theme });
          await page.waitForFunction((t) => (document.documentElement.getAttribute('data-theme') ?? 'dark') === t, theme);
          await frames(page);
          await settled(page);
          for (const f of await page.evaluate(layoutFindings)) if (!accepted(scene.name, f)) failing.note(f, variantName(v));
          // Names, labels and roles do not change with the look: their rules run once.
          const axe = await runAxe(page, !(size === sizes[0] && font === FONTS[0] && theme === THEMES[0]));
          for (const f of axe.failing) if (!accepted(scene.name, f)) failing.note(f, variantName(v));
          for (const f of axe.lesser) lesser.note(f, variantName(v));
        }
      }
    }
  } finally {
    await context.close();
  }
  return { failing, lesser };
}

/**
 * Tests for the scenes of one share of the set (the set split into `of` files, so that the runner
 * spreads them): the build E2E_WEB_DIR names, served with a stand-in whose clock stands at the set's
 * moment, one browser for the file.
 */
export function screenCheck(share: number, of: number) {
  const scenes = SCENES.filter((s, i) => !s.devOnly && i % of === share);
  let browser: Browser;
  let ctx: Ctx;
  let close: () => Promise<void> = async () => {};
  before(async () => {
    const webDir = process.env.E2E_WEB_DIR;
    if (!webDir) throw new Error('E2E_WEB_DIR names the web build made for these tests');
    const standIn = await createStandIn({ port: standInPort(), contentPort: worksContentPort(), host: '127.0.0.1', control: true, now: () => NOW });
    const site = await serveStatic(webDir);
    browser = await launchChromium();
    ctx = { app: site.url, service: new StandInControl(standIn.url), dev: false };
    close = async () => {
      for (const step of [() => browser.close(), () => site.close(), () => standIn.close()]) await step().catch(() => {});
    };
  });
  after(() => close());

  for (const scene of SCENES.filter((s, i) => s.devOnly && i % of === share)) {
    test(`${scene.name}: needs the dev server`, { skip: scene.devOnly }, () => {});
  }
  for (const scene of scenes) {
    test(`${scene.name}: nothing cut, squeezed, covered or past the window; axe passes`, async (t) => {
      const { failing, lesser } = await checkScene(browser, scene, ctx);
      if (lesser.size > 0) t.diagnostic(`axe's lesser findings:\n${lesser.listed(8)}`);
      assert.equal(failing.size, 0, `${scene.name}:\n${failing.listed(8)}`);
    });
  }
}
