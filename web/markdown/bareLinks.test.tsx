// Bare addresses in Chinese text end at the first full-width punctuation mark, through the whole
// markdown pipeline as a reply is drawn.
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import MarkdownRenderer from './MarkdownRenderer';

afterEach(cleanup);

// The pipeline writes non-ASCII characters of an address percent-encoded.
const hrefOf = (a: Element) => decodeURI(a.getAttribute('href') ?? '');

function links(text: string): { href: string | null; text: string }[] {
  const { container } = render(<MarkdownRenderer content={text} />);
  return Array.from(container.querySelectorAll('a')).map((a) => ({ href: hrefOf(a), text: a.textContent ?? '' }));
}

describe('a bare link in Chinese text', () => {
  it.each([
    ['见 https://example.com/a」。下面继续', 'https://example.com/a'],
    ['地址：https://example.com/path?q=1，然后', 'https://example.com/path?q=1'],
    ['（https://example.com/x）', 'https://example.com/x'],
    ['打开 www.example.com/页面、再看', 'http://www.example.com/页面'],
    ['链接https://example.com/a！？；：》', 'https://example.com/a'],
    ['“https://example.com/q”……', 'https://example.com/q'],
  ])('%j links to %s only, the rest stays text', (text, href) => {
    const { container } = render(<MarkdownRenderer content={text} />);
    const shown = Array.from(container.querySelectorAll('a'));
    expect(shown.map(hrefOf)).toEqual([href]);
    // Nothing of the sentence is lost: the text reads as written.
    expect(container.textContent).toBe(text);
  });

  it('leaves alone a link written with its own text, and ASCII punctuation keeps its usual rule', () => {
    expect(links('[见「说明」。](https://example.com/说明「a」)')).toEqual([{ href: 'https://example.com/说明「a」', text: '见「说明」。' }]);
    expect(links('see https://example.com/a. next')).toEqual([{ href: 'https://example.com/a', text: 'https://example.com/a' }]);
    expect(links('中文路径 https://zh.example.org/wiki/中国 也是')).toEqual([
      { href: 'https://zh.example.org/wiki/中国', text: 'https://zh.example.org/wiki/中国' },
    ]);
  });
});
