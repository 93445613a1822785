// The chat page and its full-window panels in small windows, in both themes: no visible control
// lies over another and nothing passes the window's right edge (scrolling inside a panel is fine).
// At the smallest window no label is squeezed to a character or two a line.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Locator, Page } from 'playwright-core';
import { chatAsUser } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { shooter } from '../support/shots.ts';

// The page's own line below which the sidebar starts folded.
const SIDEBAR_BREAKPOINT = 768;

const env = useEnv();
const shoot = shooter('narrow');

const fromMenu = (label: string) => async (page: Page) => {
  await page.locator('.account-btn').click();
  await page.getByRole('menuitem', { name: label }).click();
};
const byTitle = (title: string) => async (page: Page) => page.getByTitle(title, { exact: true }).click();
const panel = (title: string) => (page: Page) => page.locator('.settings-page').filter({ has: page.locator('.settings-title', { hasText: title }) });

// Each screen: how it is opened from the chat page, and the layer whose controls are checked.
const screens: [string, ((page: Page) => Promise<void>) | null, (page: Page) => Locator, [number, number][]?][] = [
  ['对话', null, (page) => page.locator('.chat-page')],
  // With the sidebar unfolded by hand, as the window starts folded below its breakpoint.
  ['对话与会议记录', byTitle('会议记录'), (page) => page.locator('.chat-page'), [[820, 600], [1024, 700], [360, 500]]],
  ['知识库', fromMenu('知识库'), panel('知识库')],
  ['我的作品', fromMenu('我的作品'), panel('我的作品')],
  ['通知', fromMenu('通知'), panel('通知')],
  ['设置', fromMenu('设置'), panel('设置')],
  ['会员中心', fromMenu('会员中心 / 充值'), panel('会员中心')],
  ['技能', byTitle('创建、导入和管理自己的技能'), panel('技能')],
  ['连接器', byTitle('管理内容平台账号、自定义系统接入与 MCP 服务'), panel('连接器')],
  ['定时任务', byTitle('定时任务'), (page) => page.locator('.st-dialog')],
];
const sizes: [number, number][] = [
  [800, 600],
  [360, 500],
];

const MIN_FIELD = 150;
// Windows this narrow are also checked for labels squeezed to a character or two a line.
const SQUEEZE_CHECKED_UP_TO = 400;

interface Box { what: string; left: number; top: number; right: number; bottom: number }

/** The visible part of each control inside `root`, cut by every ancestor that clips, its text fields, and the window's width. */
function layout(root: Element): { controls: Box[]; fields: Box[]; width: number; pageWidth: number } {
  const selector = 'button, input:not([type="hidden"]), textarea, select, a[role], [role="button"], [role="tab"], [role="switch"]';
  const controls: Box[] = [];
  const fields: Box[] = [];
  for (const el of Array.from(root.querySelectorAll<HTMLElement>(selector))) {
    // A control inside another control is part of it.
    if (el.parentElement?.closest(selector) && root.contains(el.parentElement.closest(selector))) continue;
    const style = getComputedStyle(el);
    if (style.visibility === 'hidden' || style.display === 'none' || Number(style.opacity) === 0) continue;
    if (el.getClientRects().length === 0) continue;
    const r = el.getBoundingClientRect();
    const what = `${el.tagName.toLowerCase()}.${el.className || ''} "${(el.getAttribute('aria-label') ?? el.getAttribute('title') ?? el.textContent ?? (el as HTMLInputElement).placeholder ?? '').trim().slice(0, 20)}"`;
    // A field squeezed to nothing is still there: its whole width counts.
    if (el.matches('textarea, input:not([type]), input[type="text"], input[type="search"]')) fields.push({ what, left: r.left, top: r.top, right: r.right, bottom: r.bottom });
    let box = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    for (let a = el.parentElement; a && box.right > box.left && box.bottom > box.top; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const c = a.getBoundingClientRect();
      box = { left: Math.max(box.left, c.left), top: Math.max(box.top, c.top), right: Math.min(box.right, c.right), bottom: Math.min(box.bottom, c.bottom) };
    }
    box = { left: box.left, top: Math.max(box.top, 0), right: box.right, bottom: Math.min(box.bottom, window.innerHeight) };
    if (box.right - box.left < 1 || box.bottom - box.top < 1) continue;
    controls.push({ what, ...box });
  }
  return { controls, fields, width: document.documentElement.clientWidth, pageWidth: document.documentElement.scrollWidth };
}

/**
 * Texts of two or more Han characters squeezed past reading inside `root`: wrapped into lines narrower
 * than MIN_LINE_CHARS characters, or cut (by a box that hides its overflow, an ellipsis counted as one
 * character) to under two characters, or a short label broken to leave one character alone on its
 * last line. Text scrolled out of view is left alone.
 */
