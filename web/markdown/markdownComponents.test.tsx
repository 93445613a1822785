// The element renderers and the URL filter, through the whole markdown pipeline.
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useChatStore } from '../conversation';
import MarkdownRenderer from './MarkdownRenderer';

vi.mock('./echartsLoader', () => ({ loadECharts: () => new Promise(() => {}) }));

function html(markdown: string): HTMLElement {
  return render(<MarkdownRenderer content={markdown} />).container;
}

describe('fenced code', () => {
  test.each([
    ['ECharts', '{"series": []}', 'chart'],
    ['chart', '{"series": []}', 'chart'],
    ['Bash', 'echo hi', 'code'],
    ['bash', 'echo hi', 'code'],
    ['css-extras', 'a { color: red }', 'code'],
  ])('a fence marked %s', (info, body, kind) => {
    const container = html(`\`\`\`${info}\n${body}\n\`\`\``);
    if (kind === 'chart') {
      expect(container.querySelector('.chart-block-canvas')).not.toBeNull();
      expect(container.querySelector('.code-block')).toBeNull();
    } else {
      expect(container.querySelector('.code-header')?.firstChild?.textContent).toBe(info.match(/^\w+/)![0]);
      // One trailing line feed is the fence's, not the code's.
      expect(container.querySelector('.code-block-scroll')?.textContent).toBe(body);
    }
  });

  test('a fence without an info string is a plain preformatted block', () => {
    const container = html('```\nplain\n```');
    expect(container.innerHTML).toBe('<pre><code>plain\n</code></pre>');
  });

  test('inline code stays a code element', () => {
    expect(html('use `npm ci` here').innerHTML).toBe('<p>use <code>npm ci</code> here</p>');
  });

  test('bash is highlighted, Bash is not', async () => {
    const container = html('```bash\nif true; then echo hi; fi\n```\n\n```Bash\nif true; then echo hi; fi\n```');
    const [lower, upper] = container.querySelectorAll('.code-block-scroll');
    // Highlighted tokens carry their One Dark colour inline.
    await waitFor(() => expect(lower.querySelector('span.token')).not.toBeNull());
    expect([...lower.querySelectorAll<HTMLElement>('span.token')].some((token) => token.style.color !== '')).toBe(true);
    expect(upper.querySelector('.token')).toBeNull();
  });
});

describe('links', () => {
  test.each([
    ['https://example.com/a?b=1', 'https://example.com/a?b=1'],
    ['http://example.com', 'http://example.com'],
    ['HTTPS://EXAMPLE.COM', 'HTTPS://EXAMPLE.COM'],
    ['mailto:a@example.com', 'mailto:a@example.com'],
    ['javascript:alert(1)', null],
    ['JavaScript:alert(1)', null],
    ['vbscript:x', null],
    ['data:text/html;base64,PHNjcmlwdD4=', null],
    ['file:///etc/passwd', null],
    ['irc://irc.example.com', null],
    ['xmpp:a@example.com', null],
    ['vyt://other/x', null],
    ['/relative/path', null],
    ['//example.com/x', null],
    ['page.html', null],
  ])('[x](%s) keeps %s', (target, kept) => {
    const container = html(`[x](${target})`);
    const link = container.querySelector('a')!;
    expect(link.textContent).toBe('x');
    expect(link.getAttribute('href')).toBe(kept);
    if (kept !== null) {
      expect(link.getAttribute('target')).toBe('_blank');
      expect(link.getAttribute('rel')).toBe('noopener noreferrer');
    }
  });

  test('a literal web address becomes a link to a new window', () => {
    const link = html('see www.example.com now').querySelector('a')!;
    expect(link.getAttribute('href')).toBe('http://www.example.com');
    expect(link.getAttribute('target')).toBe('_blank');
  });

  test('footnote links stay in the page', () => {
    const container = html('note[^1]\n\n[^1]: text');
    const ref = container.querySelector('sup a')!;
    expect(ref.getAttribute('href')).toBe('#user-content-fn-1');
    expect(ref.hasAttribute('target')).toBe(false);
    expect(container.querySelector('section[data-footnotes]')).not.toBeNull();
  });

  test.each([
    ['vyt://settings/usage', 'usage'],
    ['vyt://settings/general', 'general'],
    ['vyt://settings/', 'media'],
  ])('%s is a button asking for the %s tab', (target, tab) => {
    useChatStore.setState({ settingsTabRequest: null });
    const container = html(`打开[设置](${target})`);
    expect(container.querySelector('a')).toBeNull();
    const button = screen.getByRole('button', { name: '设置' });
    expect(button).toHaveClass('md-action-link');
    fireEvent.click(button);
    expect(useChatStore.getState().settingsTabRequest).toBe(tab);
  });
});

describe('images', () => {
  test.each([
    ['https://example.com/a.png', 'https://example.com/a.png'],
    ['data:image/png;base64,iVBORw0KGgo=', 'data:image/png;base64,iVBORw0KGgo='],
    ['pic.png', 'pic.png'],
    ['javascript:alert(1)', null],
    ['data:image/svg+xml,<svg/>', null],
  ])('![a](%s) shows %s', (source, shown) => {
    const container = html(`![图](${source})`);
    const image = container.querySelector('img');
    if (shown === null) {
      expect(image).toBeNull();
    } else {
      expect(image?.getAttribute('src')).toBe(shown);
      expect(image?.getAttribute('alt')).toBe('图');
      expect(image?.closest('.md-img-wrap')).not.toBeNull();
    }
  });
});

describe('the rest of markdown', () => {
  test.each([
    ['HTML stays literal text', 'a <b>bold</b> <script>x()</script>', '<p>a &lt;b&gt;bold&lt;/b&gt; &lt;script&gt;x()&lt;/script&gt;</p>'],
    ['an HTML block stays literal text', '<div onclick="x()">\nhi\n</div>', '&lt;div onclick="x()"&gt;\nhi\n&lt;/div&gt;'],
    ['strikethrough', '~~old~~', '<p><del>old</del></p>'],
    ['table', '| a |\n| - |\n| 1 |', '<table><thead><tr><th>a</th></tr></thead><tbody><tr><td>1</td></tr></tbody></table>'],
  ])('%s', (_name, markdown, expected) => {
    expect(html(markdown).innerHTML.replace(/>\n</g, '><')).toBe(expected.replace(/>\n</g, '><'));
  });

  // A ticked box is ticked by its state: the runtime sets the property, not the attribute.
  test.each([
    ['- [x] done', true],
    ['- [ ] open', false],
  ])('task list %s', (markdown, ticked) => {
    const root = html(markdown);
    const box = root.querySelector<HTMLInputElement>('ul.contains-task-list > li.task-list-item > input[type="checkbox"]');
    expect(box?.checked).toBe(ticked);
    expect(box?.disabled).toBe(true);
    expect(box?.parentElement?.textContent).toBe(markdown.slice(5));
  });
});
