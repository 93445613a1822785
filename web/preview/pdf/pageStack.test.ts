import { createFakeDocument, FakeObservers, type FakeDocument } from '../../test/fakePdfjs';
import { readPageSize } from '../../file-viewer';
import { createPageStack, DRAW_MARGIN, KEEP_MARGIN, type PageStack } from './pageStack';
import { MAX_CANVAS_PIXELS } from './pdfLayout';

const A4 = { width: 595, height: 842 };

let observers: FakeObservers;
let root: HTMLDivElement;
let container: HTMLDivElement;
let stacks: PageStack[];

beforeEach(() => {
  observers = new FakeObservers();
  observers.install();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => ({}) as CanvasRenderingContext2D);
  root = document.createElement('div');
  container = document.createElement('div');
  root.append(container);
  document.body.append(root);
  stacks = [];
});

afterEach(() => {
  for (const stack of stacks) stack.destroy();
  root.remove();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function build(doc: FakeDocument, scale = 1, pixelRatio = 1, pages = doc.numPages) {
  const stack = createPageStack({
    document: doc,
    sizes: Array.from({ length: pages }, () => A4),
    scale,
    container,
    root,
    pixelRatio,
  });
  stacks.push(stack);
  return stack;
}

const boxes = () => [...container.querySelectorAll<HTMLElement>('.pdf-preview-page')];
/** Pages whose canvas is finished (their box is marked drawn). */
const drawnPages = () => boxes().filter((box) => box.classList.contains('drawn')).map((box) => Number(box.dataset.page));
const withCanvas = () => boxes().filter((box) => box.querySelector('canvas')).map((box) => Number(box.dataset.page));
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the page stack', () => {
  it('gives every page a box of its CSS size at once, and draws none before the observer reports', async () => {
    const doc = createFakeDocument([A4, A4, A4]);
    build(doc, 1.5);
    expect(boxes().map((box) => [box.dataset.page, box.style.width, box.style.height])).toEqual([
      ['1', '892.5px', '1263px'],
      ['2', '892.5px', '1263px'],
      ['3', '892.5px', '1263px'],
    ]);
    await settle();
    expect(doc.renders).toEqual([]);
  });

  it('draws the pages near the view, one at a time and in order', async () => {
    const doc = createFakeDocument(Array.from({ length: 20 }, () => A4));
    doc.hold = true;
    build(doc);
    observers.report(DRAW_MARGIN, [3, 2]);
    await vi.waitFor(() => expect(doc.renders).toHaveLength(1));
    expect(doc.renders[0].page).toBe(2);
    await settle();
    expect(doc.renders).toHaveLength(1);
    expect(withCanvas()).toEqual([2]);
    expect(drawnPages()).toEqual([]);
    doc.renders[0].finish();
    await vi.waitFor(() => expect(doc.renders).toHaveLength(2));
    expect(doc.renders[1].page).toBe(3);
    doc.renders[1].finish();
    await settle();
    expect(drawnPages()).toEqual([2, 3]);
  });

  it('does not draw a page that left the view before its turn came', async () => {
    const doc = createFakeDocument(Array.from({ length: 10 }, () => A4));
    doc.hold = true;
    build(doc);
    observers.report(DRAW_MARGIN, [1, 2]);
    await vi.waitFor(() => expect(doc.renders).toHaveLength(1));
    observers.report(DRAW_MARGIN, [1]);
    doc.renders[0].finish();
    await settle();
    await settle();
    expect(doc.renders.map((r) => r.page)).toEqual([1]);
  });

  it('releases a drawn page that goes far away, and draws it again when it comes back', async () => {
    const doc = createFakeDocument(Array.from({ length: 20 }, () => A4));
    build(doc);
    observers.report(DRAW_MARGIN, [1, 2]);
    await vi.waitFor(() => expect(drawnPages()).toEqual([1, 2]));
    const first = doc.renders[0].canvas;
    // Scrolled on: pages 1 and 2 leave the drawing margin but stay within the keeping one.
    observers.report(DRAW_MARGIN, [9, 10]);
    observers.report(KEEP_MARGIN, [1, 2, 9, 10]);
    await vi.waitFor(() => expect(drawnPages()).toEqual([1, 2, 9, 10]));
    // Further on: 1 and 2 are now beyond the keeping margin.
    observers.report(DRAW_MARGIN, [15]);
    observers.report(KEEP_MARGIN, [9, 10, 15]);
    await vi.waitFor(() => expect(drawnPages()).toEqual([9, 10, 15]));
    expect(withCanvas()).toEqual([9, 10, 15]);
    expect(first.isConnected).toBe(false);
    expect([first.width, first.height]).toEqual([0, 0]);
    expect(doc.cleanups).toEqual(expect.arrayContaining([1, 2]));
    observers.report(DRAW_MARGIN, [1]);
    await vi.waitFor(() => expect(drawnPages()).toEqual([1, 9, 10, 15]));
    expect(doc.renders.filter((r) => r.page === 1)).toHaveLength(2);
  });

  it('cancels the draw of a page released while it is drawn, and goes on with the next', async () => {
    const doc = createFakeDocument(Array.from({ length: 10 }, () => A4));
    doc.hold = true;
    build(doc);
    observers.report(DRAW_MARGIN, [1, 5]);
    await vi.waitFor(() => expect(doc.renders).toHaveLength(1));
    observers.report(KEEP_MARGIN, [5]);
    expect(doc.renders[0].cancel).toHaveBeenCalled();
    await vi.waitFor(() => expect(doc.renders).toHaveLength(2));
    expect(doc.renders[1].page).toBe(5);
    doc.renders[1].finish();
    await vi.waitFor(() => expect(drawnPages()).toEqual([5]));
  });

  it.each([
    ['a 1x screen at 100 %', 1, 1, 595, 842, undefined],
    ['a 2x screen at 100 %', 1, 2, 1190, 1684, [2, 0, 0, 2, 0, 0]],
    ['a 2x screen at 50 %', 0.5, 2, 595, 842, [2, 0, 0, 2, 0, 0]],
  ])('draws at the device ratio on %s', async (_name, scale, ratio, width, height, transform) => {
    const doc = createFakeDocument([A4]);
    build(doc, scale, ratio);
    observers.report(DRAW_MARGIN, [1]);
    await vi.waitFor(() => expect(drawnPages()).toEqual([1]));
    const { canvas } = doc.renders[0];
    expect([canvas.width, canvas.height]).toEqual([width, height]);
    expect([canvas.style.width, canvas.style.height]).toEqual([`${595 * scale}px`, `${842 * scale}px`]);
    expect(doc.renders[0].transform).toEqual(transform);
  });

  it('keeps a page at 400 % on a 2x screen within the pixel budget, at its full CSS size', async () => {
    const doc = createFakeDocument([A4]);
    build(doc, 4, 2);
    observers.report(DRAW_MARGIN, [1]);
    await vi.waitFor(() => expect(drawnPages()).toEqual([1]));
    const { canvas, transform } = doc.renders[0];
    expect(canvas.width * canvas.height).toBeLessThanOrEqual(MAX_CANVAS_PIXELS);
    // Not needlessly blurred: within a pixel per side of the budget.
    expect((canvas.width + 1) * (canvas.height + 1)).toBeGreaterThan(MAX_CANVAS_PIXELS);
    expect([canvas.style.width, canvas.style.height]).toEqual(['2380px', '3368px']);
    expect(transform?.[0]).toBeCloseTo(canvas.width / 2380, 3);
  });

  it('leaves a failed page blank and draws the others', async () => {
    const doc = createFakeDocument([A4, A4, A4], [2]);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    build(doc);
    observers.report(DRAW_MARGIN, [1, 2, 3]);
    await vi.waitFor(() => expect(drawnPages()).toEqual([1, 3]));
    expect(boxes()[1].classList.contains('failed')).toBe(true);
    expect(errors).toHaveBeenCalledWith('[PdfPreview] page 2 failed:', expect.any(Error));
    // Coming near again does not retry it at this scale.
    observers.report(DRAW_MARGIN, [2]);
    await settle();
    expect(doc.renders.filter((r) => r.page === 2)).toHaveLength(1);
  });

  it('on destroy cancels the running draw, disconnects and empties, and a late page draws nothing', async () => {
    const doc = createFakeDocument([A4, A4]);
    doc.hold = true;
    const stack = build(doc);
    observers.report(DRAW_MARGIN, [1, 2]);
    await vi.waitFor(() => expect(doc.renders).toHaveLength(1));
    stack.destroy();
    expect(doc.renders[0].cancel).toHaveBeenCalled();
    expect(container.childElementCount).toBe(0);
    expect(observers.liveCount()).toBe(0);
    await settle();
    expect(doc.renders).toHaveLength(1);

    // A page still being fetched when its stack goes away gets no canvas.
    let open!: () => void;
    doc.pageGate = new Promise((resolve) => {
      open = resolve;
    });
    const next = build(doc);
    observers.report(DRAW_MARGIN, [1]);
    await settle();
    next.destroy();
    open();
    await settle();
    expect(doc.renders).toHaveLength(1);
    expect(container.querySelector('canvas')).toBeNull();
  });

  it('draws every page in order where no intersection observer exists', async () => {
    vi.stubGlobal('IntersectionObserver', undefined);
    const doc = createFakeDocument([A4, A4, A4]);
    build(doc);
    await vi.waitFor(() => expect(drawnPages()).toEqual([1, 2, 3]));
    expect(doc.renders.map((r) => r.page)).toEqual([1, 2, 3]);
  });
});

