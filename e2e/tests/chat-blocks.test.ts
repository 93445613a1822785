// The chat's markdown blocks and task panels in Chromium, through the blocks check page of the
// test build: charts drawn in the theme, highlighted code, copying, the picture overlay with full
// screen, links, and the panels' look and hiding.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { useEnv } from '../support/env.ts';

interface BlocksChecks {
  show(props: Record<string, unknown>): void;
  theme(mode: 'light' | 'dark'): void;
  stream(text: string, step: number): Promise<void>;
  settingsRequests: string[];
  chartOption(index: number): Promise<Record<string, unknown> | null>;
}

declare global {
  interface Window {
    __blocksChecks: BlocksChecks;
  }
}

const SHOTS = process.env.CHAT_SHOTS_DIR ?? '';

const env = useEnv({ resetEach: false });

async function openChecks(theme: 'light' | 'dark' = 'dark'): Promise<Page> {
  const { page } = await env.newPage();
  await page.goto(`${env.app}/checks/blocks.html`);
  await page.waitForFunction(() => window.__blocksChecks !== undefined);
  await page.evaluate((mode) => window.__blocksChecks.theme(mode), theme);
  return page;
}

const show = (page: Page, props: Record<string, unknown>) => page.evaluate((p) => window.__blocksChecks.show(p), props);

/** A 120 × 80 picture drawn in the page, as a data address. */
const pictureUrl = (page: Page) =>
  page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 120;
    canvas.height = 80;
    const context = canvas.getContext('2d')!;
    context.fillStyle = '#e0457b';
    context.fillRect(0, 0, 120, 80);
    return canvas.toDataURL('image/png');
  });

const CHART = '{"title": {"text": "销量"}, "legend": {}, "xAxis": {"data": ["一", "二", "三"]}, "yAxis": {}, "series": [{"name": "A", "type": "bar", "data": [5, 20, 36]}]}';
const CODE = 'function greet(name) {\n  return `hi ${name}`;\n}';

function reply(picture: string): string {
  return [
    '## 结果',
    '',
    '| 名称 | 数量 |',
    '| --- | --- |',
    '| 苹果 | 3 |',
    '| 香蕉 | 5 |',
    '',
    '```javascript',
    CODE,
    '```',
    '',
    '```echarts',
    CHART,
    '```',
    '',
    '看[官网](https://example.com)、[坏链接](javascript:alert(1))或[用量](vyt://settings/usage)。',
    '',
    `![a/b:c](${picture})`,
  ].join('\n');
}

/**
 * The rendered markup without what ECharts put into its container, and without the boxes a
 * streamed reply groups its finished blocks in.
 */
function snapshot(node: Element): string {
  const copy = node.cloneNode(true) as Element;
  for (const chart of Array.from(copy.querySelectorAll('.chart-block-canvas'))) {
    chart.replaceChildren();
    for (const name of chart.getAttributeNames()) if (name !== 'class') chart.removeAttribute(name);
  }
  for (const box of Array.from(copy.querySelectorAll('.md-blocks'))) box.replaceWith(...Array.from(box.childNodes));
  return copy.innerHTML;
}

/** Where each top-level block of the reply sits (inside the boxes too), and the reply's height. */
function layout(node: Element): string {
  const top = node.getBoundingClientRect().top;
  const blocks = Array.from(node.children).flatMap((child) => (child.classList.contains('md-blocks') ? Array.from(child.children) : [child]));
  // No helper function: the page gets this one's text only.
  return [node, ...blocks]
    .map((element) => {
      const rect = element.getBoundingClientRect();
      return `${element.tagName} ${rect.top - top},${rect.left},${rect.width},${rect.height}`;
    })
    .join('\n');
}

async function saveShot(page: Page, name: string): Promise<void> {
  if (!SHOTS) return;
  await mkdir(SHOTS, { recursive: true });
  await page.screenshot({ path: `${SHOTS}/${name}.png` });
}

