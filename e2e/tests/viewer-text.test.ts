// The text renderer in Chromium through the viewer check page: plain text, highlighted code with
// line numbers, markdown, hostile markdown, GB18030 and UTF-16 bytes, an empty and a huge file.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';
import { mountFile, openViewerPage, saveViewerShot, waitForViewerEvent } from '../support/viewer.ts';

const env = useEnv({ resetEach: false });
let dir: string;
before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'viewer-text-'));
});
after(async () => {
  await rm(dir, { recursive: true, force: true });
});

async function fixture(name: string, content: string | Uint8Array): Promise<string> {
  const path = join(dir, name);
  await writeFile(path, content);
  return path;
}

/** Opens the page, mounts the file and waits until the text renderer has drawn it. */
async function show(
  name: string,
  content: string | Uint8Array,
  theme?: 'light' | 'dark',
  options: Record<string, unknown> = {},
): Promise<Page> {
  const { page } = await openViewerPage(env, { theme });
  await mountFile(page, { path: await fixture(name, content), name }, options);
  await waitForViewerEvent(page, 'load');
  return page;
}

const text = (page: Page, selector: string) => page.locator(selector).first().textContent();
/** "1\n2\n…\nn", as the gutter shows n lines. */
const numbers = (n: number) => Array.from({ length: n }, (_, i) => i + 1).join('\n');

const shot = (page: Page, name: string) => saveViewerShot(page, `text-${name}`);