describe('readPageSize', () => {
  it('reads a page at scale 1 and counts an unreadable page as US Letter', async () => {
    const doc = createFakeDocument([A4, { width: 1200, height: 300 }]);
    const shorter = { ...doc, numPages: 3, getPage: (n: number) => doc.getPage(n) } as FakeDocument;
    expect(await Promise.all([1, 2, 3].map((n) => readPageSize(shorter, n)))).toEqual([A4, { width: 1200, height: 300 }, { width: 612, height: 792 }]);
  });
});

describe('the sizes of the other pages', () => {
  it('are asked after the first drawn page, and their boxes follow them', async () => {
    const wide = { width: 842, height: 595 };
    const doc = createFakeDocument([A4, wide, A4, wide]);
    const asked: number[] = [];
    const getPage = doc.getPage.bind(doc);
    doc.getPage = (n: number) => (asked.push(n), getPage(n));
    const sizes = Array.from({ length: 4 }, () => A4);
    const known = new Set([0]);
    stacks.push(createPageStack({ document: doc, sizes, known, scale: 2, container, root, pixelRatio: 1 }));
    doc.hold = true;
    observers.report(DRAW_MARGIN, [1]);
    await vi.waitFor(() => expect(doc.renders).toHaveLength(1));
    await settle();
    // While the first page draws, no other page is asked for.
    expect(asked).toEqual([1]);
    doc.renders[0].finish();
    await vi.waitFor(() => expect(boxes().map((box) => box.style.height)).toEqual(['1684px', '1190px', '1684px', '1190px']));
    expect(doc.renders.map((r) => r.page)).toEqual([1]);
    expect(sizes).toEqual([A4, wide, A4, wide]);
    expect([...known].sort()).toEqual([0, 1, 2, 3]);
  });
});
