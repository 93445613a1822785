import type { PluginInstance, ToolbarContext } from '../types';
import { createFakePdfjs, FakeIntersectionObserver, installFakeCanvas, type FakePdfPage as FakePage, type FakePdfjs } from '../../test/fakePdfjs';
import type { PdfViewOptions } from './options';
import { createTextSearch } from '../search';
import { renderPdfDocument } from './view';

const A4 = { width: 595, height: 842 };
const pagesOf = (count: number, page: Partial<FakePage> = {}): FakePage[] =>
  Array.from({ length: count }, () => ({ size: A4, ink: true, ...page }));

let viewport: HTMLElement;
let instance: PluginInstance | undefined;

beforeEach(() => {
  FakeIntersectionObserver.instances = [];
  vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver);
  installFakeCanvas();
  viewport = document.createElement('div');
  document.body.append(viewport);
});

afterEach(() => {
  instance?.destroy();
  instance = undefined;
  viewport.remove();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function toolbarSpy() {
  const setZoom = vi.fn();
  return { setZoom, toolbar: { setZoom } as unknown as ToolbarContext };
}

async function open(pdfjs: FakePdfjs, options: Partial<PdfViewOptions> = {}) {
  instance = await renderPdfDocument({
    pdfjs,
    fileName: '季度报告.pdf',
    fileUrl: 'blob:http://localhost/1',
    isExternal: false,
    viewport,
    size: { width: 627, height: 700 },
    fit: 'contain',
    zoom: 1,
    ...options,
  });
  return instance;
}

const wrappers = () => [...viewport.querySelectorAll<HTMLElement>('.qvw-pdf-page-wrapper')];
const drawnPages = () => wrappers().filter((w) => w.querySelector('canvas.qvw-pdf-page')).map((w) => Number(w.dataset.pageIndex));
const summary = () =>
  [...viewport.querySelectorAll('.qvw-pdf-summary > span')].map((pair) => [pair.children[0].textContent, pair.children[1].textContent]);

describe('renderPdfDocument: the page column', () => {
  it('lays out one box per page with its placeholder, the hidden summary and the title', async () => {
    const pdfjs = createFakePdfjs([{ size: A4 }, { size: { width: 842, height: 595 } }, { size: A4 }]);
    const { toolbar, setZoom } = toolbarSpy();
    await open(pdfjs, { title: '合同', zoom: 1.5, toolbar });
    const view = viewport.querySelector('.qvw-pdf-viewer')!;
    expect(view.querySelector('strong.qvw-pdf-viewer-title')?.textContent).toBe('合同');
    const summaryElement = view.querySelector<HTMLElement>('.qvw-pdf-summary')!;
    expect(summaryElement.hidden).toBe(true);
    expect(summaryElement.getAttribute('aria-hidden')).toBe('true');
    const column = view.querySelector('.qvw-pdf.qvw-pdf-pages')!;
    expect(column.children).toHaveLength(3);
    expect(wrappers().map((w) => w.textContent)).toEqual(['页面 1 加载中...', '页面 2 加载中...', '页面 3 加载中...']);
    expect(setZoom).toHaveBeenLastCalledWith(1.5);
    expect(FakeIntersectionObserver.latest().options).toMatchObject({ root: column, rootMargin: '400px 0px 400px 0px' });
    // Laid out from the first page's size; every page's own size follows.
    // 627 px leave 595 for each page's width, times the zoom of 1.5.
    expect(wrappers()[0].style.height).toBe('1263px');
    await vi.waitFor(() =>
      expect(wrappers().map((w) => [w.dataset.pageIndex, w.style.width, w.style.height])).toEqual([
        ['0', '892px', '1263px'],
        ['1', '892px', '630px'],
        ['2', '892px', '1263px'],
      ]),
    );
    expect(summary()).toEqual([
      ['页数', '3'],
      ['页面尺寸', '595 x 842 (2), 842 x 595'],
      ['适配', '适合宽度'],
      ['缩放', '150%'],
    ]);
  });

  it('draws the first page before asking for the other pages, whose boxes follow their own sizes', async () => {
    // The second page's size never comes: the first page is drawn all the same.
    const pdfjs = createFakePdfjs([{ size: A4, ink: true }, { size: { width: 842, height: 595 }, sizeGate: new Promise(() => {}) }, { size: { width: 842, height: 595 } }]);
    await open(pdfjs);
    await vi.waitFor(() => expect(drawnPages()).toEqual([0, 2]));
    expect(pdfjs.renders.map((r) => r.page)).toEqual([1, 3]);
    // The third page's size came; the second keeps the first page's until its own does.
    await vi.waitFor(() => expect(wrappers().map((w) => w.style.height)).toEqual(['842px', '842px', '420px']));
  });

  it('opens the URL with the resources of the build and without eval', async () => {
    const pdfjs = createFakePdfjs(pagesOf(1));
    await open(pdfjs, { cMapUrl: '/maps/' });
    expect(pdfjs.getDocument).toHaveBeenCalledWith(
      expect.objectContaining({ url: 'blob:http://localhost/1', cMapUrl: '/maps/', cMapPacked: true, isEvalSupported: false }),
    );
  });

  it('lays a page whose size cannot be read out as US Letter', async () => {
    await open(createFakePdfjs([{ size: A4 }, { size: A4, failSize: true }]), { size: { width: 644, height: 500 } });
    await vi.waitFor(() => expect([wrappers()[1].style.width, wrappers()[1].style.height]).toEqual(['612px', '792px']));
  });

  it('draws every page of a document of 8 pages and never drops one', async () => {
    const pdfjs = createFakePdfjs(pagesOf(8));
    await open(pdfjs);
    await vi.waitFor(() => expect(drawnPages()).toEqual([0, 1, 2, 3, 4, 5, 6, 7]));
    FakeIntersectionObserver.latest().report(wrappers().map((w) => [w, false]));
    expect(drawnPages()).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
  });

  it('in a document of 9 pages draws the first two, the rest as they come near, and drops those that leave', async () => {
    const pdfjs = createFakePdfjs(pagesOf(9));
    await open(pdfjs);
    await vi.waitFor(() => expect(drawnPages()).toEqual([0, 1]));
    const observer = FakeIntersectionObserver.latest();
    expect(observer.observed.size).toBe(9);
    // The observer's first report: pages 1 and 2 near the top, the rest far away. Page 2, drawn
    // ahead, is not dropped by it.
    observer.report(wrappers().map((w, i) => [w, i === 0]));
    observer.report([
      [wrappers()[5], true],
      [wrappers()[6], true],
    ]);
    await vi.waitFor(() => expect(drawnPages()).toEqual([0, 1, 5, 6]));
    observer.report([[wrappers()[0], false]]);
    expect(drawnPages()).toEqual([1, 5, 6]);
    expect(wrappers()[0].textContent).toBe('页面 1 加载中...');
    // Back in view, it is drawn again.
    observer.report([[wrappers()[0], true]]);
    await vi.waitFor(() => expect(drawnPages()).toEqual([0, 1, 5, 6]));
  });

  it('offers search the text of drawn pages only, never the placeholders', async () => {
    const text = [{ str: '页面 概览', transform: [12, 0, 0, 12, 72, 700], width: 48 }];
    await open(createFakePdfjs(pagesOf(10, { text })));
    await vi.waitFor(() => expect(viewport.querySelectorAll('.qvw-pdf-text-layer')).toHaveLength(2));
    // Ten pages say 页面: the two drawn ones in their text, eight placeholders in "页面 n 加载中...".
    expect(createTextSearch(viewport).search('页面')).toBe(2);
  });

  it('without IntersectionObserver draws every page at once', async () => {
    vi.stubGlobal('IntersectionObserver', undefined);
    await open(createFakePdfjs(pagesOf(10)));
    await vi.waitFor(() => expect(drawnPages()).toHaveLength(10));
  });

  it('draws at the device pixel ratio, never above 2.5', async () => {
    vi.stubGlobal('devicePixelRatio', 3);
    const pdfjs = createFakePdfjs(pagesOf(1));
    await open(pdfjs);
    await vi.waitFor(() => expect(pdfjs.renders).toHaveLength(1));
    const { canvas, transform } = pdfjs.renders[0];
    expect([canvas.width, canvas.height, canvas.style.width, canvas.style.height]).toEqual([1487, 2105, '595px', '842px']);
    expect(transform).toEqual([2.5, 0, 0, 2.5, 0, 0]);
  });

  it('hands pdf.js no transform at a ratio of 1', async () => {
    vi.stubGlobal('devicePixelRatio', 1);
    const pdfjs = createFakePdfjs(pagesOf(1));
    await open(pdfjs);
    await vi.waitFor(() => expect(pdfjs.renders).toHaveLength(1));
    expect(pdfjs.renders[0].transform).toBeUndefined();
    expect(pdfjs.renders[0].canvas.width).toBe(595);
  });
});

describe('renderPdfDocument: the first page first', () => {
  /** Lets every timer and promise already due run, so that a draw that would start has started. */
  const settle = async () => {
    for (let turn = 0; turn < 5; turn++) await new Promise((resolve) => setTimeout(resolve, 0));
  };

  it.each([
    ['3 pages, all drawn at once', 3, true, [0, 1, 2]],
    ['9 pages, the rest drawn as they come near', 9, true, [0, 1, 2]],
    ['10 pages without IntersectionObserver', 10, false, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]],
  ])('with %s, asks for and draws no other page until the first is drawn', async (_, count, observes, drawn) => {
    if (!observes) vi.stubGlobal('IntersectionObserver', undefined);
    const pdfjs = createFakePdfjs(pagesOf(count));
    pdfjs.hold = true;
    const getPage = vi.spyOn(pdfjs.document, 'getPage');
    await open(pdfjs);
    await vi.waitFor(() => expect(pdfjs.renders.length).toBeGreaterThan(0));
    // The first three pages come near while the first is still being drawn: they wait for it.
    if (observes) FakeIntersectionObserver.latest().report(wrappers().slice(0, 3).map((w) => [w, true]));
    await settle();
    expect(pdfjs.renders.map((r) => r.page)).toEqual([1]);
    expect(new Set(getPage.mock.calls.map(([n]) => n))).toEqual(new Set([1]));
    pdfjs.hold = false;
    pdfjs.renders[0].finish();
    await vi.waitFor(() => expect(drawnPages()).toEqual(drawn));
    expect(pdfjs.renders[0].page).toBe(1);
  });

  it('after a relayout while the first page is being drawn, the others wait for its new draw', async () => {
    const pdfjs = createFakePdfjs(pagesOf(9));
    pdfjs.hold = true;
    await open(pdfjs);
    await vi.waitFor(() => expect(pdfjs.renders).toHaveLength(1));
    instance!.command?.('zoom-in');
    await vi.waitFor(() => expect(pdfjs.renders.length).toBeGreaterThan(1));
    await settle();
    expect(pdfjs.renders.map((r) => r.page)).toEqual([1, 1]);
    expect(pdfjs.renders[0].cancel).toHaveBeenCalled();
    pdfjs.hold = false;
    pdfjs.renders[1].finish();
    await vi.waitFor(() => expect(drawnPages()).toEqual([0, 1]));
  });

  it.each([
    ['a new height alone', 'contain', { width: 627, height: 300 }],
    ['any new size at the actual size', 'actual', { width: 400, height: 300 }],
  ] as const)('%s keeps the layout and the first page\'s draw under way', async (_, fit, next) => {
    const pdfjs = createFakePdfjs(pagesOf(9));
    pdfjs.hold = true;
    const view = await open(pdfjs, { fit });
    await vi.waitFor(() => expect(pdfjs.renders).toHaveLength(1));
    const observers = FakeIntersectionObserver.instances.length;
    const boxes = wrappers();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    view.resize?.(next);
    // Past the relayout's delay: nothing was relaid out nor cancelled.
    vi.advanceTimersByTime(200);
    vi.useRealTimers();
    expect(FakeIntersectionObserver.instances).toHaveLength(observers);
    expect(wrappers().every((box, i) => box === boxes[i] && box.isConnected)).toBe(true);
    expect(pdfjs.renders[0].cancel).not.toHaveBeenCalled();
    pdfjs.hold = false;
    pdfjs.renders[0].finish();
    await vi.waitFor(() => expect(drawnPages()).toEqual([0, 1]));
    expect(pdfjs.renders.map((r) => r.page)).toEqual([1, 2]);
  });
});

describe('renderPdfDocument: text layer and blank pages', () => {
  it('places one transparent span per item with text, sized and fitted to the item width', async () => {
    // Rendered spans measure 10 px per character here.
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return { width: (this.textContent ?? '').length * 10 } as DOMRect;
    });
    const pdfjs = createFakePdfjs([
      {
        size: A4,
        text: [
          { str: '第一章', transform: [12, 0, 0, 12, 72, 700], width: 36, fontName: 'g_d0_f1' },
          { str: '   ', transform: [12, 0, 0, 12, 72, 680], width: 9 },
          { str: 'Total', transform: [10, 0, 0, 10, 100, 100], width: 50.5 },
          { str: 'no matrix' },
        ],
      },
    ]);
    await open(pdfjs, { size: { width: 1222, height: 800 } }); // scale 2
    await vi.waitFor(() => expect(viewport.querySelector('.qvw-pdf-text-layer')).not.toBeNull());
    const layer = viewport.querySelector<HTMLElement>('.qvw-pdf-text-layer')!;
    expect([layer.style.width, layer.style.height]).toEqual(['1190px', '1684px']);
    const spans = [...layer.querySelectorAll('span')].map((s) => ({
      text: s.textContent,
      size: s.style.fontSize,
      family: s.style.fontFamily,
      left: s.style.left,
      top: s.style.top,
      transform: s.style.transform,
    }));
    expect(spans).toEqual([
      // 36 × 2 = 72 px wanted, 30 px measured.
      { text: '第一章', size: '24px', family: '"g_d0_f1"', left: '144px', top: `${1684 - 1400 - 24}px`, transform: 'scaleX(2.4)' },
      // 101 px wanted, 50 measured.
      { text: 'Total', size: '20px', family: 'sans-serif', left: '200px', top: `${1684 - 200 - 20}px`, transform: 'scaleX(2.02)' },
    ]);
    expect(viewport.querySelector('canvas + .qvw-pdf-text-layer')).toBe(layer);
  });

  it('leaves a span alone when its width is within a pixel of the item', async () => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(() => ({ width: 40.5 }) as DOMRect);
    await open(createFakePdfjs([{ size: A4, text: [{ str: 'abcd', transform: [10, 0, 0, 10, 0, 0], width: 41 }] }]), {
      size: { width: 627, height: 500 },
    });
    await vi.waitFor(() => expect(viewport.querySelector('.qvw-pdf-text-layer span')).not.toBeNull());
    expect(viewport.querySelector<HTMLElement>('.qvw-pdf-text-layer span')!.style.transform).toBe('');
  });

  it.each<[string, Partial<FakePage>, boolean]>([
    ['a white page without text gets the notice', { ink: false }, true],
    ['a white page with text does not', { ink: false, text: [{ str: '正文', transform: [1, 0, 0, 1, 0, 0] }] }, false],
    ['a page with ink does not', { ink: true }, false],
  ])('%s', async (_, page, notice) => {
    await open(createFakePdfjs([{ size: A4, ...page }]));
    await vi.waitFor(() => expect(viewport.querySelector('.qvw-pdf-text-layer')).not.toBeNull());
    expect(viewport.querySelector('.qvw-pdf-empty')?.textContent ?? null).toBe(
      notice
        ? '该页没有检测到可显示的 PDF 兼容内容。若这是 Illustrator/AI 文件，可能只包含私有编辑数据，建议导出为 PDF/SVG/PNG 后预览。'
        : null,
    );
  });

  it('shows the page error on a page that fails to draw, logs it, and draws the others', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failure = new Error('bad shading');
    await open(createFakePdfjs([{ size: A4, ink: true }, { size: A4, failDraw: failure }, { size: A4, ink: true }]));
    await vi.waitFor(() => expect(viewport.querySelector('.qvw-pdf-error')).not.toBeNull());
    await vi.waitFor(() => expect(drawnPages()).toEqual([0, 2]));
    expect(wrappers()[1].textContent).toBe('无法渲染该页面。该页可能包含浏览器 PDF 引擎暂不支持的图形、字体或压缩特性。');
    expect(logged).toHaveBeenCalledWith('Failed to render PDF page 2:', failure);
  });

  it('fails a page whose canvas has no 2-D context', async () => {
    vi.mocked(HTMLCanvasElement.prototype.getContext).mockReturnValue(null);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    await open(createFakePdfjs(pagesOf(1)));
    await vi.waitFor(() => expect(viewport.querySelector('.qvw-pdf-error')).not.toBeNull());
    expect(logged.mock.calls[0][1]).toEqual(new Error('Canvas 2D context is not available.'));
  });
});

