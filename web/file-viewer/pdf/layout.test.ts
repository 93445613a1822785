import {
  applyViewCommand,
  availableWidth,
  clampPdfZoom,
  describePageSizes,
  describePdfError,
  isBlankCanvas,
  normalizeRotation,
  outputRatio,
  pageBox,
  pageScale,
  pdfExtensionOf,
  summaryPairs,
  type PixelSource,
  type ViewState,
} from './layout';

const A4 = { width: 595, height: 842 };

describe('view commands', () => {
  it.each<[string, ViewState, ViewState | null]>([
    ['zoom-in', { zoom: 1, rotation: 0 }, { zoom: 1.15, rotation: 0 }],
    ['zoom-in', { zoom: 3.9, rotation: 90 }, { zoom: 4, rotation: 90 }],
    ['zoom-in', { zoom: 4, rotation: 0 }, { zoom: 4, rotation: 0 }],
    ['zoom-out', { zoom: 1, rotation: 0 }, { zoom: 0.85, rotation: 0 }],
    ['zoom-out', { zoom: 0.3, rotation: 0 }, { zoom: 0.25, rotation: 0 }],
    ['zoom-out', { zoom: 0.25, rotation: 180 }, { zoom: 0.25, rotation: 180 }],
    ['zoom-reset', { zoom: 2.2, rotation: 270 }, { zoom: 1, rotation: 0 }],
    ['rotate-right', { zoom: 1, rotation: 270 }, { zoom: 1, rotation: 0 }],
    ['rotate-right', { zoom: 1, rotation: 90 }, { zoom: 1, rotation: 180 }],
    ['rotate-left', { zoom: 1, rotation: 0 }, { zoom: 1, rotation: 270 }],
    ['rotate-left', { zoom: 1.3, rotation: 90 }, { zoom: 1.3, rotation: 0 }],
    ['print', { zoom: 1, rotation: 0 }, null],
    ['', { zoom: 1, rotation: 0 }, null],
  ])('%s from %o gives %o', (name, state, expected) => {
    const next = applyViewCommand(state, name);
    if (expected === null) expect(next).toBeNull();
    else {
      expect(next?.zoom).toBeCloseTo(expected.zoom, 10);
      expect(next?.rotation).toBe(expected.rotation);
    }
  });

  it('adds zoom steps plainly, so two steps in show as 130 %', () => {
    const twice = applyViewCommand(applyViewCommand({ zoom: 1, rotation: 0 }, 'zoom-in')!, 'zoom-in')!;
    expect(summaryPairs([A4], 'contain', twice.zoom).at(-1)).toEqual(['缩放', '130%']);
  });

  it.each([
    [450, 90],
    [-90, 270],
    [360, 0],
    [-450, 270],
  ])('rotation %i is normalised to %i', (degrees, expected) => {
    expect(normalizeRotation(degrees)).toBe(expected);
  });

  it.each([
    [undefined, 1],
    [Number.NaN, 1],
    [0.1, 0.25],
    [9, 4],
    [1.5, 1.5],
  ])('an initial zoom of %s starts at %s', (zoom, expected) => {
    expect(clampPdfZoom(zoom)).toBe(expected);
  });
});

describe('page scale and boxes', () => {
  it.each([
    [1000, 968],
    [160, 128],
    [159, 143],
    [10, 1],
    [0, 1],
    [-5, 1],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
  ])('a viewport %s px wide leaves %s px for the page', (width, expected) => {
    expect(availableWidth(width)).toBe(expected);
  });

  it.each<[string, ViewState, number, number]>([
    ['fits the width', { zoom: 1, rotation: 0 }, 627, 1],
    ['multiplies the zoom in', { zoom: 1.5, rotation: 0 }, 627, 1.5],
    ['fits the long side once turned', { zoom: 1, rotation: 90 }, 874, 1],
    ['fits the long side at 270 too', { zoom: 1, rotation: 270 }, 874, 1],
    ['keeps the width at 180', { zoom: 1, rotation: 180 }, 627, 1],
  ])('%s', (_, state, viewportWidth, expected) => {
    expect(pageScale(A4, state, { width: viewportWidth, height: 500 }, 'contain')).toBeCloseTo(expected, 10);
  });

  it.each<[number, number]>([
    [0, 0.05],
    [100_000, 5],
  ])('a viewport %s px wide is held within the scale bounds (%s)', (width, expected) => {
    expect(pageScale(A4, { zoom: 1, rotation: 0 }, { width, height: 10 }, 'contain')).toBe(expected);
  });

  it('"actual" draws at the zoom alone, whatever the width', () => {
    for (const width of [0, 300, 5000]) {
      expect(pageScale(A4, { zoom: 2.5, rotation: 90 }, { width, height: 600 }, 'actual')).toBe(2.5);
    }
  });

  it.each(['contain', 'cover', 'scale-down'] as const)('fit "%s" fits the page width', (fit) => {
    expect(pageScale({ width: 400, height: 400 }, { zoom: 1, rotation: 0 }, { width: 832, height: 10 }, fit)).toBe(2);
  });

  it('turns and floors the page box', () => {
    expect(pageBox(A4, 0, 1.5)).toEqual({ width: 892, height: 1263 });
    expect(pageBox(A4, 90, 1.5)).toEqual({ width: 1263, height: 892 });
    expect(pageBox(A4, 270, 0.05)).toEqual({ width: 42, height: 29 });
  });

  it.each([
    [undefined, 1],
    [0.5, 1],
    [1, 1],
    [2, 2],
    [3, 2.5],
    [Number.NaN, 1],
  ])('a device pixel ratio of %s draws at %s', (dpr, expected) => {
    expect(outputRatio(dpr)).toBe(expected);
  });
});