describe('text renderer in the browser', () => {
  test('plain text wraps and numbers its lines', async () => {
    const page = await show('notes.txt', 'first line\nsecond line\n');
    assert.equal(await text(page, '.qvw-code-title span'), '纯文本 · 3 行 · 23 B');
    assert.equal(await text(page, '.qvw-code-gutter'), '1\n2\n3');
    assert.equal(await page.locator('.qvw-code-container.is-wrapped').count(), 1);
    assert.equal(await text(page, 'code.language-none'), 'first line\nsecond line\n');
  });

  for (const theme of ['light', 'dark'] as const) {
    test(`code is highlighted with the ${theme} theme shipped in the build`, async () => {
      const source = '#include <stdio.h>\n\nint main(void) {\n  printf("你好\\n");\n  return 0;\n}\n';
      const page = await show('main.c', source, theme);
      await page.locator('code.language-c .token.keyword').first().waitFor();
      assert.equal(await text(page, 'code.language-c'), source);
      assert.equal(await text(page, '.qvw-code-gutter'), numbers(source.split('\n').length));
      const link = page.locator(`link#qvw-prism-css-${theme}`);
      const href = await link.getAttribute('href');
      assert.ok(href && new URL(href, env.app).origin === new URL(env.app).origin, `theme from the build: ${href}`);
      // The theme stylesheet applied: keywords take a colour of their own.
      const [keyword, plain] = await page.evaluate(() => [
        getComputedStyle(document.querySelector('code .token.keyword')!).color,
        getComputedStyle(document.querySelector('code.language-c')!).color,
      ]);
      assert.notEqual(keyword, plain);
      await shot(page, `code-${theme}`);
    });
  }

  test('markdown renders its table and highlights its code', async () => {
    const markdown = '# 说明\n\n| 名称 | 值 |\n|---|---|\n| a | 1 |\n| b | 2 |\n\n```js\nconst x = 1;\n```\n';
    for (const theme of ['light', 'dark'] as const) {
      const page = await show('README.md', markdown, theme);
      const body = page.locator('.qvw-markdown-body');
      assert.equal(await body.locator('h1').textContent(), '说明');
      assert.deepEqual(await body.locator('td').allTextContents(), ['a', '1', 'b', '2']);
      await body.locator('pre code.language-js .token').first().waitFor();
      await shot(page, `markdown-${theme}`);
    }
  });

  test('hostile markdown runs no script and keeps no unsafe link', async () => {
    const markdown = [
      '<script>window.__pwned = "script"</script>',
      '<img src="missing.png" onerror="window.__pwned = \'img\'">',
      '[click](javascript:window.__pwned="link")',
      '<a href="javascript:window.__pwned=\'raw\'">raw</a>',
      '[site](https://h.example/)',
    ].join('\n\n');
    const page = await show('evil.md', markdown);
    const body = page.locator('.qvw-markdown-body');
    await body.waitFor();
    // Give a broken image its chance to fire onerror: wait for the image to settle.
    await page.waitForFunction(() => Array.from(document.images).every((img) => img.complete));
    for (const link of await body.locator('a').all()) {
      const href = await link.getAttribute('href');
      assert.ok(href === null || !/^\s*javascript:/i.test(href), `unsafe href kept: ${href}`);
    }
    await body.locator('a', { hasText: 'click' }).click({ force: true });
    await body.locator('a', { hasText: 'raw' }).click({ force: true });
    assert.equal(await page.evaluate(() => (window as { __pwned?: string }).__pwned), undefined);
    assert.equal(await body.locator('script').count(), 0);
    assert.equal(await body.locator('[onerror]').count(), 0);
    const site = body.locator('a', { hasText: 'site' });
    assert.equal(await site.getAttribute('target'), '_blank');
    assert.equal(await site.getAttribute('rel'), 'noopener noreferrer');
  });

  test('search counts only the visible text, never line numbers or the hidden summary', async () => {
    const source = `${JSON.stringify({ alpha: 1, beta: [10, 11, 21], gamma: 'x1' }, null, 2)}\n`;
    const page = await show('data.json', source, 'light', { toolbar: { search: true } });
    await page.locator('code.language-json .token').first().waitFor();
    // The gutter numbers every line and the hidden summary names the keys: neither may count.
    assert.equal(await text(page, '.qvw-code-gutter'), numbers(source.split('\n').length));
    assert.match((await page.locator('.qvw-text-structure').textContent()) ?? '', /alpha, beta, gamma/);
    // Besides the code, the file name and the facts line ("json · 10 行 · …") are visible text.
    const title = (await text(page, '.qvw-code-title')) ?? '';
    const occurrences = (haystack: string, query: string) => haystack.toLowerCase().split(query.toLowerCase()).length - 1;
    const field = page.locator('.qvw-toolbar-search input');
    for (const query of ['1', 'alpha', 'Beta', 'json']) {
      await field.fill(query);
      const expected = occurrences(source, query) + occurrences(title, query);
      await page.waitForFunction(
        (n) => document.querySelector('.qvw-toolbar-search-count')?.textContent === String(n),
        expected,
      );
      assert.equal(await page.locator('.qvw-code-gutter mark, .qvw-text-structure mark').count(), 0);
      assert.equal(await page.locator('code mark.qvw-search-match').count(), occurrences(source, query), query);
    }
  });

  test('GB18030 and UTF-16 without a byte-order mark decode', async () => {
    const chinese = '中文 ¥ 😀 第二行\n';
    const gb18030 = execFileSync('iconv', ['-f', 'UTF-8', '-t', 'GB18030'], { input: chinese });
    let page = await show('gb.txt', gb18030);
    assert.equal(await text(page, 'code.language-none'), chinese);
    const ascii = 'name,value\nalpha,1\n';
    const utf16 = Buffer.from(ascii, 'utf16le');
    page = await show('wide.csv', utf16);
    assert.equal(await text(page, 'code.language-none'), ascii);
  });

  test('a zero-byte file shows one empty line', async () => {
    const page = await show('empty.txt', '');
    assert.equal(await text(page, '.qvw-code-title span'), '纯文本 · 1 行 · 0 B');
    assert.equal(await text(page, '.qvw-code-gutter'), '1');
  });

  test('a huge file is cut at the display limit with its notices', async () => {
    const line = 'const value = "0123456789012345678901234567890123456789";\n'; // 60 characters
    const source = line.repeat(12_000); // 720,000 characters
    const page = await show('huge.js', source);
    assert.equal(await page.locator('.qvw-code-container.is-truncated').count(), 1);
    assert.deepEqual(await page.locator('.qvw-code-notice').allTextContents(), [
      '文件较大，当前展示前 585.9 KB，复制和下载仍会使用完整内容。',
      '内容较大，已跳过语法高亮以保持滚动流畅。',
    ]);
    assert.equal((await text(page, 'code.language-javascript'))?.length, 600_000);
    assert.equal(await page.locator('code .token').count(), 0);
    await shot(page, 'huge');
  });

  test('a huge markdown file shows as cut source instead of freezing the page', async () => {
    // Lines of ordinary length: a line past the line limit is cut (below).
    const source = `# 标题\n\n${`${'段落文字 paragraph text. '.repeat(20)}\n`.repeat(2_000)}`;
    const page = await show('huge.md', source);
    assert.equal(await page.locator('.qvw-markdown-body').count(), 0);
    assert.equal((await text(page, 'code.language-markdown'))?.length, 600_000);
  });

  for (const theme of ['light', 'dark'] as const) {
    test(`a file of one long Base64 line opens with the line cut and wrapped, and copy gives it whole (${theme})`, async () => {
      const line = Buffer.from(Array.from({ length: 300_000 }, (_, i) => (i * 7919) % 256)).toString('base64'); // 400,000 characters
      const source = `头部\n${line}\n`;
      const { context, page } = await openViewerPage(env, { theme });
      await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.app });
      await mountFile(page, { path: await fixture(`line-${theme}.txt`, source), name: 'line.txt' });
      await waitForViewerEvent(page, 'load');
      assert.deepEqual(await page.locator('.qvw-code-notice').allTextContents(), [
        '有 1 行过长，每行只展示前 10000 个字符，复制和下载仍会使用完整内容。',
        '内容较大，已跳过语法高亮以保持滚动流畅。',
      ]);
      assert.equal(await text(page, 'code.language-none'), `头部\n${line.slice(0, 10_000)}\n`);
      const sizes = await page.locator('.qvw-code-body').evaluate((body) => {
        const code = body.querySelector('code')!.getBoundingClientRect();
        return { body: body.getBoundingClientRect().right, code: code.right, height: code.height, scroll: body.scrollWidth, client: body.clientWidth };
      });
      assert.ok(sizes.code <= sizes.body + 1 && sizes.scroll <= sizes.client + 1, 'the line wraps inside the view');
      assert.ok(sizes.height > 100, 'the cut line takes several rows');
      await page.getByRole('button', { name: '复制' }).click();
      await page.locator('.qvw-code-status', { hasText: '已复制' }).waitFor();
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), source);
      await shot(page, `long-line-${theme}`);
    });
  }
});
