// Plain views of OpenDocument text and presentations, and the text section shared with RTF.
import { createSection, hideElement } from '../utils';
import type { PresentationStructure, SlideInsight } from './renderers';
import type { ZipPackage } from './zip';

export const NO_TEXT = '未提取到可展示文本。';

export { hideElement };

const ENTITIES: Record<string, string> = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

export function decodeXmlEntities(text: string): string {
  return text.includes('&') ? text.replace(/&(lt|gt|amp|quot|apos);/g, (_, name: string) => ENTITIES[name]) : text;
}

export function extractOdfParagraphs(xml: string): string[] {
  const paragraphs: string[] = [];
  for (const match of xml.matchAll(/<text:[ph][^>]*>([\s\S]*?)<\/text:[ph]>/gi)) {
    let inner = match[1];
    // Most paragraphs are plain text; only the others pay for the tag passes.
    if (inner.includes('<')) {
      inner = inner.replace(/<(\/?)([^\s/>]*)[^>]*>/g, (_, closing: string, name: string) => {
        if (closing) return '';
        const element = name.toLowerCase();
        return element === 'text:line-break' ? '\n' : element === 'text:tab' ? '\t' : '';
      });
    }
    const text = decodeXmlEntities(inner).trim();
    if (text) paragraphs.push(text);
  }
  return paragraphs;
}

function appendParagraph(parent: HTMLElement, text: string): void {
  const paragraph = document.createElement('p');
  paragraph.textContent = text;
  parent.append(paragraph);
}

export function renderOdfText(panel: HTMLElement, title: string, xml: string): void {
  const section = createSection(title);
  const article = document.createElement('article');
  article.className = 'qvw-document';
  const paragraphs = extractOdfParagraphs(xml);
  for (const text of paragraphs) appendParagraph(article, text);
  if (paragraphs.length > 0) hideElement(section.querySelector('h3') as HTMLElement);
  else appendParagraph(article, NO_TEXT);
  section.append(article);
  panel.append(section);
}

export function renderTextSection(panel: HTMLElement, title: string, text: string): void {
  const section = createSection(title);
  const block = document.createElement('pre');
  block.className = 'qvw-text-block';
  block.textContent = text || NO_TEXT;
  if (text.trim()) hideElement(section.querySelector('h3') as HTMLElement);
  section.append(block);
  panel.append(section);
}

/** The pieces that follow each `<draw:page` start (a notes page thumbnail also starts one). */
export function splitOdfPages(xml: string): string[] {
  const pieces = xml.split(/<draw:page(?![A-Za-z0-9_])/i);
  return pieces.length > 1 ? pieces.slice(1) : [xml];
}

const count = (text: string, pattern: RegExp): number => text.match(pattern)?.length ?? 0;

export function summarizeOdfPresentation(title: string, xml: string, pictureCount: number): PresentationStructure {
  const slides: SlideInsight[] = splitOdfPages(xml).map((page, index) => {
    const texts = extractOdfParagraphs(page);
    const layout = /presentation:class="([^"]*)"/i.exec(page) ?? /draw:style-name="([^"]*)"/i.exec(page);
    return {
      title: texts[0] ?? `第 ${index + 1} 页`,
      layout: layout ? decodeXmlEntities(layout[1]) : null,
      textCount: texts.length,
      imageCount: count(page, /<draw:image/gi),
      notesCount: count(page, /<presentation:notes/gi),
      hasTransition: /presentation:transition-type=|presentation:transition-style=|smil:type=/i.test(page),
      animationCount: count(page, /<anim:|<presentation:animations|<presentation:show-shape/gi),
      sampleTexts: texts.slice(0, 4),
    };
  });
  const layouts: string[] = [];
  for (const slide of slides) if (slide.layout !== null && !layouts.includes(slide.layout)) layouts.push(slide.layout);
  const sum = (pick: (slide: SlideInsight) => number) => slides.reduce((total, slide) => total + pick(slide), 0);
  return {
    title,
    slideCount: slides.length,
    imageCount: Math.max(pictureCount, sum((slide) => slide.imageCount)),
    notesCount: sum((slide) => slide.notesCount),
    transitionCount: slides.filter((slide) => slide.hasTransition).length,
    animationCount: sum((slide) => slide.animationCount),
    layouts,
    slides,
  };
}

export interface PackagePicture {
  name: string;
  dataUrl: string;
}

const IMAGE_TYPES: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  bmp: 'image/bmp',
  svg: 'image/svg+xml',
  webp: 'image/webp',
};

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let index = 0; index < bytes.length; index += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(index, index + 0x8000));
  }
  return btoa(binary);
}

/** Every picture under "Pictures/" as a data URL, named by its last path segment. */
export async function readPackagePictures(pkg: ZipPackage): Promise<PackagePicture[]> {
  const pictures: PackagePicture[] = [];
  for (const entry of pkg.entries) {
    if (entry.dir || !entry.name.startsWith('Pictures/')) continue;
    const type = IMAGE_TYPES[entry.name.split('.').pop()?.toLowerCase() ?? ''];
    if (!type || entry.name.lastIndexOf('.') < entry.name.lastIndexOf('/')) continue;
    const bytes = await pkg.bytes(entry.name);
    pictures.push({ name: entry.name.split('/').pop() ?? entry.name, dataUrl: `data:${type};base64,${toBase64(bytes)}` });
  }
  return pictures;
}

export function renderOdfSlides(panel: HTMLElement, title: string, xml: string, pictures: readonly PackagePicture[]): void {
  splitOdfPages(xml).forEach((page, index) => {
    const section = createSection(`${title} ${index + 1}`);
    const slide = document.createElement('div');
    slide.className = 'qvw-slide';
    const texts = extractOdfParagraphs(page);
    for (const text of texts) appendParagraph(slide, text);
    if (texts.length > 0) hideElement(section.querySelector('h3') as HTMLElement);
    else appendParagraph(slide, '这一页没有可提取文本。');
    if (index === 0) {
      for (const picture of pictures) {
        const figure = document.createElement('figure');
        figure.className = 'qvw-slide-image';
        const image = document.createElement('img');
        image.src = picture.dataUrl;
        image.alt = picture.name;
        const caption = document.createElement('figcaption');
        caption.textContent = picture.name;
        figure.append(image, caption);
        slide.append(figure);
      }
    }
    section.append(slide);
    panel.append(section);
  });
}

/** The text of the first dc:title inside office:meta, entity-decoded. */
export function odfDocumentTitle(xml: string): string | undefined {
  const meta = /<office:meta\b[^>]*>([\s\S]*?)<\/office:meta>/i.exec(xml);
  const title = meta && /<dc:title\b[^>]*>([\s\S]*?)<\/dc:title>/i.exec(meta[1]);
  const text = title ? decodeXmlEntities(title[1].replace(/<[^>]*>/g, '')).trim() : '';
  return text || undefined;
}
