import { buildZip } from '../../../test/zipBuilder';
import { PPTX_RENDER_TIMEOUT_MS, pptxRenderTimeout, renderPptx, type DeckOpener } from './render';

const P = 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"';

const deck = () =>
  buildZip([
    { name: 'ppt/slides/slide1.xml', data: `<p:sld ${P}><a:t>第一页</a:t><a:t>要点</a:t></p:sld>` },
    { name: 'ppt/slides/slide2.xml', data: `<p:sld ${P}/>` },
  ]);

const drawSlides: DeckOpener = async (_bytes, container) => {
  container.innerHTML =
    '<div data-slide-index="0"><div class="box" style="position: relative; width: 960px; height: 540px"><div class="m" style="transform: scaleX(-1)"><div class="t" style="position: absolute">字</div></div></div></div>';
};

afterEach(() => {
  globalThis.__QVW_PPTX_RENDER_TIMEOUT_MS__ = undefined;
  vi.useRealTimers();
});

describe('pptxRenderTimeout', () => {
  it.each<[unknown, number]>([
    [undefined, PPTX_RENDER_TIMEOUT_MS],
    [5000, 5000],
    [0, 12_000],
    [-5, 12_000],
    ['5000', 12_000],
    [Number.NaN, 12_000],
  ])('%s gives %i', (value, expected) => {
    globalThis.__QVW_PPTX_RENDER_TIMEOUT_MS__ = value;
    expect(pptxRenderTimeout()).toBe(expected);
  });
});

describe('renderPptx', () => {
  it('moves the drawn slides in, repaired, after the hidden summary', async () => {
    const panel = document.createElement('div');
    await renderPptx(panel, deck(), drawSlides);
    expect(Array.from(panel.children).map((child) => child.className)).toEqual(['qvw-presentation-summary', 'qvw-pptx-viewer']);
    const viewer = panel.querySelector('.qvw-pptx-viewer')!;
    expect(viewer.querySelectorAll('[data-slide-index]')).toHaveLength(1);
    expect(viewer.querySelector<HTMLElement>('.box')!.style.backgroundColor).toBe('rgb(255, 255, 255)');
    expect(viewer.querySelector<HTMLElement>('.t')!.dataset.qvwPptxCounterMirror).toBe('x');
    expect(panel.querySelector<HTMLElement>('.qvw-presentation-summary')!.dataset.slideCount).toBe('2');
  });

  it('shows the outline when the time limit passes first, and late output never lands', async () => {
    vi.useFakeTimers();
    globalThis.__QVW_PPTX_RENDER_TIMEOUT_MS__ = 5000;
    let late: HTMLElement | null = null;
    let finish: () => void = () => {};
    const slow: DeckOpener = (_bytes, container) =>
      new Promise<void>((resolve) => {
        late = container;
        finish = () => {
          container.innerHTML = '<div data-slide-index="0" class="late">late</div>';
          resolve();
        };
      });
    const panel = document.createElement('div');
    let done = false;
    const rendering = renderPptx(panel, deck(), slow).then(() => {
      done = true;
    });
    await vi.advanceTimersByTimeAsync(4999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await rendering;
    const viewer = panel.querySelector('.qvw-pptx-viewer')!;
    expect(viewer.classList.contains('qvw-presentation-slides')).toBe(true);
    expect(Array.from(viewer.querySelectorAll('article h4')).map((h) => h.textContent)).toEqual(['第一页', '第 2 页']);
    expect(late).not.toBeNull();
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(panel.querySelector('.late')).toBeNull();
    expect(viewer.querySelectorAll('article')).toHaveLength(2);
  });

  it('shows the outline when the library fails on a readable package', async () => {
    const panel = document.createElement('div');
    await renderPptx(panel, deck(), () => Promise.reject(new Error('boom')));
    expect(panel.querySelectorAll('.qvw-pptx-viewer article.qvw-slide')).toHaveLength(2);
  });

  it.each([
    ['a library failure', new Error('Corrupted zip'), 'PPTX 渲染失败，请检查文件是否损坏。'],
    ['a time-out', new Error('PPTX rendering timed out after 5ms.'), 'PPTX 渲染超时，请稍后重试或转换为 PDF 后预览。'],
  ])('shows the failure text for %s without a readable package', async (_name, error, text) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const panel = document.createElement('div');
    await renderPptx(panel, new TextEncoder().encode('not a zip').buffer, () => Promise.reject(error));
    expect(warn).toHaveBeenCalledWith('PPTX structure insight extraction failed:', expect.anything());
    warn.mockRestore();
    expect(panel.querySelector('.qvw-presentation-summary')).toBeNull();
    expect(panel.querySelector('.qvw-pptx-viewer')?.textContent).toBe(text);
  });

  it('never hands a package over its bounds to the library', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const open = vi.fn<DeckOpener>(() => Promise.resolve());
    const bomb = buildZip([{ name: 'ppt/slides/slide1.xml', data: 'x', listedSize: 2 ** 31 }]);
    const panel = document.createElement('div');
    await renderPptx(panel, bomb, open);
    warn.mockRestore();
    expect(open).not.toHaveBeenCalled();
    expect(panel.querySelector('.qvw-pptx-viewer')?.textContent).toBe('PPTX 渲染失败，请检查文件是否损坏。');
  });
});
