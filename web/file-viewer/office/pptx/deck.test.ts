import createDOMPurify from 'dompurify';
import { sanitizeSlideHtml } from './deck';

function sanitized(html: string): HTMLDivElement {
  const box = document.createElement('div');
  box.append(sanitizeSlideHtml(createDOMPurify, html));
  return box;
}

describe('sanitizeSlideHtml', () => {
  it('keeps the layout: positioned boxes, inline styles, pictures and text', () => {
    const box = sanitized(
      '<div class="slide" style="position: relative; width: 960px; height: 540px"><div style="position:absolute;left:10px">标题 &lt;b&gt;</div><img src="data:image/png;base64,iVBORw0KGgo=" alt="图"></div>',
    );
    const slide = box.querySelector<HTMLElement>('.slide')!;
    expect(slide.style.width).toBe('960px');
    expect(slide.textContent).toBe('标题 <b>');
    expect(box.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,iVBORw0KGgo=');
  });

  it.each([
    ['a handler', '<img src="x" onerror="window.__hit = 1">', 'img[onerror]'],
    ['a script', '<script>window.__hit = 1</script>', 'script'],
    ['a style element', '<style>body { display: none }</style>', 'style'],
    ['a frame', '<iframe src="https://example.invalid"></iframe>', 'iframe'],
    ['a form', '<form action="https://example.invalid"><input name="p"></form>', 'form, input'],
    ['an SVG handler', '<svg><circle r="3" onload="window.__hit = 1"/></svg>', '[onload]'],
  ])('drops %s', (_name, html, selector) => {
    expect(sanitized(html).querySelector(selector)).toBeNull();
  });

  it.each([
    ['javascript:alert(1)', null],
    [' JAVASCRIPT:alert(1)', null],
    ['file:///etc/passwd', null],
    ['ftp://example.invalid/a', null],
    ['https://example.invalid/a', 'https://example.invalid/a'],
    ['http://example.invalid/a', 'http://example.invalid/a'],
    ['mailto:someone@example.invalid', 'mailto:someone@example.invalid'],
  ])('keeps the link %s only when it is http, https or mailto', (href, kept) => {
    const link = sanitized(`<a href="${href}">链接</a>`).querySelector('a')!;
    expect(link.getAttribute('href')).toBe(kept);
    expect(link.textContent).toBe('链接');
    if (kept) expect(link.getAttribute('rel')).toBe('noopener noreferrer');
  });
});
