import { counterMirrorText, mirrorDirections, whitenSlides } from './repair';

describe('mirrorDirections', () => {
  it.each([
    ['scaleX(-1)', true, false],
    ['rotate(10deg) scaleY(-1)', false, true],
    ['scaleX(-1) scaleY(-1)', true, true],
    ['matrix(-1, 0, 0, 1, 0, 0)', true, false],
    ['matrix(1, 0, 0, -1, 0, 0)', false, true],
    ['matrix(-0.5 0 0 -2 3 4)', true, true],
    ['scaleX(-10)', false, false],
    ['scale(2) rotate(180deg)', false, false],
    ['', false, false],
  ])('%s', (transform, x, y) => {
    expect(mirrorDirections(transform)).toEqual({ x, y });
  });
});

function shape(transform: string, children: string): HTMLElement {
  const container = document.createElement('div');
  container.innerHTML = `<div data-slide-index="0"><div class="shape" style="transform: ${transform}">${children}</div></div>`;
  return container;
}

describe('counterMirrorText', () => {
  it('mirrors positioned text children back, once', () => {
    const container = shape('scaleX(-1)', '<div class="t" style="position: absolute; transform: rotate(5deg)">文字</div><div class="u">也有字</div><div class="e"></div>');
    counterMirrorText(container);
    counterMirrorText(container);
    const text = container.querySelector<HTMLElement>('.t')!;
    expect(text.style.transform).toBe('rotate(5deg) scaleX(-1)');
    expect(text.style.transformOrigin).toBe('center center');
    expect(text.dataset.qvwPptxCounterMirror).toBe('x');
    expect(container.querySelector<HTMLElement>('.u')!.style.transform).toBe('');
  });

  it('takes every text child when none is positioned, and adds a new direction only', () => {
    const container = shape('matrix(1, 0, 0, -1, 0, 0)', '<span class="a" data-qvw-pptx-counter-mirror="x" style="transform-origin: left top">A</span><span class="b">B</span>');
    counterMirrorText(container);
    const a = container.querySelector<HTMLElement>('.a')!;
    expect(a.style.transform).toBe('scaleY(-1)');
    expect(a.style.transformOrigin).toBe('left top');
    expect(a.dataset.qvwPptxCounterMirror).toBe('xy');
    expect(container.querySelector<HTMLElement>('.b')!.dataset.qvwPptxCounterMirror).toBe('y');
  });

  it('leaves unmirrored and textless shapes alone', () => {
    const container = shape('rotate(90deg)', '<div class="t" style="position: absolute">字</div>');
    const empty = shape('scaleX(-1)', '<div class="t" style="position: absolute"> </div>');
    counterMirrorText(container);
    counterMirrorText(empty);
    expect(container.querySelector<HTMLElement>('.t')!.style.transform).toBe('');
    expect(empty.querySelector<HTMLElement>('.t')!.style.transform).toBe('');
  });
});

describe('whitenSlides', () => {
  it('whitens sized, relatively positioned boxes inside slides', () => {
    const container = document.createElement('div');
    container.innerHTML =
      '<div data-slide-index="0"><div class="box" style="position: relative; width: 960px; height: 540px; background-color: black"></div>' +
      '<div class="flat" style="position: absolute; width: 10px; height: 10px"></div><div class="zero" style="position: relative; width: 0px; height: 5px"></div></div>' +
      '<div class="outside" style="position: relative; width: 5px; height: 5px"></div>';
    whitenSlides(container);
    const colour = (name: string) => container.querySelector<HTMLElement>(`.${name}`)!.style.backgroundColor;
    expect([colour('box'), colour('flat'), colour('zero'), colour('outside')]).toEqual(['rgb(255, 255, 255)', '', '', '']);
  });

  it('falls back to every such box in the container when slides hold none', () => {
    const container = document.createElement('div');
    container.innerHTML = '<div class="outside" style="position: relative; width: 5px; height: 5px"></div>';
    whitenSlides(container);
    expect(container.querySelector<HTMLElement>('.outside')!.style.backgroundColor).toBe('rgb(255, 255, 255)');
  });
});
