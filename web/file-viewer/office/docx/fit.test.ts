import { fitDocxPages, formatScale } from './fit';

function size(element: HTMLElement, values: { offsetWidth?: number; offsetHeight?: number; clientWidth?: number }): void {
  for (const [name, value] of Object.entries(values)) Object.defineProperty(element, name, { configurable: true, value });
}

function build(pageSizes: Array<[number, number]>, panelWidth: number): { panel: HTMLElement; documentElement: HTMLElement; pages: HTMLElement[] } {
  const panel = document.createElement('div');
  panel.className = 'qvw-panel qvw-office';
  const documentElement = document.createElement('div');
  documentElement.className = 'qvw-docx-document';
  const wrapper = document.createElement('div');
  wrapper.className = 'qvw-docx-wrapper';
  const pages = pageSizes.map(([width, height]) => {
    const section = document.createElement('section');
    section.className = 'qvw-docx';
    size(section, { offsetWidth: width, offsetHeight: height });
    return section;
  });
  wrapper.append(...pages);
  documentElement.append(wrapper);
  panel.append(documentElement);
  document.body.append(panel);
  size(documentElement, { clientWidth: panelWidth });
  return { panel, documentElement, pages };
}

const wrapperOf = (element: HTMLElement) => element.querySelector('.qvw-docx-wrapper') as HTMLElement;
const frameHeights = (element: HTMLElement) =>
  Array.from(element.querySelectorAll<HTMLElement>('.qvw-docx-page-frame'), (frame) => frame.style.height);

afterEach(() => document.body.replaceChildren());

describe('fitDocxPages', () => {
  it.each([
    ['a wide panel never enlarges the page', 2000, '1', ['1123px']],
    ['a narrower panel scales to its width less the padding', 445, '0.5', ['562px']],
    ['a tiny panel stops at 0.35', 100, '0.35', ['394px']],
  ])('%s', (_, panelWidth, scale, heights) => {
    const { documentElement, pages } = build([[794, 1123]], panelWidth);
    const stop = fitDocxPages(documentElement);
    expect(wrapperOf(documentElement).style.getPropertyValue('--qvw-docx-scale')).toBe(scale);
    expect(wrapperOf(documentElement).style.getPropertyValue('--qvw-docx-page-width')).toBe('794px');
    expect(pages[0].parentElement?.className).toBe('qvw-docx-page-frame');
    expect(frameHeights(documentElement)).toEqual(heights);
    stop();
  });

  it('fits every page to the widest, frames each once and follows the office zoom', () => {
    const { panel, documentElement } = build([[600, 800], [1000, 700]], 548);
    const stop = fitDocxPages(documentElement);
    expect(wrapperOf(documentElement).style.getPropertyValue('--qvw-docx-scale')).toBe('0.5');
    expect(frameHeights(documentElement)).toEqual(['400px', '350px']);
    panel.style.setProperty('--qvw-office-zoom', '1.5');
    panel.dispatchEvent(new Event('qvw-office-zoom'));
    expect(frameHeights(documentElement)).toEqual(['600px', '525px']);
    expect(documentElement.querySelectorAll('.qvw-docx-page-frame')).toHaveLength(2);
    expect(documentElement.querySelectorAll('.qvw-docx-page-frame .qvw-docx-page-frame')).toHaveLength(0);
    stop();
    panel.style.setProperty('--qvw-office-zoom', '2');
    panel.dispatchEvent(new Event('qvw-office-zoom'));
    expect(frameHeights(documentElement)).toEqual(['600px', '525px']);
  });

  it('refits on window resizes where there is no resize observer, until stopped', () => {
    const { documentElement } = build([[800, 1000]], 848);
    const stop = fitDocxPages(documentElement);
    expect(wrapperOf(documentElement).style.getPropertyValue('--qvw-docx-scale')).toBe('1');
    size(documentElement, { clientWidth: 448 });
    window.dispatchEvent(new Event('resize'));
    expect(wrapperOf(documentElement).style.getPropertyValue('--qvw-docx-scale')).toBe('0.5');
    stop();
    size(documentElement, { clientWidth: 248 });
    window.dispatchEvent(new Event('resize'));
    expect(wrapperOf(documentElement).style.getPropertyValue('--qvw-docx-scale')).toBe('0.5');
  });

  it('runs again after late layout, and not after the clean-up', () => {
    vi.useFakeTimers();
    try {
      const { documentElement } = build([[800, 1000]], 848);
      const stop = fitDocxPages(documentElement);
      size(documentElement, { clientWidth: 448 });
      vi.advanceTimersByTime(80);
      expect(wrapperOf(documentElement).style.getPropertyValue('--qvw-docx-scale')).toBe('0.5');
      stop();
      size(documentElement, { clientWidth: 248 });
      vi.advanceTimersByTime(500);
      expect(wrapperOf(documentElement).style.getPropertyValue('--qvw-docx-scale')).toBe('0.5');
    } finally {
      vi.useRealTimers();
    }
  });

  it('uses the declared size of a page the layout has not measured', () => {
    const { documentElement, pages } = build([[0, 0]], 448);
    pages[0].style.width = '600pt';
    pages[0].style.minHeight = '300pt';
    fitDocxPages(documentElement)();
    expect(wrapperOf(documentElement).style.getPropertyValue('--qvw-docx-page-width')).toBe('800px');
    expect(frameHeights(documentElement)).toEqual(['200px']);
  });

  it('drops the scale when there is no page, and does nothing without a wrapper', () => {
    const { documentElement, pages } = build([[800, 1000]], 448);
    wrapperOf(documentElement).style.setProperty('--qvw-docx-scale', '0.7');
    pages[0].remove();
    fitDocxPages(documentElement)();
    expect(wrapperOf(documentElement).style.getPropertyValue('--qvw-docx-scale')).toBe('');
    const bare = document.createElement('div');
    expect(() => fitDocxPages(bare)()).not.toThrow();
  });

  it.each([
    [1, '1'],
    [0.5, '0.5'],
    [0.123456, '0.1235'],
    [0.35, '0.35'],
  ])('writes scale %s as %s', (scale, text) => {
    expect(formatScale(scale)).toBe(text);
  });
});
