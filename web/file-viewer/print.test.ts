import createDOMPurify from 'dompurify';
import { sanitizeSlideHtml } from './office/pptx/deck';
import { prepareSlides, printViewport } from './print';

/**
 * A deck as the renderer leaves it: the slide library's HTML for each slide (a div.slide of the
 * slide's size holding absolutely placed shapes, sanitised as the renderer does) inside the frame
 * that carries data-slide-index, fitted to the view at half size.
 */
function deck(size?: { width: string; height: string }, count = 2): HTMLElement {
  const viewer = document.createElement('div');
  viewer.className = 'qvw-pptx-viewer';
  const sizeStyle = size ? ` width: ${size.width}; height: ${size.height};` : '';
  for (let i = 0; i < count; i += 1) {
    const frame = document.createElement('div');
    frame.className = 'qvw-pptx-slide';
    frame.dataset.slideIndex = String(i);
    frame.style.setProperty('--qvw-slide-scale', '0.5');
    frame.style.width = '300px';
    frame.style.height = '200px';
    frame.append(
      sanitizeSlideHtml(
        createDOMPurify,
        `<div class="slide" style="position: relative;${sizeStyle} overflow: hidden; background-color: #fff;">
          <div class="shape" style="position: absolute; left: 48px; top: 48px; width: 288px; height: 48px; transform: rotate(5deg);">标题 ${i + 1}</div>
          <div class="shape" style="position: absolute; left: 48px; top: 144px; width: 864px; height: 240px;">正文</div>
        </div>`,
      ),
    );
    viewer.append(frame);
  }
  return viewer;
}

describe('slides for printing', () => {
  test.each([
    ['a 1280 × 720 deck', { width: '1280px', height: '720px' }, { width: 1280, height: 720 }],
    ['sizes with fractions', { width: '800.4px', height: '1000.6px' }, { width: 800, height: 1001 }],
    ['a deck without readable sizes', undefined, { width: 960, height: 540 }],
  ])('%s prints each slide whole at its own size, its shapes untouched', (_, size, expected) => {
    const copy = document.createElement('div');
    copy.append(deck(size));
    expect(prepareSlides(copy)).toEqual(expected);
    for (const frame of copy.querySelectorAll<HTMLElement>('[data-slide-index]')) {
      expect([frame.style.width, frame.style.height, frame.style.margin]).toEqual([`${expected.width}px`, `${expected.height}px`, '0px auto 20px']);
      expect(frame.style.getPropertyValue('--qvw-slide-scale')).toBe('1');
      const box = frame.querySelector<HTMLElement>(':scope > .slide')!;
      expect([box.style.width, box.style.height, box.style.transform]).toEqual([`${expected.width}px`, `${expected.height}px`, 'none']);
      const shapes = [...box.querySelectorAll<HTMLElement>('.shape')];
      expect(shapes.map((shape) => [shape.style.width, shape.style.height, shape.style.transform])).toEqual([
        ['288px', '48px', 'rotate(5deg)'],
        ['864px', '240px', ''],
      ]);
    }
  });

  test('the copy itself may be the deck; a deck without slides is not one', () => {
    expect(prepareSlides(deck({ width: '400px', height: '300px' }))).toEqual({ width: 400, height: 300 });
    expect(prepareSlides(deck(undefined, 0))).toBeUndefined();
    expect(prepareSlides(document.createElement('div'))).toBeUndefined();
  });
});

describe('printViewport', () => {
  afterEach(() => {
    vi.useRealTimers();
    document.body.replaceChildren();
    document.head.replaceChildren();
  });

  test('prints a styled copy through a hidden frame once and removes the frame', () => {
    vi.useFakeTimers();
    const pageStyle = document.createElement('style');
    pageStyle.textContent = '.page-rule { color: red; }';
    document.head.append(pageStyle);
    const viewport = document.createElement('div');
    viewport.className = 'qvw-viewport';
    viewport.append(deck({ width: '1280px', height: '720px' }));
    const canvas = document.createElement('canvas');
    canvas.className = 'qvw-pdf-page';
    canvas.width = 30;
    canvas.height = 40;
    viewport.append(canvas);
    document.body.append(viewport);
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/png;base64,AAAA');
    const prints = vi.fn();

    printViewport(viewport);
    const frame = document.querySelector<HTMLIFrameElement>('iframe.qvw-print-frame')!;
    expect(frame).toHaveAttribute('aria-hidden', 'true');
    frame.contentWindow!.print = prints;
    frame.contentWindow!.focus = () => {};
    const doc = frame.contentDocument!;
    expect(doc.title).toBe('打印预览');
    expect(doc.head.textContent).toContain('.page-rule');
    const styles = [...doc.head.querySelectorAll('style')].map((style) => style.textContent).join('\n');
    expect(styles).toContain('size: landscape');
    expect(styles).toContain('width: 1280px');
    const copy = doc.body.firstElementChild!;
    expect(copy).toHaveClass('qvw-viewport', 'qvw-print-root', 'qvw-root');
    const image = copy.querySelector('img')!;
    expect([image.getAttribute('src'), image.className, image.alt, image.width, image.height]).toEqual([
      'data:image/png;base64,AAAA', 'qvw-pdf-page', '预览页面', 30, 40,
    ]);
    expect(copy.querySelector('canvas')).toBeNull();
    // The page's own viewport is untouched.
    expect(viewport).not.toHaveClass('qvw-print-root');
    expect(viewport.querySelector('canvas')).toBe(canvas);

    frame.dispatchEvent(new Event('load'));
    vi.advanceTimersByTime(100);
    expect(prints).toHaveBeenCalledTimes(1);
    expect(frame.isConnected).toBe(true);
    vi.advanceTimersByTime(1000);
    expect(frame.isConnected).toBe(false);
  });

  test('a portrait deck prints on portrait pages; a canvas that cannot be read stays', () => {
    vi.useFakeTimers();
    const viewport = document.createElement('div');
    viewport.append(deck({ width: '600px', height: '800px' }), document.createElement('canvas'));
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(() => {
      throw new DOMException('tainted', 'SecurityError');
    });
    printViewport(viewport);
    const doc = document.querySelector('iframe')!.contentDocument!;
    expect(doc.head.textContent).toContain('size: portrait');
    expect(doc.body.querySelector('canvas')).not.toBeNull();
  });

  test('without slides there are no page rules', () => {
    vi.useFakeTimers();
    const viewport = document.createElement('div');
    viewport.textContent = 'plain text';
    printViewport(viewport);
    const doc = document.querySelector('iframe')!.contentDocument!;
    expect(doc.head.textContent).not.toContain('@page');
    expect(doc.body).toHaveTextContent('plain text');
  });
});