function squeezedTexts(root: Element): string[] {
  const MIN_LINE_CHARS = 4;
  const SHORT_LABEL_CHARS = 8;
  const han = /\p{Script=Han}/gu;
  const faults: string[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = (node.textContent ?? '').trim();
    const el = node.parentElement;
    if (!el || (text.match(han)?.length ?? 0) < 2) continue;
    if (!el.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const rects = Array.from(range.getClientRects()).filter((r) => r.width > 0 && r.height > 0);
    if (rects.length === 0) continue;
    const em = parseFloat(getComputedStyle(el).fontSize);
    const box = range.getBoundingClientRect();
    // What shows of it: cut by the boxes that clip up to the nearest one that scrolls; that one and
    // those around it only decide whether it is in view, as the user scrolls to it.
    let shown = { left: box.left, right: box.right };
    let view = { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
    let folded = false;
    let scrolled = false;
    for (let a: Element | null = el; a; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const c = a.getBoundingClientRect();
      // A column folded to nothing hides what it holds; that is no squeeze. The text's own box
      // squeezed to nothing is one.
      if (a !== el && (c.width < 1 || c.height < 1)) folded = true;
      scrolled ||= /auto|scroll/.test(s.overflowX + s.overflowY);
      if (scrolled) view = { left: Math.max(view.left, c.left), top: Math.max(view.top, c.top), right: Math.min(view.right, c.right), bottom: Math.min(view.bottom, c.bottom) };
      else shown = { left: Math.max(shown.left, c.left), right: Math.min(shown.right, c.right) };
    }
    view = { left: Math.max(view.left, 0), top: Math.max(view.top, 0), right: Math.min(view.right, window.innerWidth), bottom: Math.min(view.bottom, window.innerHeight) };
    if (folded || view.right - view.left < 1 || view.bottom - view.top < 1) continue;
    const what = `"${text.slice(0, 24)}"`;
    // An ellipsis takes about a character of what is left.
    const ellipsis = box.right > shown.right + 0.5 && getComputedStyle(el).textOverflow === 'ellipsis' ? em : 0;
    const width = shown.right - shown.left - ellipsis;
    // Line boxes: fragments on one line share their top.
    const lines = new Map<number, number>();
    for (const r of rects) lines.set(Math.round(r.top), (lines.get(Math.round(r.top)) ?? 0) + r.width);
    if (lines.size === 1 && width < 2 * em - 0.5) faults.push(`${what} shows ${Math.max(0, Math.round(width))} px of text at ${em} px a character`);
    const widest = Math.max(...lines.values());
    if (lines.size > 1 && widest < MIN_LINE_CHARS * em - 0.5) faults.push(`${what} wraps into ${lines.size} lines of at most ${Math.round(widest)} px at ${em} px a character`);
    // A short label broken to leave its last character alone on a line reads as two words.
    const last = lines.get(Math.max(...lines.keys())) ?? 0;
    if (lines.size > 1 && text.length <= SHORT_LABEL_CHARS && last < 1.5 * em) faults.push(`${what} leaves its last character alone on a line`);
  }
  return faults;
}

describe('small windows', () => {
  for (const [name, open, layer, at = sizes] of screens) {
    for (const [width, height] of at) {
      test(`${name} at ${width} x ${height}: no control over another, nothing past the right edge${width <= SQUEEZE_CHECKED_UP_TO ? ', no label squeezed' : ''}`, async () => {
        const { page } = await chatAsUser(env);
        await page.setViewportSize({ width, height });
        const unfold = page.getByRole('button', { name: '展开侧边栏' });
        // The page folds its sidebar when the window shrinks past the line; until then its controls
        // still lie where the chat is about to be.
        if (width < SIDEBAR_BREAKPOINT) await unfold.waitFor();
        if (open) {
          // A small window starts with the sidebar folded; the panels open from it, once it has slid open.
          if (await unfold.isVisible()) {
            await unfold.click();
            await page.waitForFunction(() => document.querySelector('.chat-sidebar-col')?.getAnimations().length === 0);
          }
          await open(page);
        }
        await layer(page).first().waitFor();
        for (const theme of ['light', 'dark'] as const) {
          await page.emulateMedia({ colorScheme: theme });
          await page.waitForFunction((t) => (document.documentElement.getAttribute('data-theme') ?? 'dark') === t, theme);
          await page.waitForTimeout(250);
          await shoot(page, `${name}-${width}x${height}-${theme}`);
          const seen = await layer(page).first().evaluate(layout);
          const faults: string[] = [];
          // A text field squeezed to a sliver is no use either.
          for (const f of seen.fields) if (f.right - f.left < MIN_FIELD) faults.push(`${f.what} is ${Math.round(f.right - f.left)} px wide`);
          if (seen.pageWidth > seen.width) faults.push(`the page scrolls sideways: ${seen.pageWidth} of ${seen.width}`);
          for (const [i, a] of seen.controls.entries()) {
            if (a.right > seen.width + 0.5) faults.push(`${a.what} ends at ${Math.round(a.right)} of ${seen.width}`);
            for (const b of seen.controls.slice(i + 1)) {
              const across = Math.min(a.right, b.right) - Math.max(a.left, b.left);
              const down = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
              if (across > 1 && down > 1) faults.push(`${a.what} and ${b.what} overlap by ${Math.round(across)} x ${Math.round(down)}`);
            }
          }
          // At the smallest window a label may wrap, yet not a character or two a line.
          if (width <= SQUEEZE_CHECKED_UP_TO) faults.push(...(await layer(page).first().evaluate(squeezedTexts)));
          assert.deepEqual(faults, [], `${name} ${theme}`);
        }
      });
    }
  }
});
