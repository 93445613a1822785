// What the screen check's in-page look finds, on small pages made to have (or just not have) each
// fault: a check that finds nothing on the real screens must be seen to find these.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Browser } from 'playwright-core';
import { launchChromium } from '../support/browser.ts';
import { layoutFindings } from '../support/layoutFindings.ts';

const ICON = '<svg width="16" height="16" viewBox="0 0 16 16"><rect width="16" height="16"/></svg>';
const LINE = '一段很长很长的说明文字，长到一行放不下也不肯换行';

// Each page, and what is found on it as "kind: what".
const CASES: [string, string, string[]][] = [
  ['a line cut sideways', `<div class="box" style="width:120px;overflow:hidden;white-space:nowrap">${LINE}</div>`, ['clipped: div.box']],
  ['the same line under an ellipsis', `<div style="width:120px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis">${LINE}</div>`, []],
  ['lines cut below, though the box has an ellipsis for one line', `<div class="box" style="width:120px;height:20px;overflow:hidden;text-overflow:ellipsis">${LINE}</div>`, ['clipped: div.box']],
  ['lines under a line clamp', `<div style="width:120px;overflow:hidden;display:-webkit-box;-webkit-box-orient:vertical;-webkit-line-clamp:2">${LINE}${LINE}</div>`, []],
  ['a box that scrolls', `<div style="width:120px;height:40px;overflow:auto">${LINE}${LINE}</div>`, []],
  ['text only for screen readers', `<span style="position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0)">${LINE}</span>`, []],
  ['a text cut inside a box that fits it', `<div style="width:300px"><span class="label" style="display:inline-block;width:40px;overflow:hidden;white-space:nowrap">说明文字很长</span></div>`, ['clipped: span.label']],
  ['a placeholder longer than its field', '<input class="pw" style="width:80px" placeholder="至少8位，含大小写字母、数字和特殊符号">', ['clipped: input.pw']],
  ['a placeholder that fits', '<input style="width:200px" placeholder="请输入">', []],
  ['a filled field with a long placeholder', '<input style="width:80px" value="x" placeholder="至少8位，含大小写字母、数字和特殊符号">', []],
  ['an icon squeezed by a flex row', `<div style="display:flex;width:60px"><button class="tab" style="display:flex;width:60px">${ICON}<span style="flex-shrink:0">回收站很长</span></button></div>`, ['squeezed: button.tab']],
  ['an icon that keeps its size', `<div style="display:flex;width:60px"><button style="display:flex;width:60px"><svg style="flex-shrink:0" width="16" height="16" viewBox="0 0 16 16"><rect width="16" height="16"/></svg><span>回收站</span></button></div>`, []],
  ['an icon drawn smaller but whole', '<svg style="width:8px;height:8px" width="16" height="16" viewBox="0 0 16 16"><rect width="16" height="16"/></svg>', []],
  ['a button under another element', '<button class="under" style="position:absolute;left:10px;top:10px;width:80px;height:30px">保存</button><div style="position:absolute;left:0;top:0;width:200px;height:60px;background:#eee"></div>', ['covered: button.under']],
  ['a button with an icon and a label inside', `<button style="position:absolute;left:10px;top:10px">${ICON}<span>保存</span></button>`, []],
  ['buttons under an open dialog, left to it', '<button style="position:absolute;left:10px;top:10px">背后</button><div style="position:fixed;inset:0;background:#0008"><div role="dialog" aria-label="对话框" style="margin:40px;width:200px;height:120px;background:#fff"><button>确定</button></div></div>', []],
  ['a button of the open dialog covered inside it', '<div role="dialog" aria-label="对话框" style="position:fixed;left:20px;top:20px;width:200px;height:120px;background:#fff"><button class="ok" style="position:absolute;left:10px;top:10px">确定</button><div style="position:absolute;left:0;top:0;width:100px;height:60px;background:#ccc"></div></div>', ['covered: button.ok']],
  ['a dialog taller than the window', '<div role="dialog" class="tall" aria-label="对话框" style="position:fixed;top:20px;left:20px;width:200px;height:400px;background:#fff"></div>', ['dialog: div.tall']],
  ['a dialog that scrolls inside the window', `<div role="dialog" aria-label="对话框" style="position:fixed;top:20px;left:20px;width:200px;max-height:200px;overflow:auto;background:#fff"><p style="height:600px">${LINE}</p></div>`, []],
];

describe('the screen check\'s look at a page', () => {
  let browser: Browser;
  before(async () => {
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
  });

  test('finds each fault on its page and nothing on the pages without one', async () => {
    const page = await browser.newPage({ viewport: { width: 400, height: 300 } });
    const wrong: string[] = [];
    for (const [name, html, expected] of CASES) {
      await page.setContent(`<!doctype html><html><body style="margin:0;font:14px sans-serif">${html}</body></html>`);
      // tsx names the functions it compiles through a helper the page does not have.
      await page.evaluate('globalThis.__name = (f) => f');
      const found = (await page.evaluate(layoutFindings)).map((f) => `${f.kind}: ${f.what.split(' ')[0]}`);
      if (JSON.stringify(found) !== JSON.stringify(expected)) wrong.push(`${name}: found ${JSON.stringify(found)}, expected ${JSON.stringify(expected)}`);
    }
    assert.deepEqual(wrong, []);
  });
});