describe('renderPdfDocument: commands and relayout', () => {
  it('answers exactly the five viewer commands', async () => {
    const view = await open(createFakePdfjs(pagesOf(1)));
    for (const name of ['zoom-in', 'zoom-out', 'zoom-reset', 'rotate-right', 'rotate-left']) {
      expect(view.canCommand?.(name)).toBe(true);
    }
    expect(view.canCommand?.('print')).toBe(false);
    expect(view.command?.('print')).toBe(false);
  });

  it('zooms within 0.25 to 4 and turns the page boxes, and zoom-reset undoes both', async () => {
    const { toolbar, setZoom } = toolbarSpy();
    const view = await open(createFakePdfjs(pagesOf(2)), { zoom: 3.9, toolbar });
    expect(view.command?.('zoom-in')).toBe(true);
    expect(view.command?.('zoom-in')).toBe(true);
    expect(setZoom).toHaveBeenLastCalledWith(4);
    expect(summary().at(-1)).toEqual(['缩放', '400%']);
    expect(view.command?.('rotate-left')).toBe(true);
    // Turned: the long side (842) is fitted to the 595 px available.
    expect([wrappers()[0].style.width, wrappers()[0].style.height]).toEqual(['2380px', '1681px']);
    expect(view.command?.('zoom-reset')).toBe(true);
    expect(setZoom).toHaveBeenLastCalledWith(1);
    expect([wrappers()[0].style.width, wrappers()[0].style.height]).toEqual(['595px', '842px']);
  });

  it('does not zoom out below 0.25', async () => {
    const { toolbar, setZoom } = toolbarSpy();
    const view = await open(createFakePdfjs(pagesOf(1)), { zoom: 0.3, toolbar });
    view.command?.('zoom-out');
    expect(view.command?.('zoom-out')).toBe(true);
    expect(setZoom).toHaveBeenLastCalledWith(0.25);
  });

  it('draws a turned page with the rotation', async () => {
    const pdfjs = createFakePdfjs(pagesOf(1));
    const view = await open(pdfjs);
    view.command?.('rotate-right');
    await vi.waitFor(() => expect(pdfjs.renders.at(-1)?.viewport.width).toBeCloseTo(842 * (595 / 842)));
    expect(wrappers()[0].style.width).toBe('595px');
  });

  it.each([
    ['turned a quarter in the file', [], 90, true],
    ['turned a quarter in the file and a quarter in the view', ['rotate-right'], 90, false],
    ['turned three quarters in the file and a quarter back in the view', ['rotate-left'], 270, false],
    ['turned half in the file', [], 180, false],
  ] as const)('draws a page %s with both turns, at the aspect of its box', async (_, commands, rotate, wide) => {
    const pdfjs = createFakePdfjs([{ size: A4, rotate, ink: true }, { size: A4, ink: true }]);
    const view = await open(pdfjs);
    for (const command of commands) view.command?.(command);
    await vi.waitFor(() => expect(drawnPages()).toEqual([0, 1]));
    const first = pdfjs.renders.filter((render) => render.page === 1).at(-1)!;
    expect(first.viewport.width > first.viewport.height).toBe(wide);
    const box = wrappers()[0];
    expect(first.viewport.width / first.viewport.height).toBeCloseTo(parseFloat(box.style.width) / parseFloat(box.style.height), 2);
  });

  it('cancels the draws a relayout discards, and a cancelled draw never reaches the new boxes', async () => {
    const pdfjs = createFakePdfjs(pagesOf(3));
    pdfjs.hold = true;
    const view = await open(pdfjs);
    // The first page is drawn; the two others, let go by it, are being drawn.
    await vi.waitFor(() => expect(pdfjs.renders).toHaveLength(1));
    pdfjs.renders[0].finish();
    await vi.waitFor(() => expect(pdfjs.renders).toHaveLength(3));
    const first = pdfjs.renders.slice(1);
    view.command?.('zoom-in');
    for (const call of first) expect(call.cancel).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(pdfjs.renders).toHaveLength(6));
    // Each new box holds its own new canvas; the old canvases are gone with their boxes.
    const fresh = pdfjs.renders.slice(3);
    expect(fresh.map((call) => call.canvas.parentElement)).toEqual(wrappers());
    expect(first.every((call) => !call.canvas.isConnected)).toBe(true);
    for (const call of fresh) call.finish();
    await vi.waitFor(() => expect(viewport.querySelectorAll('.qvw-pdf-text-layer')).toHaveLength(3));
    expect(wrappers().every((w) => w.querySelectorAll('canvas').length === 1)).toBe(true);
  });

  it('cancels the draw of a page that leaves the view before it is drawn', async () => {
    const pdfjs = createFakePdfjs(pagesOf(12));
    pdfjs.hold = true;
    await open(pdfjs);
    await vi.waitFor(() => expect(pdfjs.renders).toHaveLength(1));
    pdfjs.renders[0].finish();
    await vi.waitFor(() => expect(pdfjs.renders).toHaveLength(2));
    FakeIntersectionObserver.latest().report([[wrappers()[1], true]]);
    FakeIntersectionObserver.latest().report([[wrappers()[1], false]]);
    expect(pdfjs.renders[1].cancel).toHaveBeenCalled();
    expect(wrappers()[1].textContent).toBe('页面 2 加载中...');
    FakeIntersectionObserver.latest().report([[wrappers()[1], true]]);
    await vi.waitFor(() => expect(pdfjs.renders).toHaveLength(3));
    pdfjs.renders[2].finish();
    await vi.waitFor(() => expect(wrappers()[1].querySelector('.qvw-pdf-text-layer')).not.toBeNull());
    expect(wrappers()[1].querySelectorAll('canvas')).toHaveLength(1);
  });

  it('relays out 120 ms after the last of several resizes, at the last size', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const view = await open(createFakePdfjs(pagesOf(1)));
    const observers = FakeIntersectionObserver.instances.length;
    view.resize?.({ width: 400, height: 300 });
    vi.advanceTimersByTime(100);
    view.resize?.({ width: 1222, height: 300 });
    vi.advanceTimersByTime(119);
    expect(wrappers()[0].style.width).toBe('595px');
    expect(FakeIntersectionObserver.instances).toHaveLength(observers);
    vi.advanceTimersByTime(1);
    expect(wrappers()[0].style.width).toBe('1190px');
    expect(FakeIntersectionObserver.instances).toHaveLength(observers + 1);
    expect(FakeIntersectionObserver.instances[observers - 1].disconnected).toBe(true);
  });
});

