// The incremental rendering of a streaming text against the whole text's rendering.
import { act, render, waitFor } from '@testing-library/react';
import PrismAsyncLight from 'react-syntax-highlighter/dist/esm/prism-async-light';
import MarkdownRenderer, { BLOCK_GROUP_SIZE, PIECE_STEP_CHARS, PIECEWISE_FROM_CHARS } from './MarkdownRenderer';
import { BlockSplitter, splitBlocks } from './markdownBlocks';

// Tricky texts: constructs that span blank lines, lazy lines, setext underlines, definitions.
const TEXTS: Record<string, string> = {
  'fence with blank lines': 'intro\n\n```js\nconst a = 1;\n\n\nconst b = 2;\n```\n\nafter\n',
  'unclosed fence': 'text\n\n```\nstill\n\ncode',
  'tilde fence and longer closer': '~~~~\n```\n\n~~~\nx\n~~~~~\n\npara',
  'loose list': '- one\n\n- two\n\n  more of two\n\n- three\n\nend',
  'ordered list then para': '1. a\n2. b\n\n   indented para of b\n\nnext para\n\n3) new list',
  'list with fence inside': '- item\n  ```\n  code\n\n  more\n  ```\n- next\n\ndone',
  'list closed by column 0 line inside its fence': '- a\n  ```\n  x\n\ny\n\n```\ncode\n\nmore\n```\n\nz',
  table: '| a | b |\n| - | :-: |\n| 1 | 2 |\n| 3 | 4 |\n\ntext after\n\n| c |\n|---|\n| 5 |',
  'table continued by a line without pipes': '| a |\n| - |\nrow\n\npara',
  'nested quotes': '> one\n> > two\n> > still two\n>\n> back to one\nlazy line\n\n> new quote',
  'setext headings': 'Title\n=====\n\nSub\n---\n\npara\n\n---\n\nline\n- - -',
  'list item that an open paragraph shapes': 'line\n- -\n\nnext\n* *\n\nend',
  'heading and rule': '# H1\n## H2\ntext\n***\n* list\n+ other list',
  'html stays literal': '<div>\n\n<b>bold?</b>\n</div>\n\n<pre>\n\nx\n</pre>\n\n<!-- c\n\nd -->\n\ntail',
  'indented code': 'para\n\n    code a\n\n    code b\n\npara 2',
  'footnotes': 'Text with a note[^1] and another[^b].\n\n[^1]: The note.\n\n[^b]: Second.\n\n  Indented part.\n\nEnd.',
  'reference links': 'See [the site][s] and [x].\n\n[s]: https://example.com "T"\n[x]: http://x.example\n',
  'autolinks and strike': 'www.example.com and https://a.example/b?c ~~gone~~ and mail@example.com\n\n- [ ] todo\n- [x] done',
  'chart and code': 'Chart:\n\n```echarts\n{"series": [{"type": "bar", "data": [1, 2]}]}\n```\n\n```Bash\necho hi\n```\n',
  'blank lines at start and end': '\n\n\npara\n\n\n',
  'crlf line ends': 'a\r\n\r\n- b\r\n\r\n  c\r\n\r\nd',
};

// The highlighter's core and grammars arrive asynchronously: load them first, or a comparison that
// straddles their arrival compares plain code with highlighted code. Its typings leave these out.
const highlighter = PrismAsyncLight as unknown as { preload(): Promise<void>; loadLanguage(key: string): Promise<void> };
await highlighter.preload();
await highlighter.loadLanguage('javascript');

function wholeHtml(text: string): string {
  const { container, unmount } = render(<MarkdownRenderer content={text} />);
  const html = container.innerHTML;
  unmount();
  return html;
}

/**
 * The markup without the boxes finished blocks are grouped in, which must hold nothing but the
 * blocks: then the rest is the whole text's markup.
 */
function unboxed(container: Element): string {
  const copy = container.cloneNode(true) as Element;
  for (const box of Array.from(copy.querySelectorAll('.md-blocks'))) {
    expect(box.tagName).toBe('DIV');
    expect(box.getAttributeNames()).toEqual(['class']);
    box.replaceWith(...Array.from(box.childNodes));
  }
  return copy.innerHTML;
}

/** Streams the text in pieces of `step` characters and returns the final rendering. */
function streamedHtml(text: string, step: number, endStreaming: boolean): string {
  const { container, rerender, unmount } = render(<MarkdownRenderer content="" streaming />);
  for (let end = step; end < text.length + step; end += step) {
    act(() => rerender(<MarkdownRenderer content={text.slice(0, end)} streaming />));
  }
  if (endStreaming) act(() => rerender(<MarkdownRenderer content={text} />));
  const html = unboxed(container);
  unmount();
  return html;
}

