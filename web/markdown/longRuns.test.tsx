// Long runs without spaces: where they are found, and that folding them before the parse changes
// nothing of the markdown around them.
import { act, fireEvent, render } from '@testing-library/react';
import Markdown from 'react-markdown';
import remarkGfm from 'remark-gfm';
import PrismAsyncLight from 'react-syntax-highlighter/dist/esm/prism-async-light';
import { describe, expect, it } from 'vitest';
import { LongRunText, groupedCount } from './LongRun';
import { LONG_RUN_MIN, LONG_RUN_SHOWN, LONG_RUN_STEP, foldLongRuns, longRunSpans, unfoldLongRuns } from './longRuns';
import MarkdownRenderer from './MarkdownRenderer';
import { markdownComponents, markdownUrlTransform } from './markdownComponents';

const highlighter = PrismAsyncLight as unknown as { preload(): Promise<void>; loadLanguage(key: string): Promise<void> };
await highlighter.preload();
await highlighter.loadLanguage('javascript');

const run = (length: number, seed = 0) => Array.from({ length }, (_, i) => 'Ab9+/xYz'[(i * 7 + seed) % 8]).join('');
const R = run(3_000);
const S = run(2_500, 3);

describe('longRunSpans', () => {
  it.each([
    ['a run at the bound', run(LONG_RUN_MIN), []],
    ['a run one past the bound', run(LONG_RUN_MIN + 1), [[0, LONG_RUN_MIN + 1]]],
    ['two runs between words', `a ${R} b ${S}.`, [[2, 3_002], [3_005, 5_505]]],
    ['a dash or an underscore ends a run', `${run(1_500)}-${run(1_500)}_${run(1_500)}`, []],
    ['Chinese text without spaces', '数据'.repeat(5_000), []],
    ['a data address: its payload only', `![图](data:image/png;base64,${R}==)`, [[27, 3_027]]],
  ])('%s', (_name, text, spans) => {
    expect(longRunSpans(text)).toEqual(spans);
  });

  it('folds and unfolds to the same text', () => {
    const text = `前 ${R} 中 ${S} 后`;
    const folded = foldLongRuns(text);
    expect(folded.source.length).toBeLessThan(40);
    expect(folded.runs).toEqual([R, S]);
    expect(unfoldLongRuns(folded.source, folded.runs)).toBe(text);
  });

  it('leaves a text that already holds the placeholder character alone', () => {
    const text = `\uE000 ${R}`;
    expect(foldLongRuns(text)).toEqual({ source: text, runs: [] });
  });
});

/** The markup with every folded run shown whole and its box taken away. */
function unfolded(container: HTMLElement): string {
  for (const more of Array.from(container.querySelectorAll('.long-run-more'))) {
    while (more.isConnected) fireEvent.click(more);
  }
  const copy = container.cloneNode(true) as HTMLElement;
  for (const box of Array.from(copy.querySelectorAll('.long-run'))) box.replaceWith(box.textContent ?? '');
  copy.normalize();
  return copy.innerHTML;
}

describe('markdown with long runs', () => {
  // Each text renders as react-markdown renders it unfolded, once the runs are shown whole.
  const TEXTS: Record<string, string> = {
    paragraph: `数据如下：${R}，以上。`,
    'emphasis around': `**${R}** and _x ${S}_`,
    'inline code': `值是 \`${R}\` 。`,
    'code block with a language': `\`\`\`js\nconst a = "${R}";\n\`\`\``,
    'plain fence': `\`\`\`\n${R}\n${S}\n\`\`\``,
    'link text and address': `[${S}](https://example.com/${R})`,
    'data image': `![图](data:image/png;base64,${R})`,
    'list, heading and table': `# ${S}\n\n- ${R}\n- b\n\n| a | b |\n| - | - |\n| ${R} | 2 |`,
    'autolink literal': `see www.example.com/${R} now`,
  };

  it.each(Object.entries(TEXTS))('%s', async (_name, text) => {
    const reference = render(
      <Markdown remarkPlugins={[remarkGfm]} components={markdownComponents} urlTransform={markdownUrlTransform}>
        {text}
      </Markdown>,
    );
    const ours = render(<MarkdownRenderer content={text} />);
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    expect(unfolded(ours.container)).toBe(reference.container.innerHTML);
  });

  it('shows a folded run as its first part and more on each press, every run apart', () => {
    const long = run(LONG_RUN_SHOWN + LONG_RUN_STEP + 10);
    const { container } = render(<MarkdownRenderer content={`${long}\n\n${R}`} />);
    const [first, second] = Array.from(container.querySelectorAll<HTMLElement>('.long-run'));
    const shown = (box: HTMLElement) => box.firstChild?.textContent?.length;
    expect(shown(first)).toBe(LONG_RUN_SHOWN);
    expect(first.querySelector('button')?.textContent).toBe(`显示更多（还有 ${groupedCount(long.length - LONG_RUN_SHOWN)} 个字符）`);
    fireEvent.click(first.querySelector('button')!);
    expect(shown(first)).toBe(LONG_RUN_SHOWN + LONG_RUN_STEP);
    expect(shown(second)).toBe(LONG_RUN_SHOWN);
    fireEvent.click(first.querySelector('button')!);
    expect(first.textContent).toBe(long);
    expect(first.querySelector('button')).toBeNull();
  });
});

describe('LongRunText', () => {
  it('shows a plain text as it is, its long runs folded', () => {
    const { container } = render(<LongRunText text={`前 ${R} 后`} />);
    expect(container.querySelectorAll('.long-run')).toHaveLength(1);
    expect(unfolded(container)).toBe(`前 ${R} 后`);
    expect(render(<LongRunText text="短文本" />).container.innerHTML).toBe('短文本');
  });

  it.each([
    [0, '0'],
    [999, '999'],
    [1_000, '1,000'],
    [998_000, '998,000'],
    [12_345_678, '12,345,678'],
  ])('groups %i as %s', (count, text) => {
    expect(groupedCount(count)).toBe(text);
  });
});
