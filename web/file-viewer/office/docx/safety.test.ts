import { htmlToText, keepSafeLinks, neutraliseEmbeddedHtml } from './safety';

describe('keepSafeLinks', () => {
  it.each([
    ['https://example.com/a', true],
    ['http://example.com', true],
    ['  HTTPS://EXAMPLE.COM', true],
    ['mailto:someone@example.com', true],
    ['javascript:alert(1)', false],
    ['JaVaScRiPt:alert(1)', false],
    ['data:text/html,<script>alert(1)</script>', false],
    ['file:///etc/passwd', false],
    ['vbscript:x', false],
    ['#_Toc1', false],
    ['', false],
    ['relative/page.html', false],
  ])('%j kept: %s', (href, kept) => {
    const root = document.createElement('div');
    const link = document.createElement('a');
    link.setAttribute('href', href);
    link.textContent = 'link';
    root.append(link);
    keepSafeLinks(root);
    expect(link.getAttribute('href')).toBe(kept ? href : null);
    expect(link.getAttribute('target')).toBe(kept ? '_blank' : null);
    expect(link.getAttribute('rel')).toBe(kept ? 'noopener noreferrer' : null);
    expect(link.textContent).toBe('link');
  });

  it('also drops an unsafe xlink:href of an SVG link', () => {
    const root = document.createElement('div');
    root.innerHTML = '<svg><a xlink:href="javascript:alert(1)"><text>x</text></a></svg>';
    keepSafeLinks(root);
    expect(root.querySelector('a')?.getAttribute('xlink:href')).toBeNull();
  });
});

describe('embedded HTML', () => {
  it('reads only the text of HTML, never script or style content', () => {
    const html =
      '<html><head><title>t</title><style>p{color:red}</style></head><body><h1>标题</h1>' +
      '<script>window.ran = true</script><p>第一段 <b>粗体</b></p><img src=x onerror="window.ran=true"><p>第二段</p></body></html>';
    expect(htmlToText(html)).toBe('标题\n第一段 粗体\n第二段');
    expect((window as unknown as { ran?: boolean }).ran).toBeUndefined();
  });

  it('replaces every frame by a block of its text', () => {
    const root = document.createElement('div');
    const frame = document.createElement('iframe');
    frame.srcdoc = '<p>嵌入的 <i>HTML</i></p><script>parent.hacked = 1</script>';
    const object = document.createElement('object');
    root.append(frame, object);
    expect(neutraliseEmbeddedHtml(root)).toBe(2);
    expect(root.querySelector('iframe, object')).toBeNull();
    const blocks = Array.from(root.querySelectorAll('.qvw-docx-altchunk'), (b) => b.textContent);
    expect(blocks).toEqual(['嵌入的 HTML', '']);
  });
});