describe('renderPdfDocument: files that do not open', () => {
  it.each([
    ['PasswordException', 'No password given'],
    ['Error', '文件已加密'],
  ])('%s "%s" shows the encrypted notice with the PDF texts', async (name, message) => {
    const pdfjs = createFakePdfjs([], Object.assign(new Error(message), { name }));
    const view = await open(pdfjs, {
      encryptedTitle: 'PDF 已加密，无法在线预览',
      encryptedMessage: '请下载后使用密码打开，或上传解密后的 PDF 文件。',
      encryptedAction: '下载 PDF',
    });
    const notice = viewport.querySelector('.qvw-encrypted')!;
    expect(notice.querySelector('strong')?.textContent).toBe('PDF 已加密，无法在线预览');
    expect(notice.textContent).toContain('请下载后使用密码打开，或上传解密后的 PDF 文件。');
    expect(notice.querySelector('a')?.textContent).toBe('下载 PDF');
    expect(notice.querySelector('a')?.getAttribute('href')).toBe('blob:http://localhost/1');
    expect(viewport.querySelector('.qvw-pdf-viewer')).toBeNull();
    expect(viewport.classList.contains('qvw-center')).toBe(true);
    expect(view.canCommand?.('zoom-in')).toBe(false);
    expect(view.command?.('zoom-in')).toBe(false);
  });

  it('uses the PDF default texts for the encrypted notice when none are given', async () => {
    await open(createFakePdfjs([], Object.assign(new Error('No password given'), { name: 'PasswordException' })));
    expect(viewport.querySelector('.qvw-encrypted strong')?.textContent).toBe('PDF 已加密，无法在线预览');
  });

  it.each<[string, unknown, string]>([
    ['a damaged file', Object.assign(new Error('Invalid PDF structure.'), { name: 'InvalidPDFException' }), '该 PDF 文件可能已损坏或格式无效。'],
    ['another failure', new Error('worker went away'), '当前浏览器无法加载该 PDF。'],
  ])('%s shows the error panel with its reason, the name and a download link', async (_, error, reason) => {
    const view = await open(createFakePdfjs([], error), { fallbackTitle: undefined });
    const panel = viewport.querySelector('.qvw-fallback')!;
    expect(panel.querySelector('strong')?.textContent).toBe('PDF 预览失败');
    expect(panel.querySelector('span')?.textContent).toBe(`${reason} 季度报告.pdf`);
    const link = panel.querySelector('a')!;
    expect([link.textContent, link.getAttribute('href'), link.download]).toEqual(['下载 PDF', 'blob:http://localhost/1', '季度报告.pdf']);
    view.resize?.({ width: 10, height: 10 });
    expect(view.canCommand?.('rotate-right')).toBe(false);
  });

  it('with useFetchData, a 404 ends in the error panel without asking pdf.js', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('gone', { status: 404, statusText: 'Not Found' })));
    const pdfjs = createFakePdfjs(pagesOf(1));
    await open(pdfjs, { useFetchData: true, fileUrl: 'https://files.example/a.pdf', isExternal: true, fallbackTitle: '打不开' });
    expect(viewport.querySelector('.qvw-fallback strong')?.textContent).toBe('打不开');
    expect(viewport.querySelector('.qvw-fallback span')?.textContent).toBe('当前浏览器无法加载该 PDF。 季度报告.pdf');
    expect(pdfjs.getDocument).not.toHaveBeenCalled();
  });

  it('with useFetchData, hands pdf.js the bytes instead of the URL', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response(new Uint8Array([37, 80, 68, 70]))));
    const pdfjs = createFakePdfjs(pagesOf(1));
    await open(pdfjs, { useFetchData: true });
    const source = pdfjs.getDocument.mock.calls[0][0] as { url?: string; data?: Uint8Array };
    expect(source.url).toBeUndefined();
    expect([...source.data!]).toEqual([37, 80, 68, 70]);
  });

  it('a failed view, destroyed, takes its notice and centring away and releases the URL', async () => {
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const pdfjs = createFakePdfjs([], new Error('Invalid PDF'));
    const view = await open(pdfjs, { revokeUrlOnDestroy: true });
    view.destroy();
    instance = undefined;
    expect(viewport.classList.contains('qvw-center')).toBe(false);
    expect(viewport.childElementCount).toBe(0);
    expect(pdfjs.task.destroy).toHaveBeenCalled();
    expect(revoke).toHaveBeenCalledWith('blob:http://localhost/1');
  });
});

