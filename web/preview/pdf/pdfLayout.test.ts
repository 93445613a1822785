import {
  canvasRatio,
  devicePixelRatioOf,
  MAX_CANVAS_PIXELS,
  MAX_CANVAS_SIDE,
  scrollForCentre,
  viewCentre,
  zoomIn,
  zoomLabel,
  zoomOut,
} from './pdfLayout';

describe('zoom steps', () => {
  it.each([
    [1, 1.2],
    [1.2, 1.4],
    // 1.4 + 0.2 is 1.5999999999999999 in floating point.
    [1.4, 1.6],
    [3.8, 4],
    [3.9, 4],
    [4, 4],
  ])('放大 from %s gives %s', (from, to) => {
    expect(zoomIn(from)).toBe(to);
  });

  it.each([
    [1, 0.8],
    // 0.7 - 0.2 is 0.49999999999999994 in floating point.
    [0.7, 0.5],
    [0.6, 0.5],
    [0.5, 0.5],
    [4, 3.8],
  ])('缩小 from %s gives %s', (from, to) => {
    expect(zoomOut(from)).toBe(to);
  });

  it('walks from 50 % to 400 % and back in whole steps', () => {
    const up = [0.5];
    while (up[up.length - 1] < 4) up.push(zoomIn(up[up.length - 1]));
    expect(up.map(zoomLabel)).toEqual([
      '50%', '70%', '90%', '110%', '130%', '150%', '170%', '190%', '210%', '230%', '250%', '270%', '290%',
      '310%', '330%', '350%', '370%', '390%', '400%',
    ]);
    let down = 4;
    for (let i = 0; i < 30; i++) down = zoomOut(down);
    expect(down).toBe(0.5);
  });

  it.each([
    [1, '100%'],
    [0.5, '50%'],
    [1.2, '120%'],
    [0.005, '1%'],
  ])('labels %s as %s', (scale, label) => {
    expect(zoomLabel(scale)).toBe(label);
  });
});

describe('device pixel ratio', () => {
  it.each([
    [2, 2],
    [1.25, 1.25],
    [undefined, 1],
    [0, 1],
    [Number.NaN, 1],
  ])('of %s is %s', (value, ratio) => {
    expect(devicePixelRatioOf(value)).toBe(ratio);
  });
});

describe('canvasRatio', () => {
  it.each([
    ['A4 at 100 % on a 2x screen', 595, 842, 2],
    ['A4 at 200 % on a 2x screen', 1190, 1684, 2],
    ['A4 at 100 % on a 1x screen', 595, 842, 1],
  ])('keeps the screen ratio for %s', (_name, width, height, ratio) => {
    expect(canvasRatio(width, height, ratio)).toBe(ratio);
  });

  it.each([
    ['A4 at 400 % on a 2x screen', 2380, 3368, 2],
    ['A4 at 400 % on a 3x screen', 2380, 3368, 3],
    ['a poster at 100 % on a 1x screen', 5000, 7000, 1],
  ])('lowers the ratio to the pixel budget for %s', (_name, width, height, ratio) => {
    const r = canvasRatio(width, height, ratio);
    expect(r).toBeLessThan(ratio);
    expect(Math.floor(width * r) * Math.floor(height * r)).toBeLessThanOrEqual(MAX_CANVAS_PIXELS);
    expect(width * r * height * r).toBeCloseTo(MAX_CANVAS_PIXELS, -1);
  });

  it('keeps a long strip within the side limit', () => {
    const r = canvasRatio(40_000, 200, 2);
    expect(40_000 * r).toBeCloseTo(MAX_CANVAS_SIDE, 6);
    expect(Math.floor(40_000 * r)).toBeLessThanOrEqual(MAX_CANVAS_SIDE);
  });

  it('uses a smaller budget when given one', () => {
    expect(canvasRatio(1000, 1000, 2, 1_000_000)).toBe(1);
  });

  it('leaves an empty page at the screen ratio', () => {
    expect(canvasRatio(0, 842, 2)).toBe(2);
  });
});

describe('keeping the middle of the view across a zoom', () => {
  it('puts the same point of the content back in the middle after it grew', () => {
    const before = { scrollTop: 1000, scrollLeft: 0, clientHeight: 600, clientWidth: 700, scrollHeight: 10_000, scrollWidth: 700 };
    const centre = viewCentre(before);
    expect(centre.y).toBeCloseTo(0.13, 6);
    // Twice the zoom: the point once at 1300 px is now at 2600 px.
    const after = scrollForCentre(centre, { ...before, scrollHeight: 20_000, scrollWidth: 1400 });
    expect(after).toEqual({ top: 2300, left: 350 });
  });

  it('stays within the scrollable range', () => {
    const box = { scrollTop: 0, scrollLeft: 0, clientHeight: 600, clientWidth: 700, scrollHeight: 1000, scrollWidth: 700 };
    expect(scrollForCentre({ x: 0, y: 0 }, box)).toEqual({ top: 0, left: 0 });
    expect(scrollForCentre({ x: 1, y: 1 }, box)).toEqual({ top: 400, left: 0 });
    expect(viewCentre({ ...box, scrollHeight: 0, scrollWidth: 0 })).toEqual({ x: 0, y: 0 });
  });
});
