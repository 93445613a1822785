import { renderPresentationSummary, renderSlideOutline } from './outline';
import type { PresentationStructure, SlideInsight } from './structure';

const slide = (title: string, sampleTexts: string[]): SlideInsight => ({
  title,
  layout: null,
  textCount: sampleTexts.length,
  imageCount: 0,
  notesCount: 0,
  hasTransition: false,
  animationCount: 0,
  sampleTexts,
});

const structure = (slides: SlideInsight[], overrides: Partial<PresentationStructure> = {}): PresentationStructure => ({
  title: 'PPTX 演示文稿结构',
  slideCount: slides.length,
  imageCount: 4,
  notesCount: 0,
  transitionCount: 1,
  animationCount: 0,
  layouts: ['标题', '内容'],
  slides,
  ...overrides,
});

describe('renderPresentationSummary', () => {
  it('writes the totals as attributes and figures, hidden', () => {
    const panel = document.createElement('div');
    renderPresentationSummary(panel, structure([slide('a', []), slide('b', []), slide('c', [])]));
    const summary = panel.querySelector<HTMLElement>('.qvw-presentation-summary')!;
    expect(summary.hidden).toBe(true);
    expect(summary.getAttribute('aria-hidden')).toBe('true');
    expect(summary.style.display).toBe('none');
    expect({ ...summary.dataset }).toEqual({
      slideCount: '3',
      imageCount: '4',
      notesCount: '0',
      transitionCount: '1',
      animationCount: '0',
    });
    const paragraphs = summary.querySelectorAll('p');
    expect(paragraphs[0].querySelector('strong')?.textContent).toBe('PPTX 演示文稿结构');
    expect(paragraphs[0].querySelector('span')?.textContent).toBe('3 页 · 2 种布局 · 4 张图片 · 0 条备注 · 1 页切换 · 0 个动画标记');
    expect(paragraphs[1].textContent).toBe('布局标题、内容');
  });

  it('leaves the layout line out without layouts', () => {
    const panel = document.createElement('div');
    renderPresentationSummary(panel, structure([], { layouts: [] }));
    expect(panel.querySelectorAll('.qvw-presentation-summary p')).toHaveLength(1);
  });
});

describe('renderSlideOutline', () => {
  it('shows one article per slide with its texts, as text', () => {
    const container = document.createElement('div');
    renderSlideOutline(container, structure([slide('<img src=x onerror=alert(1)>', ['甲', '乙']), slide('', [])]));
    expect(container.classList.contains('qvw-presentation-slides')).toBe(true);
    const articles = container.querySelectorAll<HTMLElement>('article.qvw-slide');
    expect(Array.from(articles).map((article) => [article.dataset.slideIndex, article.querySelector('h4')?.textContent, Array.from(article.querySelectorAll('p')).map((p) => p.textContent)])).toEqual([
      ['0', '<img src=x onerror=alert(1)>', ['甲', '乙']],
      ['1', '第 2 页', ['该页没有可提取文本。']],
    ]);
    expect(container.querySelector('img')).toBeNull();
  });

  it('shows a single "PPTX" slide for a structure without slides', () => {
    const container = document.createElement('div');
    renderSlideOutline(container, structure([]));
    expect(Array.from(container.querySelectorAll('article')).map((article) => article.textContent)).toEqual(['PPTX该页没有可提取文本。']);
  });
});
