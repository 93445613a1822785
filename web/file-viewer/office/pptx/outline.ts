// The hidden deck summary and the text outline shown when drawing fails or runs out of time.
import type { PresentationStructure } from './structure';

export function presentationFigures(structure: PresentationStructure): string {
  return [
    `${structure.slideCount} 页`,
    `${structure.layouts.length} 种布局`,
    `${structure.imageCount} 张图片`,
    `${structure.notesCount} 条备注`,
    `${structure.transitionCount} 页切换`,
    `${structure.animationCount} 个动画标记`,
  ].join(' · ');
}

function labelledParagraph(label: string, text: string): HTMLParagraphElement {
  const paragraph = document.createElement('p');
  const strong = document.createElement('strong');
  strong.textContent = label;
  const span = document.createElement('span');
  span.textContent = text;
  paragraph.append(strong, span);
  return paragraph;
}

export function renderPresentationSummary(panel: HTMLElement, structure: PresentationStructure): HTMLDivElement {
  const summary = document.createElement('div');
  summary.className = 'qvw-presentation-summary';
  summary.hidden = true;
  summary.setAttribute('aria-hidden', 'true');
  summary.style.display = 'none';
  summary.dataset.slideCount = String(structure.slideCount);
  summary.dataset.imageCount = String(structure.imageCount);
  summary.dataset.notesCount = String(structure.notesCount);
  summary.dataset.transitionCount = String(structure.transitionCount);
  summary.dataset.animationCount = String(structure.animationCount);
  summary.append(labelledParagraph(structure.title, presentationFigures(structure)));
  if (structure.layouts.length > 0) summary.append(labelledParagraph('布局', structure.layouts.join('、')));
  panel.append(summary);
  return summary;
}

export function renderSlideOutline(container: HTMLElement, structure: PresentationStructure): void {
  container.classList.add('qvw-presentation-slides');
  const slides = structure.slides.length > 0 ? structure.slides : [{ title: 'PPTX', sampleTexts: [] as string[] }];
  slides.forEach((slide, index) => {
    const article = document.createElement('article');
    article.className = 'qvw-slide';
    article.dataset.slideIndex = String(index);
    const heading = document.createElement('h4');
    heading.textContent = slide.title || `第 ${index + 1} 页`;
    article.append(heading);
    if (slide.sampleTexts.length === 0) {
      const empty = document.createElement('p');
      empty.textContent = '该页没有可提取文本。';
      article.append(empty);
    }
    for (const text of slide.sampleTexts) {
      const paragraph = document.createElement('p');
      paragraph.textContent = text;
      article.append(paragraph);
    }
    container.append(article);
  });
}
