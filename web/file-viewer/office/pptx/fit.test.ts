import { fitSlides } from './fit';

/** A viewer of the given width holding slides of the given layout sizes (jsdom lays nothing out). */
function deck(viewerWidth: number, slides: Array<[number, number]>) {
  const panel = document.createElement('div');
  panel.className = 'qvw-office';
  const viewer = document.createElement('div');
  viewer.className = 'qvw-pptx-viewer';
  Object.defineProperty(viewer, 'clientWidth', { value: viewerWidth });
  const frames = slides.map(([width, height], index) => {
    const frame = document.createElement('div');
    frame.dataset.slideIndex = String(index);
    const slide = document.createElement('div');
    Object.defineProperties(slide, { offsetWidth: { value: width }, offsetHeight: { value: height } });
    frame.append(slide);
    viewer.append(frame);
    return frame;
  });
  panel.append(viewer);
  document.body.append(panel);
  return { panel, viewer, frames };
}

const sizes = (frames: HTMLElement[]) => frames.map((f) => [f.style.width, f.style.height, f.style.getPropertyValue('--qvw-slide-scale')]);

afterEach(() => document.body.replaceChildren());

describe('fitSlides', () => {
  it('scales a slide wider than the viewer down to its width, and never a narrow one up', () => {
    const { viewer, frames } = deck(600, [[1000, 500], [400, 300]]);
    const stop = fitSlides(viewer);
    expect(sizes(frames)).toEqual([['600px', '300px', '0.6'], ['400px', '300px', '1']]);
    stop();
  });

  it('follows the office zoom on top of the fit, and stops following when ended', () => {
    const { panel, viewer, frames } = deck(500, [[1000, 600]]);
    const stop = fitSlides(viewer);
    panel.style.setProperty('--qvw-office-zoom', '2');
    panel.dispatchEvent(new CustomEvent('qvw-office-zoom'));
    expect(sizes(frames)).toEqual([['1000px', '600px', '1']]);
    stop();
    panel.style.setProperty('--qvw-office-zoom', '1');
    panel.dispatchEvent(new CustomEvent('qvw-office-zoom'));
    expect(sizes(frames)).toEqual([['1000px', '600px', '1']]);
  });
});
