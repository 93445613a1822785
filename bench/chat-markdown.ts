// Prints what a streaming markdown reply costs per delta at its start and at its end: a
// 50,000-token, 3,000-line reply with code blocks, tables and lists, streamed into the chat's
// markdown renderer in headless Chromium through the blocks check page of a production build with
// checks (E2E_WEB_DIR). Finished blocks are kept, so the goal is a ratio near 1; the longest
// main-thread task of the run comes from the long-task observer.
import { benchBrowser } from './browser.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { longTasksOf, pageWatchingLongTasks } from './longTasks.ts';
import { median, QUICK, sized as quickOr } from './stats.ts';

const TOKENS = quickOr(50_000, 2_000);
const LINES = quickOr(3_000, 100);
// At 200 tokens a second the page draws a few tokens a frame.
const TOKENS_PER_DELTA = 4;
const WINDOW = 500;

/** Tokens as a model counts them, roughly: a Chinese character each, four other characters each. */
function tokenCount(text: string): number {
  const cjk = text.match(/[\u4e00-\u9fff，。、；：]/g)?.length ?? 0;
  return Math.round(cjk + (text.length - cjk) / 4);
}

const PHRASES = ['我们先看数据的整体分布', 'the stream renders each block', '结果按月份汇总', 'values are grouped by region', '模型给出的建议如下', 'see the table below', '这一步需要注意边界情况', 'the chart shows the trend'];

/** One prose line of about `width` tokens. */
function prose(n: number, width: number): string {
  let line = '';
  for (let i = 0; tokenCount(line) < width; i += 1) line += `${PHRASES[(n + i) % PHRASES.length]}${i % 3 === 2 ? '，' : ' '}`;
  return `${line.trim()} **要点 ${n}** 和 \`item_${n}\`。`;
}

/** A reply of `lines` lines whose prose lines are `width` tokens wide: headings, paragraphs, lists, tables and code in turn. */
function reply(lines: number, width: number): string {
  const out: string[] = [];
  for (let n = 1; out.length < lines; n += 1) {
    switch (n % 6) {
      case 0:
        out.push(`## 第 ${n} 节：阶段小结`, '');
        break;
      case 1:
        out.push(prose(n, width), prose(n + 1, width), prose(n + 2, width), '');
        break;
      case 2:
        out.push(`- ${prose(n, width)}`, `- ${prose(n + 1, width)}`, `  - ${prose(n + 2, width / 2)}`, `- ${prose(n + 3, width)}`, '');
        break;
      case 3:
        out.push('```python', `def step_${n}(items):`, '    total = 0', '    for item in items:', `        total += item * ${n}`, '    return total', '```', '');
        break;
      case 4:
        out.push('| 名称 | 数值 | 说明 |', '| --- | ---: | --- |', `| a${n} | ${n} | ${PHRASES[n % 8]} |`, `| b${n} | ${n * 2} | ${PHRASES[(n + 3) % 8]} |`, '');
        break;
      default:
        out.push('```typescript', `export function handle${n}(event: { id: number }): string {`, `  const label = \`item-\${event.id}-${n}\`;`, '  return label.toUpperCase();', '}', '```', '');
    }
  }
  return out.slice(0, lines).join('\n');
}

/** The reply of `lines` lines with prose as wide as it takes to reach about `tokens` tokens. */
function sized(lines: number, tokens: number): string {
  let width = 8;
  while (tokenCount(reply(lines, width + 1)) <= tokens) width += 1;
  return reply(lines, width);
}

const webDir = process.env.E2E_WEB_DIR;
if (!webDir) throw new Error('E2E_WEB_DIR names a production web build with the check pages');
const text = sized(LINES, TOKENS);
const site = await serveStatic(webDir);
const browser = await benchBrowser();
try {
  const { page } = await pageWatchingLongTasks(browser);
  await page.goto(`${site.url}/checks/blocks.html`);
  await page.waitForFunction(() => (window as { __blocksChecks?: unknown }).__blocksChecks !== undefined);
  // The renderer's chunk and the two grammars load before the clock starts.
  await page.evaluate(() =>
    (window as unknown as { __blocksChecks: { show(p: unknown): void } }).__blocksChecks.show({ markdown: '```python\ndef f(): pass\n```\n\n```typescript\nconst y = 1;\n```' }),
  );
  await page.waitForFunction(() => Array.from(document.querySelectorAll('.code-block-scroll')).every((code) => code.querySelector('span.token')));
  // A first, shorter reply warms the page's code up, as the history on screen has in the app (not
  // when quick: that one would be longer than the quick reply itself).
  const step = Math.max(1, Math.round((text.length / tokenCount(text)) * TOKENS_PER_DELTA));
  if (!QUICK) {
    await page.evaluate(
      ({ t, s }) => (window as unknown as { __blocksChecks: { timeStream(text: string, step: number): Promise<number[]> } }).__blocksChecks.timeStream(t, s),
      { t: reply(300, 20), s: step },
    );
  }
  await page.evaluate(() => (window as unknown as { __blocksChecks: { show(p: unknown): void } }).__blocksChecks.show({}));
  await page.evaluate(() => void ((window as unknown as { __longTasks: unknown[] }).__longTasks.length = 0));

  const times = await page.evaluate(
    ({ t, s }) => (window as unknown as { __blocksChecks: { timeStream(text: string, step: number): Promise<number[]> } }).__blocksChecks.timeStream(t, s),
    { t: text, s: step },
  );
  const longTasks = (await longTasksOf(page)).map((task) => task.duration);
  // The whole text rendered at once, for comparison with the per-delta cost at the end.
  const whole = await page.evaluate((t) => {
    const checks = (window as unknown as { __blocksChecks: { show(p: unknown): void } }).__blocksChecks;
    checks.show({});
    const start = performance.now();
    checks.show({ markdown: t });
    return performance.now() - start;
  }, text);

  const start = median(times.slice(0, WINDOW));
  const end = median(times.slice(-WINDOW));
  const sorted = [...times].sort((a, b) => a - b);
  console.log(`chat markdown stream: ${text.split('\n').length} lines, ${text.length} characters (~${tokenCount(text)} tokens), ${times.length} deltas of ${step} characters`);
  console.log(`  time per delta, median of the first ${WINDOW}: ${start.toFixed(3)} ms`);
  console.log(`  time per delta, median of the last ${WINDOW}: ${end.toFixed(3)} ms`);
  console.log(`  end / start: ${(end / start).toFixed(2)} (goal: at most 1.5)`);
  console.log(`  p95 per delta: ${sorted[Math.floor(sorted.length * 0.95)].toFixed(3)} ms; longest: ${sorted.at(-1)!.toFixed(1)} ms`);
  console.log(`  long tasks over 50 ms while streaming: ${longTasks.filter((d) => d > 50).length}; longest task: ${Math.max(0, ...longTasks).toFixed(1)} ms`);
  console.log(`  the whole reply parsed at once (what every delta would cost without the blocks): ${whole.toFixed(1)} ms`);
} finally {
  await browser.close();
  await site.close();
}