describe('renderPdfDocument: destroy', () => {
  it('stops drawing, ends the document and the loading, and clears the toolbar zoom', async () => {
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const { toolbar, setZoom } = toolbarSpy();
    const pdfjs = createFakePdfjs(pagesOf(2));
    pdfjs.hold = true;
    const view = await open(pdfjs, { toolbar, revokeUrlOnDestroy: true });
    // The second page waits for the first, which is being drawn.
    await vi.waitFor(() => expect(pdfjs.renders).toHaveLength(1));
    view.destroy();
    instance = undefined;
    for (const call of pdfjs.renders) expect(call.cancel).toHaveBeenCalled();
    expect(FakeIntersectionObserver.latest().disconnected).toBe(true);
    expect(setZoom).toHaveBeenLastCalledWith(undefined);
    expect(pdfjs.document.destroy).toHaveBeenCalled();
    expect(pdfjs.task.destroy).toHaveBeenCalled();
    expect(revoke).toHaveBeenCalledWith('blob:http://localhost/1');
    expect(viewport.querySelector('.qvw-pdf-viewer')).toBeNull();
  });

  it.each([
    ['a remote URL is never revoked', { revokeUrlOnDestroy: true, isExternal: true, fileUrl: 'https://files.example/a.pdf' }],
    ['nothing is revoked unless asked', { revokeUrlOnDestroy: false }],
  ])('%s', async (_, options) => {
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const view = await open(createFakePdfjs(pagesOf(1)), options);
    view.destroy();
    instance = undefined;
    expect(revoke).not.toHaveBeenCalled();
  });
});