describe('chat blocks in a browser', () => {
  for (const theme of ['dark', 'light'] as const) {
    test(`a reply with a table, code, a chart, links and a picture in the ${theme} theme`, async () => {
      const page = await openChecks(theme);
      await show(page, { markdown: reply(await pictureUrl(page)) });
      await page.waitForSelector('.chart-block-canvas canvas');
      await page.waitForSelector('.code-block-scroll span.token');

      // The code: One Dark on its dark frame, whatever the page's theme.
      const frame = await page.$eval('.code-block-scroll', (node) => {
        const style = getComputedStyle(node);
        return { background: style.backgroundColor, maxHeight: style.maxHeight, fontSize: style.fontSize, padding: style.padding };
      });
      assert.deepEqual(frame, { background: 'rgb(40, 44, 52)', maxHeight: '520px', fontSize: '13px', padding: '14px' });
      assert.equal(await page.textContent('.code-header > span'), 'javascript');
      const keyword = await page.$$eval('.code-block-scroll span.token', (tokens) =>
        tokens.filter((token) => token.textContent === 'function').map((token) => getComputedStyle(token).color),
      );
      assert.deepEqual(keyword, ['rgb(198, 120, 221)']);

      // The chart: drawn on a canvas, 340 px high, in the page's theme, on no background.
      const canvasBox = (await page.locator('.chart-block-canvas').boundingBox())!;
      assert.equal(Math.round(canvasBox.height), 340);
      const option = (await page.evaluate(() => window.__blocksChecks.chartOption(0)))!;
      assert.equal(option.backgroundColor, 'transparent');
      // ECharts' dark theme marks the option it merged in.
      assert.equal(option.darkMode === true, theme === 'dark');
      const grid = (option.grid as Array<Record<string, unknown>>)[0];
      assert.deepEqual([grid.top, grid.bottom, grid.containLabel], ['10%', '12%', true]);

      // Links: web links open elsewhere, a script link is no link, the settings link is a pill.
      assert.deepEqual(
        await page.$$eval('.markdown-body a', (links) => links.map((a) => [a.textContent, a.getAttribute('href'), a.getAttribute('target')])),
        [
          ['官网', 'https://example.com', '_blank'],
          ['坏链接', null, null],
        ],
      );
      await page.click('button.md-action-link');
      assert.deepEqual(await page.evaluate(() => window.__blocksChecks.settingsRequests), ['usage']);

      // Tables scroll sideways and keep header cells on one line.
      assert.equal(await page.$eval('.markdown-body th', (th) => getComputedStyle(th).whiteSpace), 'nowrap');
      await saveShot(page, `blocks-${theme}`);

      // Switching the theme draws the chart again in the other one.
      await page.evaluate((mode) => window.__blocksChecks.theme(mode), theme === 'dark' ? ('light' as const) : ('dark' as const));
      await page.waitForFunction(async (dark) => (await window.__blocksChecks.chartOption(0))?.darkMode === true === dark, theme === 'light');
      await page.close();
    });
  }

  test('chart states while the text streams in', async () => {
    const page = await openChecks();
    await show(page, { markdown: '```echarts\n{"series": [\n', streaming: true });
    await page.waitForSelector('.chart-block-loading');
    assert.equal((await page.textContent('.chart-block-loading'))?.trim(), '图表生成中…');
    await show(page, { markdown: '```echarts\n[1, 2]\n```', streaming: true });
    assert.equal(await page.textContent('.chart-error-code'), '[1, 2]');
    await page.close();
  });

  test('copy says 已复制 only when the clipboard took the code', async () => {
    const { context, page } = await env.newPage();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.app });
    await page.goto(`${env.app}/checks/blocks.html`);
    await page.waitForFunction(() => window.__blocksChecks !== undefined);
    await show(page, { markdown: '```python\nprint("你好")\n```' });
    await page.click('.code-copy');
    // Label and colour are read at one moment: the state goes back to 复制 two seconds later, which
    // a busy machine can reach between two separate reads.
    const showing = (label: string, color: string) => page.waitForFunction(([l, c]) => {
      const button = document.querySelector('.code-copy');
      return button?.textContent === l && getComputedStyle(button).color === c;
    }, [label, color] as const);
    await showing('已复制', 'rgb(34, 197, 94)');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'print("你好")');
    // Back to 复制 two seconds later.
    await page.waitForFunction(() => document.querySelector('.code-copy')?.textContent === '复制', undefined, { timeout: 10_000 });

    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
    });
    await page.click('.code-copy');
    await showing('复制失败', 'rgb(242, 102, 102)');
    await context.close();
  });

  test('the picture opens over the window, goes full screen and back, and saves under a clean name', async () => {
    const page = await openChecks();
    await show(page, { markdown: `![a/b:c](${await pictureUrl(page)})` });
    const picture = page.locator('.md-img-wrap img');
    await picture.hover();
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.md-img-actions')!).opacity === '1');

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('.md-img-actions button[aria-label="下载"]')]);
    assert.equal(download.suggestedFilename(), 'abc.png');

    await picture.click();
    await page.waitForSelector('.img-preview-overlay');
    const layer = await page.$eval('.img-preview-overlay', (node) => {
      const style = getComputedStyle(node);
      return { position: style.position, zIndex: style.zIndex, padding: style.padding };
    });
    assert.deepEqual(layer, { position: 'fixed', zIndex: '1000', padding: '40px' });
    // A click on the picture keeps the overlay.
    await page.click('.img-preview-large');
    assert.equal(await page.locator('.img-preview-overlay').count(), 1);

    await page.click('button[aria-label="全屏"]');
    await page.waitForFunction(() => document.fullscreenElement?.classList.contains('img-preview-overlay') === true);
    await page.waitForSelector('.img-preview-overlay.img-preview-fullscreen');
    await saveShot(page, 'image-overlay-fullscreen');
    await page.click('button[aria-label="还原"]');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.waitForSelector('.img-preview-overlay:not(.img-preview-fullscreen)');

    // A click beside the picture closes.
    await page.mouse.click(20, 300);
    await page.waitForFunction(() => document.querySelector('.img-preview-overlay') === null);
    await page.close();
  });

  test('a streamed reply ends as the same page as the whole one', async () => {
    const page = await openChecks();
    const text = reply('https://example.com/p.png') + '\n\n- 一\n\n- 二\n\n  续\n\n> 引用\n> > 嵌套\n\n标题\n===\n';
    await page.evaluate((t) => window.__blocksChecks.stream(t, 7), text);
    await page.waitForSelector('.code-block-scroll span.token');
    const streamed = await page.$eval('.markdown-body', snapshot);
    await show(page, {});
    await show(page, { markdown: text });
    await page.waitForSelector('.code-block-scroll span.token');
    await page.waitForSelector('.chart-block-canvas canvas');
    assert.equal(streamed, await page.$eval('.markdown-body', snapshot));
    await page.close();
  });

  test('a long streamed reply, its finished blocks in boxes, lays out as the whole one', async () => {
    const page = await openChecks();
    const kinds = [
      (n: number) => `## 第 ${n} 节`,
      (n: number) => `段落 ${n}，说明这一步的结果。`,
      (n: number) => `- 项 ${n}\n- 项 ${n + 1}\n  - 子项`,
      (n: number) => `\`\`\`js\nconst v${n} = ${n};\n\`\`\``,
      (n: number) => `> 引用 ${n}`,
      (n: number) => `| 名称 | 数值 |\n| --- | ---: |\n| a${n} | ${n} |`,
    ];
    const text = Array.from({ length: 150 }, (_, n) => kinds[n % kinds.length](n)).join('\n\n') + '\n\n结束。';
    await page.evaluate((t) => window.__blocksChecks.stream(t, 400), text);
    // Every code block drawn and coloured: until the renderer's chunk has loaded there are none,
    // and "all of none" would hold at once on a busy machine.
    const codeBlocks = text.split('```js').length - 1;
    const allColoured = (count: number) =>
      Array.from(document.querySelectorAll('.code-block-scroll')).filter((code) => code.querySelector('span.token')).length === count;
    await page.waitForFunction(allColoured, codeBlocks);
    assert.ok((await page.$$('.markdown-body > .md-blocks')).length >= 4, 'the finished blocks are in boxes');
    const streamedLayout = await page.$eval('.markdown-body', layout);
    const streamedMarkup = await page.$eval('.markdown-body', snapshot);
    await show(page, {});
    await show(page, { markdown: text });
    await page.waitForFunction(allColoured, codeBlocks);
    assert.equal(streamedMarkup, await page.$eval('.markdown-body', snapshot));
    assert.equal(streamedLayout, await page.$eval('.markdown-body', layout));
    await page.close();
  });

  for (const theme of ['dark', 'light'] as const) {
    test(`task panels in the ${theme} theme: counts, colours, places and collapsing`, async () => {
      const page = await openChecks(theme);
      await show(page, {
        todos: [
          { content: '收集资料', status: 'completed' },
          { content: '整理成表格并生成一张柱状图，说明每一项的来源和依据', status: 'in_progress' },
          { content: '写总结', status: 'pending' },
        ],
        subtasks: [
          { id: 's1', description: '检索近三年的数据', phase: 'running', tool: 'web_search' },
          { id: 's2', description: '计算增长率', phase: 'done', summary: '增长 12%' },
        ],
        subtaskTop: 279,
      });
      const box = async (selector: string) => (await page.locator(selector).boundingBox())!;
      const todo = await box('.chat-task-panel.todo');
      const subtask = await box('.chat-task-panel.subtask');
      assert.deepEqual([todo.y, Math.round(todo.width), todo.x + todo.width / 2], [55, 420, 500]);
      assert.deepEqual([subtask.y, Math.round(subtask.width)], [279, 440]);
      assert.equal(await page.textContent('.todo .chat-task-status'), '1/3');
      assert.equal(await page.textContent('.subtask .chat-task-title'), '子任务（2）');
      assert.equal(await page.textContent('.subtask .chat-task-status'), '进行中 1');
      assert.equal(await page.textContent('.subtask .chat-task-detail'), '搜索网页');
      const marks = await page.$$eval('.todo .chat-task-mark', (nodes) => nodes.map((node) => [node.textContent, getComputedStyle(node).color]));
      assert.equal(marks[0][0], '✓');
      assert.equal(marks[0][1], 'rgb(52, 199, 123)');
      const struck = await page.$eval('.todo .chat-task-row[data-status="completed"] .chat-task-text', (node) => getComputedStyle(node).textDecorationLine);
      assert.equal(struck, 'line-through');
      await saveShot(page, `task-panels-${theme}`);

      // Collapsing leaves the header; the sub-task panel stays where it is.
      await page.click('.todo .chat-task-header');
      assert.equal(await page.locator('.todo .chat-task-list').count(), 0);
      // A quarter turn to the left, once the turn's transition is over.
      await page.waitForFunction(() => getComputedStyle(document.querySelector('.todo .chat-task-chevron')!).transform === 'matrix(0, -1, 1, 0, 0, 0)');
      assert.equal((await box('.chat-task-panel.subtask')).y, 279);

      // All done: green count for two seconds, then both panels go.
      await show(page, {
        todos: [
          { content: '收集资料', status: 'completed' },
          { content: '整理', status: 'completed' },
        ],
        subtasks: [{ id: 's1', description: '检索', phase: 'failed', summary: '超时' }],
        subtaskTop: 279,
      });
      assert.equal(await page.$eval('.todo .chat-task-status', (node) => [node.textContent, getComputedStyle(node).color].join()), '2/2,rgb(52, 199, 123)');
      const danger = theme === 'dark' ? 'rgb(242, 102, 102)' : 'rgb(198, 32, 32)';
      assert.equal(await page.$eval('.subtask .chat-task-status', (node) => [node.textContent, getComputedStyle(node).color].join()), `1 失败,${danger}`);
      await page.waitForFunction(() => document.querySelector('.chat-task-panel') === null, undefined, { timeout: 15_000 });
      await page.close();
    });
  }
});