describe('incremental markdown', () => {
  describe.each(Object.entries(TEXTS))('%s', (_name, text) => {
    const whole = wholeHtml(text);
    test.each([1, 3, 17, text.length])('streamed in pieces of %i renders as the whole text', (step) => {
      expect(streamedHtml(text, step, false)).toBe(whole);
    });
    test('every prefix renders as that prefix whole', () => {
      const { container, rerender, unmount } = render(<MarkdownRenderer content="" streaming />);
      for (let end = 1; end <= text.length; end += 1) {
        const prefix = text.slice(0, end);
        act(() => rerender(<MarkdownRenderer content={prefix} streaming />));
        expect(unboxed(container), JSON.stringify(prefix)).toBe(wholeHtml(prefix));
      }
      unmount();
    });
    test('the end of streaming keeps the same rendering', () => {
      expect(streamedHtml(text, 5, true)).toBe(whole);
    });
  });

  test('a finished part rewritten while streaming is redrawn when streaming ends', () => {
    const first = 'one\n\ntwo\n\nthree';
    const rewritten = 'ONE\n\ntwo\n\nthree and more';
    const { container, rerender } = render(<MarkdownRenderer content={first} streaming />);
    rerender(<MarkdownRenderer content={rewritten} streaming />);
    rerender(<MarkdownRenderer content={rewritten} />);
    expect(unboxed(container)).toBe(wholeHtml(rewritten));
  });

  test('an open text rewritten while streaming starts over at once', () => {
    const { container, rerender } = render(<MarkdownRenderer content={'a\n\n- b\n- c'} streaming />);
    rerender(<MarkdownRenderer content={'a\n\n- B\n- c\n- d'} streaming />);
    expect(unboxed(container)).toBe(wholeHtml('a\n\n- B\n- c\n- d'));
  });

  test('a text that does not extend the last one starts over', () => {
    const { container, rerender } = render(<MarkdownRenderer content={'# A\n\nfirst\n\nsecond'} streaming />);
    rerender(<MarkdownRenderer content={'# B\n\nother'} streaming />);
    expect(unboxed(container)).toBe(wholeHtml('# B\n\nother'));
  });

  test('a long reply groups its finished blocks in boxes and still renders as the whole text', () => {
    const blocks = Array.from({ length: 3 * BLOCK_GROUP_SIZE + 5 }, (_, i) =>
      i % 3 === 0 ? `## 第 ${i} 节` : i % 3 === 1 ? `- 项 ${i}\n- 项 ${i + 1}` : `\`\`\`js\nconst v${i} = ${i};\n\`\`\``,
    );
    const text = blocks.join('\n\n');
    const { container, rerender, unmount } = render(<MarkdownRenderer content="" streaming />);
    for (let end = 40; end < text.length + 40; end += 40) act(() => rerender(<MarkdownRenderer content={text.slice(0, end)} streaming />));
    const boxes = Array.from(container.querySelectorAll('.md-blocks'));
    expect(boxes.map((box) => box.children.length)).toEqual([BLOCK_GROUP_SIZE, BLOCK_GROUP_SIZE, BLOCK_GROUP_SIZE, 4]);
    expect(unboxed(container)).toBe(wholeHtml(text));
    unmount();
  });
});