describe('summary', () => {
  it('lists the page sizes most frequent first, equal counts in their order of appearance', () => {
    const sizes = [
      { width: 612, height: 792 },
      { width: 595.28, height: 841.89 },
      { width: 595, height: 842 },
      { width: 842, height: 595 },
      { width: 300, height: 300 },
      { width: 842, height: 595 },
      { width: 100, height: 200 },
      { width: 595.4, height: 842.3 },
    ];
    expect(describePageSizes(sizes)).toEqual(['595 x 842 (3)', '842 x 595 (2)', '612 x 792', '300 x 300']);
  });

  it('gives the count, sizes, fit and zoom as label and value pairs', () => {
    expect(summaryPairs([A4, A4], 'actual', 1.15)).toEqual([
      ['页数', '2'],
      ['页面尺寸', '595 x 842 (2)'],
      ['适配', '原始大小'],
      ['缩放', '115%'],
    ]);
    expect(summaryPairs([], 'contain', 0.25)).toEqual([
      ['页数', '0'],
      ['适配', '适合宽度'],
      ['缩放', '25%'],
    ]);
  });
});

describe('isBlankCanvas', () => {
  /** A canvas-like pixel source: white, with ink where `inkAt` says, reading rows as a canvas does. */
  function page(width: number, height: number, inkAt: (x: number, y: number) => boolean = () => false) {
    const rows: number[] = [];
    const context: PixelSource = {
      getImageData(x, y, w, h) {
        rows.push(y);
        const data = new Uint8ClampedArray(w * h * 4);
        for (let i = 0; i < w; i++) {
          const ink = inkAt(x + i, y);
          data.set(ink ? [20, 20, 20, 255] : [255, 255, 255, 255], i * 4);
        }
        return { data };
      },
    };
    return { canvas: { width, height }, context, rows };
  }

  it('finds a white page blank and a page with ink not blank', () => {
    const white = page(300, 400);
    expect(isBlankCanvas(white.canvas, white.context)).toBe(true);
    // One read per sampled row: every fourth of the 400.
    expect(white.rows).toHaveLength(100);
    const inked = page(300, 400, (x, y) => x < 150 && y > 200);
    expect(isBlankCanvas(inked.canvas, inked.context)).toBe(false);
  });

  // 96 × 96 grid: sample k sits at x = (k % 96), y = floor(k / 96) on a 96-pixel square.
  it.each([
    [1, false],
    [499, false],
    [500, true],
    [9000, true],
  ])('a single ink sample as sample number %i gives blank = %s', (sampleNumber, expected) => {
    const k = sampleNumber - 1;
    const { canvas, context } = page(96, 96, (x, y) => x === k % 96 && y === Math.floor(k / 96));
    expect(isBlankCanvas(canvas, context)).toBe(expected);
  });

  it.each([
    ['transparent pixels', [0, 0, 0, 8]],
    ['near-white pixels', [248, 250, 252, 255]],
  ])('%s are no ink', (_, pixel) => {
    const context: PixelSource = {
      getImageData: (_x, _y, w) => ({ data: Uint8ClampedArray.from({ length: w * 4 }, (__, i) => pixel[i % 4]) }),
    };
    expect(isBlankCanvas({ width: 50, height: 50 }, context)).toBe(true);
  });

  it('stops at the first decisive ink sample', () => {
    const inked = page(960, 960, () => true);
    expect(isBlankCanvas(inked.canvas, inked.context)).toBe(false);
    expect(inked.rows).toEqual([0]);
  });

  it.each([
    ['a canvas without width', { width: 0, height: 10 }, page(1, 1).context],
    ['a canvas without height', { width: 10, height: 0 }, page(1, 1).context],
    ['a context that cannot read pixels', { width: 10, height: 10 }, {}],
    ['no context', { width: 10, height: 10 }, null],
    [
      'a context whose read fails',
      { width: 10, height: 10 },
      {
        getImageData() {
          throw new DOMException('tainted', 'SecurityError');
        },
      },
    ],
  ])('%s is not blank', (_, canvas, context) => {
    expect(isBlankCanvas(canvas, context)).toBe(false);
  });
});

describe('describePdfError', () => {
  const damaged = '该 PDF 文件可能已损坏或格式无效。';
  const unsupported = '当前浏览器无法加载该 PDF。';
  it.each<[string, unknown, string]>([
    ['pdf.js on a cut file', Object.assign(new Error('Invalid PDF structure.'), { name: 'InvalidPDFException' }), damaged],
    ['pdf.js on an empty file', Object.assign(new Error('The PDF file is empty, i.e. its size is zero bytes.'), { name: 'InvalidPDFException' }), damaged],
    ['a missing file', Object.assign(new Error('Missing PDF "blob:x".'), { name: 'MissingPDFException' }), damaged],
    ['a corrupt stream', new Error('Corrupt stream'), damaged],
    ['a name alone', { name: 'InvalidPDFException' }, damaged],
    ['a 404 of the data fetch', new Error('Failed to load PDF data: 404 Not Found'), unsupported],
    ['a worker that fails to start', new Error('Setting up fake worker failed'), unsupported],
    ['a bare text', 'boom', unsupported],
    ['nothing', undefined, unsupported],
  ])('%s', (_, error, expected) => {
    expect(describePdfError(error)).toBe(expected);
  });
});

describe('pdfExtensionOf', () => {
  it.each([
    ['报告.pdf', 'pdf'],
    ['scan.final.PDF', 'PDF'],
    ['archive.tar.gz', 'gz'],
    ['README', 'pdf'],
    ['', 'pdf'],
  ])('%s → %s', (name, expected) => {
    expect(pdfExtensionOf(name)).toBe(expected);
  });
});