describe('a long finished text (a stored reply)', () => {
  // Numbered paragraphs past the length drawn piecewise, with a few of the tricky texts among them.
  function longText(withDefinitions: boolean): { text: string; last: string } {
    const tricky = ['fence with blank lines', 'loose list', 'nested quotes', 'setext headings', withDefinitions ? 'reference links' : 'table'].map((name) => TEXTS[name]!);
    let text = '';
    let i = 0;
    for (; text.length <= PIECEWISE_FROM_CHARS + 3 * PIECE_STEP_CHARS; i += 1) {
      text += `段落编号 ${i}：${'这是一段很长的回答正文 '.repeat(60)}\n\n`;
      // Every tricky text comes at least once: the text is only some hundred paragraphs long.
      if (i % 20 === 0) text += `${tricky[(i / 20) % tricky.length]}\n\n`;
    }
    return { text, last: `段落编号 ${i - 1}` };
  }
  /** The markup of the text as one streaming update draws it: the whole text's (see above). */
  const drawnAtOnce = (text: string) => streamedHtml(text, text.length, false);

  test('is drawn a piece at a time, and ends as the whole text', async () => {
    const { text, last } = longText(false);
    const { container, unmount } = render(<MarkdownRenderer content={text} />);
    expect(container.textContent).toContain('段落编号 0');
    expect(container.textContent, 'the first task drew only the first piece').not.toContain(last);
    await waitFor(() => expect(container.textContent).toContain(last), { timeout: 30_000 });
    expect(unboxed(container)).toBe(drawnAtOnce(text));
    unmount();
  }, 60_000);

  test('replaced while it is drawn, ends as the new text', async () => {
    const { text } = longText(false);
    const other = text.replaceAll('段落编号', '另一段');
    const { container, rerender, unmount } = render(<MarkdownRenderer content={text} />);
    rerender(<MarkdownRenderer content={other} />);
    await waitFor(() => expect(container.textContent).toContain(`另一段 ${longText(false).last.split(' ')[1]}`), { timeout: 30_000 });
    expect(container.textContent).not.toContain('段落编号');
    expect(unboxed(container)).toBe(drawnAtOnce(other));
    unmount();
  }, 60_000);

  test.each([
    ['with a definition, which reaches across blocks', longText(true).text, longText(true).last],
    ['without a blank line', `${'word '.repeat(PIECEWISE_FROM_CHARS / 2)}the end`, 'the end'],
  ])('%s is drawn whole at once', (_name, text, last) => {
    const { container, unmount } = render(<MarkdownRenderer content={text} />);
    expect(container.textContent).toContain(last);
    unmount();
  }, 60_000);
});

describe('block splitting', () => {
  test.each([
    ['paragraphs', 'a\n\nb\n\nc', ['a', 'b'], 'c'],
    ['a fence keeps its blank lines', '```\nx\n\ny\n```\n\nz', ['```\nx\n\ny\n```'], 'z'],
    ['blocks without a blank line between stay together', '# h\ntext\n- a\n\nz', ['# h\ntext\n- a'], 'z'],
    ['a loose list is one block', '- a\n\n- b\n\nc', ['- a\n\n- b'], 'c'],
    ['a lazy quote line stays with its quote', '> a\nb\n\nc', ['> a\nb'], 'c'],
    ['an indented block start keeps its indent', 'a\n\n  - b\n\n    c', ['a'], '  - b\n\n    c'],
  ])('%s', (_name, text, finished, tail) => {
    expect(splitBlocks(text)).toEqual({ finished, tail, whole: false });
  });

  test.each([
    ['a footnote definition', ['x[^1]\n\n[^1', 'x[^1]\n\n[^1]: note']],
    ['a link definition', ['[a]\n\n[a]: /u']],
    ['a definition whose "]" ended the last piece', ['para\n\n[a]', 'para\n\n[a]: /u']],
  ])('%s makes the text render whole', (_name, steps) => {
    const splitter = new BlockSplitter();
    for (const step of steps) splitter.update(step);
    expect(splitter.update(steps.at(-1)!)).toEqual({ finished: [], tail: steps.at(-1), whole: true });
  });
});

// Documents made of lines that open, continue and close every kind of block, in a fixed
// pseudo-random order: the streamed rendering must equal the whole one at every step.
const LINES = [
  '', '', 'para text', 'more *text', 'done* here', '- item', '  - nested', '1. one', '2) two', '> quote', '> > deeper',
  '```', '~~~', '```js', '    indented', '| a | b |', '|---|---|', '| 1 | 2 |', '# heading', '---', '===', '<div>',
  '<pre>', '</pre>', '<!--', '-->', '* * *', '- -', '+ plus', '   three spaces', '\tTab', '- [ ] task', '  continued',
  '[^n]', 'www.example.com', '```echarts', '{"series": []}',
];

function random(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

describe('incremental markdown over generated documents', () => {
  const next = random(7);
  const documents = Array.from({ length: 60 }, () =>
    Array.from({ length: 14 }, () => LINES[Math.floor(next() * LINES.length)]).join('\n'),
  );
  test.each(documents.map((text, i) => [i, text]))('document %i', (_i, text) => {
    const { container, rerender, unmount } = render(<MarkdownRenderer content="" streaming />);
    let end = 0;
    while (end < text.length) {
      end = Math.min(text.length, end + 1 + Math.floor(next() * 12));
      const prefix = text.slice(0, end);
      act(() => rerender(<MarkdownRenderer content={prefix} streaming />));
      expect(unboxed(container), JSON.stringify(prefix)).toBe(wholeHtml(prefix));
    }
    unmount();
  });
});
